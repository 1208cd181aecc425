#include "StatisticsMenu.h"

#include "formMingOutIn.h"

#include "app/formMain.h"

void registerStatisticsMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N53")), [] { openMingOutIn(); });
}
