/*
 * Connects items of the main menu with the functions that open the purchasing forms, and sets up
 * the bill picker that other forms share. The item names say nothing about their target:
 * WindowCascadeItem, for one, runs openPuch, so go by the lambda and not by the name.
 */
#include "PurchasingMenu.h"

#include "formALPuch.h"
#include "formCaiGouTui.h"
#include "formAlPuchList.h"
#include "formJinTuiAud.h"
#include "formPuch.h"
#include "formPuchAud.h"
#include "formPuchList.h"
#include "formPuStore.h"
#include "formSelectPuch.h"
#include "formTuiList.h"

#include "views/BillPicker.h"

#include "views/Workspace.h"

void registerPurchasingMenu(okv::Workspace *main)
{
    main->enableItem(main->item(QStringLiteral("WindowCascadeItem")), [] { openPuch(); });
    main->enableItem(main->item(QStringLiteral("WindowTileItem")), [] { openPuchAud(); });
    main->enableItem(main->item(QStringLiteral("WindowTileItem2")), [] { openPuStore(); });
    main->enableItem(main->item(QStringLiteral("WindowMinimizeItem")), [] { openCaiGouTui(); });
    // The bill picker, for the bill forms of every subsystem; each mode's
    // lines go first to the form that imports them by its own button.
    selectPuchOpener = openSelectPuch;
    // The order within a list counts. In mode 2 frmCaiGouTui comes before frmDiaobo, in mode 3
    // frmSaleBilling does; mode 1 names frmPuStore alone.
    okv::billpicker::setReceiverOrder(1, {QStringLiteral("frmPuStore")});
    okv::billpicker::setReceiverOrder(2, {QStringLiteral("frmCaiGouTui"), QStringLiteral("frmDiaobo")});
    okv::billpicker::setReceiverOrder(3, {QStringLiteral("frmSaleBilling"), QStringLiteral("frmDiaobo")});
    main->enableItem(main->item(QStringLiteral("WindowArrangeItem")), [] { openAlPuchList(); });
    main->enableItem(main->item(QStringLiteral("N15")), [] { openALPuch(); });
    main->enableItem(main->item(QStringLiteral("N16")), [] { openPuchList(); });
    main->enableItem(main->item(QStringLiteral("N17")), [] { openTuiList(); });
    main->enableItem(main->item(QStringLiteral("N48")), [] { openJinTuiAud(); });
}
