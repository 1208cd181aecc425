// Times the SQLite restore as 数据恢复 runs it (restoreDatabaseFrom: the file
// taken in, checked, its rows in, the restore and its account recorded) at a
// size of years of bills. The backup is the database's own, taken before its
// newest sales went, so that each restore takes some bills.
//
//   bench_restore_sqlite [--bills 1000000] [--lines 0] [--taken 1000] [--runs 3]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "RestoreSteps.h"
#include "core/formDataModule.h"
#include "platform/backup/Backup.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QTemporaryDir>

#include <algorithm>

using okv::bench::out;

namespace {

QString series()
{
    return QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) SELECT i FROM s");
}

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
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
    p.addOption({"taken", "newest sales the backup has and the database not", "taken", "1000"});
    p.process(app);
    const int bills = std::max(10, p.value("bills").toInt());
    const int lines = std::max(0, p.value("lines").toInt());
    const int taken = std::max(1, p.value("taken").toInt());
    const int runs = okv::bench::runsOption(p, 3);
    try {
        okv::bench::BenchDatabase bench(p);
        if (bench.driver() != okv::Driver::SQLite) {
            out() << "SQLite only\n";
            return 2;
        }
        QElapsedTimer t;
        t.start();
        okv::bench::generateBills(okv::db(), bills, lines);
        out() << QStringLiteral("%1 bills, %2 ledger lines generated in %3 s\n").arg(bills).arg(lines).arg(seconds(t), 0, 'f', 1);
        QTemporaryDir dir;
        const QString backup = dir.filePath(QStringLiteral("backup.data"));
        okv::backup::backupSqlite(okv::db(), backup);
        out() << QStringLiteral("backup %1 MB\n").arg(QFileInfo(backup).size() / 1048576);
        QList<double> took;
        for (int run = 0; run < runs; ++run) {
            // The newest sales of the database are bills the backup lacks; each run a new set.
            okv::transact(okv::db(), [&] {
                okv::execute(okv::db(),
                             QStringLiteral("INSERT INTO 销售单 (ID, 单据编号, 日期, 购买单位, 应收款, 当前状态) "
                                            "SELECT 'NEW' || i, 'XS-NEW-' || i, '2027-01-01', '新单位', 1, '已审核' FROM (%1) s")
                                 .arg(series()),
                             {{"n", taken}});
            });
            // Where the time goes: the restore's steps as they end.
            QStringList steps;
            okv::backup::setStepHook([&](const QString &step) {
                steps << QStringLiteral("%1 %2 s").arg(step).arg(seconds(t), 0, 'f', 2);
            });
            t.restart();
            const RestoreDone done = restoreDatabaseFrom(backup);
            took << seconds(t);
            okv::backup::setStepHook({});
            out() << QStringLiteral("run %1: %2 s, %3 bills taken (%4)\n")
                         .arg(run + 1)
                         .arg(took.last(), 0, 'f', 2)
                         .arg(done.restore.takenCount)
                         .arg(steps.join(QStringLiteral(", ")));
            out().flush();
        }
        std::sort(took.begin(), took.end());
        out() << QStringLiteral("SQLite restore of %1 bills, %2 ledger lines: median %3 s of %4 runs\n")
                     .arg(bills)
                     .arg(lines)
                     .arg(took.at(took.size() / 2), 0, 'f', 2)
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
