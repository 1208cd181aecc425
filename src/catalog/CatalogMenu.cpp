/*
 * Connects the catalogue's main-menu entries to the windows they open and registers the stock view
 * tools, the goods dialogs and the audit picking along the way.
 */
#include "CatalogMenu.h"

#include "views/Workspace.h"
#include "frmCangKu.h"
#include "frmChooseLeiBie.h"
#include "StockViewTools.h"
#include "GoodsDialogs.h"
#include "frmCamgWei.h"
#include "frmKeHu.h"
#include "frmSelectDan.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"

void registerCatalogMenu(okv::Workspace *main)
{
    registerStockViewTools();
    main->enableItem(main->item(QStringLiteral("HelpAboutItem")), [] { openStockView(); });
    main->enableItem(main->item(QStringLiteral("N9")), [] { openCategoryDialog(); });
    registerGoodsDialogs();
    okv::picker::registerAuditPicking();
    main->enableItem(main->item(QStringLiteral("N56")), [] { openRegionList(); });
    main->enableItem(main->item(QStringLiteral("N57")), [] {
        // The shared mode is set on the click itself, just before the list opens, so a value left
        // by another caller does not carry over: 23 goes with locations, 24 with units.
        catalogPickerMode = 23;
        openLocationList();
    });
    main->enableItem(main->item(QStringLiteral("N58")), [] {
        catalogPickerMode = 24;
        openUnitList();
    });
}
