// Times what a workstation reads to tell its clerk of a restore that took a
// great many bills (a wrong or very old backup), and how much memory it
// takes: the restore's count, the first bills it took, and this
// workstation's own among them (told saved here, gone since), with the
// notice's text. Beside it, for comparison, the whole account read at once.
//
//   bench_restore_notice [--driver sqlite|postgresql --server … --user …]
//                        [--taken 580000] [--own 20] [--runs 3] [--latency-ms 1] [--keep]
//
// 500,000 bills taken, 20 told saved here, every bill counted against the
// database in one statement per restore (gone, back, pending again, order-made)
// and every named one held against it in the statement that reads it, on a
// machine shared with a build: SQLite 0.7-1.2 s, PostgreSQL (local) 9.3-11 s,
// peak memory +0.2 MB at most. Naming alone, before the counts were taken
// over the whole account: SQLite 38-49 ms, PostgreSQL 92-123 ms.
// Ordered by the account's 流水号 in SQL, this workstation's own bills made
// SQLite pass over the restore's whole account by that index: 134-141 ms.

#include "BenchRun.h"
#include "core/RestoreAccount.h"
#include "core/formDataModule.h"
#include "platform/db/RestoreMark.h"
#include "views/RestoreNotice.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QSqlQuery>
#include <QTemporaryDir>

using okv::bench::out;

namespace {

const QString tag = QStringLiteral("bench-restore");

// The restore's record and its account of `taken` sales, made inside the database.
void generate(const QSqlDatabase &db, int taken)
{
    const bool pg = okv::driverOf(db) == okv::Driver::PostgreSQL;
    const QString series = pg ? QStringLiteral("SELECT generate_series(1, :n) AS i")
                              : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) "
                                               "SELECT i FROM s");
    okv::transact(db, [&] {
        okv::execute(db, QStringLiteral("INSERT INTO 数据恢复记录 (恢复时间, 备份时间, 恢复标识) "
                                        "VALUES ('2026-12-02 09:00:00', '2016-01-01 08:00:00', :tag)"),
                     {{"tag", tag}});
        okv::execute(db,
                     QStringLiteral("INSERT INTO 数据恢复单据 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                    "SELECT :tag, '销售单', 'XSCK-' || i, '2026-01-01', '单位' || (i % 500), i % 9973, "
                                    "'XS' || i FROM (%1) s")
                         .arg(series),
                     {{"tag", tag}, {"n", taken}});
    });
    if (pg)
        QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

// The process's peak resident memory in kB (VmHWM); reset to the present by resetPeak().
long peakKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : f.readAll().split('\n'))
        if (line.startsWith("VmHWM:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}

void resetPeak()
{
    QFile f(QStringLiteral("/proc/self/clear_refs"));
    if (f.open(QIODevice::WriteOnly))
        f.write("5");
}

// Time in ms and growth of the peak memory in kB of `work`.
std::pair<double, long> measure(const std::function<void()> &work)
{
    resetPeak();
    const long before = peakKb();
    QElapsedTimer t;
    t.start();
    work();
    const double ms = t.nsecsElapsed() / 1e6;
    return {ms, peakKb() - before};
}

} // namespace

int main(int argc, char *argv[])
{
    // The notice's text is made as the window makes it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    // A state folder of its own: the login would otherwise note the bench's
    // database in the memory of the account that runs it.
    QTemporaryDir state;
    if (!state.isValid())
        return 1;
    qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
    QCommandLineParser p;
    okv::bench::addDatabaseOptions(p);
    okv::bench::addRelayOption(p);
    p.addOption({"taken", "bills the restore took", "taken", "580000"});
    p.addOption({"own", "of them, told saved on this workstation", "own", "20"});
    p.addOption({"whole", "also read the whole account at once, for comparison"});
    p.process(app);
    const int taken = std::max(1, p.value("taken").toInt());
    const int own = std::clamp(p.value("own").toInt(), 0, taken);
    const int runs = okv::bench::runsOption(p, 3);
    try {
        okv::bench::BenchDatabase bench(p);
        QElapsedTimer t;
        t.start();
        generate(okv::db(), taken);
        out() << QStringLiteral("%1 bills taken generated in %2 s\n").arg(taken).arg(t.nsecsElapsed() / 1e9, 0, 'f', 1);
        const QString relay = bench.throughRelay(p);
        // Bills this workstation saved and was told saved, spread over the account.
        for (int i = 0; i < own; ++i) {
            const QString id = QStringLiteral("XS%1").arg(qint64(taken) * (i + 1) / (own + 1));
            okv::noteStoredBill(id, QStringLiteral("销售单"));
            okv::noteToldSaved(QStringLiteral("XSCK-") + id.mid(2), id);
        }
        for (int run = 0; run < runs; ++run) {
            qsizetype named = 0;
            const auto [ms, kb] = measure([&] {
                QList<okv::restore::Restore> restores = okv::views::restoresToTell(okv::db(), {});
                const okv::views::NoticeText notice = okv::views::restoreNotice(restores);
                named = restores.value(0).taken.size();
                if (notice.text.isEmpty())
                    throw okv::DbError(QStringLiteral("没有通知"));
            });
            out() << QStringLiteral("%1, %2 bills taken, %3 of them told saved here%4: the notice read in %5 ms, "
                                    "peak memory +%6 MB, %7 bills named\n")
                         .arg(okv::driverName(bench.driver()))
                         .arg(taken)
                         .arg(own)
                         .arg(relay)
                         .arg(ms, 0, 'f', 0)
                         .arg(kb / 1024.0, 0, 'f', 1)
                         .arg(named);
            out().flush();
        }
        if (p.isSet("whole")) {
            const auto [ms, kb] = measure([] { okv::restore::restoresNotIn(okv::db(), {}); });
            out() << QStringLiteral("the whole account read at once: %1 ms, peak memory +%2 MB\n")
                         .arg(ms, 0, 'f', 0)
                         .arg(kb / 1024.0, 0, 'f', 1);
        }
    } catch (const okv::DbError &e) {
        out() << e.message() << ' ' << e.detail() << '\n';
        return 1;
    }
    return 0;
}
