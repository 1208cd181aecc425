#include "StatisticsMenu.h"

#include "app/formMain.h"

void registerStatisticsMenu(TfrmMain *main)
{
    Q_UNUSED(main);
}
