/*
 * Connects four main-menu items, looked up by their item codes, to the functions that open the two
 * transfer forms and the two lists of posted transfers.
 */
#include "TransfersMenu.h"

#include "formDiaoBoList.h"
#include "formHuoDiao.h"
#include "formHuoPinDiao.h"
#include "formHuoPinDiaoBoList.h"

#include "views/Workspace.h"

void registerTransfersMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("N20")), [] { openHuoDiao(); });
    main->enableItem(main->item(QStringLiteral("N55")), [] { openHuoPinDiao(); });
    main->enableItem(main->item(QStringLiteral("N27")), [] { openDiao(); });
    main->enableItem(main->item(QStringLiteral("N60")), [] { openHuoPinDiaoBoList(); });
}
