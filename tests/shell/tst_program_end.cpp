// The program's end, run as main() runs it: whatever windows held queries,
// the database is let go of in order (on SQLite one file afterwards, holding
// every row written).

#include "AppConfig.h"
#include "AppLifecycle.h"
#include "DbSetup.h"
#include "PrivilegeColumns.h"
#include "ProgramRun.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formSaleBilling.h"
#include "frmChooseCustom.h"
#include "frmLogin.h"
#include "gUnitVemtrix.h"
#include "platform/PasswordHash.h"

#include <QAction>
#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QPushButton>
#include <QTableView>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace okv;

namespace {

// Qt's warnings while the program runs, for the ones that tell of a
// connection let go of out of order.
QStringList warnings;
QtMessageHandler usualHandler = nullptr;

void noteWarning(QtMsgType type, const QMessageLogContext &context, const QString &text)
{
    if (type == QtWarningMsg)
        warnings << text;
    if (usualHandler)
        usualHandler(type, context, text);
}

} // namespace

class TestProgramEnd : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
    }

    // As a new user: the program started on config.ini, the log-in, 销售开单
    // with a customer picked with 请选择客户, the lists and reports of the
    // menu opened, and the program ended by 退出系统 or by closing its
    // window. Its connection is gone afterwards, with no query left to
    // outlive it; on SQLite no -wal or -shm stays beside the file, and a
    // copy of the file alone holds the rows written last.
    void leavesOneFile_data()
    {
        QTest::addColumn<bool>("byWindow");
        QTest::newRow("退出系统") << false;
        QTest::newRow("closing the window") << true;
    }
    void leavesOneFile()
    {
        QFETCH(bool, byWindow);
        const bool sqlite = okvtest::engine() == Driver::SQLite;
        okvtest::TestDatabase fixture;
        QTemporaryDir exeDir;
        config::setExecutableDir(exeDir.path());
        config::setDatabaseNameForTesting(fixture.settings().database);
        const auto usualConfig = qScopeGuard([] {
            config::setExecutableDir(QString());
            config::setDatabaseNameForTesting(QString());
        });
        config::Settings written;
        written.driver = fixture.settings().driver;
        written.server = fixture.settings().server;
        written.user = fixture.settings().user;
        written.password = fixture.settings().password;
        config::write(config::configPath(), written);

        if (sqlite)
            QVERIFY(setup::useWriteAheadLog(db())); // as the set-up tool leaves every file
        QStringList flags;
        for (int k = 1; k <= privilegeFlagCount; ++k)
            flags << QStringLiteral("1");
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 权限组 (组, %1) values ('管理', %2)")
                          .arg(privilegeFlagColumns().join(QLatin1Char(',')), flags.join(QLatin1Char(','))));
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限) values ('管理员', :p, '管理')"),
                {{"p", password::hash(QStringLiteral("pw"))}});
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 客户目录 (客户编号, 客户名称, 联系人, 联系电话, 地址) values "
                                     "('KH001', '东方商行', '王经理', '0571-1', '河坊街1号')"));
        // The program's connection is the only one open when it ends.
        okvtest::TestDatabase::fixture().close();
        programEnding = false;
        currentUser.clear();
        privilegeFlags = {};

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes; // 确认要退出本系统?
        QStringList picked;
        QStringList missing; // menu items the logged-in clerk could not use
        // 销售开单 with its customer picker; then windows that hold lists and
        // a report's run: 销售单, 客户目录, 货品库存, 统计, 明细. Then the end.
        auto work = [&] {
            for (const char *item : {"N54", "N39", "N7", "HelpAboutItem", "N52", "N53"}) {
                QAction *action = frmMain->item(QString::fromLatin1(item));
                if (!action || !action->isEnabled() || !action->isVisible()) {
                    missing << QString::fromLatin1(item);
                    continue;
                }
                action->trigger();
                QCoreApplication::processEvents();
            }
            if (frmMain->findChild<QMdiArea *>()->subWindowList().isEmpty())
                missing << QStringLiteral("an open window");
            if (byWindow)
                frmMain->close();
            else
                frmMain->FileExitItemClick();
        };
        okvtest::ModalRecorder modal;
        modal.handler = [&](QDialog *d) -> int {
            okvtest::showActive(d);
            if (auto *login = qobject_cast<TfrmLogin *>(d)) {
                login->cboName->setEditText(QStringLiteral("管理员"));
                QTest::keyClicks(login->editPasswd, QStringLiteral("pw"));
                QTest::mouseClick(login->SpeedButton1, Qt::LeftButton);
                // The clerk goes on once the main window is there.
                if (login->result() == QDialog::Accepted)
                    QTimer::singleShot(0, frmMain, work);
            } else if (auto *customers = qobject_cast<TfrmChooseCustom *>(d)) {
                QTableView *grid = customers->DBGrid1;
                if (!QTest::qWaitFor([grid] { return grid->model() && grid->model()->rowCount() > 0; }, 60000)) {
                    QTest::qFail("the customer picker showed no customer", __FILE__, __LINE__);
                    return QDialog::Rejected;
                }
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

        warnings.clear();
        usualHandler = qInstallMessageHandler(noteWarning);
        const int rc = runProgram(QStringLiteral("Oskavel商业进销存-标准版"));
        qInstallMessageHandler(usualHandler);

        QCOMPARE(rc, 0);
        QVERIFY(programEnding);
        QCOMPARE(modal.shown.value(0), QStringLiteral("frmLogin"));
        QCOMPARE(currentUser, QStringLiteral("管理员"));
        QCOMPARE(missing, QStringList());
        QCOMPARE(picked, (QStringList{QStringLiteral("customer"), QStringLiteral("KH001.东方商行")}));
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("确认要退出本系统?")});
        QVERIFY(frmMain.isNull());
        // Nothing holds the program's connection any more, and no window
        // kept a query on it past its end.
        QVERIFY2(!QSqlDatabase::contains(appConnectionName), "the program ended with its connection open");
        QCOMPARE(warnings.filter(QStringLiteral("removeDatabase")), QStringList());

        // The rows the program wrote: the log-in, and the log-out of a window closed.
        const QString countLog = QStringLiteral("select count(*) from 日志 where 事件 = :e and 用户 = '管理员'");
        if (!sqlite) {
            fixture.elsewhere([&](const QSqlDatabase &c) {
                QCOMPARE(scalar(c, countLog, {{"e", QStringLiteral("登录系统")}}).toInt(), 1);
                QCOMPARE(scalar(c, countLog, {{"e", QStringLiteral("退出系统")}}).toInt(), byWindow ? 1 : 0);
            });
            return;
        }
        const QString file = fixture.settings().server;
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
            QCOMPARE(scalar(c, countLog, {{"e", QStringLiteral("登录系统")}}).toInt(), 1);
            QCOMPARE(scalar(c, countLog, {{"e", QStringLiteral("退出系统")}}).toInt(), byWindow ? 1 : 0);
            QCOMPARE(okvtest::count(c, QStringLiteral("select count(*) from 客户目录")), 1);
        }
        QSqlDatabase::removeDatabase(QStringLiteral("copy"));
    }
};

QTEST_MAIN(TestProgramEnd)
#include "tst_program_end.moc"
