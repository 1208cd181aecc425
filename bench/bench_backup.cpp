// Times the backup of an SQLite database as the program runs it, on a copy of
// a database file made beforehand (bench_statistics --keep writes one at any
// size); bench_restore_sqlite times the restore. Prints every run (wall clock and the process's CPU
// time, which a loaded machine stretches less), the medians and the load average.
//
//   bench_backup --file path/to/bench.db [--runs 3]

#include "platform/backup/Backup.h"
#include "platform/db/Database.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <algorithm>
#include <ctime>
#include <functional>

namespace {

// One stream for the whole run, built on first use over stdout.
QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

QString loadAverage()
{
    // The first three fields of /proc/loadavg are the averages over 1, 5 and 15 minutes. Where the
    // file cannot be opened the text is empty and the report goes on without it.
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

double cpuSeconds()
{
    timespec t{};
    // This clock adds up the time of all threads of the process, so a step that works in parallel
    // can show more CPU time than wall time.
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

// Sorts its own copy, so the caller's list keeps the order of the runs. Of 1.2, 0.9 and 1.0 it
// takes index 1, which is 1.0; an even count gives the upper of the two middle values. The list
// must not be empty.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

void timed(const QString &what, int runs, const std::function<void()> &step)
{
    QList<double> seconds, cpu;
    QStringList each;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        const double cpuBefore = cpuSeconds();
        step();
        seconds << t.nsecsElapsed() / 1e9;
        cpu << cpuSeconds() - cpuBefore;
        each << QStringLiteral("%1 (cpu %2)").arg(seconds.last(), 0, 'f', 1).arg(cpu.last(), 0, 'f', 1);
    }
    out() << QStringLiteral("%1  median %2 s, cpu %3 s, of %4 runs: %5 s; load %6")
                 .arg(what, -8)
                 .arg(median(seconds), 0, 'f', 1)
                 .arg(median(cpu), 0, 'f', 1)
                 .arg(runs)
                 .arg(each.join(QStringLiteral(", ")), loadAverage())
          << Qt::endl;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    p.addOption({"file", "the SQLite database to copy and time", "path"});
    p.addOption({"runs", "timed runs of each (3)", "runs", "3"});
    p.process(app);
    const QString source = p.value("file");
    // Text that is no number gives 0, which becomes 1 here, so `median` always has a value to
    // pick.
    const int runs = std::max(1, p.value("runs").toInt());
    if (source.isEmpty() || !QFileInfo(source).isFile()) {
        out() << "--file names no file" << Qt::endl;
        return 2;
    }
    // Made beside the source, so that the copy and the backup lie in the same folder tree as the
    // database named. The folder goes with its contents when `work` leaves main.
    QTemporaryDir work(QFileInfo(source).absoluteDir().filePath(QStringLiteral("bench_backup-XXXXXX")));
    const QString live = work.filePath(QStringLiteral("live.db"));
    const QString backup = work.filePath(QStringLiteral("backup.data"));
    if (!QFile::copy(source, live)) {
        out() << "cannot copy " << source << Qt::endl;
        return 2;
    }
    okv::ConnectionSettings settings;
    settings.driver = okv::Driver::SQLite;
    settings.server = live;
    const QString name = QStringLiteral("bench");
    try {
        // The handle lives only inside the try block: removeDatabase below wants no QSqlDatabase
        // object still using the connection.
        QSqlDatabase db = okv::openConnection(settings, name);
        out() << QStringLiteral("%1: %2 MB, load %3")
                     .arg(source)
                     .arg(QFileInfo(live).size() / 1048576)
                     .arg(loadAverage())
              << Qt::endl;
        timed(QStringLiteral("backup"), runs, [&] { okv::backup::backupSqlite(db, backup); });
    } catch (const okv::backup::Failure &e) {
        out() << "failed: " << e.message() << ' ' << e.detail() << Qt::endl;
        return 1;
    } catch (const okv::DbError &e) {
        out() << "database error: " << e.message() << ' ' << e.detail() << Qt::endl;
        return 1;
    }
    // `false` fetches the connection without opening it again. Closing and removing it comes
    // before `work` is destroyed, so live.db is no longer held open when its folder is deleted.
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return 0;
}
