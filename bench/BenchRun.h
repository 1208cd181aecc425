#pragma once
// What every benchmark does around its measurements: the database options,
// a fresh database with the schema opened as the program's connection and
// removed afterwards, the median of several timed runs, one line per result.

#include "platform/Database.h"

#include <QCommandLineParser>
#include <QTemporaryDir>
#include <QTextStream>
#include <functional>

namespace okv::bench {

QTextStream &out();

// --driver, --server, --user, --password, --runs and --keep.
void addDatabaseOptions(QCommandLineParser &parser);
int runsOption(const QCommandLineParser &parser);

// A new database of the chosen engine with the schema, the program's own
// connection open on it; closed and removed when the object goes, unless
// --keep was given. Throws DbError.
class BenchDatabase {
public:
    explicit BenchDatabase(const QCommandLineParser &parser);
    ~BenchDatabase();
    okv::Driver driver() const { return m_settings.driver; }

private:
    QTemporaryDir m_dir;
    okv::ConnectionSettings m_settings;
    bool m_keep = false;
    bool m_created = false;
};

// The median in milliseconds of `runs` calls of `step` (given the run's
// number) after one call that is not counted (given -1).
double medianMs(int runs, const std::function<void(int)> &step);
void report(const QString &what, double ms);

} // namespace okv::bench
