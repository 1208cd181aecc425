#include "StatisticsMenu.h"

#include "formMingOutIn.h"
#include "formtongji.h"

#include "app/formMain.h"

void registerStatisticsMenu(TfrmMain *main)
{
    main->enableItem(main->item(QStringLiteral("N52")), [] { openTongji(); });
    main->enableItem(main->item(QStringLiteral("N53")), [] { openMingOutIn(); });
}
