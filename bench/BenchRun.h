#pragma once
// What every benchmark does around its measurements: the database options,
// a fresh database with the schema opened as the program's connection and
// removed afterwards, the median of several timed runs, one line per result.

#include "platform/db/Database.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>
#include <memory>

namespace okv::bench {

QTextStream &out();

// --driver, --server, --user, --password, --runs and --keep.
void addDatabaseOptions(QCommandLineParser &parser);
// The runs asked for, `fallback` when none were.
int runsOption(const QCommandLineParser &parser, int fallback = 15);
// --latency-ms, for BenchDatabase::throughRelay().
void addRelayOption(QCommandLineParser &parser);

class LatencyRelay;

// A new database of the chosen engine with the schema, the program's own
// connection open on it; closed and removed when the object goes, unless
// --keep was given. Throws DbError.
class BenchDatabase {
public:
    explicit BenchDatabase(const QCommandLineParser &parser);
    ~BenchDatabase();
    okv::Driver driver() const { return m_settings.driver; }

    // With --latency-ms N on PostgreSQL, opens the program's connection again
    // through a relay that delays every packet by N ms each way, as an office
    // network does (fill the database before, over the direct connection).
    // Returns ", through a relay adding N ms each way", or empty.
    QString throughRelay(const QCommandLineParser &parser);

private:
    QTemporaryDir m_dir;
    okv::ConnectionSettings m_settings;
    bool m_keep = false;
    bool m_created = false;
    std::unique_ptr<LatencyRelay> m_relay;
};

// The median in milliseconds of `runs` calls of `step` (given the run's
// number) after one call that is not counted (given -1).
double medianMs(int runs, const std::function<void(int)> &step);
void report(const QString &what, double ms);

// Runs `prepare` (not timed), `routine` and `bare` in turns, the first round
// not counted, and prints both medians, their ratio and the statements each
// sent in its last run (executions, prepares and releases of prepared
// statements as the database layer counts them; on PostgreSQL each is a
// round trip). Returns the ratio.
double compare(const QString &what, int runs, const std::function<void(int)> &prepare,
               const std::function<void(int)> &routine, const std::function<void(int)> &bare);

} // namespace okv::bench
