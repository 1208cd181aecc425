// Times a PostgreSQL restore as 数据恢复 runs it (restoreDatabaseFrom: the
// archive copied and read through, the database held, the rows copied in,
// the restore and its account recorded) at a size of years of bills, beside
// pg_restore's own time for the same archive into a new database (its
// tables, rows, keys and indexes made in one transaction).
//
//   bench_restore_server --driver postgresql --server host:port --user … [--bills 1000000] [--lines 0] [--runs 3]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "DbSetup.h"
#include "RestoreSteps.h"
#include "core/formDataModule.h"
#include "platform/backup/Backup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>

using okv::bench::out;

namespace {

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

// pg_restore of `archive` into a new database of the server, in one
// transaction; its seconds, or -1 when it failed.
double pgRestoreSeconds(const okv::backup::Server &server, const QString &archive)
{
    okv::ConnectionSettings fresh = server.settings();
    fresh.database = QStringLiteral("okv_bench_pg_restore_") + QUuid::createUuid().toString(QUuid::Id128).left(12);
    okv::setup::ensurePostgresDatabase(fresh);
    QProcess p;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    if (!server.password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server.password);
    p.setProcessEnvironment(env);
    QElapsedTimer t;
    t.start();
    p.start(QStringLiteral("pg_restore"), {QStringLiteral("--host"), server.host, QStringLiteral("--port"),
                                           QString::number(server.port), QStringLiteral("--username"), server.user,
                                           QStringLiteral("--no-password"), QStringLiteral("--single-transaction"),
                                           QStringLiteral("--no-owner"), QStringLiteral("--dbname"), fresh.database, archive});
    const bool ok = p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    const double took = seconds(t);
    if (!ok)
        out() << "pg_restore failed: " << p.readAllStandardError() << '\n';
    okv::setup::dropPostgresDatabase(fresh);
    return ok ? took : -1;
}

} // namespace

int main(int argc, char *argv[])
{
    // What the restore's answer marks told is kept in a state file of the account: a folder of the bench's own.
    QTemporaryDir state;
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(state.path()));
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QApplication app(argc, argv);
    QCommandLineParser p;
    okv::bench::addDatabaseOptions(p);
    p.addOption({"bills", "bills in all", "bills", "1000000"});
    p.addOption({"lines", "stock-ledger lines", "lines", "0"});
    p.process(app);
    const int bills = std::max(10, p.value("bills").toInt());
    const int lines = std::max(0, p.value("lines").toInt());
    const int runs = okv::bench::runsOption(p, 3);
    try {
        okv::bench::BenchDatabase bench(p);
        if (bench.driver() != okv::Driver::PostgreSQL) {
            out() << "PostgreSQL only\n";
            return 2;
        }
        QElapsedTimer t;
        t.start();
        okv::bench::generateBills(okv::db(), bills, lines);
        out() << QStringLiteral("%1 bills, %2 ledger lines generated in %3 s\n").arg(bills).arg(lines).arg(seconds(t), 0, 'f', 1);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        const okv::backup::Server server = okv::backup::Server::of(okv::db());
        okv::backup::backupPostgres(server, backup);
        out() << QStringLiteral("backup %1 MB\n").arg(QFileInfo(backup).size() / 1048576);
        QList<double> ours, theirs;
        for (int run = 0; run < runs; ++run) {
            QStringList steps;
            okv::backup::setStepHook([&](const QString &step) {
                steps << QStringLiteral("%1 %2 s").arg(step).arg(seconds(t), 0, 'f', 2);
            });
            t.restart();
            restoreDatabaseFrom(backup);
            ours << seconds(t);
            okv::backup::setStepHook({});
            theirs << pgRestoreSeconds(server, backup);
            out() << QStringLiteral("run %1: restore %2 s (%3); pg_restore into a new database %4 s\n")
                         .arg(run + 1)
                         .arg(ours.last(), 0, 'f', 2)
                         .arg(steps.join(QStringLiteral(", ")))
                         .arg(theirs.last(), 0, 'f', 2);
            out().flush();
        }
        std::sort(ours.begin(), ours.end());
        std::sort(theirs.begin(), theirs.end());
        const double a = ours.at(ours.size() / 2), b = theirs.at(theirs.size() / 2);
        out() << QStringLiteral("PostgreSQL restore of %1 bills, %2 ledger lines: median %3 s; pg_restore %4 s; ratio %5 (%6 runs)\n")
                     .arg(bills)
                     .arg(lines)
                     .arg(a, 0, 'f', 2)
                     .arg(b, 0, 'f', 2)
                     .arg(b > 0 ? a / b : 0, 0, 'f', 2)
                     .arg(runs);
    } catch (const okv::backup::Failure &e) {
        out() << "failed: " << e.message() << ' ' << e.detail() << '\n';
        return 1;
    } catch (const okv::DbError &e) {
        out() << e.message() << ' ' << e.detail() << '\n';
        return 1;
    }
    return 0;
}
