/*
 * Connects four main-menu items, looked up by name, to the windows for departments, employees,
 * customers and suppliers; CopyItem and PasteItem open the department and employee windows here
 * and have nothing to do with the clipboard.
 */
#include "PartnersMenu.h"

#include "Departments.h"
#include "Employees.h"
#include "frmCustom.h"
#include "frmDuty.h"
#include "frmWangLaiDanWei.h"
#include "frmYuanGongMuLu.h"

#include "views/Workspace.h"

void registerPartnersMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("CopyItem")), [] { openDuty(okv::dept::maintenanceTarget); });
    main->enableItem(main->item(QStringLiteral("PasteItem")),
                     [] { openYuanGongMuLu(okv::staff::directoryTarget); });
    main->enableItem(main->item(QStringLiteral("N7")), [] { openCustomerList(); });
    main->enableItem(main->item(QStringLiteral("N8")), [] { openSupplierList(); });
}
