// Start-up, shut-down and the connection-settings dialogs of the main window.

#include "AppConfig.h"
#include "AppLifecycle.h"
#include "DatabaseAtStart.h"
#include "DbSetup.h"
#include "SqliteDiskFault.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmLogin.h"
#include "frmServer.h"
#include "gUnitVemtrix.h"
#include "platform/IniFile.h"
#include "platform/backup/ServerHold.h"
#include "platform/PasswordHash.h"

#include <QUuid>

#include <optional>

#include <unistd.h>

#include <QAbstractItemView>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QToolButton>
#include <QtTest>

using namespace okv;

namespace {

// Opens the drop-down and clicks the entry, as a person does.
void chooseFromList(QComboBox *box, const QString &text)
{
    const int index = box->findText(text);
    QVERIFY2(index >= 0, qPrintable(text));
    box->showPopup();
    QAbstractItemView *list = box->view();
    QVERIFY(QTest::qWaitForWindowExposed(list->window()));
    const QRect item = list->visualRect(list->model()->index(index, 0));
    QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, item.center());
    QTRY_VERIFY(!list->isVisible());
    QCOMPARE(box->currentText(), text);
}

void typeInto(QLineEdit *field, const QString &text)
{
    field->setFocus();
    QTest::keyClick(field, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(field, text);
}

QString engineCaption(Driver d)
{
    return d == Driver::SQLite ? QStringLiteral("SQLite 数据库文件") : QStringLiteral("PostgreSQL 服务器");
}

// The menu dialog's message when the settings typed for `d` do not connect.
QString failureOf(Driver d)
{
    return d == Driver::SQLite ? QStringLiteral("数据库连接失败!请确认数据库文件的路径")
                               : QStringLiteral("数据库连接失败!请确认PostgreSQL服务器、用户名及密码");
}

} // namespace

class TestStartup : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<QTemporaryDir> m_exeDir;
    ConnectionSettings m_otherServer; // a PostgreSQL database of the SQLite run, dropped afterwards

    // A set-up database of the other engine, told apart by a privilege group.
    ConnectionSettings otherEngineDatabase()
    {
        ConnectionSettings s;
        if (okvtest::engine() == Driver::SQLite) {
            s.driver = Driver::PostgreSQL;
            s.server = qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER");
            s.user = qEnvironmentVariable("OSKAVEL_TEST_PG_USER", QStringLiteral("postgres"));
            s.password = qEnvironmentVariable("OSKAVEL_TEST_PG_PASSWORD");
            s.database = QStringLiteral("okvt_other_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
            setup::ensurePostgresDatabase(s);
            m_otherServer = s;
        } else {
            s.driver = Driver::SQLite;
            s.server = m_exeDir->filePath(QStringLiteral("other.db"));
            QFile f(s.server);
            f.open(QIODevice::WriteOnly);
        }
        {
            ConnectionSettings fixture = s;
            fixture.writable = true;
            QSqlDatabase other = openConnection(fixture, QStringLiteral("other_setup"));
            setup::createSchema(other);
            execute(other, QStringLiteral("insert into 权限组 (组) values ('另一库')"));
            other.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("other_setup"));
        return s;
    }

    // 数据库配置 driven from the keyboard and mouse: engine, fields, 确定.
    void switchTo(const ConnectionSettings &c)
    {
        config::setDatabaseNameForTesting(c.database);
        TfrmServer1 dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        chooseFromList(dlg.cboDriver, engineCaption(c.driver));
        typeInto(dlg.Edit1, c.server);
        if (c.driver == Driver::PostgreSQL) {
            typeInto(dlg.Edit2, c.user);
            typeInto(dlg.Edit3, c.password);
        }
        QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
    }

    // Which database the program's connection is on now.
    QString connectedTo()
    {
        const int other = okvtest::count(db(), QStringLiteral("select count(*) from 权限组 where 组 = '另一库'"));
        return driverName(driverOf(db())) + (other ? QStringLiteral(" other") : QStringLiteral(" own"));
    }

    void writeConfig(const ConnectionSettings &c)
    {
        config::Settings s;
        s.driver = c.driver;
        s.server = c.server;
        s.user = c.user;
        s.password = c.password;
        config::write(config::configPath(), s);
    }
    void writeRawConfig(const QByteArray &content)
    {
        QFile f(config::configPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
    }
    QByteArray configBytes()
    {
        QFile f(config::configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    int logRows(const QString &event)
    {
        return scalar(m_db->db(), QStringLiteral("select count(*) from 日志 where 事件 = :e"), {{"e", event}}).toInt();
    }
    // A modal handler that logs in as 管理员 when the login dialog comes.
    static int logInAsAdmin(QDialog *d)
    {
        if (auto *login = qobject_cast<TfrmLogin *>(d)) {
            login->cboName->setEditText(QStringLiteral("管理员"));
            login->editPasswd->setText(QStringLiteral("pw"));
            login->SpeedButton1Click();
            return login->result();
        }
        return QDialog::Rejected;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_exeDir = std::make_unique<QTemporaryDir>();
        config::setExecutableDir(m_exeDir->path());
        config::setDatabaseNameForTesting(m_db->settings().database);
        execute(m_db->fixture(), QStringLiteral("insert into 权限组 (组, 商品库存) values ('管理', 1)"));
        execute(m_db->fixture(), QStringLiteral("insert into 用户管理 (姓名, 密码, 权限) values ('管理员', :p, '管理')"),
                {{"p", password::hash(QStringLiteral("pw"))}});
        programEnding = false;
        currentUser.clear();
        privilegeFlags = {};
        frmMain = new TfrmMain;
    }

    void cleanup()
    {
        if (!m_otherServer.server.isEmpty()) {
            setup::dropPostgresDatabase(m_otherServer);
            m_otherServer = {};
        }
        delete frmMain;
        config::setExecutableDir(QString());
        config::setDatabaseNameForTesting(QString());
        m_db.reset();
        m_exeDir.reset();
    }

    void withoutConfigOnlyTheSettingsDialog()
    {
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        frmMain->FormShow();
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmServer")});
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(programEnding);
        // 关闭 in that dialog wrote nothing.
        QVERIFY(!QFileInfo::exists(config::configPath()));
    }

    void failedConnection_data()
    {
        QTest::addColumn<QByteArray>("config");
        QTest::addColumn<bool>("answerYes");
        QTest::newRow("password not base64, No") << QByteArray("[ServerName]\nServerName=x\n[PassWord]\nPassWord=abcde\n[Driver]\nDriver=sqlite\n") << false;
        QTest::newRow("password not base64, Yes") << QByteArray("[ServerName]\nServerName=x\n[PassWord]\nPassWord=ab*d\n[Driver]\nDriver=sqlite\n") << true;
        QTest::newRow("missing database file") << QByteArray("[ServerName]\nServerName=none.db\n[Driver]\nDriver=sqlite\n") << false;
        QTest::newRow("unknown driver") << QByteArray("[ServerName]\nServerName=x\n[Driver]\nDriver=oracle\n") << false;
    }
    void failedConnection()
    {
        QFETCH(QByteArray, config);
        QFETCH(bool, answerYes);
        writeRawConfig(config);
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        boxes.answers << (answerYes ? QMessageBox::Yes : QMessageBox::No);
        frmMain->FormShow();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接失败,是否重新连接数据库?")});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("提示"));
        QCOMPARE(boxes.boxes.first().buttons, msg::Buttons::YesNo);
        QCOMPARE(modal.shown, answerYes ? QStringList{QStringLiteral("frmServer")} : QStringList{});
        QVERIFY(programEnding);
        QCOMPARE(dbConnected, 0);
    }

    // A connection that really failed: 是 opens the settings dialog filled
    // from config.ini, so that only what is wrong need be changed; closed
    // again, config.ini is as it was.
    void failedConnectionOffersTheSettingsInUse_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::newRow("server not answering") << "postgresql" << "127.0.0.1:1" << "oskavel_clerk" << "口令'1";
        QTest::newRow("database file missing") << "sqlite" << "data/none.db" << "" << "";
    }
    void failedConnectionOffersTheSettingsInUse()
    {
        QFETCH(QString, driver);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        config::Settings s;
        QVERIFY(parseDriverName(driver, &s.driver));
        s.server = server;
        s.user = user;
        s.password = password;
        config::write(config::configPath(), s);
        const QByteArray before = configBytes();
        QStringList shownFields;
        okvtest::ModalRecorder modal;
        modal.handler = [&shownFields](QDialog *d) {
            if (auto *dlg = qobject_cast<TfrmServer *>(d)) {
                okvtest::showActive(dlg);
                shownFields << dlg->cboDriver->currentData().toString() << dlg->Edit1->text() << dlg->Edit2->text()
                            << dlg->Edit3->text();
                QTest::mouseClick(dlg->BitBtn3, Qt::LeftButton); // 关闭
            }
            return int(QDialog::Rejected);
        };
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes;
        frmMain->FormShow();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接失败,是否重新连接数据库?")});
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmServer")});
        QCOMPARE(shownFields, (QStringList{driver, server, user, password}));
        QCOMPARE(configBytes(), before);
        QVERIFY(programEnding);
    }

    // Started while a restore or the set-up tool's upgrade holds the database
    // (on SQLite: the upgrade holds the file to itself), or while its
    // administrator has closed it to connections: the clerk is told what
    // holds it and that the program cannot start yet, offered 重试 or 退出
    // and never the settings, and config.ini stays as it was. 重试 after the
    // hold is over starts the program as usual. A closed database is the
    // administrator's to open again: the start leaves it closed. An office's
    // clerk kept out of the server's databases "postgres" and "template1",
    // where the closing would be asked, is told both causes, as held.
    void heldDatabaseIsToldAtStart_data()
    {
        QTest::addColumn<QString>("by");
        QTest::addColumn<bool>("retry");
        for (const char *by : {"restore", "upgrade", "administrator", "administrator, not to be asked"}) {
            QTest::addRow("%s, 退出", by) << QString::fromLatin1(by) << false;
            QTest::addRow("%s, 重试 once it is over", by) << QString::fromLatin1(by) << true;
        }
    }
    void heldDatabaseIsToldAtStart()
    {
        QFETCH(QString, by);
        QFETCH(bool, retry);
        const bool server = okvtest::engine() == Driver::PostgreSQL;
        if (!server && by != u"upgrade")
            QSKIP("a database file is held by an upgrade only: a restore puts the restored file in its place, and a file has no administrator's closing");
        const bool closing = by.startsWith(u"administrator");
        std::optional<okvtest::OfficeClerk> clerk;
        std::optional<okvtest::KeptOutOfServerDatabases> keptOut;
        if (by == u"administrator, not to be asked") {
            clerk.emplace(m_db->settings());
            QVERIFY(clerk->made());
            keptOut.emplace(QStringList{QStringLiteral("postgres"), QStringLiteral("template1")});
            QVERIFY(keptOut->done());
        }
        writeConfig(clerk ? clerk->settings() : m_db->settings());
        const QByteArray before = configBytes();
        const QString database = m_db->settings().database;
        const auto acceptsConnections = [&database] {
            return scalar(okvtest::TestDatabase::fixture(), QStringLiteral("select datallowconn from pg_database where datname = :d"),
                          {{"d", database}})
                .toBool();
        };

        // The program's and the fixture's connections go first: an upgrade
        // starts only on a database nobody else has open.
        const backup::Server at = backup::Server::of(m_db->db());
        db().close();
        if (!closing)
            okvtest::TestDatabase::fixture().close();
        std::optional<backup::ServerHold> serverHold;
        const QString fileHold = QStringLiteral("upgrade_hold");
        bool closed = false;
        const auto letGo = [&] {
            serverHold.reset();
            QSqlDatabase::database(fileHold, false).close();
            QSqlDatabase::removeDatabase(fileHold);
            if (closed) {
                okvtest::allowConnections(m_db->settings(), true);
                closed = false;
            }
        };
        const auto end = qScopeGuard(letGo);
        DbError::Hold hold = DbError::Hold::FileHeld;
        if (closing) {
            QVERIFY(okvtest::allowConnections(m_db->settings(), false));
            closed = true;
            hold = clerk ? DbError::Hold::ClosedOrRefused : DbError::Hold::Closed;
        } else if (server) {
            serverHold.emplace(at, by == u"upgrade" ? backup::ServerHold::Purpose::Upgrade : backup::ServerHold::Purpose::Restore);
            hold = by == u"upgrade" ? DbError::Hold::Upgrade : DbError::Hold::Restore;
        } else {
            // As the set-up tool holds the file while it upgrades.
            QSqlDatabase tool = openConnection(m_db->settings(), fileHold);
            QVERIFY(setup::useWriteAheadLog(tool));
            QSqlQuery q(tool);
            QVERIFY(q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("BEGIN EXCLUSIVE")));
            QVERIFY(q.exec(QStringLiteral("COMMIT")));
        }
        const QString told = views::heldAtStartMessage(hold, server ? database : m_db->settings().server);
        // Said before anything was done: nothing of "本次操作".
        QVERIFY2(told.contains(QStringLiteral("本程序暂时不能启动")) && told.contains(QStringLiteral("按“重试”")), qPrintable(told));
        QVERIFY(!told.contains(QStringLiteral("更新为新版本")));
        if (closing)
            QVERIFY2(told.contains(QStringLiteral("数据库管理员关闭")) && !told.contains(QStringLiteral("恢复")), qPrintable(told));

        okvtest::ModalRecorder modal;
        modal.handler = &TestStartup::logInAsAdmin;
        okvtest::BoxRecorder boxes;
        bool closedWhileShown = true;
        if (retry) {
            // Once more while it lasts; the work ends while the clerk reads the second box.
            boxes.answers << QMessageBox::Retry << QMessageBox::Retry;
            boxes.whileShown = [&](const msg::Box &) {
                if (closing)
                    closedWhileShown = closedWhileShown && !acceptsConnections();
                if (boxes.boxes.size() == 2)
                    letGo();
            };
        } else {
            boxes.answers << QMessageBox::Cancel;
        }
        frmMain->FormShow();
        if (closing) {
            // The start left it as its administrator set it.
            QVERIFY(closedWhileShown);
            QCOMPARE(acceptsConnections(), retry);
        }

        QCOMPARE(boxes.texts(), QStringList(retry ? 2 : 1, told));
        for (const msg::Box &b : std::as_const(boxes.boxes))
            QCOMPARE(b.buttons, msg::Buttons::RetryExit);
        QCOMPARE(configBytes(), before);
        if (retry) {
            QCOMPARE(modal.shown, QStringList{QStringLiteral("frmLogin")});
            QVERIFY(!programEnding);
            QCOMPARE(dbConnected, 1);
            QCOMPARE(currentUser, QStringLiteral("管理员"));
            QCOMPARE(logRows(QStringLiteral("登录系统")), 1);
        } else {
            QVERIFY(modal.shown.isEmpty()); // no settings dialog, no login
            QVERIFY(programEnding);
            QCOMPARE(dbConnected, 0);
        }
    }

    // A database file the engine cannot use is named with the engine's
    // reason, not as a question of the user's rights.
    void unusableDatabaseFileNamesItsCause_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::addColumn<QString>("message"); // %1: the database file
        QTest::newRow("text, not a database")
            << "text" << "数据库文件 %1 不是数据库文件，无法读取。请在数据库设置中选择本系统的数据库文件。";
        QTest::newRow("cut short") << "truncated" << "数据库文件 %1 已损坏（可能不完整），无法读取。请用备份恢复数据库。";
        QTest::newRow("folder closed to the account")
            << "folder" << "本账户没有写入数据库文件 %1 所在文件夹的权限，数据库无法打开。请确认本账户可以读写该文件及其所在的文件夹。";
        // Not even to be opened: the connection fails before any statement.
        QTest::newRow("folder not to be entered")
            << "closed" << "没有读取数据库文件 %1 的权限（无法进入它所在的文件夹）。请确认本账户可以读写该文件及其所在的文件夹。\n是否重新连接数据库?";
        // The disk is full or failing when the program starts: SQLite cannot
        // make the shared memory of the write-ahead log.
        QTest::newRow("disk full") << "full" << "无法读取数据库的版本：数据库所在的磁盘空间不足。请腾出磁盘空间后再启动本系统。";
        QTest::newRow("disk failing")
            << "failing" << "无法读取数据库的版本：读写数据库文件 %1 时磁盘出错（I/O错误）。请检查数据库所在的磁盘后再启动本系统。";
    }
    void unusableDatabaseFileNamesItsCause()
    {
        QFETCH(QString, fault);
        QFETCH(QString, message);
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("a database file is SQLite's");
        if ((fault == u"folder" || fault == u"closed") && geteuid() == 0)
            QSKIP("root reads and writes any folder whatever its mode");
        QDir(m_exeDir->path()).mkdir(QStringLiteral("data"));
        const QString folder = m_exeDir->filePath(QStringLiteral("data"));
        const QString file = folder + QStringLiteral("/okvjxd.db");
        if (fault == u"text") {
            QFile f(file);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QStringLiteral("编号,名称\n这不是数据库\n").repeated(200).toUtf8());
        } else {
            // A copy of the whole database, its log folded in.
            scalar(m_db->db(), QStringLiteral("PRAGMA wal_checkpoint(TRUNCATE)"));
            QVERIFY(QFile::copy(m_db->settings().server, file));
            if (fault == u"truncated")
                QVERIFY(QFile::resize(file, QFileInfo(file).size() / 2));
        }
        if (fault == u"folder" || fault == u"full" || fault == u"failing") {
            // As the set-up tool leaves it: with a write-ahead log, which
            // SQLite keeps beside the file even to read it.
            {
                ConnectionSettings copy;
                copy.driver = Driver::SQLite;
                copy.server = file;
                QSqlDatabase c = openConnection(copy, QStringLiteral("wal_copy"));
                setup::useWriteAheadLog(c);
                c.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("wal_copy"));
        }
        if (fault == u"folder") // to be entered, not read or written
            QVERIFY(QFile::setPermissions(folder, QFile::ExeOwner));
        if (fault == u"closed")
            QVERIFY(QFile::setPermissions(folder, QFileDevice::Permissions()));
        ConnectionSettings c;
        c.driver = Driver::SQLite;
        c.server = file;
        writeConfig(c);
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        if (fault == u"closed") // asked whether to connect anew: no
            boxes.answers << QMessageBox::No;
        std::optional<okvtest::SqliteDiskFault> disk;
        if (fault == u"full")
            disk.emplace(okvtest::SqliteDiskFault::Full);
        if (fault == u"failing")
            disk.emplace(okvtest::SqliteDiskFault::Failing);
        frmMain->FormShow();
        disk.reset();
        QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        QCOMPARE(boxes.texts(), QStringList{message.arg(QDir::toNativeSeparators(file))});
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(programEnding);
        QCOMPARE(dbConnected, 0);
    }

    void loginThenMainWindow()
    {
        writeConfig(m_db->settings());
        execute(m_db->fixture(), QStringLiteral("insert into 基本信息 (公司名称, 公司地址, 公司电话, 公司传真, 主营业务, 打印签单) "
                                           "values ('甲公司', '一号路', '123', '456', '五金', 1)"));
        okvtest::ModalRecorder modal;
        modal.handler = &TestStartup::logInAsAdmin;
        okvtest::BoxRecorder boxes;
        frmMain->FormShow();
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmLogin")});
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!programEnding);
        QCOMPARE(dbConnected, 1);
        QCOMPARE(companyName, QStringLiteral("甲公司"));
        QCOMPARE(mainBusiness, QStringLiteral("五金"));
        QCOMPARE(printSignature, 1);
        QCOMPARE(frmMain->windowTitle(), appTitle);
        QCOMPARE(frmMain->panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(frmMain->panelText(2), QStringLiteral("当前登录用户："));
        QCOMPARE(frmMain->panelText(3), QStringLiteral("管理员"));
        QCOMPARE(frmMain->panelText(5), appTitle);
        QVERIFY(QDateTime::fromString(frmMain->panelText(1), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
        QVERIFY(hasPrivilege(18));
        QVERIFY(!hasPrivilege(1));

        frmMain->Timer1Timer();
        QVERIFY(QDateTime::fromString(frmMain->panelText(7), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());

        // The status-bar convention of a window being shown.
        showStatusCaption(QStringLiteral("货品库存"));
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[货品库存]"));
    }

    // SQLite: a restore cut short between moving the database aside and
    // putting the backup in its place (as an older program did) left no
    // database file; the start puts the old one back and the login opens.
    void restoreCutShortIsSettledAtStart()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("database files are SQLite's");
        writeConfig(m_db->settings());
        QSqlDatabase::database(appConnectionName, false).close();
        const QFileInfo file(m_db->settings().server);
        QVERIFY(QFile::rename(file.filePath(),
                              file.dir().filePath(QLatin1Char('.') + file.fileName() + QStringLiteral(".old-0123456789abcdef"))));
        okvtest::ModalRecorder modal;
        modal.handler = &TestStartup::logInAsAdmin;
        okvtest::BoxRecorder boxes;
        frmMain->FormShow();
        QCOMPARE(boxes.texts(), QStringList());
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmLogin")});
        QCOMPARE(currentUser, QStringLiteral("管理员"));
        QVERIFY(QFile::exists(file.filePath()));
    }

    void leavingTheLoginEndsTheProgram()
    {
        writeConfig(m_db->settings());
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *d) {
            if (auto *login = qobject_cast<TfrmLogin *>(d))
                QTest::mouseClick(login->SpeedButton2, Qt::LeftButton);
            return int(QDialog::Rejected);
        };
        frmMain->FormShow();
        QVERIFY(programEnding);
        QVERIFY(currentUser.isEmpty());
        QCOMPARE(logRows(QStringLiteral("登录系统")), 0);
    }

    void closingAsksAndWritesLogoutRow()
    {
        writeConfig(m_db->settings());
        okvtest::ModalRecorder modal;
        modal.handler = &TestStartup::logInAsAdmin;
        frmMain->FormShow();
        frmLogin->cboName->setEditText(QStringLiteral("管理员 "));

        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        frmMain->show();
        QVERIFY(!frmMain->close());
        QCOMPARE(boxes.boxes.last().title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.last().text, QStringLiteral("确认要退出本系统?"));
        QVERIFY(frmMain->isVisible());
        QCOMPARE(logRows(QStringLiteral("退出系统")), 0);

        boxes.answers << QMessageBox::Yes;
        QVERIFY(frmMain->close());
        QVERIFY(programEnding);
        QCOMPARE(logRows(QStringLiteral("退出系统")), 1);
        // The typed name, one blank between date and time.
        Sql q(m_db->db(), QStringLiteral("select 时间, 用户 from 日志 where 事件 = '退出系统'"));
        q.exec();
        QVERIFY(q.next());
        QVERIFY(QDateTime::fromString(q.text(0), QStringLiteral("yyyy-MM-dd hh:mm:ss")).isValid());
        QCOMPARE(q.text(1), QStringLiteral("管理员 "));
    }

    void exitItemWritesNoRow()
    {
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::No;
        frmMain->FileExitItemClick();
        QVERIFY(!programEnding);
        frmMain->FileExitItemClick();
        QVERIFY(programEnding);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("确认要退出本系统?"), QStringLiteral("确认要退出本系统?")}));
        QCOMPARE(logRows(QStringLiteral("退出系统")), 0);
    }

    void startupSettingsDialogWritesAndEnds()
    {
        okvtest::BoxRecorder boxes;
        TfrmServer dlg;
        const ConnectionSettings c = m_db->settings();
        dlg.cboDriver->setCurrentIndex(dlg.cboDriver->findData(driverName(c.driver)));
        dlg.Edit1->setText(c.server);
        dlg.Edit2->setText(c.user);
        dlg.Edit3->setText(c.password);
        dlg.BitBtn2Click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接成功，请重新启动仓库管理系统！")});
        QVERIFY(programEnding);
        const config::Settings back = config::read(config::configPath());
        QCOMPARE(back.server, c.server);
        QCOMPARE(back.driver, c.driver);
    }

    // Settings that do not connect change nothing, and close none of the
    // windows open inside the main window or beside it.
    void menuSettingsDialogKeepsOldSettingsOnFailure()
    {
        writeConfig(m_db->settings());
        const QByteArray before = configBytes();
        const QPointer<QMdiSubWindow> inside = frmMain->mdiArea->addSubWindow(new QWidget);
        inside->show();
        const QPointer<QDialog> beside = new QDialog(frmMain);
        beside->show();
        okvtest::BoxRecorder boxes;
        {
            TfrmServer1 dlg;
            if (m_db->settings().driver == Driver::SQLite) {
                dlg.Edit1->setText(m_db->dir() + QStringLiteral("/missing.db"));
            } else {
                dlg.cboDriver->setCurrentIndex(dlg.cboDriver->findData(QStringLiteral("postgresql")));
                dlg.Edit1->setText(QStringLiteral("127.0.0.1:1"));
                dlg.Edit2->setText(QStringLiteral("postgres"));
                dlg.Edit3->setText(QStringLiteral("Sekr1t"));
            }
            dlg.BitBtn2Click();
            QCOMPARE(boxes.texts(), QStringList{failureOf(m_db->settings().driver)});
        }
        QCOMPARE(configBytes(), before);
        // The connection in force still works.
        QVERIFY(db().isOpen());
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 用户管理")), 1);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(inside && inside->isVisibleTo(frmMain));
        QVERIFY(beside && beside->isVisible());
    }

    // The windows inside the main window, and those beside it, hold rows of
    // the database they were read from: a switch closes them first.
    void menuSettingsDialogSwitchesOnSuccess()
    {
        const QPointer<QMdiSubWindow> inside = frmMain->mdiArea->addSubWindow(new QWidget);
        inside->show();
        const QPointer<QDialog> beside = new QDialog(frmMain);
        beside->show();
        writeRawConfig(QByteArray()); // readable by all, as a file copied in by hand
        QVERIFY(QFile::permissions(config::configPath()) & QFileDevice::ReadOther);
        okvtest::BoxRecorder boxes;
        TfrmServer1 dlg;
        const ConnectionSettings c = m_db->settings();
        dlg.cboDriver->setCurrentIndex(dlg.cboDriver->findData(driverName(c.driver)));
        dlg.Edit1->setText(c.server);
        dlg.Edit2->setText(c.user);
        dlg.Edit3->setText(QStringLiteral("口令'1"));
        dlg.BitBtn2Click();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接成功!")});
        QVERIFY(!programEnding);
        const config::Settings back = config::read(config::configPath());
        QCOMPARE(back.server, c.server);
        // The password is stored enciphered, never in clear, in a file that
        // only its owner reads, though it was readable by all before.
        QVERIFY(!QString::fromUtf8(configBytes()).contains(QStringLiteral("口令")));
        QCOMPARE(QFile::permissions(config::configPath()) & (QFileDevice::ReadGroup | QFileDevice::ReadOther | QFileDevice::ReadOwner),
                 QFileDevice::ReadOwner);
        if (c.driver == Driver::PostgreSQL)
            QCOMPARE(back.password, QStringLiteral("口令'1"));
        QCOMPARE(sqlServerName, c.server);
        QVERIFY(db().isOpen());
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(!inside || !inside->isVisibleTo(frmMain));
        QVERIFY(beside && !beside->isVisible());
    }

    // To the other engine and back: each switch ends on the engine it names,
    // with a new connection of that engine (no stray database file); a window
    // that holds the connection goes on with the new one.
    void menuSettingsDialogSwitchesEngine()
    {
        if (!qEnvironmentVariableIsSet("OSKAVEL_TEST_PG_SERVER"))
            QSKIP("the switch needs the PostgreSQL test server");
        const ConnectionSettings own = m_db->settings();
        const ConnectionSettings other = otherEngineDatabase();
        writeConfig(own);
        const QString ownName = driverName(own.driver) + QStringLiteral(" own");
        const QString otherName = driverName(other.driver) + QStringLiteral(" other");
        QSqlDatabase held = db(); // as an open window keeps it
        okvtest::BoxRecorder boxes;

        switchTo(other);
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("数据库连接成功!")});
        QCOMPARE(connectedTo(), otherName);
        QCOMPARE(config::read(config::configPath()).driver, other.driver);
        QCOMPARE(okvtest::count(held, QStringLiteral("select count(*) from 权限组 where 组 = '另一库'")), 1);

        switchTo(own);
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(boxes.texts().last(), QStringLiteral("数据库连接成功!"));
        QCOMPARE(connectedTo(), ownName);
        QCOMPARE(config::read(config::configPath()).driver, own.driver);
        QCOMPARE(okvtest::count(held, QStringLiteral("select count(*) from 用户管理")), 1);

        QVERIFY(!QFileInfo::exists(QStringLiteral("okvjxd")));
        QVERIFY(!QFileInfo::exists(m_exeDir->filePath(QStringLiteral("okvjxd"))));
    }

    // A switch to the other engine that cannot connect changes neither the
    // file nor the connection.
    void menuSettingsDialogFailedSwitchKeepsEngine()
    {
        const ConnectionSettings own = m_db->settings();
        writeConfig(own);
        const QByteArray before = configBytes();
        ConnectionSettings wrong;
        if (own.driver == Driver::SQLite) {
            wrong.driver = Driver::PostgreSQL;
            wrong.server = QStringLiteral("127.0.0.1:1");
            wrong.user = QStringLiteral("postgres");
            wrong.password = QStringLiteral("x");
        } else {
            wrong.driver = Driver::SQLite;
            wrong.server = m_exeDir->filePath(QStringLiteral("missing.db"));
        }
        okvtest::BoxRecorder boxes;
        switchTo(wrong);
        QCOMPARE(boxes.texts(), QStringList{failureOf(wrong.driver)});
        QCOMPARE(configBytes(), before);
        QCOMPARE(connectedTo(), driverName(own.driver) + QStringLiteral(" own"));
        QVERIFY(!QFileInfo::exists(wrong.server));
    }

    // Both dialogs explain the engine chosen in the drop-down, in as many
    // lines as they always had, and never send the user after another
    // product, a button that is not there or a well-known login.
    void settingsDialogsSpeakOfTheChosenEngine()
    {
        TfrmServer start;
        TfrmServer1 menu;
        for (ServerSettingsDialog *dlg : {static_cast<ServerSettingsDialog *>(&start), static_cast<ServerSettingsDialog *>(&menu)}) {
            dlg->show();
            QVERIFY(QTest::qWaitForWindowExposed(dlg));
            for (Driver d : {Driver::PostgreSQL, Driver::SQLite, Driver::PostgreSQL}) {
                chooseFromList(dlg->cboDriver, engineCaption(d));
                const QString help = dlg->helpText->text();
                QCOMPARE(help.count(QLatin1Char('\n')) + 1, 7);
                for (const char *wrong : {"SQL Server", "sa", "自动检测", "空密码"})
                    QVERIFY2(!help.contains(QString::fromUtf8(wrong)), qPrintable(help));
                if (d == Driver::SQLite) {
                    QVERIFY2(help.contains(QStringLiteral("数据库文件")) && help.contains(QStringLiteral("oskavel-setup")), qPrintable(help));
                    QCOMPARE(dlg->serverLabel->text(), QStringLiteral("数据库文件："));
                    QCOMPARE(dlg->serverNote->text(), QStringLiteral("*数据库文件的路径"));
                } else {
                    QVERIFY2(help.contains(QStringLiteral("PostgreSQL")) && help.contains(QStringLiteral("密码")), qPrintable(help));
                    QCOMPARE(dlg->serverLabel->text(), QStringLiteral("服务器："));
                    QCOMPARE(dlg->serverNote->text(), QStringLiteral("*计算机名称或者IP地址"));
                }
            }
            dlg->hide();
        }
    }

    // The start-up dialog's failure names the engine chosen when 确定 was pressed.
    void startupSettingsDialogFailureNamesEngine()
    {
        okvtest::BoxRecorder boxes;
        TfrmServer dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        chooseFromList(dlg.cboDriver, engineCaption(Driver::SQLite));
        typeInto(dlg.Edit1, m_db->dir() + QStringLiteral("/missing.db"));
        QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
        chooseFromList(dlg.cboDriver, engineCaption(Driver::PostgreSQL));
        typeInto(dlg.Edit1, QStringLiteral("127.0.0.1:1"));
        typeInto(dlg.Edit2, QStringLiteral("oskavel"));
        QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{QStringLiteral("连接失败，请确认数据库文件的路径"),
                                             QStringLiteral("连接失败，请确认PostgreSQL服务器、用户名及密码")}));
        QVERIFY(!programEnding);
    }

    // The start-up dialog writes config.ini before it tries the settings:
    // an empty server (file) or, on a server, an empty user name is refused
    // first, naming the field, which takes the cursor; config.ini stays as
    // it was, and the dialog stays open for the field to be filled.
    void startupSettingsDialogRefusesEmptyFields_data()
    {
        QTest::addColumn<QString>("driver");
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("refusal");
        QTest::addColumn<QString>("field");
        QTest::newRow("no database file") << "sqlite" << "" << "" << "请填写数据库文件的路径。" << "Edit1";
        QTest::newRow("no server") << "postgresql" << "" << "oskavel" << "请填写服务器（计算机名称或者IP地址）。" << "Edit1";
        QTest::newRow("blanks for a server") << "postgresql" << "   " << "oskavel" << "请填写服务器（计算机名称或者IP地址）。" << "Edit1";
        QTest::newRow("no user name") << "postgresql" << "127.0.0.1:1" << "" << "请填写用户名。" << "Edit2";
    }
    void startupSettingsDialogRefusesEmptyFields()
    {
        QFETCH(QString, driver);
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, refusal);
        QFETCH(QString, field);
        Driver d = Driver::SQLite;
        QVERIFY(parseDriverName(driver, &d));
        writeConfig(m_db->settings());
        const QByteArray before = configBytes();
        okvtest::BoxRecorder boxes;
        TfrmServer dlg;
        dlg.preset(config::read(config::configPath()));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        chooseFromList(dlg.cboDriver, engineCaption(d));
        typeInto(dlg.Edit1, server);
        if (server.isEmpty())
            QTest::keyClick(dlg.Edit1, Qt::Key_Delete); // what was there goes
        if (d == Driver::PostgreSQL) {
            typeInto(dlg.Edit2, user);
            if (user.isEmpty())
                QTest::keyClick(dlg.Edit2, Qt::Key_Delete);
        }
        QTest::mouseClick(dlg.BitBtn2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{refusal});
        QCOMPARE(configBytes(), before);
        QCOMPARE(QApplication::focusWidget(), dlg.findChild<QLineEdit *>(field));
        QVERIFY(dlg.isVisible());
        QVERIFY(!programEnding);
    }

    // A config.ini that cannot be read is named at the start, not blamed on
    // the server.
    void unreadableConfigNamedAtStart()
    {
        QVERIFY(QDir().mkdir(config::configPath())); // a folder where the file belongs
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        boxes.answers << QMessageBox::Yes;
        frmMain->FormShow();
        QCOMPARE(boxes.texts(), QStringList{QStringLiteral("无法读取 %1\n是否重新连接数据库?").arg(config::configPath())});
        QCOMPARE(boxes.boxes.first().buttons, msg::Buttons::YesNo);
        QCOMPARE(modal.shown, QStringList{QStringLiteral("frmServer")});
        QVERIFY(programEnding);
        QCOMPARE(dbConnected, 0);
    }

    // Correct settings typed where the program's config.ini cannot be
    // written (a folder stands in its place): the account's own file takes
    // them; where that cannot be made either, the dialog names the file
    // instead of blaming the server.
    void settingsStoredWhereTheAccountMay_data()
    {
        QTest::addColumn<bool>("menu");
        QTest::addColumn<bool>("accountWritable");
        QTest::newRow("start-up dialog") << false << true;
        QTest::newRow("start-up dialog, nowhere to write") << false << false;
        QTest::newRow("menu dialog") << true << true;
        QTest::newRow("menu dialog, nowhere to write") << true << false;
    }
    void settingsStoredWhereTheAccountMay()
    {
        QFETCH(bool, menu);
        QFETCH(bool, accountWritable);
        struct Restore {
            QByteArray value = qgetenv("XDG_CONFIG_HOME");
            ~Restore() { qputenv("XDG_CONFIG_HOME", value); }
        } restore;
        QTemporaryDir home;
        QString xdg = home.filePath(QStringLiteral("conf"));
        if (!accountWritable) {
            QFile plain(home.filePath(QStringLiteral("plain")));
            QVERIFY(plain.open(QIODevice::WriteOnly));
            xdg = plain.fileName() + QStringLiteral("/conf"); // nothing can be made under a file
        }
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(xdg));
        const QString own = xdg + QStringLiteral("/oskavel/config.ini");
        const QString beside = config::configPath();
        QVERIFY(QDir().mkdir(beside));

        okvtest::BoxRecorder boxes;
        const ConnectionSettings c = m_db->settings();
        std::unique_ptr<ServerSettingsDialog> dlg;
        if (menu)
            dlg = std::make_unique<TfrmServer1>();
        else
            dlg = std::make_unique<TfrmServer>();
        dlg->cboDriver->setCurrentIndex(dlg->cboDriver->findData(driverName(c.driver)));
        dlg->Edit1->setText(c.server);
        dlg->Edit2->setText(c.user);
        dlg->Edit3->setText(c.password);
        dlg->BitBtn2Click();
        const QString success = menu ? QStringLiteral("数据库连接成功!") : QStringLiteral("数据库连接成功，请重新启动仓库管理系统！");
        // Not written: the file read and why first, then the account's and why.
        const QString refused = QStringLiteral("无法写入 %1：同名的是一个文件夹。改为写入本账户的 %2，也没有成功：%3 不是文件夹。")
                                    .arg(beside, own, home.filePath(QStringLiteral("plain")));
        QCOMPARE(boxes.texts(), QStringList{accountWritable ? success : refused});
        QVERIFY(QFileInfo(beside).isDir());
        if (accountWritable) {
            QCOMPARE(config::configPath(), own);
            QCOMPARE(config::read(own).server, c.server);
            QCOMPARE(sqlServerName, c.server);
        } else {
            QVERIFY(!QFileInfo::exists(own));
        }
    }

    void menuSettingsDialogKeys()
    {
        TfrmServer1 dlg;
        dlg.cboDriver->setCurrentIndex(dlg.cboDriver->findData(QStringLiteral("postgresql")));
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        dlg.Edit1->setFocus();
        QTest::keyClick(dlg.Edit1, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.Edit2);
        QTest::keyClick(dlg.Edit2, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.Edit3);
        QTest::keyClick(dlg.Edit3, Qt::Key_Return);
        QCOMPARE(QApplication::focusWidget(), dlg.BitBtn2);
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[数据库服务器配置]"));
        QTest::keyClick(&dlg, Qt::Key_Escape);
        QVERIFY(!dlg.isVisible());
    }
};

QTEST_MAIN(TestStartup)
#include "tst_startup.moc"
