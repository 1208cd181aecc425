#include "PurchasingMenu.h"

#include "app/formMain.h"

// Each purchasing window enables its menu item here once it exists.
void registerPurchasingMenu(TfrmMain *main)
{
    Q_UNUSED(main);
}
