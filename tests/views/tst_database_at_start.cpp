// What the program finds when it starts, asked without its window: each
// state of the settings and the database gives its own outcome.

#include "AppConfig.h"
#include "DatabaseAtStart.h"
#include "DbSetup.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "platform/backup/ServerHold.h"

#include <QSemaphore>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <optional>

using namespace okv;
using Start = okv::views::StartOutcome;

// Puts the settings and the database into one named state per data row, calls openDatabaseAtStart,
// and checks the kind, hold, text and settings it returns. init gives each row its own test
// database and its own folder for config.ini. outcomes then works in a fixed order: it shapes the
// connection settings, writes or spoils config.ini, sets the stored version, takes a hold if the
// row needs one, and only then makes the call. The two metatype declarations let the enums travel
// as QTest columns.
Q_DECLARE_METATYPE(Start::Kind)
Q_DECLARE_METATYPE(DbError::Hold)

namespace {

// As the set-up tool holds an SQLite file while it upgrades: in a thread of
// its own, until let go or, failing that, for a minute.
class FileHolder {
public:
    // Returns only once the thread has tried for the lock. The attempt may have failed, so the
    // caller has to ask held() before relying on it.
    explicit FileHolder(const ConnectionSettings &settings)
    {
        m_thread.reset(QThread::create([this, settings] {
            // Qt allows a connection to be used only in the thread that made it, so this one is
            // opened, closed and removed under its own name inside the thread.
            const QString name = QStringLiteral("file_holder");
            {
                QSqlDatabase tool = openConnection(settings, name);
                setup::useWriteAheadLog(tool);
                QSqlQuery q(tool);
                m_held = q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) && q.exec(QStringLiteral("BEGIN EXCLUSIVE"))
                         && q.exec(QStringLiteral("COMMIT"));
                // Released after m_held is written, so the value is settled by the time the
                // constructor returns.
                m_ready.release();
                m_letGo.tryAcquire(1, 60000);
                tool.close();
            }
            // Stands outside the block so that tool and q are already gone; Qt warns of a
            // connection still in use if it is removed while they exist.
            QSqlDatabase::removeDatabase(name);
        }));
        m_thread->start();
        m_ready.acquire();
    }
    // The thread uses this object's members, so it must have ended before they are destroyed;
    // without the release the wait could last the whole minute.
    ~FileHolder()
    {
        m_letGo.release();
        m_thread->wait();
    }
    bool held() const { return m_held; }

private:
    std::unique_ptr<QThread> m_thread;
    // Both start at zero, so the first acquire on either waits for the other side: m_ready tells
    // the constructor, m_letGo tells the thread.
    QSemaphore m_ready, m_letGo;
    bool m_held = false;
};

} // namespace

class TestDatabaseAtStart : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Takes the place of the program's folder for one row, and also holds the database files that
    // some rows name.
    std::unique_ptr<QTemporaryDir> m_exeDir;

    // Leaves out the database name, which init supplies through setDatabaseNameForTesting.
    void writeConfig(const ConnectionSettings &c)
    {
        config::Settings s;
        s.driver = c.driver;
        s.server = c.server;
        s.user = c.user;
        s.password = c.password;
        config::write(config::configPath(), s);
    }
    // PostgreSQL looks at datallowconn only when a connection is made, so a fixture connection
    // that is already open can still ask. The query has no meaning on SQLite.
    bool acceptsConnections()
    {
        return scalar(m_db->fixture(), QStringLiteral("select datallowconn from pg_database where datname = :d"),
                      {{"d", m_db->settings().database}})
            .toBool();
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
    }

    void init()
    {
        // Made first, because the name set below is taken from it.
        m_db = std::make_unique<okvtest::TestDatabase>();
        m_exeDir = std::make_unique<QTemporaryDir>();
        config::setExecutableDir(m_exeDir->path());
        config::setDatabaseNameForTesting(m_db->settings().database);
    }

    void cleanup()
    {
        config::setExecutableDir(QString());
        config::setDatabaseNameForTesting(QString());
        m_db.reset();
        m_exeDir.reset();
    }

    // The state column is matched as text in outcomes, so a new state needs its preparation there
    // too. A hold other than None goes only with the kind Held.
    void outcomes_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<Start::Kind>("kind");
        QTest::addColumn<DbError::Hold>("hold");
        QTest::addColumn<QString>("text"); // the start of what is told; %1: the config.ini
        QTest::addColumn<bool>("settingsRead");
        QTest::newRow("no config.ini") << "none" << Start::Kind::NoSettings << DbError::Hold::None << "" << false;
        QTest::newRow("config.ini not to be read") << "unreadable" << Start::Kind::Failed << DbError::Hold::None
                                                  << "无法读取 %1" << false;
        // The file can be read but names no known driver, so no settings come out of it. In the
        // next row the settings are read and it is the connection that fails.
        QTest::newRow("an engine it does not know") << "oracle" << Start::Kind::Failed << DbError::Hold::None << "" << false;
        QTest::newRow("server not answering") << "no server" << Start::Kind::Failed << DbError::Hold::None << "" << true;
        QTest::newRow("database file missing") << "no file" << Start::Kind::Failed << DbError::Hold::None << "" << true;
        QTest::newRow("database file no database") << "text file" << Start::Kind::VersionProblem << DbError::Hold::None
                                                   << "数据库文件 " << true;
        // The 12 here and the 99 below are the numbers that outcomes writes into the version
        // table; change them in both places.
        QTest::newRow("older schema") << "older" << Start::Kind::VersionProblem << DbError::Hold::None
                                      << "数据库的版本（12）低于本系统所需的版本" << true;
        QTest::newRow("newer schema") << "newer" << Start::Kind::VersionProblem << DbError::Hold::None
                                      << "数据库的版本（99）高于本系统的版本" << true;
        QTest::newRow("own schema") << "own" << Start::Kind::Connected << DbError::Hold::None << "" << true;
        QTest::newRow("held by a restore") << "restore" << Start::Kind::Held << DbError::Hold::Restore
                                           << "数据库正在恢复，本程序暂时不能启动。" << true;
        QTest::newRow("held by an upgrade") << "upgrade" << Start::Kind::Held << DbError::Hold::Upgrade
                                            << "数据库正在升级，本程序暂时不能启动。请等升级完成后按“重试”。" << true;
        QTest::newRow("closed by its administrator") << "closed" << Start::Kind::Held << DbError::Hold::Closed
                                                     << "数据库 " << true;
        // An office's clerk kept out of "postgres" asks "template1"; kept out
        // of both, it is told both causes, not sent to its settings.
        QTest::newRow("closed, the role kept out of postgres") << "closed, no postgres" << Start::Kind::Held
                                                               << DbError::Hold::Closed << "数据库 " << true;
        QTest::newRow("closed, the role kept out of postgres and template1")
            << "closed, not to be asked" << Start::Kind::Held << DbError::Hold::ClosedOrRefused << "数据库 " << true;
        // Refused before any database is looked at: its settings.
        QTest::newRow("a role the server does not know") << "no role" << Start::Kind::Failed << DbError::Hold::None << ""
                                                         << true;
        QTest::newRow("file kept to itself by another program") << "file held" << Start::Kind::Held
                                                                << DbError::Hold::FileHeld << "数据库文件 " << true;
    }
    void outcomes()
    {
        QFETCH(QString, state);
        QFETCH(Start::Kind, kind);
        QFETCH(DbError::Hold, hold);
        QFETCH(QString, text);
        QFETCH(bool, settingsRead);
        const bool server = okvtest::engine() == Driver::PostgreSQL;
        // The prefix covers the three rows "closed", "closed, no postgres" and "closed, not to be
        // asked".
        const bool closed = state.startsWith(u"closed");
        if (!server && (state == u"restore" || state == u"upgrade" || closed || state == u"no role"))
            QSKIP("a server's database");
        if (server && (state == u"file held" || state == u"text file"))
            QSKIP("an SQLite file");
        // A copy: the changes below reach config.ini, while the fixture keeps the true settings
        // for preparing and checking.
        ConnectionSettings c = m_db->settings();
        // Declared at this level so that the role and its restrictions last through the call;
        // keptOut is destroyed before clerk.
        std::optional<okvtest::OfficeClerk> clerk;
        std::optional<okvtest::KeptOutOfServerDatabases> keptOut;
        if (state == u"closed, no postgres" || state == u"closed, not to be asked") {
            clerk.emplace(m_db->settings());
            QVERIFY(clerk->made());
            c = clerk->settings();
            keptOut.emplace(state == u"closed, no postgres" ? QStringList{QStringLiteral("postgres")}
                                                            : QStringList{QStringLiteral("postgres"), QStringLiteral("template1")});
            QVERIFY(keptOut->done());
        } else if (state == u"no role") {
            c.user = QStringLiteral("okvt_nobody");
        } else if (state == u"no server") {
            // The driver is set as well, so this row also runs when the tests use SQLite. "no
            // file" does the same the other way round.
            c.driver = Driver::PostgreSQL;
            c.server = QStringLiteral("127.0.0.1:1");
            c.user = QStringLiteral("oskavel");
        } else if (state == u"no file") {
            c.driver = Driver::SQLite;
            c.server = m_exeDir->filePath(QStringLiteral("none.db"));
        } else if (state == u"text file") {
            // The text comes to 19 bytes times 400, or 7600 bytes, which is longer than SQLite's
            // header but does not begin like one. f closes at the end of this branch, so the bytes
            // are written before the start looks at them.
            c.server = m_exeDir->filePath(QStringLiteral("text.db"));
            QFile f(c.server);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(QByteArray("这不是数据库\n").repeated(400));
        }
        if (state == u"unreadable")
            QVERIFY(QDir().mkdir(config::configPath())); // a folder where the file belongs
        else if (state == u"oracle") {
            // Written by hand because writeConfig takes a Driver value and has none for an unknown
            // engine.
            QFile f(config::configPath());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write("[ServerName]\nServerName=x\n[Driver]\nDriver=oracle\n");
        } else if (state != u"none")
            writeConfig(c);
        // Only the stored number changes and the tables stay as they are, so the outcome rests on
        // the version check alone.
        if (state == u"older" || state == u"newer")
            execute(m_db->fixture(), QStringLiteral("update %1 set 版本 = :v").arg(setup::versionTable),
                    {{"v", state == u"older" ? 12 : 99}});

        // What holds the database, from before the start to its end; on a
        // server a hold starts only where nobody else is connected.
        std::optional<backup::ServerHold> serverHold;
        std::optional<FileHolder> fileHold;
        // QVERIFY and QCOMPARE leave the function when they fail, so the release is tied to the
        // scope. On every way out the holds end first, and a closed database is then opened to
        // connections again.
        const auto letGo = qScopeGuard([&] {
            serverHold.reset();
            fileHold.reset();
            if (closed)
                okvtest::allowConnections(m_db->settings(), true);
        });
        if (state == u"restore" || state == u"upgrade") {
            db().close();
            okvtest::TestDatabase::fixture().close();
            serverHold.emplace(backup::Server::of(m_db->db()), state == u"upgrade" ? backup::ServerHold::Purpose::Upgrade
                                                                                  : backup::ServerHold::Purpose::Restore);
        } else if (closed) {
            // A connection opened earlier would outlive the closing, and the later check that db()
            // is not open could then find this one.
            db().close();
            QVERIFY(okvtest::allowConnections(m_db->settings(), false));
        } else if (state == u"file held") {
            db().close();
            okvtest::TestDatabase::fixture().close();
            // Were it waited for, the start would find it free after a minute.
            setLockWaitMs(120000);
            fileHold.emplace(m_db->settings());
            // Without the lock the start would simply connect, and the row would fail for a
            // misleading reason.
            QVERIFY(fileHold->held());
        }
        const auto usualWait = qScopeGuard([] { setLockWaitMs(10000); });

        const Start out = views::openDatabaseAtStart(config::configPath());
        QCOMPARE(out.kind, kind);
        QCOMPARE(out.hold, hold);
        // arg() is called only where the text has a %1, since Qt warns when there is no marker to
        // fill.
        QVERIFY2(text.isEmpty() || out.text.startsWith(text.contains(QLatin1String("%1")) ? text.arg(config::configPath()) : text),
                 qPrintable(out.text));
        // The prefix test passes for any text when none is expected; this line demands that
        // nothing was told in that case.
        QCOMPARE(out.text.isEmpty(), text.isEmpty());
        QCOMPARE(out.settings.has_value(), settingsRead);
        // The server, or the SQLite file's path, has to come back from config.ini as it was
        // written.
        if (settingsRead)
            QCOMPARE(out.settings->server, c.server);
        if (kind == Start::Kind::Held) {
            // Here the whole message is compared, not just its start. It names the database on a
            // server and the file's full path on SQLite.
            QCOMPARE(out.text, views::heldAtStartMessage(hold, server ? c.database : c.server));
            // Nothing of ours is left open on it.
            QVERIFY(!db().isOpen());
        }
        if (kind == Start::Kind::Connected) {
            QVERIFY(db().isOpen());
            // For SQLite the file name is enough; the folder is not required.
            QVERIFY2(out.opened.contains(server ? c.database : QFileInfo(c.server).fileName()), qPrintable(out.opened));
        }
        // An administrator's closing is left as it is.
        if (closed)
            QVERIFY(!acceptsConnections());
    }
};

QTEST_MAIN(TestDatabaseAtStart)
#include "tst_database_at_start.moc"
