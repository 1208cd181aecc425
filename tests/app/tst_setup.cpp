// Creating a database: schema on both engines, the first administrator, the
// set-up tool's command line and the config.ini it writes.

#include "AppConfig.h"
#include "DbSetup.h"
#include "PrivilegeColumns.h"
#include "Session.h"
#include "TestSupport.h"

#include <QProcess>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QtTest>

using namespace okv;

// Exercises database set-up three ways: in-process through setup::setupDatabase, through the
// oskavel-setup binary, and through scripts/run. One fixture, alive from initTestCase to
// cleanupTestCase, supplies the connection settings and a scratch folder, while tests needing a
// database without a schema ask it for separate settings through withEmptyDatabase. The process
// tests judge a run by its exit code, its printed text and the files it leaves or does not leave.
// Both successful process paths end in checkEmbeddedSetup, which reopens the result from the
// written config alone. Tests tied to one engine skip themselves on the other.
class TestSetup : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_fixture;

    // Runs `body` on a brand-new database (no schema yet) of the engine under test.
    template <typename F>
    void withEmptyDatabase(F body)
    {
        const ConnectionSettings s = m_fixture->freshSettings(QStringLiteral("setup"));
        // A failed check inside a lambda body returns from the lambda, not from the test, so
        // control still comes back here.
        body(s);
        // PostgreSQL refuses a plain drop while sessions are open, so body has to close and remove
        // its own connections before it returns.
        if (s.driver == Driver::PostgreSQL)
            setup::dropPostgresDatabase(s);
    }

    // What the set-up tool leaves for the embedded database: config.ini in
    // `cfgDir` naming `file`, the administrator able to log in, the current
    // version, the write-ahead log.
    static void checkEmbeddedSetup(const QString &cfgDir, const QString &file, const QString &admin, const QString &password)
    {
        // The checks below start from what was written to disk, not from values the caller passed
        // to the tool. A failed check returns from this helper only, so a caller with more to do
        // afterwards must ask QTest::currentTestFailed().
        const config::Settings c = config::read(config::configPathIn(cfgDir));
        // It holds the enciphered password: nobody but its owner reads it.
        QCOMPARE(QFile::permissions(config::configPathIn(cfgDir))
                     & (QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner | QFileDevice::ReadGroup
                        | QFileDevice::WriteGroup | QFileDevice::ExeGroup | QFileDevice::ReadOther | QFileDevice::WriteOther
                        | QFileDevice::ExeOther),
                 QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        QCOMPARE(c.driver, Driver::SQLite);
        // For SQLite the server field carries the path of the database file.
        QCOMPARE(c.server, file);
        {
            // The block ends the life of the QSqlDatabase handle before removeDatabase; Qt warns
            // that the connection is still in use if a copy is alive at that moment.
            QSqlDatabase db = openConnection(config::toConnection(c), QStringLiteral("written"));
            QCOMPARE(session::checkLogin(db, admin, password).result, session::LoginResult::LoggedIn);
            QCOMPARE(setup::storedVersion(db), setup::schemaVersion);
            // Write-ahead mode is recorded in the database file itself, so a later connection can
            // read it back.
            QCOMPARE(scalar(db, QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
            db.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("written"));
    }

    // A role that the test server makes give its password (scripts/test
    // allows it only with scram-sha-256).
    static QString passwordRole() { return QStringLiteral("okv_password_check"); }

    // Creates the role when missing and tells whether the server refuses it a
    // wrong password.
    bool serverChecksPasswords()
    {
        // Logs in with a password known to be wrong. A server that trusts local logins lets it
        // through, and then the result is false and the wrong-password case cannot be tested.
        QSqlDatabase db = m_fixture->db();
        // A role statement cannot be prepared: run as it stands.
        if (scalar(db, QStringLiteral("select count(*) from pg_roles where rolname = :r"), {{"r", passwordRole()}}).toInt() == 0)
            QSqlQuery(db).exec(QStringLiteral("create role okv_password_check login password 'richtig'"));
        ConnectionSettings s = m_fixture->settings();
        s.user = passwordRole();
        // Must differ from the password given in the create role statement above; the apostrophe
        // also makes the value awkward to pass on.
        s.password = QStringLiteral("falsch'1");
        // A standard cluster has this maintenance database, so a refusal is not down to a missing
        // database.
        s.database = QStringLiteral("postgres");
        const QString conn = QStringLiteral("password_probe");
        bool refused = false;
        try {
            // Reaching the end of this statement means the login was accepted. The returned handle
            // is a temporary and is gone before removeDatabase runs.
            openConnection(s, conn).close();
        } catch (const DbError &) {
            // Any DbError counts as a refusal. The fixture's connection was made to the same
            // server, which makes an unreachable server an unlikely cause.
            refused = true;
        }
        // Runs after both outcomes, so the probe name is free again for the next call.
        QSqlDatabase::removeDatabase(conn);
        return refused;
    }

private slots:
    void initTestCase()
    {
        // A QSKIP in initTestCase skips the whole class, so the tests themselves need not check
        // for a missing engine.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_fixture = std::make_unique<okvtest::TestDatabase>();
    }
    // Also runs after a skipped initTestCase, where resetting the empty pointer does nothing.
    void cleanupTestCase() { m_fixture.reset(); }

    void privilegeColumnsInFlagOrder()
    {
        // Older tools read the flags by position: 组 and 描述 first, then flag 1 … 55.
        QSqlRecord rec = m_fixture->db().record(QStringLiteral("权限组"));
        // The 3 covers column 0 plus the two text columns. With 55 flags that makes 58 columns,
        // and flag k sits at index k + 2: flag 1 at 3, flag 55 at 57.
        QCOMPARE(rec.count(), 3 + privilegeFlagCount);
        QCOMPARE(rec.fieldName(1), QStringLiteral("组"));
        QCOMPARE(rec.fieldName(2), QStringLiteral("描述"));
        for (int k = 1; k <= privilegeFlagCount; ++k)
            QCOMPARE(rec.fieldName(k + 2), privilegeFlagColumns().at(k - 1));
    }

    void setupCreatesOnceThenChangesNothing()
    {
        withEmptyDatabase([](const ConnectionSettings &s) {
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("管理员"), QStringLiteral("pw'1")), setup::Outcome::Created);
            // A different name and password on the second call: if it wrote anything, the count of
            // users below would be 2 or the first login would fail.
            QCOMPARE(setup::setupDatabase(s, QStringLiteral("其他人"), QStringLiteral("x")), setup::Outcome::AlreadySetUp);
            {
                QSqlDatabase db = openConnection(s, QStringLiteral("check"));
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 用户管理")), 1);
                QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from 权限组")), 1);
                const QString stored = scalar(db, QStringLiteral("select 密码 from 用户管理")).toString();
                // The prefix of an encoded Argon2id hash, which shows that the password is not
                // stored as typed.
                QVERIFY(stored.startsWith(QLatin1String("$argon2id$")));

                const auto r = session::checkLogin(db, QStringLiteral("管理员"), QStringLiteral("pw'1"));
                QCOMPARE(r.result, session::LoginResult::LoggedIn);
                // flags is indexed by flag number, so the loop starts at 1 and leaves element 0
                // alone. The first administrator has to hold all the flags.
                for (int k = 1; k <= privilegeFlagCount; ++k)
                    QCOMPARE(r.flags[size_t(k)], QStringLiteral("True"));
                db.close();
            }
            QSqlDatabase::removeDatabase(QStringLiteral("check"));
        });
    }

    void setupRefusesMissingAdministrator()
    {
        withEmptyDatabase([](const ConnectionSettings &s) {
            // Both calls use the same database: had the first refusal left a finished schema
            // behind, isInitialised below would report it.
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
        // The tool is looked up beside the test binary, so both must be built into the same
        // folder.
        const QString tool = QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup");
        const QString file = m_fixture->dir() + QStringLiteral("/tool.db");
        const QString cfgDir = m_fixture->dir() + QStringLiteral("/cfg");
        QProcess p;
        p.start(tool, {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"), file,
                       QStringLiteral("--admin"), QStringLiteral("老板"), QStringLiteral("--admin-password"),
                       QStringLiteral("开门"), QStringLiteral("--config"), cfgDir});
        // waitForFinished is also false when the program could not be started, so a missing binary
        // fails here and not at the exit code.
        QVERIFY(p.waitForFinished(60000));
        QCOMPARE(p.exitCode(), 0);

        checkEmbeddedSetup(cfgDir, file, QStringLiteral("老板"), QStringLiteral("开门"));
        // checkEmbeddedSetup returns normally even when one of its checks failed; without this
        // test the second half would run on and bury the first failure.
        if (QTest::currentTestFailed())
            return;

        // Without an administrator and without a terminal it refuses and creates nothing.
        QProcess q;
        q.start(tool, {QStringLiteral("--driver"), QStringLiteral("sqlite"), QStringLiteral("--server"),
                       m_fixture->dir() + QStringLiteral("/none.db")});
        // Standard input is a pipe here. Closing it gives the tool end of input, so a prompt could
        // not keep it waiting until the timeout.
        q.closeWriteChannel();
        QVERIFY(q.waitForFinished(60000));
        QVERIFY(q.exitCode() != 0);
        // SQLite creates a file when a database is opened for writing, so its absence shows that
        // the tool refused before getting that far.
        QVERIFY(!QFileInfo::exists(m_fixture->dir() + QStringLiteral("/none.db")));
    }

    // A connection that fails says why beneath the one line, with what the
    // server or client library said, before anyone is asked for the first
    // administrator, and creates nothing.
    void setupToolSaysWhyTheConnectionFailed_data()
    {
        QTest::addColumn<QString>("server");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("reason");
        const QString pg = qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER");
        // Takes the part before the first colon, so "localhost:5433" gives "localhost"; the rows
        // below add their own port where they need one.
        const QString host = pg.section(QLatin1Char(':'), 0, 0);
        if (okvtest::engine() == Driver::SQLite) {
            // This reason starts with 详细信息 and not 原因, so the test looks for it anywhere in the
            // output and not on the second line.
            QTest::newRow("missing folder") << m_fixture->dir() + QStringLiteral("/no/such/folder/okv.db") << QString() << QString()
                                            << QStringLiteral("无法创建数据库文件") << QStringLiteral("详细信息：文件夹 ");
            return;
        }
        // Port 1 is expected to have no listener, so the host answers with a refusal. With host
        // "localhost" the expected text reads 服务器 localhost:1 拒绝连接.
        QTest::newRow("refused port") << host + QStringLiteral(":1") << QStringLiteral("postgres") << QString()
                                      << QStringLiteral("无法连接数据库")
                                      << QStringLiteral("原因：服务器 %1:1 拒绝连接：那里没有运行 PostgreSQL，或者端口不对。").arg(host);
        // The .invalid top-level domain is reserved and does not resolve, so the lookup fails
        // without depending on the network's own names.
        QTest::newRow("unknown host") << QStringLiteral("no-such-host.invalid") << QStringLiteral("postgres") << QString()
                                      << QStringLiteral("无法连接数据库")
                                      << QStringLiteral("原因：找不到服务器“no-such-host.invalid”");
        QTest::newRow("wrong password") << pg << passwordRole() << QStringLiteral("falsch'1") << QStringLiteral("无法连接数据库")
                                        << QStringLiteral("原因：服务器拒绝了用户“%1”的登录：用户名或密码不对。").arg(passwordRole());
    }
    void setupToolSaysWhyTheConnectionFailed()
    {
        QFETCH(QString, server);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, message);
        QFETCH(QString, reason);
        // The user is compared first because serverChecksPasswords runs PostgreSQL statements. It
        // also creates the role, which has to exist before the tool tries to log in as it.
        if (user == passwordRole() && !serverChecksPasswords())
            QSKIP("the test server lets every login in without a password");
        const QString cfgDir = m_fixture->dir() + QStringLiteral("/failed-cfg");
        QStringList args{QStringLiteral("--driver"), driverName(okvtest::engine()), QStringLiteral("--server"), server,
                         QStringLiteral("--config"), cfgDir};
        // The SQLite row has no user, so neither option is passed to the tool there.
        if (!user.isEmpty())
            args << QStringLiteral("--user") << user << QStringLiteral("--password") << password;
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Administrator values inherited from the developer's shell would change what the tool
        // does next, so the child gets an environment without them.
        env.remove(QStringLiteral("OSKAVEL_ADMIN"));
        env.remove(QStringLiteral("OSKAVEL_ADMIN_PASSWORD"));
        p.setProcessEnvironment(env);
        p.start(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"), args);
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());
        QVERIFY2(p.exitCode() != 0, qPrintable(said));
        // Trimming drops the final newline, which would otherwise add an empty last element and
        // let a one-line message pass the size check.
        const QStringList lines = said.trimmed().split(QLatin1Char('\n'));
        QVERIFY2(lines.size() >= 2, qPrintable(said));
        QVERIFY2(lines.at(0).startsWith(QStringLiteral("oskavel-setup: ") + message), qPrintable(said));
        // The reason stands right beneath the line.
        if (reason.startsWith(QStringLiteral("原因：")))
            QVERIFY2(lines.at(1).startsWith(QStringLiteral("  ") + reason), qPrintable(said));
        QVERIFY2(said.contains(reason), qPrintable(said));
        // What the server or library said comes last, as a detail.
        QVERIFY2(said.contains(QStringLiteral("\n  详细信息：")), qPrintable(said));
        // The word for administrator would appear if the tool had got as far as asking for one.
        QVERIFY2(!said.contains(QStringLiteral("管理员")), qPrintable(said));
        // The connection error must not repeat the password that was passed on the command line.
        if (!password.isEmpty())
            QVERIFY(!said.contains(password));
        QVERIFY(!QFileInfo::exists(config::configPathIn(cfgDir)));
        if (okvtest::engine() == Driver::SQLite)
            QVERIFY(!QFileInfo::exists(server));
    }

    // scripts/run's first run without a terminal, on the programs already built.
    void runScriptFirstTime_data()
    {
        QTest::addColumn<QStringList>("arguments");
        QTest::addColumn<QStringList>("environment");
        QTest::addColumn<bool>("setUp");
        // The space and the apostrophe would split or break the password if scripts/run passed it
        // on without quoting.
        const QStringList admin{QStringLiteral("--admin"), QStringLiteral("店长"), QStringLiteral("--admin-password"),
                                QStringLiteral("开 门'1")};
        QTest::newRow("options") << (QStringList{QStringLiteral("--setup-only")} + admin) << QStringList() << true;
        QTest::newRow("environment") << QStringList()
                                     << QStringList{QStringLiteral("OSKAVEL_SETUP_ONLY=1"), QStringLiteral("OSKAVEL_ADMIN=店长"),
                                                    QStringLiteral("OSKAVEL_ADMIN_PASSWORD=开 门'1")}
                                     << true;
        // A name without a password is not enough: the script has to refuse and not set up half an
        // administrator.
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
        // A link keeps the tool usable from a scratch folder, so the database and config.ini
        // written there vanish with the QTemporaryDir and leave the build folder alone.
        QVERIFY(QFile::link(QCoreApplication::applicationDirPath() + QStringLiteral("/oskavel-setup"),
                            bin + QStringLiteral("/oskavel-setup")));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        // Cleared first so that each data row starts from the same state; the row's own values are
        // put in afterwards.
        for (const char *name : {"OSKAVEL_ADMIN", "OSKAVEL_ADMIN_PASSWORD", "OSKAVEL_SETUP_ONLY"})
            env.remove(QString::fromLatin1(name));
        env.insert(QStringLiteral("OSKAVEL_BIN_DIR"), bin);
        // The second section runs to the end of the string, so a value that itself contained an
        // equals sign would stay whole.
        for (const QString &kv : environment)
            env.insert(kv.section(QLatin1Char('='), 0, 0), kv.section(QLatin1Char('='), 1));
        QProcess p;
        p.setProcessEnvironment(env);
        // The null device is no terminal and reports end of input at once, so the script cannot
        // stop to ask.
        p.setStandardInputFile(QProcess::nullDevice());
        p.start(QStringLiteral(OKV_SOURCE_DIR "/scripts/run"), arguments);
        QVERIFY(p.waitForFinished(60000));
        const QString said = QString::fromUtf8(p.readAllStandardOutput() + p.readAllStandardError());

        const QString dbFile = bin + QStringLiteral("/oskavel.db");
        if (!setUp) {
            QVERIFY(p.exitCode() != 0);
            // The refusal has to name both ways of supplying the administrator: the options and
            // the environment variables.
            QVERIFY2(said.contains(QStringLiteral("scripts/run --admin 用户名 --admin-password 密码"))
                         && said.contains(QStringLiteral("OSKAVEL_ADMIN 和 OSKAVEL_ADMIN_PASSWORD")),
                     qPrintable(said));
            QVERIFY(!QFileInfo::exists(dbFile));
            QVERIFY(!QFileInfo::exists(config::configPathIn(bin)));
            return;
        }
        QVERIFY2(p.exitCode() == 0, qPrintable(said));
        checkEmbeddedSetup(bin, dbFile, QStringLiteral("店长"), QStringLiteral("开 门'1"));
    }
};

// The generated include below supplies the meta-object of the Q_OBJECT class defined in this
// source; without it the link fails.
QTEST_MAIN(TestSetup)
#include "tst_setup.moc"
