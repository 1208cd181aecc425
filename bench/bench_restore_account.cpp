// Times what a restore's account of the bills it took adds to a restore, at
// a size of years of data: the bills kept as the restore takes the database,
// and those of them the backup lacks recorded once it is in (on either
// engine). The backup is played by
// the database itself with its newest sales taken out.
//
//   bench_restore_account [--driver sqlite|postgresql --server … --user …]
//                         [--bills 1000000] [--taken 1000] [--runs 3] [--keep]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "core/RestoreAccount.h"
#include "core/formDataModule.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using okv::bench::out;

namespace {

// The newest `taken` sales out: what the backup lacks.
void takeNewestSales(const QSqlDatabase &db, int taken)
{
    okv::transact(db, [&] {
        okv::execute(db, QStringLiteral("DELETE FROM 销售单 WHERE 流水号 > (SELECT max(流水号) FROM 销售单) - :n"),
                     {{"n", taken}});
    });
}

double seconds(const QElapsedTimer &t)
{
    return t.nsecsElapsed() / 1e9;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    okv::bench::addDatabaseOptions(p);
    p.addOption({"bills", "bills in all", "bills", "1000000"});
    p.addOption({"taken", "bills the backup lacks", "taken", "1000"});
    p.process(app);
    const int bills = std::max(10, p.value("bills").toInt());
    const int taken = std::max(1, p.value("taken").toInt());
    const int runs = okv::bench::runsOption(p, 3);
    try {
        okv::bench::BenchDatabase bench(p);
        QElapsedTimer t;
        t.start();
        okv::bench::generateBills(okv::db(), bills);
        out() << QStringLiteral("%1 bills generated in %2 s\n").arg(bills).arg(seconds(t), 0, 'f', 1);
        out().flush();
        for (int run = 0; run < runs; ++run) {
            if (bench.driver() == okv::Driver::PostgreSQL) {
                // The restore's own session, as the hold has it.
                const QString name = QStringLiteral("bench_restore_session_%1").arg(run);
                QSqlDatabase session = QSqlDatabase::cloneDatabase(okv::db(), name);
                if (!session.open())
                    throw okv::DbError(QStringLiteral("无法连接"), okv::DbError::Kind::Other, session.lastError().text());
                t.restart();
                okv::restore::keepBillsBefore(session);
                const double kept = seconds(t);
                takeNewestSales(okv::db(), taken);
                t.restart();
                okv::restore::recordServerRestore(session, okv::restore::newTag(), QDateTime::currentDateTime());
                const double recorded = seconds(t);
                session.close();
                out() << QStringLiteral("PostgreSQL, %1 bills, %2 taken: kept before %3 s, recorded after %4 s, in all %5 s\n")
                             .arg(bills)
                             .arg(taken)
                             .arg(kept, 0, 'f', 2)
                             .arg(recorded, 0, 'f', 2)
                             .arg(kept + recorded, 0, 'f', 2);
            } else {
                // The rows the backup brings are played by the newest sales going.
                t.restart();
                okv::restore::recordFileRestore(okv::db(), okv::restore::newTag(), QDateTime::currentDateTime(),
                                                [&] { takeNewestSales(okv::db(), taken); });
                out() << QStringLiteral("SQLite, %1 bills, %2 taken: kept, taken and recorded %3 s\n")
                             .arg(bills)
                             .arg(taken)
                             .arg(seconds(t), 0, 'f', 2);
            }
            out().flush();
        }
    } catch (const okv::DbError &e) {
        out() << e.message() << ' ' << e.detail() << '\n';
        return 1;
    }
    return 0;
}
