/*
 * Starts the Qt application, builds the main window and its data module, has the menu areas enable
 * their own entries, and then runs the event loop until the program quits.
 */
#include "AdminMenu.h"
#include "CatalogMenu.h"
#include "InternalBillsMenu.h"
#include "PartnersMenu.h"
#include "PurchasingMenu.h"
#include "SalesMenu.h"
#include "StatisticsMenu.h"
#include "TransfersMenu.h"
#include "Translations.h"
#include "UiHabits.h"
#include "formDataModule.h"
#include "formMain.h"
#include "gUnitVemtrix.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    const QString title = QStringLiteral("Oskavel商业进销存-标准版");
    QApplication::setApplicationName(QStringLiteral("oskavel"));
    okv::loadQtTranslation(&app);
    okv::installUiHabits(&app);

    frmMain = new TfrmMain;
    // The data module is built with the main window as its argument, so frmMain has to exist
    // first.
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
    registerStatisticsMenu(frmMain);
    registerAdminMenu(frmMain);
    frmMain->showMaximized();

    const int rc = app.exec();
    // Widgets must not outlive the QApplication, so the window goes while app is still in scope.
    delete frmMain;
    return rc;
}
