#include "ProgramRun.h"

#include "AdminMenu.h"
#include "AppLifecycle.h"
#include "CatalogMenu.h"
#include "InternalBillsMenu.h"
#include "PartnersMenu.h"
#include "PurchasingMenu.h"
#include "ReversalRegistration.h"
#include "SalesMenu.h"
#include "StatisticsMenu.h"
#include "StocktakingMenu.h"
#include "TransfersMenu.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"

#include <QApplication>
#include <QPointer>
#include <QWidget>

namespace okv {

namespace {

// Pickers and dialogs that stay after they close (renewDialog) belong to the
// application, not to the main window; their lists hold the connection.
void closeLeftWindows()
{
    QList<QPointer<QWidget>> left;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (!w->parentWidget())
            left << w;
    for (const QPointer<QWidget> &w : left)
        delete w.data();
}

} // namespace

int runProgram(const QString &title)
{
    frmMain = new TfrmMain;
    frmDataModule = new TfrmDataModule(frmMain);
    appTitle = title;
    bannerLine = title;
    frmMain->setWindowTitle(title);
    registerCatalogMenu(frmMain);
    registerPartnersMenu(frmMain);
    registerInternalBillsMenu(frmMain);
    registerPurchasingMenu(frmMain);
    registerSalesMenu(frmMain);
    registerTransfersMenu(frmMain);
    registerStocktakingMenu(frmMain);
    registerReversal();
    registerStatisticsMenu(frmMain);
    registerAdminMenu(frmMain);
    frmMain->showMaximized();

    const int rc = QApplication::exec();
    delete frmMain;
    closeLeftWindows();
    closeDatabase();
    return rc;
}

} // namespace okv
