/*
 * Sets up the database a benchmark runs on, times steps against it and prints the results. The
 * BenchDatabase constructor turns the parsed options into connection settings, opens the
 * application connection and creates the schema; throughRelay() may then replace that connection
 * with a delayed one. The destructor undoes this in reverse: connection first, then relay, then
 * the database itself. medianMs() and compare() both call their steps with -1 for the uncounted
 * round and share one median.
 */
#include "BenchRun.h"

#include "DbSetup.h"
#include "LatencyRelay.h"
#include "formDataModule.h"

#include <QElapsedTimer>
#include <QFile>
#include <QSqlDatabase>
#include <QUuid>
#include <algorithm>

namespace okv::bench {

namespace {

// Sorts its own copy, so the caller's list keeps its order. An even count gives the upper of the
// two middle values: of four times, the one at index 2. The list must not be empty.
double median(QList<double> times)
{
    std::sort(times.begin(), times.end());
    return times.at(times.size() / 2);
}

QString statementsText(const okv::StatementCounts &c)
{
    return QStringLiteral("%1 statements + %2 prepares + %3 frees").arg(c.executed).arg(c.prepared).arg(c.freed);
}

} // namespace

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void addDatabaseOptions(QCommandLineParser &p)
{
    p.addOption({"driver", "sqlite or postgresql", "driver", "sqlite"});
    p.addOption({"server", "PostgreSQL host[:port]", "server", "127.0.0.1:5432"});
    p.addOption({"user", "PostgreSQL user", "user", "postgres"});
    p.addOption({"password", "PostgreSQL password", "password"});
    p.addOption({"runs", "timed runs per measurement (15; 9 where a run posts)", "runs"});
    p.addOption({"keep", "keep the database for a look afterwards"});
}

int runsOption(const QCommandLineParser &p, int fallback)
{
    // Text that is no number converts to 0 and is raised to 1, so the median always has a value to
    // pick.
    return p.isSet("runs") ? std::max(1, p.value("runs").toInt()) : fallback;
}

void addRelayOption(QCommandLineParser &p)
{
    p.addOption({"latency-ms", "PostgreSQL through a relay adding this one-way latency", "ms", "0"});
}

BenchDatabase::BenchDatabase(const QCommandLineParser &p) : m_keep(p.isSet("keep"))
{
    if (!okv::parseDriverName(p.value("driver"), &m_settings.driver))
        throw DbError(QStringLiteral("unknown driver ") + p.value("driver"));
    if (m_settings.driver == okv::Driver::SQLite) {
        m_settings.server = m_dir.filePath("bench.db");
        // Opening for writing creates an empty file, which SQLite accepts as a new database.
        QFile f(m_settings.server);
        f.open(QIODevice::WriteOnly);
    } else {
        m_settings.server = p.value("server");
        m_settings.user = p.value("user");
        m_settings.password = p.value("password");
        // Twelve hex digits of a random UUID keep the databases of separate runs apart.
        m_settings.database = QStringLiteral("okvbench_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
        okv::setup::ensurePostgresDatabase(m_settings);
        // Set only once the database exists; the destructor drops nothing without it. An SQLite
        // file goes with the temporary directory instead.
        m_created = true;
    }
    okv::connectApp(m_settings);
    okv::setup::createSchema(okv::db());
}

QString BenchDatabase::throughRelay(const QCommandLineParser &p)
{
    const double latencyMs = p.value("latency-ms").toDouble();
    if (m_settings.driver != okv::Driver::PostgreSQL || latencyMs <= 0)
        return QString();
    const QString server = m_settings.server;
    // "db:5433" splits into host "db" and port 5433; a server without a colon gets 5432.
    const int colon = server.lastIndexOf(QLatin1Char(':'));
    m_relay = std::make_unique<LatencyRelay>((colon > 0 ? server.left(colon) : server).toStdString(),
                                             colon > 0 ? server.mid(colon + 1).toInt() : 5432,
                                             std::chrono::microseconds(qRound64(latencyMs * 1000)));
    // A copy, so that m_settings keeps the direct address. The destructor drops the database
    // through it after the relay has gone.
    okv::ConnectionSettings relayed = m_settings;
    relayed.server = QStringLiteral("127.0.0.1:%1").arg(m_relay->port());
    okv::connectApp(relayed);
    return QStringLiteral(", through a relay adding %1 ms each way").arg(latencyMs);
}

BenchDatabase::~BenchDatabase()
{
    {
        // The inner scope ends this handle before removeDatabase(), which needs the connection to
        // be out of use. The false keeps the lookup from opening a closed connection again.
        QSqlDatabase d = QSqlDatabase::database(okv::appConnectionName, false);
        d.close();
    }
    QSqlDatabase::removeDatabase(okv::appConnectionName);
    m_relay.reset();
    if (m_keep) {
        m_dir.setAutoRemove(false);
        out() << "kept database "
              << (m_settings.driver == okv::Driver::SQLite ? m_settings.server : m_settings.database) << Qt::endl;
        return;
    }
    if (m_created) {
        try {
            // A DbError is swallowed here because an exception leaving a destructor would end the
            // program.
            okv::setup::dropPostgresDatabase(m_settings);
        } catch (const okv::DbError &) {
        }
    }
}

double medianMs(int runs, const std::function<void(int)> &step)
{
    step(-1); // warm-up, not counted
    QList<double> times;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        step(i);
        times << t.nsecsElapsed() / 1e6;
    }
    return median(times);
}

void report(const QString &what, double ms)
{
    out() << QStringLiteral("%1  %2 ms").arg(what, -52).arg(ms, 8, 'f', 2) << Qt::endl;
}

double compare(const QString &what, int runs, const std::function<void(int)> &prepare,
               const std::function<void(int)> &routine, const std::function<void(int)> &bare)
{
    QList<double> routineMs, bareMs;
    okv::StatementCounts routineCounts, bareCounts;
    // The counters are reset before the clock starts and read after it has stopped, so the
    // bookkeeping is not part of the time.
    auto timed = [](const std::function<void(int)> &step, int run, okv::StatementCounts &counts) {
        okv::resetStatementCounts();
        QElapsedTimer t;
        t.start();
        step(run);
        const double ms = t.nsecsElapsed() / 1e6;
        counts = okv::statementCounts();
        return ms;
    };
    // Taking turns within a round lets a slow spell of the machine touch both sides rather than
    // one.
    for (int run = -1; run < runs; ++run) {
        prepare(run);
        const double a = timed(routine, run, routineCounts);
        const double b = timed(bare, run, bareCounts);
        if (run >= 0) {
            routineMs << a;
            bareMs << b;
        }
    }
    const double r = median(routineMs);
    const double b = median(bareMs);
    out() << QStringLiteral("%1  routine %2 ms (%3)   bare %4 ms (%5)   ratio %6")
                 .arg(what, -36)
                 .arg(r, 8, 'f', 2)
                 .arg(statementsText(routineCounts))
                 .arg(b, 8, 'f', 2)
                 .arg(statementsText(bareCounts))
                 .arg(r / b, 0, 'f', 2)
          << Qt::endl;
    // Above 1 the routine is the slower: 30 ms against 20 ms gives 1.50.
    return r / b;
}

} // namespace okv::bench
