// Times the in/out summary through the routine the summary window runs,
// beside the engine's own GROUP BY summing 数量 and 金额 per goods row over
// the same joined lines (reversed or not, as the summary's red ink reads
// them), the same range and search (a built condition: every line of the
// range),
// run bare (both read every row they return); prints both medians and their
// ratio for the whole range and one month, unfiltered, with a search text
// and with a built condition; then the detail ledger's opening for both
// ranges, unfiltered and with a search text: its first page, which shows at
// once, apart from the count and sums of its totals row, which follow; and
// its export of one month, reading and writing apart. The ledger is
// generated: three years of postings of ten lines, receipts, issues and
// stocktakings (gains, losses and lines without difference), some postings
// reversed, some goods with two 规格; with --backdated, that percentage of
// the postings dated 20 to 40 days before the day they were posted among,
// mostly across a month's end, as a clerk enters last month's bills late;
// with --lines-per-year, the postings dated at that density instead, the
// history ending where the three years end and reaching back as far as the
// lines go, and the month measured the latest one (2026-12); with --far-off-bill, one posting dated in the month measured (2025-06-15)
// that stands a year out of place: posted a year later (late, a bill found
// in a drawer) or a year earlier (ahead, its year typed one too high).
//
//   bench_statistics [--driver sqlite|postgresql] [--server host:port] [--user u]
//                    [--lines 1000000] [--goods 20000] [--backdated 0]
//                    [--lines-per-year 700000] [--far-off-bill late|ahead] [--runs 5]
//                    [--summary-only]

#include "BenchRun.h"
#include "DetailLedger.h"
#include "LedgerRun.h"
#include "LedgerTerm.h"
#include "MovementSummary.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <QTemporaryDir>

#include <algorithm>
#include <cmath>

using namespace okv;
using namespace okv::stats;
using okv::bench::out;

namespace {

const int linesPerPosting = 10;
// Which postings generateLedger dates weeks back. Reduced before it is
// multiplied: 流水号 is a 32-bit integer on PostgreSQL.
const QString backdatedPostings = QStringLiteral("((流水号 % 10000) * 7919) % 10000 < :backdated");
// Where the three years, and a history dated by --lines-per-year, end.
const QDate historyEnd(2026, 12, 31);

// `postings` headers over 2024-01-01 … 2026-12-31, or `perYear` a year up
// to 2026-12-31 when it is not 0, then ten lines each;
// `backdated` in 10,000 of them (spread by their 流水号) dated 20 to 40 days
// earlier.
// The far-off posting's date, and the day of the postings it was posted among.
const QString farOffDated = QStringLiteral("2025-06-15");

void generateLedger(const QSqlDatabase &db, int postings, int perYear, int goods, int backdated,
                    const QString &farOffPosted)
{
    const bool sqlite = driverOf(db) == Driver::SQLite;
    const QString day =
        perYear > 0 ? (sqlite ? QStringLiteral("date('2026-12-31', '-' || ((:postings - h) * 365 / :perYear) || ' days')")
                              : QStringLiteral("to_char(DATE '2026-12-31' - CAST(CAST(:postings - h AS BIGINT) * 365"
                                               " / :perYear AS INTEGER), 'YYYY-MM-DD')"))
        : sqlite ? QStringLiteral("date('2024-01-01', '+' || (h * 1095 / :postings) || ' days')")
                 : QStringLiteral("to_char(DATE '2024-01-01' + (h * 1095 / :postings), 'YYYY-MM-DD')");
    Sql headers(db,
            QStringLiteral("WITH RECURSIVE n(h) AS (SELECT 1 UNION ALL SELECT h + 1 FROM n WHERE h < :last) "
                           "INSERT INTO 出入库单 (ID, 单据编号, 引用单号, 引用类别, 单据类别, 制单日期, 制单人, 是否红冲) "
                           "SELECT 'B' || h, 'BN-' || h, 'SRC-' || h,"
                           " CASE WHEN h % 10 < 5 THEN '成品入库' WHEN h % 10 < 9 THEN '车间领用' ELSE '盘点' END,"
                           " CASE WHEN h % 10 < 5 THEN '入库' WHEN h % 10 < 9 THEN '出库' ELSE '盘点' END, %1,"
                           " CASE h % 3 WHEN 0 THEN '甲' WHEN 1 THEN '乙' ELSE '丙' END,"
                           " CASE WHEN h % 97 = 0 THEN 1 ELSE 0 END FROM n")
                .arg(day));
    headers.bind({{"last", postings}, {"postings", postings}});
    if (perYear > 0)
        headers.bind("perYear", perYear);
    headers.exec();
    execute(db,
            QStringLiteral(
                "WITH RECURSIVE i(k) AS (SELECT 0 UNION ALL SELECT k + 1 FROM i WHERE k < :lastLine) "
                "INSERT INTO 出入库明细 (ID, 编号, 名称, 规格, 单位, 仓位, 类别, 类型, 数量, 单价, 金额, 原有库存数量, 结存) "
                "SELECT hid, 'HP' || (g / 4), '货品' || (g / 4),"
                " CASE WHEN g % 50 = 0 AND hk % 2 = 1 THEN '规格B' ELSE '规格A' END, '个',"
                " CASE g % 4 WHEN 0 THEN '一号仓' WHEN 1 THEN '二号仓' WHEN 2 THEN '三号仓' ELSE '四号仓' END,"
                " '类别' || (g % 30), ty, q, 2.5, q * 2.5, 100, 100 + q FROM ("
                " SELECT hid, g, hk, ty,"
                " CASE WHEN ty = '相同' THEN 0 WHEN dir = '盘点' AND ty = '出库' THEN -(1 + g % 7) ELSE 1 + g % 7 END AS q"
                " FROM (SELECT 出入库单.ID AS hid, 出入库单.流水号 AS hk, 出入库单.单据类别 AS dir, i.k AS k,"
                " (((出入库单.流水号 * 10 + i.k) % :goods) * 7919) % :goods2 AS g,"
                " CASE WHEN 出入库单.单据类别 = '盘点' THEN CASE i.k % 3 WHEN 0 THEN '入库' WHEN 1 THEN '出库'"
                " ELSE '相同' END ELSE 出入库单.单据类别 END AS ty FROM 出入库单, i) x) y"),
            {{"lastLine", linesPerPosting - 1}, {"goods", goods}, {"goods2", goods}});
    const QString earlier = driverOf(db) == Driver::SQLite
                                ? QStringLiteral("date(制单日期, '-' || (20 + 流水号 % 21) || ' days')")
                                : QStringLiteral("to_char(制单日期::date - (20 + 流水号 % 21), 'YYYY-MM-DD')");
    if (backdated > 0)
        execute(db,
                QStringLiteral("UPDATE 出入库单 SET 制单日期 = %1 WHERE %2").arg(earlier, backdatedPostings),
                {{"backdated", backdated}});
    if (!farOffPosted.isEmpty())
        execute(db,
                QStringLiteral("UPDATE 出入库单 SET 制单日期 = :dated WHERE 流水号 = (SELECT MIN(流水号) FROM 出入库单"
                               " WHERE 制单日期 = :posted)"),
                {{"dated", farOffDated}, {"posted", farOffPosted}});
    QSqlQuery analyze(db); // not statements PostgreSQL prepares
    analyze.exec(QStringLiteral("ANALYZE"));
}

// The engine's own sums per goods row, every row read.
int bareGroupBy(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &filter)
{
    const LedgerTerm dates = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    Sql q(db, QStringLiteral("SELECT 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位, SUM(出入库明细.数量), "
                             "SUM(出入库明细.金额) FROM 出入库明细 JOIN 出入库单 ON 出入库单.ID = 出入库明细.ID "
                             "WHERE %1%2 "
                             "GROUP BY 出入库明细.编号, 出入库明细.名称, 出入库明细.仓位")
                  .arg(dates.sql, filter.andClause()));
    dates.bindTo(q);
    filter.bindTo(q);
    q.exec();
    int rows = 0;
    while (q.next()) {
        q.value(3);
        ++rows;
    }
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"lines", "ledger lines to generate", "n", "1000000"});
    p.addOption({"goods", "goods rows (编号, 名称, 仓位) they move", "n", "20000"});
    p.addOption({"backdated", "percentage of postings dated weeks back", "percent", "0"});
    p.addOption({"lines-per-year", "date the ledger at this many lines a year (0: over three years)", "n", "0"});
    p.addOption({"far-off-bill", "one posting dated 2025-06-15 posted a year late or a year ahead", "late|ahead"});
    p.addOption({"summary-only", "measure the summary alone, not the detail ledger"});
    p.process(app);
    const QString farOff = p.value("far-off-bill");
    if (!farOff.isEmpty() && farOff != QLatin1String("late") && farOff != QLatin1String("ahead")) {
        out() << "--far-off-bill takes late or ahead" << Qt::endl;
        return 2;
    }
    const QString farOffPosted = farOff.isEmpty()         ? QString()
                                 : farOff == QLatin1String("late") ? QStringLiteral("2026-06-15")
                                                                   : QStringLiteral("2024-06-15");
    const int runs = okv::bench::runsOption(p, 5);
    const int postings = std::max(1, p.value("lines").toInt() / linesPerPosting);
    const int goods = std::max(4, p.value("goods").toInt());
    const int perYear = std::max(0, p.value("lines-per-year").toInt() / linesPerPosting);
    if (perYear > 0 && !farOffPosted.isEmpty()) {
        out() << "--far-off-bill is dated in the three years' month, not with --lines-per-year" << Qt::endl;
        return 2;
    }
    const int backdated = std::clamp(int(std::lround(p.value("backdated").toDouble() * 100)), 0, 10000);

    try {
        okv::bench::BenchDatabase database(p);
        const QSqlDatabase db = okv::db();
        // As the windows' own connections are set up; the bare statement too.
        prepareLedgerConnection(db);
        QElapsedTimer fill;
        fill.start();
        generateLedger(db, postings, perYear, goods, backdated, farOffPosted);
        // The first posting's day as generateLedger dates it.
        const QDate historyStart =
            perYear > 0 ? historyEnd.addDays(-qint64(postings - 1) * 365 / perYear) : QDate(2024, 1, 1);
        out() << QStringLiteral("%1: %2 ledger lines in %3 postings %4 (%5 dated weeks back), %6 goods "
                                "rows, generated in %7 s; median of %8 runs")
                     .arg(driverName(database.driver()))
                     .arg(scalar(db, QStringLiteral("select count(*) from 出入库明细")).toLongLong())
                     .arg(postings)
                     .arg(perYear > 0 ? QStringLiteral("from %1, %2 lines a year")
                                            .arg(historyStart.toString(Qt::ISODate))
                                            .arg(perYear * linesPerPosting)
                                      : QStringLiteral("over three years"))
                     .arg(scalar(db, QStringLiteral("select count(*) from 出入库单 where ") + backdatedPostings,
                                 {{"backdated", backdated}})
                              .toLongLong())
                     .arg(goods)
                     .arg(fill.elapsed() / 1000.0, 0, 'f', 1)
                     .arg(runs)
              << Qt::endl;
        if (!farOffPosted.isEmpty())
            out() << QStringLiteral("one posting of %1 dated %2").arg(farOffPosted, farOffDated) << Qt::endl;

        const struct {
            const char *name;
            LedgerRange range;
        } ranges[] = {{"whole range", {historyStart, historyEnd}},
                      {"one month", perYear > 0 ? LedgerRange{QDate(2026, 12, 1), historyEnd}
                                                : LedgerRange{QDate(2025, 6, 1), QDate(2025, 6, 30)}}};
        const LedgerTerm search = searchTerm(db, SearchField::GoodsName, QStringLiteral("货品12"));
        const LedgerTerm condition{QStringLiteral("出入库单.制单人 = :c1 OR 出入库明细.类别 = :c2"),
                                   {{"c1", QStringLiteral("甲")}, {"c2", QStringLiteral("类别7")}}};
        const struct {
            const char *name;
            const LedgerTerm *term;
            FilterReach reach;
        } filters[] = {{"unfiltered", nullptr, FilterReach::RowsOnly},
                       {"search 货品名称 货品12", &search, FilterReach::RowsOnly},
                       {"condition 制单人 or 类别", &condition, FilterReach::RowsAndSums}};
        for (const auto &r : ranges) {
            for (const auto &f : filters) {
                const LedgerTerm term = f.term ? *f.term : LedgerTerm{};
                // A built condition leaves the opening and closing stock to
                // every line of the range: the measure is the bare statement
                // over all of them.
                const LedgerTerm bareTerm = f.reach == FilterReach::RowsOnly ? term : LedgerTerm{};
                qsizetype rows = 0;
                int groups = 0;
                okv::bench::compare(
                    QStringLiteral("summary, %1, %2").arg(QString::fromUtf8(r.name), QString::fromUtf8(f.name)), runs,
                    [](int) {},
                    [&](int) {
                        // As the window runs it: its statements in one snapshot.
                        const LedgerSnapshot snapshot(db);
                        rows = movementSummary(db, r.range, term, f.reach).rows.size();
                    },
                    [&](int) { groups = bareGroupBy(db, r.range, bareTerm); });
                out() << QStringLiteral("    %1 summary rows, %2 bare groups").arg(rows).arg(groups) << Qt::endl;
            }
        }
        if (p.isSet("summary-only"))
            return 0;
        // The detail ledger's opening as its window reads it: the first page
        // in one statement, which the window shows at once, then the count and
        // sums of the totals row, both in one read transaction; beside them the
        // single statement that read all three before anything showed.
        const struct {
            const char *name;
            const LedgerTerm *term;
        } detailFilters[] = {{"unfiltered", nullptr}, {"search 货品名称 货品12", &search}};
        // A month a year back as well: the history after it as long as a year.
        const struct {
            const char *name;
            LedgerRange range;
        } detailRanges[] = {{ranges[0].name, ranges[0].range},
                            {ranges[1].name, ranges[1].range},
                            {"a month a year back", perYear > 0 ? LedgerRange{QDate(2025, 12, 1), QDate(2025, 12, 31)}
                                                                : LedgerRange{QDate(2024, 6, 1), QDate(2024, 6, 30)}}};
        for (const auto &r : detailRanges) {
            for (const auto &f : detailFilters) {
                const paged::ListQuery query = detailLedgerQuery(db, r.range, f.term ? *f.term : LedgerTerm{});
                const QString what = QStringLiteral("%1, %2").arg(QString::fromUtf8(r.name), QString::fromUtf8(f.name));
                int shown = 0, count = 0;
                okv::bench::report(QStringLiteral("detail ledger first page, %1").arg(what),
                                   okv::bench::medianMs(runs, [&](int) {
                                       const LedgerSnapshot snapshot(db);
                                       shown = int(paged::PagedListModel::readFirstPage(db, query).rows.size());
                                   }));
                okv::bench::report(QStringLiteral("detail ledger totals, %1").arg(what),
                                   okv::bench::medianMs(runs, [&](int) {
                                       const LedgerSnapshot snapshot(db);
                                       count = paged::PagedListModel::readTotals(db, query).count;
                                   }));
                okv::bench::report(QStringLiteral("detail ledger totals and first page in one statement, %1").arg(what),
                                   okv::bench::medianMs(runs, [&](int) {
                                       paged::PagedListModel::readOpening(db, query);
                                   }));
                out() << QStringLiteral("    first page %1 lines of %2").arg(shown).arg(count) << Qt::endl;
            }
        }
        // The export of one month: every line read on the window's worker,
        // then the workbook written on the window's thread.
        {
            const paged::ListQuery query = detailLedgerQuery(db, ranges[1].range, {});
            QTemporaryDir dir;
            DetailExport read;
            okv::bench::report(QStringLiteral("detail ledger export, one month: reading every line"),
                               okv::bench::medianMs(runs, [&](int) {
                                   const LedgerSnapshot snapshot(db);
                                   read = readDetailExport(db, query, std::nullopt);
                               }));
            okv::bench::report(QStringLiteral("detail ledger export, one month: writing the workbook"),
                               okv::bench::medianMs(runs, [&](int i) {
                                   const QString error =
                                       workbook::writeXlsx(read.table, dir.filePath(QStringLiteral("%1.xlsx").arg(i)));
                                   if (!error.isEmpty())
                                       throw DbError(error);
                               }));
            out() << QStringLiteral("    %1 rows").arg(read.table.rows.size()) << Qt::endl;
        }
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << " " << e.detail() << Qt::endl;
        return 1;
    }
    return 0;
}
