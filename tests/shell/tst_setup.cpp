// Creating a database: schema on both engines, the first administrator, the
// set-up tool's command line and the config.ini it writes.

#include "AppConfig.h"
#include "CommitRelay.h"
#include "DbSetup.h"
#include "PrivilegeColumns.h"
#include "ReadmeGrants.h"
#include "SchemaVersion.h"
#include "Session.h"
#include "TestSupport.h"
#include "platform/PasswordHash.h"
#include "platform/db/LoginAsk.h"
#include "platform/db/ServerAddress.h"

#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QUuid>
#include <QtTest>

using namespace okv;

// Checks how a database is created, moved, left alone or refused, partly by calling the setup
// functions and partly by running the built oskavel-setup, oskavel and scripts/run as child
// processes. The fixture made in initTestCase gives the engine under test, its settings and a
// folder; a test that concerns the other engine skips. Child processes get no terminal and a
// prepared environment, and their exit code, output and files are then compared. Several tests
// need the tool's fixed database okvjxd to be absent from the server, so a test that makes it must
// drop it again. Failures inside helpers return just from the helper, so callers ask
// QTest::currentTestFailed() before going on.
class TestSetup : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_fixture;

    // Runs `body` on a brand-new database (no schema yet) of the engine under test.
    template <typename F>
    void withEmptyDatabase(F body)
    {
        // The settings name a database that does not exist yet; the body or what it calls creates
        // it. A failed check inside the body returns from the body alone, so the drop still
        // follows. The body must close its connections, since PostgreSQL refuses a plain DROP
        // DATABASE while sessions use it.
        const ConnectionSettings s = m_fixture->freshSettings(QStringLiteral("setup"));
        body(s);
        if (s.driver == Driver::PostgreSQL)
            setup::dropPostgresDatabase(s);
    }

    // What the set-up tool leaves for the embedded database: config.ini in
    // `cfgDir` naming `file`, the administrator able to log in, the current
    // version, the write-ahead log.
    static void checkEmbeddedSetup(const QString &cfgDir, const QString &file, const QString &admin, const QString &password)
    {
        // What the tool wrote is read back and used to connect, so a wrong driver, path or
        // password in the file shows here as a failure.
        const config::Settings c = config::read(config::configPathIn(cfgDir));
        // It holds the enciphered password: nobody but its owner reads it.
        QCOMPARE(QFile::permissions(config::configPathIn(cfgDir))
                     & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                        | QFileDevice::ExeOther),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(c.driver, Driver::SQLite);
        QCOMPARE(c.server, file);
        {
            // The stored version and the login are asked over a new connection. The journal mode
            // "wal" is kept in the SQLite file itself, so a later connection can still see what
            // the tool switched on.
            QSqlDatabase db = openConnection(config::toConnection(c), QStringLiteral("written"));
            QCOMPARE(session::checkLogin(db, admin, password).result, session::LoginResult::LoggedIn);
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            db.close();
        }
        // Stands after the block because Qt warns that a connection is still in use when a
        // QSqlDatabase handle to it is alive at its removal.
        QSqlDatabase::removeDatabase(QStringLiteral("written"));
    }

    // A role that the test server makes give its password (scripts/test
    // allows it only with scram-sha-256).
    static QString passwordRole() { return QStringLiteral("okv_password_check"); }
    // A refusal's text as a server set to Chinese sends it.
    static QString chineseRefusal() { return QStringLiteral("服务器拒绝了这次连接"); }
    // A role that may create databases on a server that lets it write nothing.
    static QString readOnlyRole() { return QStringLiteral("okv_read_only"); }
    // A role granted nothing, on a database its owner has set up; a name
    // that SQL must quote.
    static QString roleWithoutRights() { return QStringLiteral("Okv收银员"); }

    // Creates the role when missing and tells whether the server refuses it a
    // wrong password.
    bool serverChecksPasswords()
    {
        // Tries to connect with a wrong password: a refusal means that the server asks this role
        // for one, a success that it lets logins in without looking. Tests about passwords skip in
        // the second case. The role is made when it is missing and is left on the server for later
        // runs.
        QSqlDatabase db = m_fixture->fixture();
        // A role statement cannot be prepared: run as it stands.
        if (scalar(db, QStringLiteral("select count(*) from pg_roles where rolname = :r"), {{"r", passwordRole()}}).toInt() == 0)
            QSqlQuery(db).exec(QStringLiteral("create role okv_password_check login password 'richtig'"));
        ConnectionSettings s = m_fixture->settings();
        s.user = passwordRole();
        s.password = QStringLiteral("falsch'1");
        // The role owns no database, so the probe names the server's maintenance database
        // postgres.
        s.database = QStringLiteral("postgres");
        const QString conn = QStringLiteral("password_probe");
        bool refused = false;
        try {
            openConnection(s, conn).close();
        } catch (const DbError &) {
            refused = true;
        }
        // Reached with and without a refusal, so that the probe's connection name is free for the
        // next call.
        QSqlDatabase::removeDatabase(conn);
        return refused;
    }

    // An exit code of -1 means that the tool did not end in time. It satisfies neither "== 0" nor
    // "> 0", so a hanging tool passes neither for a success nor for a refusal.
    struct ToolRun {
        int exitCode = -1;
        QString said; // standard output and error
    };
    // Runs the set-up tool without a terminal, in `workDir`, with none of its
    // variables from outside but `environment` ("NAME=value").
    static ToolRun runTool(const QStringList &arguments, const QStringList &environment = {},
                           const QString &workDir = QString())
    {
        // Starts from the environment of the test run, takes out the variables that could supply
        // an administrator or a password unasked, and then adds what the test gives. The removal
        // comes first, as the test may set those same variables.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"OSKAVEL_ADMIN", "OSKAVEL_ADMIN_PASSWORD", "OSKAVEL_DB_PASSWORD"})
            env.remove(QString::fromLatin1(name));
        // Splits at the first equals sign and keeps the others in the value: "A=b=c" sets A to
        // "b=c".
        for (const QString &kv : environment)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        QProcess p;
        p.setProcessEnvironment(env);
        if (!workDir.isEmpty())
            p.setWorkingDirectory(workDir);
        // Reading from the null device ends at once, so the tool cannot sit waiting for an answer.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"), arguments);
        ToolRun run;
        // qFail marks the test as failed but does not leave this function, hence the return. The
        // QProcess kills a tool that is still running when it is destroyed.
        if (!p.waitForFinished(60000)) {
            QTest::qFail("the set-up tool did not end within a minute", __FILE__, __LINE__);
            return run;
        }
        run.exitCode = p.exitCode();
        // Standard output stands before standard error whatever the order they were written in. A
        // check that the text starts with an error line therefore also shows that nothing went to
        // standard output before it.
        run.said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        return run;
    }

    // A file that is missing or cannot be read gives the same empty result as an empty file. Tests
    // that care about the difference look for the file's existence separately.
    static QByteArray bytesOf(const QString &path)
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    // A workstation's config.ini that points at the shared server.
    static config::Settings serverConfig()
    {
        // The address names no server of the tests; these settings are there to be replaced, kept
        // or ignored. Their password is a word that the tool's output is searched for.
        config::Settings c;
        c.driver = Driver::PostgreSQL;
        c.server = QStringLiteral("dbhost:5432");
        c.user = QStringLiteral("oskavel");
        c.password = QStringLiteral("geheim");
        return c;
    }

    // Another program's SQLite file: one table with one row.
    static void writeForeignFile(const QString &path)
    {
        // Works through Qt's SQLite driver directly and not through openConnection, so the file
        // holds just what another program would have put there.
        const QString conn = QStringLiteral("foreign_file");
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), conn);
            db.setDatabaseName(path);
            // A failed check here returns from this helper alone; its callers have to ask whether
            // the test has failed.
            QVERIFY(db.open());
            QSqlQuery q(db);
            QVERIFY(q.exec(QStringLiteral("create table notes (id integer primary key, text varchar(40))")));
            QVERIFY(q.exec(QStringLiteral("insert into notes (text) values ('kept')")));
            db.close();
        }
        QSqlDatabase::removeDatabase(conn);
    }

    static QStringList tablesOf(const ConnectionSettings &s)
    {
        // The names are sorted so that two listings can be compared whatever order the driver
        // reports them in.
        QStringList tables;
        {
            QSqlDatabase db = openConnection(s, QStringLiteral("tables"));
            tables = db.tables();
            tables.sort();
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("tables"));
        return tables;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so the tests below may count on the
        // fixture being there.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_fixture = std::make_unique<okvtest::TestDatabase>();
    }
    void cleanupTestCase() { m_fixture.reset(); }

    void privilegeColumnsInFlagOrder()
    {
        // Older tools read the flags by position: 组 and 描述 first, then flag 1 … 55.
        QSqlRecord rec = m_fixture->db().record(QStringLiteral("权限组"));
        // Field 0 comes before 组 and 描述, so flag k stands at index k + 2: flag 1 at 3 and flag 55
        // at 57, which makes 58 fields in all. A column put in before the flags would shift the
        // position of each flag after it.
        QCOMPARE(rec.count(), 3 + privilegeFlagCount);
        QCOMPARE(rec.fieldName(1), QStringLiteral("组"));
        QCOMPARE(rec.fieldName(2), QStringLiteral("描述"));
        // The list of flag names starts at 0 while the flags start at 1, hence k - 1 there against
        // k + 2 in the record.
        for (int k = 1; k <= privilegeFlagCount; ++k)
            QCOMPARE(rec.fieldName(k + 2), privilegeFlagColumns().at(k - 1));
    }

    // Both programs tell their version and end, touching nothing, the
    // program without a desktop too.
    void versionIsTold_data()
    {
        QTest::addColumn<QString>("program");
        QTest::newRow("program") << "oskavel";
        QTest::newRow("set-up tool") << "oskavel-setup";
    }
    void versionIsTold()
    {
        QFETCH(QString, program);
        // Without these variables a graphical Qt program has no display to connect to, so the
        // version must be answered before the program needs one. QT_QPA_PLATFORM goes too, as a
        // test run that sets it to a platform without a screen would hide a failure.
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"})
            env.remove(QString::fromLatin1(name));
        // One empty folder serves as both the configuration home and the working directory, so a
        // file written to either turns up in the listing at the end.
        QTemporaryDir home;
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.path());
        QProcess p;
        p.setProcessEnvironment(env);
        p.setWorkingDirectory(home.path());
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QCoreApplication::applicationDirPath() + QLatin1Char('/') + program, {QStringLiteral("--version")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);
        // The whole output is compared, not searched, so an extra line or a missing line end
        // fails.
        QCOMPARE(QString::fromUtf8(p.readAllStandardOutput()), program + QStringLiteral(" " OKV_VERSION "\n"));
        QCOMPARE(p.readAllStandardError(), QByteArray());
        // Hidden entries are listed as well, since a configuration folder may start with a dot.
        QCOMPARE(QDir(home.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), QStringList());
    }

    // A password given on the command line shows in the process list to
    // every account of the machine: --help says so beside both options and
    // names the variable that keeps it off the command line.
    void helpWarnsOfPasswordsOnTheCommandLine()
    {
        QProcess p;
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"), {QStringLiteral("--help")});
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);
        const QString help = QString::fromUtf8(p.readAllStandardOutput());
        // The two leading blanks and the " <" behind the name pin down the option's own head:
        // "--password" is not found inside "--admin-password", nor where another option's text
        // mentions it.
        for (const auto &[option, variable] : {std::pair{"--password", "OSKAVEL_DB_PASSWORD"},
                                               std::pair{"--admin-password", "OSKAVEL_ADMIN_PASSWORD"}}) {
            // The option's lines: from its head to the next option's.
            const qsizetype at = help.indexOf(QStringLiteral("  ") + QLatin1String(option) + QStringLiteral(" <"));
            QVERIFY2(at >= 0, option);
            // The search starts behind the line break in front of this option, so it cannot find
            // the option itself. For the last option there is no next head, and the length -1
            // takes the text up to its end.
            const qsizetype next = help.indexOf(QStringLiteral("\n  -"), at);
            const QString lines = help.mid(at, next < 0 ? -1 : next - at);
            QVERIFY2(lines.contains(QStringLiteral("进程列表")), qPrintable(lines));
            QVERIFY2(lines.contains(QLatin1String(variable)), qPrintable(lines));
        }
    }

    // Whether the server wants a password that was not given is asked of the
    // client library, not read from its words (which follow the language
    // of whoever runs the tool).
    void passwordWantedIsAskedNotRead_data()
    {
        // A password counts as wanted just when the server asks for one and none was given. A
        // wrong password is a different refusal, and a server that cannot be reached has asked for
        // nothing, so both expect false.
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("refusedPort");
        QTest::addColumn<bool>("wanted");
        QTest::newRow("none given") << "" << false << true;
        QTest::newRow("the right one") << "richtig" << false << false;
        QTest::newRow("a wrong one") << "falsch'1" << false << false;
        QTest::newRow("no server there") << "" << true << false;
    }
    void passwordWantedIsAskedNotRead()
    {
        QFETCH(QString, password);
        QFETCH(bool, refusedPort);
        QFETCH(bool, wanted);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a server's login");
        // On a server that lets the role in without a password the row with none given would
        // connect, and nothing could be learned from it.
        if (!serverChecksPasswords())
            QSKIP("the test server lets every login in without a password");
        ConnectionSettings s = m_fixture->settings();
        s.user = passwordRole();
        s.password = password;
        s.database = QStringLiteral("postgres");
        // Keeps the test server's host and changes the port to 1, where no server is expected, so
        // the connection fails before a password can be asked for.
        if (refusedPort)
            s.server = serverAddress(s.server).host + QStringLiteral(":1");
        QCOMPARE(passwordWanted(s), wanted);
    }

    void setupCreatesOnceThenChangesNothing()
    {
        withEmptyDatabase([](const ConnectionSettings &s) {
            // The apostrophe in the password checks that it survives on its way into the database
            // and back through the login.
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw'1")), setup::Outcome::Created);
            // The second call names a different administrator on purpose. It must report
            // AlreadySetUp and add neither that user nor another group, which the two counts of 1
            // below confirm.
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("其他人"), QStringLiteral("x")), setup::Outcome::AlreadySetUp);
            {
                QSqlDatabase db = openConnection(s, QStringLiteral("check"));
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 用户管理")), 1);
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 权限组")), 1);
                // The password is stored as an Argon2id hash, recognisable by its prefix, and not
                // as the text that was given.
                const QString stored = scalar(db, QStringLiteral("select 密码 from 用户管理")).toString();
                QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));

                // Logs in with the first password and reads the flags back: the administrator's
                // group must have each of them set to "True", counted from 1.
                const auto r = session::checkLogin(db, QStringLiteral("管理员"), QStringLiteral("pw'1"));
                QCOMPARE(r.result, session::LoginResult::LoggedIn);
                for (int k = 1; k <= privilegeFlagCount; ++k)
                    QCOMPARE(r.flags[size_t(k)], QStringLiteral("True"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("check"));
        });
    }

    void setupRefusesMissingAdministrator()
    {
        // An empty name and an empty password are each refused by themselves. Afterwards the
        // database must not count as initialised, or a later run would find it set up with nobody
        // able to log in.
        withEmptyDatabase([](const ConnectionSettings &s) {
            QVERIFY_THROWS_EXCEPTION(DbError, setup::setupDatabase(s, QString(), QStringLiteral("x")));
            QVERIFY_THROWS_EXCEPTION(DbError, setup::setupDatabase(s, QStringLiteral("a"), QString()));
            {
                QSqlDatabase db = openConnection(s, QStringLiteral("check"));
                QVERIFY(!setup::isInitialised(db));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("check"));
        });
    }

    void setupToolWritesMatchingConfig()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("the tool's fixed PostgreSQL database name is not used by tests");
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup");
        const QString file = m_fixture->dir() + QStringLiteral("/tool.db");
        const QString cfgDir = m_fixture->dir() + QStringLiteral("/cfg");
        // The folder held a workstation's config.ini for the shared server.
        QVERIFY(QDir().mkpath(cfgDir));
        // Written before the tool runs, so that the tool has something to replace and must say so.
        config::write(config::configPathIn(cfgDir), serverConfig());
        const QStringList args{QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), file,
                               QStringLiteral("--admin"), QStringLiteral("老板"), QStringLiteral("--admin-password"),
                               QStringLiteral("开门"), QStringLiteral("--config"), cfgDir};
        // The administrator comes from the options here, as runTool takes the matching variables
        // out of the environment.
        const ToolRun first = runTool(args);
        QVERIFY2(first.exitCode == 0, qPrintable(first.said));
        // Replacing it is said, with what it named and what it names now.
        QVERIFY2(first.said.contains(QStringLiteral("注意：%1 原来连接的数据库已被替换。\n"
                                                    "  原来：PostgreSQL 服务器 dbhost:5432\n"
                                                    "  现在：SQLite 数据库文件 %2\n")
                                         .arg(config::configPathIn(cfgDir), file)),
                 qPrintable(first.said));

        // The file must now lead to the new database, and the administrator from the command line
        // must be able to log in to it.
        checkEmbeddedSetup(cfgDir, file, QStringLiteral("老板"), QStringLiteral("开门"));
        if (QTest::currentTestFailed())
            return;

        // Written again for the same database, there is nothing to point out.
        const ToolRun again = runTool(args);
        QVERIFY2(again.exitCode == 0 && again.said.contains(QStringLiteral("已写入")), qPrintable(again.said));
        QVERIFY2(!again.said.contains(QStringLiteral("原来：")), qPrintable(again.said));

        // Without an administrator and without a terminal it refuses and creates nothing.
        QProcess q;
        q.start(tool, {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"),
                       m_fixture->dir() + QStringLiteral("/none.db")});
        // Closing the channel gives the tool an end of input in place of a terminal's answer.
        q.closeWriteChannel();
        QVERIFY(q.waitForFinished(60000));
        QVERIFY(q.exitCode() != 0);
        // The refusal has to come before the database file is opened, since opening a missing
        // SQLite file for writing creates it.
        QVERIFY(!QFileInfo::exists(m_fixture->dir() + QStringLiteral("/none.db")));
    }

    // What the tool refuses changes nothing: no file named like a server, no
    // schema or WAL in another program's file, the workstation's config.ini
    // kept; and the reason names what to do.
    void setupToolRefusesWhatDoesNotFit_data()
    {
        // Each row gives a command and the pieces of text that its refusal must contain. The
        // pieces are searched for one by one, so the sentences between them may change without
        // touching this table.
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("reason");
        const QStringList cfg{QStringLiteral("--config"), QStringLiteral("cfg")};
        // A user and a password make no sense for a SQLite file; added to a command without
        // --driver they show that a server was meant.
        const QStringList login{QStringLiteral("--user"), QStringLiteral("oskavel"), QStringLiteral("--password"),
                                QStringLiteral("geheim")};
        QTest::newRow("server's command without --driver")
            << (QStringList{QStringLiteral("--server"), QStringLiteral("127.0.0.1:5432")} + login + cfg)
            << QStringList{QStringLiteral("没有给出 --driver，数据库类型默认为 SQLite"), QStringLiteral("--user/--password"),
                           QStringLiteral("请加上 --driver postgresql")};
        QTest::newRow("host:port as a SQLite file")
            << (QStringList{QStringLiteral("--server"), QStringLiteral("dbhost:5432")} + cfg)
            << QStringList{QStringLiteral("--server “dbhost:5432”是服务器地址（主机:端口），不是数据库文件"),
                           QStringLiteral("请加上 --driver postgresql")};
        // Shared by the rows whose server text could be an address or a computer's name, so they
        // expect the same wording for IPv4, IPv6 and a bare host name.
        const QString addressOrName = QStringLiteral("像是服务器的 IP 地址或计算机名称，不是数据库文件");
        QTest::newRow("IP address as a SQLite file")
            << (QStringList{QStringLiteral("--server"), QStringLiteral("192.168.1.10")} + cfg)
            << QStringList{QStringLiteral("没有给出 --driver，数据库类型默认为 SQLite"),
                           QStringLiteral("--server “192.168.1.10”") + addressOrName, QStringLiteral("请加上 --driver postgresql")};
        QTest::newRow("IPv6 address as a SQLite file")
            << (QStringList{QStringLiteral("--server"), QStringLiteral("fe80::1")} + cfg)
            << QStringList{QStringLiteral("--server “fe80::1”") + addressOrName, QStringLiteral("请加上 --driver postgresql")};
        // Here the driver is given outright, so the message must not speak of a default. It also
        // offers ./dbhost, the spelling that makes such a name a file.
        QTest::newRow("host name with --driver sqlite")
            << (QStringList{QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), QStringLiteral("dbhost")} + cfg)
            << QStringList{QStringLiteral("数据库类型是 SQLite，而 --server “dbhost”") + addressOrName,
                           QStringLiteral("./dbhost"), QStringLiteral("请加上 --driver postgresql")};
        QTest::newRow("password with --driver sqlite")
            << (QStringList{QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), QStringLiteral("new.db"),
                            QStringLiteral("--password"), QStringLiteral("geheim")}
                + cfg)
            << QStringList{QStringLiteral("数据库类型是 SQLite，而 SQLite 的数据库文件没有 --password"),
                           QStringLiteral("请加上 --driver postgresql")};
        // This name looks like a file and the file exists, so the refusal can come just from the
        // table found inside it.
        QTest::newRow("another program's file")
            << (QStringList{QStringLiteral("--server"), QStringLiteral("foreign.db")} + cfg)
            << QStringList{QStringLiteral("中已有不属于本系统的表（notes），看来是别的程序的数据库，本工具没有做任何改动。")};
    }
    void setupToolRefusesWhatDoesNotFit()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, reason);
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("the refusals concern the SQLite driver");
        // The relative names in the rows, cfg and foreign.db among them, are resolved in this
        // folder because the tool is started in it.
        QTemporaryDir scratch;
        const QString cfgFile = config::configPathIn(scratch.filePath(QStringLiteral("cfg")));
        QVERIFY(QDir().mkpath(scratch.filePath(QStringLiteral("cfg"))));
        // The tool is pointed at a folder with a server's config.ini in it, to show that a refused
        // run does not replace the file.
        config::write(cfgFile, serverConfig());
        writeForeignFile(scratch.filePath(QStringLiteral("foreign.db")));
        if (QTest::currentTestFailed())
            return;
        // The state before the run is kept as bytes and as a list of names. The bytes show a
        // changed file, the names a new one such as a database called dbhost:5432 or a -wal beside
        // foreign.db.
        const QByteArray configBefore = bytesOf(cfgFile);
        const QByteArray foreignBefore = bytesOf(scratch.filePath(QStringLiteral("foreign.db")));
        const QStringList filesBefore = QDir(scratch.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot);

        // The administrator is supplied, so that the tool cannot refuse for want of one and hide
        // the reason under test.
        const ToolRun run = runTool(arguments, {QStringLiteral("OSKAVEL_ADMIN=老板"), QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开门")},
                                    scratch.path());
        QVERIFY2(run.exitCode > 0, qPrintable(run.said));
        QVERIFY2(run.said.startsWith(QStringLiteral("oskavel-setup: ")), qPrintable(run.said));
        for (const QString &part : reason)
            QVERIFY2(run.said.contains(part), qPrintable(run.said));
        // The password from the command line must not be repeated in the message, which may end up
        // in a log or on a shared screen.
        QVERIFY2(!run.said.contains(QStringLiteral("geheim")), qPrintable(run.said));

        QCOMPARE(QDir(scratch.path()).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot), filesBefore);
        QCOMPARE(bytesOf(cfgFile), configBefore);
        QCOMPARE(bytesOf(scratch.filePath(QStringLiteral("foreign.db"))), foreignBefore);
    }

    // A name that could be a computer's is a database file when written with
    // a folder or an extension, or when such a file is there already.
    void setupToolTakesFilesNamedLikeHosts()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("the SQLite driver's files");
        QTemporaryDir scratch;
        const QStringList admin{QStringLiteral("OSKAVEL_ADMIN=老板"), QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开门")};
        // The order matters. "./okvdb" is taken as a file for its folder and creates it; the bare
        // "okvdb" is then accepted because that file is there, while "dbhost" without one is
        // refused in the test above. "dbhost.db" is taken for its extension.
        for (const QString &server : {QStringLiteral("./okvdb"), QStringLiteral("okvdb"), QStringLiteral("dbhost.db")}) {
            const ToolRun run = runTool({QStringLiteral("--server"), server}, admin, scratch.path());
            QVERIFY2(run.exitCode == 0, qPrintable(server + QLatin1Char(' ') + run.said));
            QVERIFY(QFileInfo::exists(scratch.filePath(server)));
        }
    }

    // Folders that --config makes are the account's alone, like those the
    // connection dialog makes.
    void setupToolMakesPrivateConfigFolders()
    {
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("written with the embedded database");
        QTemporaryDir scratch;
        // None of the three levels home, .config and oskavel exists yet, so the tool has to make
        // them all, and the loop below looks at each.
        const QString account = scratch.filePath(QStringLiteral("home/.config"));
        const ToolRun run = runTool({QStringLiteral("--server"), scratch.filePath(QStringLiteral("p.db")), QStringLiteral("--config"),
                                     account + QStringLiteral("/oskavel")},
                                    {QStringLiteral("OSKAVEL_ADMIN=老板"), QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开门")});
        QVERIFY2(run.exitCode == 0, qPrintable(run.said));
        // Qt reports the current user's rights in the User bits in addition to the owner's, so
        // those are masked out. What is left must be read, write and enter for the owner and
        // nothing for the group or others, mode 0700.
        for (const QString &folder : {scratch.filePath(QStringLiteral("home")), account, account + QStringLiteral("/oskavel")})
            QCOMPARE(QFile::permissions(folder) & ~(QFileDevice::ReadUser | QFileDevice::WriteUser | QFileDevice::ExeUser),
                     QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        QCOMPARE(config::read(config::configPathIn(account + QStringLiteral("/oskavel"))).driver, Driver::SQLite);
    }

    // A database that is not set up is set up only when it holds nothing: the
    // tables of another program are neither added to nor (SQLite) switched to WAL.
    void setupLeavesAnotherProgramsDatabaseAlone_data()
    {
        QTest::addColumn<bool>("foreign");
        QTest::newRow("another program's table") << true;
        QTest::newRow("empty database") << false;
    }
    void setupLeavesAnotherProgramsDatabaseAlone()
    {
        QFETCH(bool, foreign);
        withEmptyDatabase([&](const ConnectionSettings &s) {
            if (s.driver == Driver::SQLite) {
                // For SQLite an empty database is a file of no length: it exists but holds no
                // table, which must not be mistaken for another program's data.
                if (foreign)
                    writeForeignFile(s.server);
                else
                    QVERIFY(QFile(s.server).open(QIODevice::WriteOnly));
            } else {
                // On a server the database has to exist before another program's table can be put
                // in it, so it is made here without the schema.
                setup::ensurePostgresDatabase(s);
                if (foreign) {
                    QSqlDatabase db = openConnection(s, QStringLiteral("foreign"));
                    QVERIFY(QSqlQuery(db).exec(QStringLiteral("create table kunden (nr integer primary key, name varchar(40))")));
                    db.close();
                }
                // Stands outside the inner block, where the handle is already gone. In the case
                // without a foreign table no such connection was made, and the removal does
                // nothing.
                QSqlDatabase::removeDatabase(QStringLiteral("foreign"));
            }
            if (QTest::currentTestFailed())
                return;
            // An empty database is reported as not set up, without an exception, and can then be
            // set up normally.
            if (!foreign) {
                QVERIFY(!setup::checkConnection(s));
                QCOMPARE(setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
                return;
            }
            // A SQLite file can be compared byte by byte. For a server's database there is no such
            // file, so there the list of tables has to do.
            const QByteArray before = s.driver == Driver::SQLite ? bytesOf(s.server) : QByteArray();
            const QStringList tables = tablesOf(s);
            // The mere check of a connection already refuses a foreign database, so the user
            // learns of it before setting anything up.
            QVERIFY_THROWS_EXCEPTION(DbError, setup::checkConnection(s));
            try {
                setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw"));
                // Reached when no exception came. QFAIL returns from the lambda, and
                // withEmptyDatabase then still drops the database.
                QFAIL("another program's database was set up");
            } catch (const DbError &e) {
                QVERIFY2(e.message().contains(QStringLiteral("中已有不属于本系统的表（")), qPrintable(e.message()));
            }
            QCOMPARE(tablesOf(s), tables);
            if (s.driver == Driver::SQLite) {
                QCOMPARE(bytesOf(s.server), before);
                // A -wal file would show that the other program's file had been switched to the
                // write-ahead log.
                QVERIFY(!QFileInfo::exists(s.server + QStringLiteral("-wal")));
            }
        });
    }

    // The server's own words stand on a line of their own beneath the
    // sentence, and CREATEDB is named only when the server denied it. The
    // tool creates its fixed database, which these runs never get to make.
    // A role without rights on that database, once its owner has set it up,
    // is told in which database to grant them, in a command that works when
    // pasted; the server's words are no part of that.
    void setupToolNamesWhatTheServerRefused_data()
    {
        // An empty detail means that the message must carry no detail line at all; otherwise the
        // server's words have to stand on that line.
        QTest::addColumn<QString>("user");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("detail");
        QTest::newRow("password from the environment, no CREATEDB")
            << passwordRole() << QStringList{QStringLiteral("OSKAVEL_DB_PASSWORD=richtig")}
            << QStringLiteral("无法建立数据库 okvjxd：数据库用户 %1 没有建立数据库的权限（CREATEDB）。").arg(passwordRole())
            << QStringLiteral("permission denied to create database");
        // The sentence names the user and says that no password was given, while the library's own
        // words follow in the detail.
        QTest::newRow("no password anywhere")
            << passwordRole() << QStringList()
            << QStringLiteral("无法连接数据库，请检查数据库设置和服务器。\n  原因：服务器要求用户“%1”给出密码，但没有给出密码。")
                   .arg(passwordRole())
            << QStringLiteral("no password supplied");
        QTest::newRow("read-only server") << readOnlyRole() << QStringList()
                                          << QStringLiteral("无法在服务器上建立数据库 okvjxd，原因见服务器的说明。")
                                          << QStringLiteral("cannot execute CREATE DATABASE in a read-only transaction");
        QTest::newRow("no rights on the tables")
            << roleWithoutRights() << QStringList()
            << QStringLiteral("数据库 okvjxd 已经建立，但数据库用户 %1 没有读写其中的表的权限（").arg(roleWithoutRights())
            << QString();
    }
    void setupToolNamesWhatTheServerRefused()
    {
        QFETCH(QString, user);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        QFETCH(QString, detail);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a server's refusal");
        QSqlDatabase db = m_fixture->fixture();
        // The tool's database name is fixed, so these runs would work on a real okvjxd if there
        // were one. The test skips rather than touch it.
        if (okvtest::count(db, QStringLiteral("select count(*) from pg_database where datname = 'okvjxd'")) > 0)
            QSKIP("the test server holds a database okvjxd");
        if (user == passwordRole() && !serverChecksPasswords())
            QSKIP("the test server lets every login in without a password");
        // The role has CREATEDB but starts its transactions read-only. The server then refuses for
        // being read-only and not for a missing right, which the message has to keep apart.
        if (user == readOnlyRole() && okvtest::count(db, QStringLiteral("select count(*) from pg_roles where rolname = 'okv_read_only'")) == 0) {
            // Role statements cannot be prepared: run as they stand.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("create role okv_read_only login createdb")));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("alter role okv_read_only set default_transaction_read_only = on")));
        }
        // The list ends with --user, so that a run adds just the name of the role it is for.
        const QStringList server{QStringLiteral("--driver"), QStringLiteral("postgresql"), QStringLiteral("--server"),
                                 qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER"), QStringLiteral("--user")};
        const QStringList admin{QStringLiteral("OSKAVEL_ADMIN=老板"), QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开门")};
        ConnectionSettings owner = m_fixture->settings();
        owner.database = QStringLiteral("okvjxd");
        // This row alone needs a database that somebody else has set up; the others must fail
        // before one is made.
        const bool setUpFirst = user == roleWithoutRights();
        // The database set up here and its role go, also when a check fails.
        const auto dropSetUp = [&] {
            if (!setUpFirst)
                return;
            if (okvtest::count(db, QStringLiteral("select count(*) from pg_database where datname = 'okvjxd'")) > 0)
                setup::dropPostgresDatabase(owner);
            // The role's name has a capital letter and Chinese characters. Unquoted, PostgreSQL
            // would fold the capital to lower case and look for another role.
            QSqlQuery(db).exec(QStringLiteral("drop role if exists \"%1\"").arg(user));
        };
        // Armed before the role and the database are made, since a failed QVERIFY returns at once
        // and would otherwise leave them on the server for the next run to stumble over.
        auto dropped = qScopeGuard(dropSetUp);
        if (setUpFirst) {
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("create role \"%1\" login").arg(user)));
            // The owner's run creates okvjxd and its tables without granting the other role
            // anything, which is the state the second run has to explain.
            const ToolRun made = runTool(server + QStringList{owner.user}, admin);
            QVERIFY2(made.exitCode == 0, qPrintable(made.said));
        }
        const ToolRun run = runTool(server + QStringList{user}, environment + admin);
        QVERIFY2(run.exitCode > 0, qPrintable(run.said));
        QVERIFY2(run.said.startsWith(QStringLiteral("oskavel-setup: ") + message), qPrintable(run.said));
        // Its first occurrence is on the detail line: not glued to the sentence.
        const qsizetype at = run.said.indexOf(QStringLiteral("\n  详细信息："));
        // The server's words must come after the start of the detail line. As indexOf finds their
        // first occurrence, this also shows that they were not already used in the sentence above.
        if (detail.isEmpty())
            QVERIFY2(at < 0, qPrintable(run.said));
        else
            QVERIFY2(at > 0 && run.said.indexOf(detail) > at, qPrintable(run.said));
        // CREATEDB may appear once where the message names it and nowhere otherwise, so a server
        // that refused for another reason does not send the user after the wrong right.
        QVERIFY2(run.said.count(QStringLiteral("CREATEDB")) == (message.contains(QStringLiteral("CREATEDB")) ? 1 : 0),
                 qPrintable(run.said));
        QVERIFY2(!run.said.contains(QStringLiteral("richtig")), qPrintable(run.said));
        if (setUpFirst) {
            // GRANT answers GRANT in any database: the advice names the one.
            QVERIFY2(run.said.contains(QStringLiteral("权限要在数据库 okvjxd 中授予：在别的数据库中执行的 GRANT 也回答 GRANT，"
                                                      "却不授予这里的任何权限。例如在服务器上：\n  sudo -u postgres psql -d okvjxd ")),
                     qPrintable(run.said));
            // Takes the pasted command apart: the database behind -d, then the two statements
            // between apostrophes. The pattern is anchored at the end of the output, so nothing
            // may follow the command, and the statements can contain no apostrophe that would
            // break the shell's quoting.
            const QRegularExpressionMatch pasted =
                QRegularExpression(QStringLiteral("\n  sudo -u postgres psql -d (\\S+) -c '([^']+)' -c '([^']+)'\n?$")).match(run.said);
            QVERIFY2(pasted.hasMatch(), qPrintable(run.said));
            // What the administrator pastes, run as the server's superuser in the database it names.
            ConnectionSettings named = m_fixture->settings();
            named.database = pasted.captured(1);
            {
                QSqlDatabase grantIn = openConnection(named, QStringLiteral("pasted_grant"));
                // Captures 2 and 3 are the two statements; capture 1 was the database that the
                // connection was opened on.
                for (int i = 2; i <= 3; ++i)
                    QVERIFY2(QSqlQuery(grantIn).exec(pasted.captured(i)), qPrintable(pasted.captured(i)));
                grantIn.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("pasted_grant"));
            // The same command as before must now succeed and find the version up to date, which
            // shows that the advice was enough.
            const ToolRun again = runTool(server + QStringList{user}, admin);
            QVERIFY2(again.exitCode == 0 && again.said.contains(QStringLiteral("版本是最新的")), qPrintable(again.said));
            // The role saves a new row and learns its key, as the program does
            // for each (the key's sequence read back).
            ConnectionSettings asRole = named;
            asRole.user = user;
            try {
                // Reading the new key needs a right on the sequence behind it as well as on the
                // table. A grant that covered just the tables would fail here and not in the
                // tool's run.
                Sql row(openConnection(asRole, QStringLiteral("granted_role")),
                        QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-16 08:00:00', '老板', '授权以后')"));
                row.exec();
                QVERIFY(lastInsertKey(row) > 0);
            } catch (const DbError &e) {
                QFAIL(qPrintable(e.message() + QLatin1Char(' ') + e.detail()));
            }
            // The connection was handed over without keeping a handle, so it is fetched by name to
            // be closed. The false keeps Qt from opening it again if it is closed already.
            QSqlDatabase::database(QStringLiteral("granted_role"), false).close();
            QSqlDatabase::removeDatabase(QStringLiteral("granted_role"));
            // The drop is done by hand so that the count below can see its result: left to the
            // guard, it would run after that comparison. Dismissing the guard keeps it from
            // running twice.
            dropped.dismiss();
            dropSetUp();
        }
        // Holds for every row: a refused run has made no database, and the one set up on purpose
        // is gone again.
        QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from pg_database where datname = 'okvjxd'")), 0);
    }

    // A connection that fails says why beneath the one line, with what the
    // server or client library said, before anyone is asked for the first
    // administrator, and creates nothing. Why is told by state, the same
    // whatever language the server speaks; where no state tells, the lead
    // points to the words beneath it.
    void setupToolSaysWhyTheConnectionFailed_data()
    {
        QTest::addColumn<QString>("server"); // empty: a relay to the test server that speaks Chinese
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        QTest::addColumn<QString>("words"); // in the detail beneath the reason
        const QString pg = qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER");
        // The text in front of the first colon is the host without its port.
        const QString host = pg.section(QLatin1Char(':'), 0, 0);
        // SQLite has no server to refuse a login, so a path in a missing folder is its one way to
        // fail here.
        if (okvtest::engine() == Driver::SQLite) {
            QTest::newRow("missing folder") << m_fixture->dir() + QStringLiteral("/no/such/folder/okv.db") << QString() << QString()
                                            << QStringList() << QStringLiteral("无法创建数据库文件") << QStringLiteral("详细信息：文件夹 ")
                                            << QString();
            return;
        }
        QTest::newRow("refused port") << host + QStringLiteral(":1") << QStringLiteral("postgres") << QString() << QStringList()
                                      << QStringLiteral("无法连接数据库")
                                      << QStringLiteral("原因：服务器 %1:1 拒绝连接：那里没有运行 PostgreSQL，或者端口不对。").arg(host)
                                      << QString();
        // Names under .invalid are reserved and do not resolve, so this does not depend on the
        // network the test runs in.
        QTest::newRow("unknown host") << QStringLiteral("no-such-host.invalid") << QStringLiteral("postgres") << QString()
                                      << QStringList() << QStringLiteral("无法连接数据库")
                                      << QStringLiteral("原因：找不到服务器“no-such-host.invalid”") << QString();
        // Used for two rows, one of them with the server speaking Chinese: the same sentence is
        // expected from both, so it cannot have been read out of the server's text.
        const QString wrongPassword = QStringLiteral("原因：服务器拒绝了用户“%1”的登录：用户名或密码不对。").arg(passwordRole());
        QTest::newRow("wrong password") << pg << passwordRole() << QStringLiteral("falsch'1") << QStringList()
                                        << QStringLiteral("无法连接数据库") << wrongPassword << QString();
        QTest::newRow("wrong password, the server speaking Chinese")
            << QString() << passwordRole() << QStringLiteral("falsch'1") << QStringList() << QStringLiteral("无法连接数据库")
            << wrongPassword << chineseRefusal();
        // libpq reads PGSSLMODE from the environment. It gives up by itself here without a state
        // from the server, so the reason can do no more than point to the words below.
        QTest::newRow("SSL required of a server without it")
            << pg << QStringLiteral("postgres") << QString() << QStringList{QStringLiteral("PGSSLMODE=require")}
            << QStringLiteral("无法连接数据库")
            << QStringLiteral("原因：服务器 %1 没有接受连接，原因见下面的详细信息（PostgreSQL 的原话）。").arg(pg)
            << QStringLiteral("server does not support SSL, but SSL was required");
    }
    void setupToolSaysWhyTheConnectionFailed()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QStringList, environment);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        QFETCH(QString, words);
        if (user == passwordRole() && !serverChecksPasswords())
            QSKIP("the test server lets every login in without a password");
        // Declared outside the branch because the relay has to keep running until the tool has
        // ended.
        std::unique_ptr<okvtest::CommitRelay> relay;
        // The relay sits between the tool and the test server and puts the Chinese text in place
        // of the server's own error words. The tool is then given the relay's port on this
        // machine.
        if (server.isEmpty()) {
            const ServerAddress at = serverAddress(m_fixture->settings().server);
            relay = std::make_unique<okvtest::CommitRelay>(at.host.toStdString(), at.port);
            relay->speakErrors(chineseRefusal().toStdString());
            server = QStringLiteral("127.0.0.1:%1").arg(relay->port());
        }
        const QString cfgDir = m_fixture->dir() + QStringLiteral("/failed-cfg");
        QStringList args{QStringLiteral("--driver"), driverName(okvtest::engine()), QStringLiteral("--server"), server,
                         QStringLiteral("--config"), cfgDir};
        // The SQLite row has no user, and passing --user with it would bring a different refusal.
        if (!user.isEmpty())
            args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // With no administrator given, a tool that asked for one before trying the connection
        // would mention 管理员; the check further down makes sure that it does not.
        env.remove(QStringLiteral("OSKAVEL_ADMIN"));
        env.remove(QStringLiteral("OSKAVEL_ADMIN_PASSWORD"));
        for (const QString &kv : environment)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"), args);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() != 0, qPrintable(said));
        // Expected are the headline, the reason beneath it and the detail beneath that. For a
        // missing folder the reason is the detail line itself, so two lines are enough there.
        const QStringList lines = said.trimmed().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 2, qPrintable(said));
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("oskavel-setup: ") + message), qPrintable(said));
        // The reason stands right beneath the line, and what the server or
        // library said right beneath the reason, last.
        if (reason.startsWith(QStringLiteral("原因："))) {
            // Position counts here and not just presence: the reason has to be the second line and
            // the detail the third, with the server's or library's words in it.
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("  ") + reason), qPrintable(said));
            QVERIFY2(lines.size() >= 3 && lines.at(2).startsWith(QStringLiteral("  详细信息：")), qPrintable(said));
            QVERIFY2(lines.at(2).contains(words), qPrintable(said));
        }
        QVERIFY2(said.contains(reason), qPrintable(said));
        QVERIFY2(said.contains(QStringLiteral("\n  详细信息：")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("管理员")), qPrintable(said));
        if (!password.isEmpty())
            QVERIFY(!said.contains(password));
        // A failed connection must leave no config.ini behind, or the program would later start on
        // settings that never worked.
        QVERIFY(!QFileInfo::exists(config::configPathIn(cfgDir)));
        if (okvtest::engine() == Driver::SQLite)
            QVERIFY(!QFileInfo::exists(server));
    }

    // The set-up tool's explanation of a refused login comes from the
    // refusal's SQLSTATE: the same sentence when the server speaks Chinese.
    void loginRefusalIsToldByItsState_data()
    {
        QTest::addColumn<QString>("refusal");
        // The expected sentence is complete, so a case that fell back to a general message would
        // be noticed.
        QTest::addColumn<QString>("reason"); // %1: the role, %2: the database
        QTest::newRow("missing database") << "database" << QStringLiteral("服务器上没有数据库 %2。");
        QTest::newRow("unknown role") << "role"
                                      << QStringLiteral("服务器不接受用户“%1”从这台计算机登录：服务器上没有这个数据库用户，或者它不允许登录，"
                                                        "或者服务器的 pg_hba.conf 不允许它从这台计算机连接。服务器的原话见下面的详细信息。");
        QTest::newRow("no CONNECT right") << "connect"
                                          << QStringLiteral("数据库用户“%1”没有连接数据库 %2 的权限（CONNECT），请由数据库管理员授予。");
    }
    void loginRefusalIsToldByItsState()
    {
        QFETCH(QString, refusal);
        QFETCH(QString, reason);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("a server's refusal");
        QSqlDatabase fixture = m_fixture->fixture();
        // Ten random hexadecimal digits keep the names apart from those of other runs on the same
        // server. Being lower case, the names also need no quoting in the statements below.
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        ConnectionSettings s = m_fixture->settings();
        const ConnectionSettings owner = m_fixture->freshSettings(QStringLiteral("no_connect"));
        // Just the row about CONNECT makes a database and a role, so just that one has something
        // to drop. The settings are captured by reference, so the guard sees the role's name given
        // further down.
        const auto dropped = qScopeGuard([&] {
            if (refusal == QLatin1String("connect")) {
                setup::dropPostgresDatabase(owner);
                QSqlQuery(fixture).exec(QStringLiteral("drop role if exists %1").arg(s.user));
            }
        });
        if (refusal == QLatin1String("database")) {
            s.database = QStringLiteral("okvt_missing_") + tag;
        } else if (refusal == QLatin1String("role")) {
            // The role is named but not created, which is the case to be explained.
            s.user = QStringLiteral("okvt_nobody_") + tag;
        } else {
            QVERIFY(setup::ensurePostgresDatabase(owner));
            s = owner;
            s.user = QStringLiteral("okvt_outside_") + tag;
            // Role statements cannot be prepared: run as they stand.
            QVERIFY(QSqlQuery(fixture).exec(QStringLiteral("create role %1 login").arg(s.user)));
            // PostgreSQL grants CONNECT on a new database to PUBLIC, so a new role could log in
            // until that is revoked.
            QVERIFY(QSqlQuery(fixture).exec(QStringLiteral("revoke connect on database %1 from public").arg(s.database)));
        }
        // The rows use one, the other or both of the markers. replace() leaves a text without the
        // marker as it is, where arg() would warn of a missing one.
        reason.replace(QLatin1String("%1"), s.user).replace(QLatin1String("%2"), s.database);
        // Asked twice, directly and through the relay that replaces the error text. The same
        // answer to both shows that it rests on the SQLSTATE.
        QCOMPARE(connectionFailureReason(s), reason);
        const ServerAddress at = serverAddress(s.server);
        okvtest::CommitRelay relay(at.host.toStdString(), at.port);
        relay.speakErrors(chineseRefusal().toStdString());
        ConnectionSettings viaRelay = s;
        viaRelay.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        QCOMPARE(connectionFailureReason(viaRelay), reason);
    }

    // The tables stand in schema public, where the restore, the backup's
    // listing and the hold look for them, also for a role with a schema of
    // its own name (first in PostgreSQL's search path): a database set up
    // earlier with the tables in that schema has them moved, rows and rights
    // kept; one with them in both is refused and left alone. The owner's and
    // a clerk's program connections, roles made as README says, then find
    // them and log in.
    void tablesStandInSchemaPublic_data()
    {
        // The three rows are a new database, one whose tables stand in the owner's schema, and one
        // with tables there and in public, where nobody can tell which set is in use.
        QTest::addColumn<QString>("before"); // where the tables are before the tool runs
        QTest::newRow("new database") << "";
        QTest::newRow("set up earlier in the role's schema") << "own";
        QTest::newRow("in the role's schema and in public") << "both";
    }
    void tablesStandInSchemaPublic()
    {
        QFETCH(QString, before);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("schemas are PostgreSQL's");
        QSqlDatabase fixture = m_fixture->fixture();
        const QString tag = QUuid::createUuid().toString(QUuid::Id128).left(10);
        ConnectionSettings owner = m_fixture->freshSettings(QStringLiteral("schema"));
        owner.user = QStringLiteral("okvt_owner_") + tag;
        owner.password = QStringLiteral("geheim");
        const QString clerk = QStringLiteral("okvt_clerk_") + tag;
        // The fixture's user on the database under test. It makes the schema, counts tables and
        // grants rights, which the owner's and the clerk's connections are not used for.
        ConnectionSettings asSuperuser = m_fixture->settings();
        asSuperuser.database = owner.database;
        // The order is needed: the connections are closed first so that the database can be
        // dropped, and the database goes before the roles because PostgreSQL does not drop a role
        // that still owns one.
        const auto dropped = qScopeGuard([&] {
            for (const QString &name : {QStringLiteral("schema_made"), QStringLiteral("schema_program")}) {
                QSqlDatabase::database(name, false).close();
                QSqlDatabase::removeDatabase(name);
            }
            setup::dropPostgresDatabase(asSuperuser);
            for (const QString &role : {clerk, owner.user})
                QSqlQuery(fixture).exec(QStringLiteral("drop role if exists %1").arg(role));
        });
        // README's roles and database, as createuser and createdb make them;
        // then the schema of the owner's name, as an administrator makes it.
        for (const QString &statement : {QStringLiteral("create role %1 login password 'geheim'").arg(owner.user),
                                         QStringLiteral("create role %1 login password 'geheim'").arg(clerk),
                                         QStringLiteral("create database %1 owner %2 encoding 'UTF8' template template0")
                                             .arg(owner.database, owner.user)})
            QVERIFY2(QSqlQuery(fixture).exec(statement), qPrintable(statement));
        // Looks the connection up by name on each call, which also opens it again if it was
        // closed. It can therefore be closed for the upgrade below and still be used afterwards.
        const auto tablesIn = [&](const QString &schema) {
            return okvtest::count(QSqlDatabase::database(QStringLiteral("schema_made")),
                                  QStringLiteral("select count(*) from pg_tables where schemaname = '%1'").arg(schema));
        };
        {
            QSqlDatabase made = openConnection(asSuperuser, QStringLiteral("schema_made"));
            // Without a name of its own the new schema takes the role's name, which is what
            // "$user" in the search path looks for.
            QVERIFY(QSqlQuery(made).exec(QStringLiteral("create schema authorization %1").arg(owner.user)));
            // This user has no schema of its own name here, so the same statements put their
            // tables in public.
            if (before == QLatin1String("both"))
                for (const QString &statement : setup::schemaStatements(Driver::PostgreSQL))
                    QVERIFY(QSqlQuery(made).exec(statement));
        }
        if (!before.isEmpty()) {
            // As the set-up tool left it before: in the first schema of the
            // owner's search path, with an operator.
            QSqlDatabase db = openConnection(owner, QStringLiteral("schema_program"));
            // Tables created without a schema name go to the first schema of the path that exists,
            // here the owner's. Setting the path for this session makes sure of that whatever the
            // connection was opened with.
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("set search_path to \"$user\", public")));
            for (const QString &statement : setup::schemaStatements(Driver::PostgreSQL) + setup::baseRowStatements(Driver::PostgreSQL))
                QVERIFY2(QSqlQuery(db).exec(statement), qPrintable(statement));
            // With the current version stored, the move of the tables is all that is left to
            // upgrade.
            execute(db, QStringLiteral("insert into 数据库版本 (版本) values (:v)"), {{"v", setup::schemaVersion}});
            execute(db, QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values ('老板', :p, :g, 0)"),
                    {{"p", password::hash(QStringLiteral("开门"))}, {"g", setup::adminGroupName}});
            db.close();
        }
        // The counts from before the run serve both outcomes: unchanged after a refusal, and as
        // the number of tables that the action's text must name after a move.
        const int ownBefore = tablesIn(owner.user);
        const int publicBefore = tablesIn(QStringLiteral("public"));
        // An upgrade is refused while another session uses the database.
        QSqlDatabase::database(QStringLiteral("schema_made"), false).close();

        QString refusal;
        QStringList actions;
        try {
            // The moved tables make the outcome Upgraded although the version was current. For the
            // third row an exception is expected, and the message it leaves is compared below.
            const setup::Outcome outcome = setup::setupDatabase(owner, QStringLiteral("老板"), QStringLiteral("开门"), &actions);
            QCOMPARE(outcome, before.isEmpty() ? setup::Outcome::Created : setup::Outcome::Upgraded);
        } catch (const DbError &e) {
            refusal = e.message();
        }
        if (before == QLatin1String("both")) {
            QCOMPARE(refusal, QStringLiteral("数据库 %1 中模式（schema）public 和与数据库用户同名的模式 %2 都有本系统的数据表，"
                                             "本工具不知道哪一份在使用中，没有做任何改动。本系统使用模式 public 中的表；"
                                             "请数据库管理员给不在使用中的一份所在的模式改名（例如 ALTER SCHEMA %2 RENAME TO %2_old；"
                                             "改名的若是 public，再用 CREATE SCHEMA public 建一个空的），然后再运行："
                                             "只在模式 %2 中的表会被移入 public。")
                                  .arg(owner.database, owner.user));
            // A refusal must leave both sets of tables where they were.
            QCOMPARE(tablesIn(owner.user), ownBefore);
            QCOMPARE(tablesIn(QStringLiteral("public")), publicBefore);
            return;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(refusal));
        if (before == QLatin1String("own"))
            QCOMPARE(actions, QStringList{QStringLiteral("%1 个数据表从模式 %2 移入模式 public").arg(ownBefore).arg(owner.user)});
        // The owner's schema must be empty of tables and public must hold the full set, so the
        // move can neither have copied tables nor left some behind.
        QCOMPARE(tablesIn(owner.user), 0);
        QCOMPARE(tablesIn(QStringLiteral("public")), int(setup::schemaTables(Driver::PostgreSQL).size()));

        // The grants are taken from README as they stand there, so a command in it that no longer
        // fits the schema fails this test.
        for (const QString &command : okvtest::readmeGrants(owner.user, clerk))
            QVERIFY2(QSqlQuery(QSqlDatabase::database(QStringLiteral("schema_made"))).exec(command), qPrintable(command));
        // The owner and the clerk connect as the program does. Finding the version and logging in
        // shows that both reach the tables in public, the owner even with a schema of its own name
        // still there.
        for (const QString &role : {owner.user, clerk}) {
            ConnectionSettings program = owner;
            program.user = role;
            program.writable = false;
            const QSqlDatabase db = openConnection(program, QStringLiteral("schema_program"));
            QCOMPARE(schemaVersionProblem(db), QString());
            QCOMPARE(session::checkLogin(db, QStringLiteral("老板"), QStringLiteral("开门")).result, session::LoginResult::LoggedIn);
        }
    }

    // A server older than the oldest supported is refused, naming its
    // version and the oldest supported, before anyone is asked for the first
    // administrator; nothing is created. The relay shows the old version.
    void setupToolRefusesAnOlderServer()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("server versions are PostgreSQL's");
        const ServerAddress server = serverAddress(m_fixture->settings().server);
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        // The relay reports 11.22 in place of the test server's real version, so no old server is
        // needed for this.
        relay.showServerVersion("11.22");
        const QString cfgDir = m_fixture->dir() + QStringLiteral("/old-server-cfg");
        const ToolRun run = runTool({QStringLiteral("--driver"), QStringLiteral("postgresql"), QStringLiteral("--server"),
                                     QStringLiteral("127.0.0.1:%1").arg(relay.port()), QStringLiteral("--user"),
                                     m_fixture->settings().user, QStringLiteral("--config"), cfgDir});
        QVERIFY2(run.exitCode > 0, qPrintable(run.said));
        QVERIFY2(run.said.startsWith(QStringLiteral("oskavel-setup: 数据库服务器的版本是 PostgreSQL 11.22，"
                                                    "本程序支持的最旧版本是 PostgreSQL 12。请升级数据库服务器后再连接。")),
                 qPrintable(run.said));
        // No administrator was given in this run, so a word about one would mean that the tool had
        // gone past the version before refusing it.
        QVERIFY2(!run.said.contains(QStringLiteral("管理员")), qPrintable(run.said));
        QVERIFY(!QFileInfo::exists(config::configPathIn(cfgDir)));
    }

    // scripts/run's first run without a terminal, on the programs already
    // built, by an account whose own config.ini names the office server: the
    // run sets up and opens its own database, never the server.
    void runScriptFirstTime_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("setUp");
        // The blank and the apostrophe in the password have to pass through the shell script
        // unchanged; a missing quotation there would split or end the argument.
        const QStringList admin{QStringLiteral("--admin"), QStringLiteral("店长"), QStringLiteral("--admin-password"),
                                QStringLiteral("开 门'1")};
        QTest::newRow("options") << (QStringList{QStringLiteral("--setup-only")} + admin) << QStringList() << true;
        QTest::newRow("environment") << QStringList()
                                     << QStringList{QStringLiteral("OSKAVEL_SETUP_ONLY=1"), QStringLiteral("OSKAVEL_ADMIN=店长"),
                                                    QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开 门'1")}
                                     << true;
        // A name without a password is not enough for a first administrator, and with no terminal
        // to ask at the script has to stop.
        QTest::newRow("no administrator") << QStringList{QStringLiteral("--setup-only"), QStringLiteral("--admin"), QStringLiteral("店长")}
                                          << QStringList() << false;
    }
    void runScriptFirstTime()
    {
        QFETCH(QStringList, arguments);
        QFETCH(QStringList, environment);
        QFETCH(bool, setUp);
        if (okvtest::engine() != Driver::SQLite)
            QSKIP("scripts/run sets up the embedded SQLite database");
        QTemporaryDir scratch;
        const QString bin = scratch.filePath(QStringLiteral("bin"));
        QVERIFY(QDir().mkpath(bin));
        // The programs are linked into a folder of the test's own, which OSKAVEL_BIN_DIR names to
        // the script. The database and the config.ini are then expected there and not beside the
        // built programs.
        for (const char *program : {"oskavel-setup", "oskavel"})
            QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QLatin1Char('/') + QLatin1String(program),
                                bin + QLatin1Char('/') + QLatin1String(program)));
        const QString xdg = scratch.filePath(QStringLiteral("account"));
        const QString accountFile = xdg + QStringLiteral("/oskavel/config.ini");
        config::Settings office = serverConfig();
        // An address on this machine where no server is expected: a run that followed the
        // account's settings by mistake would fail and not reach a server.
        office.server = QStringLiteral("127.0.0.1:1");
        QVERIFY(QDir().mkpath(QFileInfo(accountFile).absolutePath()));
        config::write(accountFile, office);
        // Kept to compare at the end, as neither the set-up nor the program's start may write to
        // the account's own file.
        const QByteArray accountBefore = bytesOf(accountFile);

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char *name : {"OSKAVEL_ADMIN", "OSKAVEL_ADMIN_PASSWORD", "OSKAVEL_SETUP_ONLY", "OSKAVEL_CONFIG_FILE"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("OSKAVEL_BIN_DIR"), bin);
        env.insert(QStringLiteral("XDG_CONFIG_HOME"), xdg);
        for (const QString &kv : environment)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        // The environment is captured by reference, so the changes made to it further down take
        // effect in the second run.
        const auto runScript = [&env](const QStringList &args) {
            QProcess p;
            p.setProcessEnvironment(env);
            p.setStandardInputFile(QProcess::nullDevice());
            p.start(QStringLiteral(OKV_SOURCE_DIR "/scripts/run"), args);
            ToolRun run;
            if (p.waitForFinished(60000))
                run.exitCode = p.exitCode();
            else
                QTest::qFail("scripts/run did not end within a minute", __FILE__, __LINE__);
            // Read after a timeout too, so that a failure can show what the script had said by
            // then.
            run.said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
            // How it ended, for a failure to name: a signal leaves no word of its own.
            if (p.exitStatus() == QProcess::CrashExit)
                run.said += QStringLiteral("[ended by signal %1]\n").arg(p.exitCode());
            else if (run.exitCode != 0)
                run.said += QStringLiteral("[exit code %1]\n").arg(run.exitCode);
            return run;
        };
        const ToolRun first = runScript(arguments);

        const QString dbFile = bin + QStringLiteral("/oskavel.db");
        if (!setUp) {
            // Greater than 0 and not merely different: a run that hung has -1 and must not pass
            // for a refusal.
            QVERIFY(first.exitCode > 0);
            // The message must show both ways to name an administrator, the options and the
            // variables, and nothing may have been created by then.
            QVERIFY2(first.said.contains(QStringLiteral("scripts/run --admin 用户名 --admin-password 密码"))
                         && first.said.contains(QStringLiteral("OSKAVEL_ADMIN 和 OSKAVEL_ADMIN_PASSWORD")),
                     qPrintable(first.said));
            QVERIFY(!QFileInfo::exists(dbFile));
            QVERIFY(!QFileInfo::exists(config::configPathIn(bin)));
            return;
        }
        QVERIFY2(first.exitCode == 0, qPrintable(first.said));
        // The password is checked by logging in with it, which proves that it came through the
        // script and the tool in one piece.
        checkEmbeddedSetup(bin, dbFile, QStringLiteral("店长"), QStringLiteral("开 门'1"));
        if (QTest::currentTestFailed())
            return;

        // Started, the program says which database it opened and reaches its
        // login, which closes at once; the account's file is left as it was.
        env.remove(QStringLiteral("OSKAVEL_SETUP_ONLY"));
        // Nobody is there to close the login, so the program is told to do so; the script is run
        // without arguments this time and no longer stops after the set-up.
        env.insert(QStringLiteral("OSKAVEL_CLOSE_DIALOGS"), QStringLiteral("1"));
        const ToolRun started = runScript({});
        QVERIFY2(started.exitCode == 0, qPrintable(started.said));
        QVERIFY2(started.said.contains(QStringLiteral("oskavel: 已打开 SQLite 数据库文件 %1（设置取自 %2）\n")
                                           .arg(dbFile, config::configPathIn(bin))),
                 qPrintable(started.said));
        // The login must have been reached without a message box before it, since a box would mean
        // that the program had a complaint about the database or its settings.
        QVERIFY2(started.said.contains(QStringLiteral("oskavel: dialog frmLogin\n")), qPrintable(started.said));
        QVERIFY2(!started.said.contains(QStringLiteral("oskavel: box")), qPrintable(started.said));
        QCOMPARE(bytesOf(accountFile), accountBefore);
    }
    // A database its administrator closed is refused by the set-up tool
    // before anything changes, naming what it was asked to do: check the
    // workstations' role (README's check), set up a new database (a first
    // administrator given), or upgrade the owner's; it stays closed.
    void closedDatabaseRefusalNamesTheTask_data()
    {
        // The three tasks differ in who connects and in what is there: a clerk's role on a
        // finished database, the owner on an empty one with an administrator given, and the owner
        // on a finished one.
        QTest::addColumn<QString>("task");
        QTest::addColumn<QString>("said"); // %1: the clerk's role
        QTest::newRow("a role checked") << "check" << "检查数据库用户 %1 能否使用它";
        QTest::newRow("a database set up") << "create" << "在其中建立本系统的数据库";
        QTest::newRow("the owner's run") << "upgrade" << "升级";
    }
    void closedDatabaseRefusalNamesTheTask()
    {
        QFETCH(QString, task);
        QFETCH(QString, said);
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("an administrator's closing of a server's database");
        // The tool's database is the office's.
        ConnectionSettings s = m_fixture->settings();
        s.database = QStringLiteral("okvjxd");
        if (okvtest::count(m_fixture->fixture(), QStringLiteral("select count(*) from pg_database where datname = 'okvjxd'")) > 0)
            QSKIP("the test server holds a database okvjxd");
        // The database has to be opened again before it is dropped. The guard is set up before the
        // clerk, so on leaving the clerk's object is destroyed first, while the database still
        // exists.
        const auto dropped = qScopeGuard([&] {
            okvtest::allowConnections(s, true);
            setup::dropPostgresDatabase(s);
        });
        // For the task of setting up, the database exists but holds no tables; for the other two
        // it is complete before it is closed.
        if (task == u"create")
            setup::ensurePostgresDatabase(s);
        else
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw")), setup::Outcome::Created);
        okvtest::OfficeClerk clerk(m_fixture->settings());
        QVERIFY(clerk.made());
        // Comes after the clerk is made, because from here on the database takes no new
        // connections.
        QVERIFY(okvtest::allowConnections(s, false));
        // The role decides which task the tool takes this for: the clerk's for a check, the
        // owner's for an upgrade, and the owner's with an administrator for a new database.
        QStringList arguments{QStringLiteral("--driver"), QStringLiteral("postgresql"), QStringLiteral("--server"), s.server,
                              QStringLiteral("--user"), task == u"check" ? clerk.settings().user : s.user};
        if (task == u"create")
            arguments << QStringLiteral("--admin") << QStringLiteral("管理员") << QStringLiteral("--admin-password") << QStringLiteral("pw");
        const ToolRun run = runTool(arguments, {QStringLiteral("OSKAVEL_DB_PASSWORD=") + s.password});
        QCOMPARE(run.exitCode, 1);
        // Just the text for the check has a place for the role, so that row alone fills it in
        // before it goes into the sentence.
        QVERIFY2(run.said.startsWith(QStringLiteral("oskavel-setup: 数据库 %1 已被数据库管理员关闭（不接受连接），不能%2，数据库没有改动。"
                                                    "请数据库管理员用 ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true 重新开放数据库后再试")
                                         .arg(s.database, task == u"check" ? said.arg(clerk.settings().user) : said)),
                 qPrintable(run.said));
        // The server's own catalogue is asked over the fixture's connection: the tool must not
        // have opened the database to get its work done.
        QVERIFY(!okvtest::count(m_fixture->fixture(), QStringLiteral("select count(*) from pg_database where datallowconn and datname = '%1'")
                                                          .arg(s.database)));
    }
};

QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
