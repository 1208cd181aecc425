// An administrator's read-only setting of a PostgreSQL server, a database or
// a role holds for the program's session, whichever sets it, and its end is
// noticed by the running program. The server-wide setting changes the whole
// test server: this test runs with no other beside it, and puts the setting
// back however it ends.

#include "TestSupport.h"
#include "formDataModule.h"
#include "platform/db/Database.h"

#include <QScopeGuard>
#include <QSqlQuery>
#include <QUuid>
#include <QtTest>

using namespace okv;

namespace {

const QString adminName = QStringLiteral("administrator");
const QString refusedText =
    QStringLiteral("保存到日志失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。");

QSqlDatabase admin()
{
    return QSqlDatabase::database(adminName, false);
}

// Whether a session begun now finds the server-wide setting `on`, within a
// minute: the server applies a reload a moment after it is asked for.
bool newSessionsFind(const ConnectionSettings &settings, bool readOnly)
{
    const QString probe = QStringLiteral("read_only_probe");
    const bool found = QTest::qWaitFor(
        [&] {
            QString shown;
            {
                QSqlQuery q(openConnection(settings, probe));
                if (q.exec(QStringLiteral("show default_transaction_read_only")) && q.next())
                    shown = q.value(0).toString();
            }
            QSqlDatabase::database(probe, false).close();
            return shown == (readOnly ? QLatin1String("on") : QLatin1String("off"));
        },
        60000);
    QSqlDatabase::removeDatabase(probe);
    return found;
}

// The server-wide setting back to the server's default, as after a reload.
bool serverWritable(const ConnectionSettings &settings)
{
    QSqlQuery q(admin());
    return q.exec(QStringLiteral("ALTER SYSTEM RESET default_transaction_read_only"))
           && q.exec(QStringLiteral("select pg_reload_conf()")) && newSessionsFind(settings, false);
}

} // namespace

class TestReadOnlyServer : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    ConnectionSettings m_server;

private slots:
    // The administrator's session, in the server's own database: opened first,
    // to put back a setting that a run of this test left when it was killed.
    void initTestCase()
    {
        if (okvtest::engine() != Driver::PostgreSQL)
            QSKIP("an administrator's setting of a server's database");
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        ConnectionSettings server;
        server.server = qEnvironmentVariable("OSKAVEL_TEST_PG_SERVER");
        server.user = qEnvironmentVariable("OSKAVEL_TEST_PG_USER", QStringLiteral("postgres"));
        server.password = qEnvironmentVariable("OSKAVEL_TEST_PG_PASSWORD");
        server.database = QStringLiteral("postgres");
        server.writable = true;
        m_server = server;
        openConnection(m_server, adminName);
        QVERIFY(serverWritable(m_server));
    }
    void cleanupTestCase()
    {
        admin().close();
        QSqlDatabase::removeDatabase(adminName);
    }
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }
    // However the test ended.
    void cleanup()
    {
        const bool writable = serverWritable(m_server);
        m_db.reset();
        QVERIFY(writable);
    }

    // Set read-only by the server's configuration (ALTER SYSTEM and a reload,
    // as postgresql.conf), a database or a role, before the program starts
    // or while it runs (a reload reaches running sessions; a database's or a
    // role's setting only those begun after it): a save is refused with the
    // read-only sentence and nothing is stored. The setting reset, the next
    // save of the same program is stored, once. The most particular setting
    // holds, as the server applies them; a clerk's role granted as README
    // grants it reads them too.
    void administratorsReadOnlyHolds_data()
    {
        QTest::addColumn<QStringList>("set"); // %1: the database, %2: the role the program logs in as
        QTest::addColumn<QStringList>("reset");
        QTest::addColumn<bool>("clerk");   // the program logs in as a clerk's role of its own
        QTest::addColumn<bool>("running"); // the program's session begun before the setting
        QTest::addColumn<bool>("refused"); // while set
        const QStringList server{QStringLiteral("ALTER SYSTEM SET default_transaction_read_only = on"),
                                 QStringLiteral("select pg_reload_conf()")};
        const QStringList serverBack{QStringLiteral("ALTER SYSTEM RESET default_transaction_read_only"),
                                     QStringLiteral("select pg_reload_conf()")};
        QTest::newRow("the server, while the program runs") << server << serverBack << false << true << true;
        QTest::newRow("the server, before the program starts") << server << serverBack << false << false << true;
        QTest::newRow("the server, a clerk's role") << server << serverBack << true << true << true;
        QTest::newRow("the database") << QStringList{QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on")}
                                      << QStringList{QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only")}
                                      << false << false << true;
        QTest::newRow("the role in the database")
            << QStringList{QStringLiteral("ALTER ROLE %2 IN DATABASE %1 SET default_transaction_read_only = true")}
            << QStringList{QStringLiteral("ALTER ROLE %2 IN DATABASE %1 RESET default_transaction_read_only")} << false
            << false << true;
        QTest::newRow("a clerk's role") << QStringList{QStringLiteral("ALTER ROLE %2 SET default_transaction_read_only = 'yes'")}
                                        << QStringList{QStringLiteral("ALTER ROLE %2 RESET default_transaction_read_only")}
                                        << true << false << true;
        QTest::newRow("the database, not the role in it")
            << QStringList{QStringLiteral("ALTER DATABASE %1 SET default_transaction_read_only = on"),
                           QStringLiteral("ALTER ROLE %2 IN DATABASE %1 SET default_transaction_read_only = off")}
            << QStringList{QStringLiteral("ALTER DATABASE %1 RESET default_transaction_read_only"),
                           QStringLiteral("ALTER ROLE %2 IN DATABASE %1 RESET default_transaction_read_only")}
            << false << false << false;
    }
    void administratorsReadOnlyHolds()
    {
        QFETCH(QStringList, set);
        QFETCH(QStringList, reset);
        QFETCH(bool, clerk);
        QFETCH(bool, running);
        QFETCH(bool, refused);
        const ConnectionSettings owner = m_db->settings();
        ConnectionSettings office = m_db->programSettings();
        if (clerk) {
            office.user = QStringLiteral("okvt_clerk_") + QUuid::createUuid().toString(QUuid::Id128).left(10);
            // Role statements cannot be prepared: run as they stand, in the test's database.
            for (const QString &grant : {QStringLiteral("CREATE ROLE %1 LOGIN"),
                                         QStringLiteral("GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1"),
                                         QStringLiteral("GRANT USAGE ON ALL SEQUENCES IN SCHEMA public TO %1")})
                QVERIFY(QSqlQuery(okvtest::TestDatabase::fixture()).exec(grant.arg(office.user)));
        }
        const QString role = clerk ? office.user : scalar(admin(), QStringLiteral("select session_user")).toString();
        const bool serverWide = set.first().startsWith(QLatin1String("ALTER SYSTEM"));
        const auto dropped = qScopeGuard([&] {
            QSqlDatabase(okv::db()).close();
            // A role is dropped on a writable server only.
            if (serverWide)
                serverWritable(m_server);
            if (clerk) {
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP OWNED BY %1").arg(office.user));
                QSqlQuery(okvtest::TestDatabase::fixture()).exec(QStringLiteral("DROP ROLE %1").arg(office.user));
            }
        });
        const auto run = [&](const QStringList &statements) {
            for (const QString &statement : statements) {
                QSqlQuery q(admin());
                if (!q.exec(QString(statement)
                                .replace(QLatin1String("%1"), QStringLiteral("\"%1\"").arg(owner.database))
                                .replace(QLatin1String("%2"), QStringLiteral("\"%1\"").arg(role))))
                    return false;
            }
            return !serverWide || newSessionsFind(m_server, statements == set);
        };
        // One save at the workstation: the sentence it was refused with, empty when saved.
        const auto save = [] {
            const QSqlDatabase db = okv::db();
            try {
                Transaction tx(db);
                execute(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('t', '店员', 'e')"));
                tx.commit();
                return QString();
            } catch (const DbError &e) {
                return e.kind() == DbError::Kind::ReadOnly ? e.message() : QStringLiteral("not read-only: ") + e.message();
            }
        };
        const auto stored = [] { return okvtest::count(okvtest::TestDatabase::fixture(), QStringLiteral("select count(*) from 日志")); };
        if (running)
            connectApp(office);
        QVERIFY(run(set));
        if (!running)
            connectApp(office);
        QCOMPARE(save(), refused ? refusedText : QString());
        // Refused again, not only once.
        if (refused)
            QCOMPARE(save(), refusedText);
        QCOMPARE(stored(), refused ? 0 : 1);
        QVERIFY(run(reset));
        QCOMPARE(save(), QString());
        QCOMPARE(stored(), refused ? 1 : 2);
    }
};

QTEST_MAIN(TestReadOnlyServer)
#include "tst_read_only.moc"
