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
#include "views/RestoreNotice.h"

#include <QApplication>
#include <QDialog>
#include <QPointer>

namespace okv {

namespace {

// Pickers and forms that stay after they close (renewDialog) belong to the
// application, not to the main window; their lists hold the connection.
// (Other parentless windows, such as a completer's popup, have owners of
// their own.)
void closeLeftWindows()
{
    QList<QPointer<QDialog>> left;
    for (QWidget *w : QApplication::topLevelWidgets())
        if (auto *d = qobject_cast<QDialog *>(w); d && !d->parentWidget())
            left << d;
    for (const QPointer<QDialog> &d : left)
        delete d.data();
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
    // A restore is told over the main window to the operator who logged in
    // (the login turns the telling on), never over the login's empty fields.
    frmMain->showMaximized();

    const int rc = QApplication::exec();
    views::tellRestores(nullptr);
    delete frmMain;
    closeLeftWindows();
    closeDatabase();
    return rc;
}

} // namespace okv
