/*
 * Connects two main-menu items to the functions that open the summary and detail ledger windows.
 */
#include "StatisticsMenu.h"

#include "formMingOutIn.h"
#include "formtongji.h"

#include "views/Workspace.h"

void registerStatisticsMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("N52")), [] { openTongji(); });
    main->enableItem(main->item(QStringLiteral("N53")), [] { openMingOutIn(); });
}
