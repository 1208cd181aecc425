// The program's end on SQLite: whatever windows held queries, the database
// is one file afterwards, holding every row written.

#include "AdminMenu.h"
#include "AppLifecycle.h"
#include "CatalogMenu.h"
#include "DbSetup.h"
#include "InternalBillsMenu.h"
#include "PartnersMenu.h"
#include "PurchasingMenu.h"
#include "ReversalRegistration.h"
#include "SalesMenu.h"
#include "StatisticsMenu.h"
#include "StocktakingMenu.h"
#include "TestSupport.h"
#include "TransfersMenu.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formSaleBilling.h"
#include "frmChooseCustom.h"
#include "gUnitVemtrix.h"

#include <QAction>
#include <QLineEdit>
#include <QPushButton>
#include <QMdiArea>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace okv;

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("side files are SQLite's");
    }

    // As a new user: 销售开单, a customer picked with 请选择客户, the lists and
    // reports of the menu opened, and the program ended by 退出系统 or by
    // closing its window. No -wal or -shm stays beside the file, and a copy
    // of the file alone holds the rows written last.
    void leavesOneFile_data()
    {
        QTest::addColumn<bool>("byWindow");
        QTest::newRow("退出系统") << false;
        QTest::newRow("closing the window") << true;
    }
    void leavesOneFile()
    {
        QFETCH(bool, byWindow);
        okvtest::TestDatabase fixture;
        const QString file = fixture.settings().server;
        QVERIFY(setup::useWriteAheadLog(db())); // as the set-up tool leaves every file
        connectApp(fixture.settings());
        execute(db(), QStringLiteral("insert into 客户目录 (客户编号, 客户名称, 联系人, 联系电话, 地址) values "
                                     "('KH001', '东方商行', '王经理', '0571-1', '河坊街1号')"));
        execute(db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2024-03-01 08:00:00', '管理员', '登录系统')"));

        programEnding = false;
        currentUser = QStringLiteral("管理员");
        frmMain = new TfrmMain;
        frmDataModule = new TfrmDataModule(frmMain);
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
        for (int k = 1; k <= 55; ++k)
            privilegeFlags[size_t(k)] = QStringLiteral("True");
        frmMain->gateMenu();

        QStringList picked;
        okvtest::ModalRecorder modal;
        modal.handler = [&picked](QDialog *d) -> int {
            okvtest::showActive(d);
            if (auto *customers = qobject_cast<TfrmChooseCustom *>(d)) {
                QTableView *grid = customers->DBGrid1;
                if (!QTest::qWaitFor([grid] { return grid->model() && grid->model()->rowCount() > 0; }))
                    return QDialog::Rejected;
                QTest::mouseClick(grid->viewport(), Qt::LeftButton, {},
                                  grid->visualRect(grid->model()->index(0, 1)).center());
                QTest::keyClick(grid, Qt::Key_Return);
                picked << QStringLiteral("customer");
            } else if (auto *sale = qobject_cast<TfrmsaleBilling *>(d)) {
                QTest::mouseClick(sale->SpeedButton2, Qt::LeftButton);
                picked << sale->Edit3->text();
            }
            if (d->isVisible())
                d->reject();
            return d->result();
        };
        // 销售开单 with its customer picker; then windows that hold lists and
        // a report's run: 销售单, 客户目录, 货品库存, 统计, 明细.
        for (const char *item : {"N54", "N39", "N7", "HelpAboutItem", "N52", "N53"}) {
            QAction *action = frmMain->item(QString::fromLatin1(item));
            QVERIFY2(action && action->isEnabled(), item);
            action->trigger();
            QCoreApplication::processEvents();
        }
        QCOMPARE(picked, (QStringList{QStringLiteral("customer"), QStringLiteral("KH001.东方商行")}));
        QVERIFY(!frmMain->findChild<QMdiArea *>()->subWindowList().isEmpty());

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes;
        if (byWindow)
            QVERIFY(frmMain->close());
        else
            frmMain->FileExitItemClick();
        QVERIFY(programEnding);
        // What main() does once its event loop has ended.
        delete frmMain;
        closeDatabase();

        QVERIFY2(!QFile::exists(file + QStringLiteral("-wal")), "the write-ahead log stayed beside the file");
        QVERIFY(!QFile::exists(file + QStringLiteral("-shm")));
        QTemporaryDir copyDir;
        const QString copy = copyDir.filePath(QStringLiteral("copy.db"));
        QVERIFY(QFile::copy(file, copy));
        ConnectionSettings alone;
        alone.driver = Driver::SQLite;
        alone.server = copy;
        {
            const QSqlDatabase c = openConnection(alone, QStringLiteral("copy"));
            QCOMPARE(okvtest::count(c, QStringLiteral("select count(*) from 日志 where 事件 = '登录系统'")), 1);
            QCOMPARE(okvtest::count(c, QStringLiteral("select count(*) from 客户目录")), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_program_end.moc"
