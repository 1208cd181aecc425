// A server's restore of the backups an office made with earlier versions:
// one whose tables stood in the owner's own schema, and one restored where
// the server's pg_hba.conf lets the owner into its own database alone.

#include "TestSupport.h"

#include "DbSetup.h"
#include "RestoreSteps.h"
#include "core/formDataModule.h"
#include "platform/backup/Backup.h"
#include "platform/db/LoginAsk.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QProcess>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <pwd.h>
#include <unistd.h>

using okv::execute;

namespace {

bool onServer()
{
    return okvtest::engine() == okv::Driver::PostgreSQL;
}

QStringList logEvents()
{
    return okvtest::rowTexts(okv::db(), QStringLiteral("select 事件 from 日志 order by 流水号"));
}

void addLogRow(const QSqlDatabase &db, const QString &event)
{
    execute(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values ('2026-12-01 08:00:00', '管理员', :e)"), {{"e", event}});
}

// The restore as 数据恢复 runs it; its refusal's sentence, empty when it went through.
QString restoreFrom(const QString &file)
{
    // The program is the one connection open while it restores.
    okvtest::TestDatabase::fixture().close();
    try {
        restoreDatabaseFrom(file);
    } catch (const okv::backup::Failure &f) {
        return f.message();
    } catch (const okv::DbError &e) {
        return e.message();
    }
    return {};
}

int scratchDatabases(const QSqlDatabase &db)
{
    return okvtest::count(db, QStringLiteral("select count(*) from pg_database where datname like 'okv\\_restore\\_%'"));
}

// A PostgreSQL cluster of the test's own on a free loopback port, for a
// pg_hba.conf that the shared test server's other tests must not meet;
// stopped and removed when it goes.
class OwnCluster {
public:
    OwnCluster()
        : m_dir(QStringLiteral("/tmp/okvt-cluster-XXXXXX"))
    {
        QDir lib(QStringLiteral("/usr/lib/postgresql"));
        QStringList versions = lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        std::sort(versions.begin(), versions.end(), [](const QString &a, const QString &b) { return a.toInt() > b.toInt(); });
        if (!m_dir.isValid() || versions.isEmpty())
            return;
        m_bin = lib.filePath(versions.first() + QStringLiteral("/bin/"));
        // initdb refuses to run as root: the server runs as postgres then.
        if (geteuid() == 0) {
            const passwd *pg = getpwnam("postgres");
            if (!pg || ::chown(QFile::encodeName(m_dir.path()).constData(), pg->pw_uid, pg->pw_gid) != 0)
                return;
            m_as = {QStringLiteral("-u"), QStringLiteral("postgres"), QStringLiteral("--")};
        }
        if (!run(QStringLiteral("initdb"), {QStringLiteral("-D"), data(), QStringLiteral("-U"), QStringLiteral("postgres"),
                                            QStringLiteral("-A"), QStringLiteral("trust"), QStringLiteral("-E"), QStringLiteral("UTF8"),
                                            QStringLiteral("--locale=C.UTF-8")}))
            return;
        // A port the system has just given out and taken back; another try
        // if something took it meanwhile.
        for (int attempt = 0; attempt < 5 && !m_started; ++attempt) {
            QTcpServer probe;
            if (!probe.listen(QHostAddress::LocalHost, 0))
                return;
            m_port = probe.serverPort();
            probe.close();
            m_started = run(QStringLiteral("pg_ctl"),
                            {QStringLiteral("-D"), data(), QStringLiteral("-l"), m_dir.filePath(QStringLiteral("server.log")),
                             QStringLiteral("-w"), QStringLiteral("-o"),
                             QStringLiteral("-c listen_addresses=127.0.0.1 -p %1 -k %2 -c fsync=off").arg(m_port).arg(m_dir.path()),
                             QStringLiteral("start")});
        }
    }
    ~OwnCluster()
    {
        if (m_started)
            run(QStringLiteral("pg_ctl"), {QStringLiteral("-D"), data(), QStringLiteral("-m"), QStringLiteral("immediate"),
                                          QStringLiteral("-w"), QStringLiteral("stop")});
    }
    bool started() const { return m_started; }
    QString server() const { return QStringLiteral("127.0.0.1:%1").arg(m_port); }
    // Replaces the cluster's pg_hba.conf with `lines` (the socket stays
    // open to every role) and has the server read it again.
    bool allow(const QStringList &lines, const QSqlDatabase &superuser)
    {
        QFile hba(data() + QStringLiteral("/pg_hba.conf"));
        if (!hba.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        hba.write((QStringList{QStringLiteral("local all all trust")} + lines).join(QLatin1Char('\n')).toUtf8() + '\n');
        hba.close();
        return QSqlQuery(superuser).exec(QStringLiteral("select pg_reload_conf()"));
    }

private:
    QString data() const { return m_dir.filePath(QStringLiteral("data")); }
    bool run(const QString &tool, const QStringList &arguments)
    {
        QProcess p;
        p.setProcessChannelMode(QProcess::MergedChannels);
        if (m_as.isEmpty())
            p.start(m_bin + tool, arguments);
        else
            p.start(QStringLiteral("runuser"), m_as + QStringList{m_bin + tool} + arguments);
        const bool ended = p.waitForFinished(60000);
        if (!ended)
            p.kill();
        p.waitForFinished();
        if (!ended || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
            qWarning().noquote() << tool << p.readAll();
            return false;
        }
        return true;
    }

    QTemporaryDir m_dir;
    QString m_bin;
    QStringList m_as;
    quint16 m_port = 0;
    bool m_started = false;
};

// The test server's variables pointed elsewhere while it lives.
class ServerVariables {
public:
    explicit ServerVariables(const QString &server)
        : m_server(qgetenv("OSKAVEL_TEST_PG_SERVER"))
        , m_user(qgetenv("OSKAVEL_TEST_PG_USER"))
    {
        qputenv("OSKAVEL_TEST_PG_SERVER", server.toUtf8());
        qputenv("OSKAVEL_TEST_PG_USER", "postgres");
    }
    ~ServerVariables()
    {
        qputenv("OSKAVEL_TEST_PG_SERVER", m_server);
        qputenv("OSKAVEL_TEST_PG_USER", m_user);
    }

private:
    QByteArray m_server;
    QByteArray m_user;
};

// Whether a login of `settings`' role to the server's "template1" over the
// network is refused by pg_hba.conf (28000), once the server has read it
// again; false when it was not as `refused` says within a minute.
bool loginToTemplate1Refused(const okv::ConnectionSettings &settings, bool refused)
{
    const QDeadlineTimer deadline(60000);
    while (!deadline.hasExpired()) {
        const okv::LoginAnswer answer = okv::askLogin(settings, QStringLiteral("template1"), 5);
        if (refused ? answer.refusals.contains(QLatin1String("28000")) : answer.in)
            return true;
        QThread::msleep(50);
    }
    return false;
}

// The tables of an older version: the stocktaking tables came later.
void asAnOlderVersion(const QSqlDatabase &db, const QString &prefix = QString())
{
    for (const char *t : {"盘点明细", "盘点单"})
        QVERIFY(QSqlQuery(db).exec(QStringLiteral("drop table %1%2").arg(prefix, QString::fromUtf8(t))));
    execute(db, QStringLiteral("update %1数据库版本 set 版本 = 9").arg(prefix));
}

} // namespace

class TestRestoreOlder : public QObject {
    Q_OBJECT

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
    }

    // A backup made while the office's tables stood in the schema of the
    // owner's own name (as an earlier set-up tool left them) restores: the
    // tables come into public with their rows, as the upgrade moves them, an
    // older one brought up to date on the way; nothing is left of that
    // schema, nor a scratch database.
    void backupOfTheOwnersSchemaRestores_data()
    {
        QTest::addColumn<bool>("older");
        QTest::newRow("of this version") << false;
        QTest::newRow("of an older version") << true;
    }
    void backupOfTheOwnersSchemaRestores()
    {
        QFETCH(bool, older);
        if (!onServer())
            QSKIP("schemas are PostgreSQL's");
        okvtest::TestDatabase now;
        if (const QString refusal = okvtest::serverToolsRefusal(now.fixture()); !refusal.isEmpty())
            QSKIP(qPrintable(refusal));
        addLogRow(now.fixture(), QStringLiteral("现在的"));
        okv::ConnectionSettings then = now.freshSettings(QStringLiteral("then"));
        okv::setup::ensurePostgresDatabase(then);
        const auto dropped = qScopeGuard([&then] { okv::setup::dropPostgresDatabase(then); });
        const QString owner = then.user;
        const QString schema = QStringLiteral("\"%1\".").arg(owner);
        const QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("then.data"));
        {
            const QSqlDatabase db = okv::openConnection(then, QStringLiteral("then"));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("create schema \"%1\"").arg(owner)));
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("set search_path to \"%1\"").arg(owner)));
            for (const QString &s : okv::setup::schemaStatements(okv::Driver::PostgreSQL) + okv::setup::baseRowStatements(okv::Driver::PostgreSQL))
                QVERIFY2(QSqlQuery(db).exec(s), qPrintable(s));
            execute(db, QStringLiteral("insert into %1数据库版本 (版本) values (:v)").arg(schema), {{"v", okv::setup::schemaVersion}});
            if (older)
                asAnOlderVersion(db, schema);
            addLogRow(db, QStringLiteral("那时的"));
            QCOMPARE(okvtest::count(db, QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")), 0);
            okv::backup::backupPostgres(okv::backup::Server::of(db), file, true);
        }
        QSqlDatabase::database(QStringLiteral("then"), false).close();
        QSqlDatabase::removeDatabase(QStringLiteral("then"));

        QCOMPARE(restoreFrom(file), QString());
        QCOMPARE(logEvents(), QStringList{QStringLiteral("那时的")});
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 盘点明细")), 0);
        const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
        QCOMPARE(okvtest::count(fixture, QStringLiteral("select count(*) from pg_namespace where nspname = '%1'").arg(owner)), 0);
        QCOMPARE(okvtest::count(fixture, QStringLiteral("select count(*) from pg_tables where schemaname = 'public'")),
                 int(okv::setup::schemaTables(okv::Driver::PostgreSQL).size()));
        QCOMPARE(scratchDatabases(fixture), 0);
        addLogRow(fixture, QStringLiteral("之后"));
        QCOMPARE(logEvents().size(), 2);
    }

    // An older backup's rows are brought up to date where they go in, in
    // the office's database: a server whose pg_hba.conf lets the owner into
    // that database and "postgres" alone restores it, and no other database
    // is made on it.
    void olderBackupRestoresWherePgHbaNamesItsDatabaseAlone()
    {
        if (!onServer())
            QSKIP("pg_hba.conf is PostgreSQL's");
        OwnCluster cluster;
        QVERIFY(cluster.started());
        const ServerVariables pointed(cluster.server());
        okvtest::TestDatabase db;
        const okv::ConnectionSettings s = db.settings();
        const QTemporaryDir files;
        const QString file = files.filePath(QStringLiteral("old.data"));
        asAnOlderVersion(db.fixture());
        addLogRow(db.fixture(), QStringLiteral("旧版本"));
        okv::backup::backupPostgres(okv::backup::Server::of(db.fixture()), file, true);
        execute(db.fixture(), QStringLiteral("delete from 日志"));
        addLogRow(db.fixture(), QStringLiteral("现在的"));
        okv::setup::upgradeDatabase(db.fixture(), okv::setup::schemaStatements(okv::Driver::PostgreSQL));

        const QString office = QStringLiteral("host %1,postgres %2 127.0.0.1/32 trust").arg(s.database, s.user);
        QVERIFY(cluster.allow({office}, db.fixture()));
        QVERIFY(loginToTemplate1Refused(s, true));
        QCOMPARE(restoreFrom(file), QString());
        QCOMPARE(logEvents(), QStringList{QStringLiteral("旧版本")});
        QCOMPARE(okv::setup::storedVersion(okv::db()), okv::setup::schemaVersion);
        QCOMPARE(scratchDatabases(okvtest::TestDatabase::fixture()), 0);
    }
};

QTEST_MAIN(TestRestoreOlder)
#include "tst_restore_older.moc"
