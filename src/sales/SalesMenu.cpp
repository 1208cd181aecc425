#include "SalesMenu.h"

#include "app/formMain.h"

void registerSalesMenu(TfrmMain *main)
{
    (void)main;
}
