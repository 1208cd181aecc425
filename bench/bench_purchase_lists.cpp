// Times the lists of audited purchase orders, of purchase bills and of goods
// receipts on large tables: opening (count, 合计 and the first screen), one
// search keystroke and the lines of one bill, each beside the engine's own
// statements that return the same rows and sums. Prints the median of several
// runs and the ratio.
//
//   bench_purchase_lists [--driver sqlite|postgresql] [--server host:port] [--user u]
//                        [--bills 100000] [--lines 10] [--runs 15] [--keep]

#include "BenchRun.h"
#include "GoodsReceipt.h"
#include "PurchaseLists.h"
#include "ReceiptList.h"
#include "formDataModule.h"
#include "platform/db/Dialect.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>

using namespace okv::purchasing;
using okv::bench::medianMs;
using okv::bench::out;

namespace {

// Yields SQL for one column i running from 1 to the bound :n, usable as a subquery on either
// engine. PostgreSQL has generate_series; the SQLite form counts by recursion, and since its first
// row is there before i < :n is tested, it returns 1 even for n = 0.
QString seriesSql(bool pg)
{
    return pg ? QStringLiteral("SELECT generate_series(1, :n) AS i")
              : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) SELECT i FROM s");
}

// Yields SQL that pads the integer expression e with zeros to w digits: 7 at width 2 becomes '07'.
// The inner parentheses matter on PostgreSQL, where ::text binds tighter than the arithmetic in e.
// w must cover the largest value, because lpad cuts longer text to w while printf keeps it whole.
QString pad(bool pg, const QString &e, int w)
{
    const QString width = QString::number(w);
    return pg ? QStringLiteral("lpad((") + e + QStringLiteral(")::text, ") + width + QStringLiteral(", '0')")
              : QStringLiteral("printf('%0") + width + QStringLiteral("d', ") + e + QLatin1Char(')');
}

// What the generator and the bare statements need of one list.
struct ListSpec {
    // The specs below fill these members by position, and nearly all are strings, so a changed
    // order here would still compile and put names in the wrong places.
    QString caption, headerTable, lineTable;
    QString prefix;                 // of the bill numbers
    // dateColumn also gives the sort order and the range condition of the bare statements;
    // clerkColumn is used only when generating.
    QString dateColumn, clerkColumn;
    QString listed, other;          // the list's state; every 20th header has the other
    QStringList sums;               // the columns the 合计 row sums
    QStringList columns;            // the list's columns, in order
    QStringList lineColumns;
};

// Orders and purchase bills share their column names, so just the caption, the tables and the
// prefix vary. The first summed column must also stand in the column list: 金额合计 is at index 6, and
// benchList looks up the total there.
ListSpec purchaseSpec(const PurchaseListKind &kind, const QString &prefix)
{
    return {kind.windowCaption, kind.headerTable, kind.lineTable, prefix, QStringLiteral("日期"),
            QStringLiteral("负责人"), QStringLiteral("已审核"), QStringLiteral("待审核"), {QStringLiteral("金额合计")},
            QStringLiteral("ID 流水号 单据编号 日期 负责人 供应商 金额合计 备注").split(QLatin1Char(' ')),
            QStringLiteral("流水号 ID 编号 名称 规格 单位 数量 单价 金额 辅助数量 辅助单位 供应商 条码 仓位 类别 换算比率")
                .split(QLatin1Char(' '))};
}

// Receipts name their date and clerk columns differently and sum three amounts. 合计应付, the first of
// them, is the one checked against the bare SUM.
ListSpec receiptSpec()
{
    return {QStringLiteral("采购入库单"), receiptTable, receiptLineTable, QStringLiteral("CGJH-"),
            QStringLiteral("开单日期"), QStringLiteral("开单人"), QStringLiteral("已入库"), QStringLiteral("取消"),
            QStringLiteral("合计应付 实际付款 挂账金额").split(QLatin1Char(' ')),
            QStringLiteral("ID 流水号 单据编号 开单日期 开单人 供应商 合计应付 实际付款 挂账金额 备注 送货员 验收员 收货员 复核员 "
                           "原始编号 是否红冲").split(QLatin1Char(' ')),
            QStringLiteral("流水号 ID 编号 名称 规格 单位 数量 单价 金额 辅助数量 辅助单位 供应商 条码 仓位 类别 结存 原有库存数量 "
                           "换算比率").split(QLatin1Char(' '))};
}

// Headers over four years (every 20th in another state), `lines` lines
// each; suppliers and clerks from fifty names each.
void generate(const QSqlDatabase &db, const ListSpec &spec, int bills, int lines)
{
    const bool pg = okv::driverOf(db) == okv::Driver::PostgreSQL;
    // Spreads the headers evenly by integer division: with 100,000 bills, header 1 falls on
    // 2022-01-01 (1460 / 100000 = 0 days) and the last on 2025-12-31 (1460 days). The result is
    // ISO text, so comparing it as text follows the calendar.
    const QString day = pg ? QStringLiteral("to_char(date '2022-01-01' + (i * 1460 / :span), 'YYYY-MM-DD')")
                           : QStringLiteral("date('2022-01-01', '+' || (i * 1460 / :span) || ' days')");
    QStringList sumValues;
    // Each summed column gets its own factor: 1.5, 0.75 and 0.5 for k = 0, 1, 2. Header 10 of the
    // receipts thus holds 15, 7.5 and 5.
    for (int k = 0; k < spec.sums.size(); ++k)
        sumValues << QStringLiteral("(i % 997) * %1").arg(1.5 / (k + 1));
    okv::Transaction tx(db);
    // One arg() call with all nine texts replaces the markers in a single pass. Chained calls
    // would search the inserted SQL again and could take the %08 of SQLite's printf for a marker.
    // With 100,000 bills, 5,000 get the other state and 95,000 are listed.
    okv::execute(db, QStringLiteral("INSERT INTO %1 (ID, 单据编号, %2, %3, 供应商, %4, 备注, 当前状态) "
                                    "SELECT 'P' || %5, :prefix || %5, %6, 'E' || %7 || '.员工' || %7, "
                                    "'DW' || %7 || '.供应商' || %7, %8, '备注', "
                                    "CASE WHEN i % 20 = 0 THEN :other ELSE :listed END FROM (%9) s")
                         .arg(spec.headerTable, spec.dateColumn, spec.clerkColumn, spec.sums.join(QStringLiteral(", ")),
                              pad(pg, QStringLiteral("i"), 8), day, pad(pg, QStringLiteral("i % 50"), 2),
                              sumValues.join(QStringLiteral(", ")),
                              seriesSql(pg)),
                 {{"n", bills}, {"span", bills}, {"prefix", spec.prefix}, {"other", spec.other}, {"listed", spec.listed}});
    okv::execute(db, QStringLiteral("INSERT INTO %1 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, 仓位, "
                                    "供应商, 类别, 换算比率) "
                                    "SELECT 'P' || %2, 'HP' || %3, '货品' || %3, '规格', '个', '箱', 1, 2, 1.5, 3, '690' || %3, "
                                    "'一号仓', 'DW01.供应商01', '类别', 2 FROM (%4) s")
                         .arg(spec.lineTable, pad(pg, QStringLiteral("(i - 1) / :per + 1"), 8),
                              pad(pg, QStringLiteral("i % 5000"), 5), seriesSql(pg)),
                 {{"n", bills * lines}, {"per", lines}});
    tx.commit();
}

// What the window asks for to paint its first screen with the 合计 row.
void readFirstScreen(const okv::billlist::HeaderListModel &m)
{
    // A shorter list is read to its end; an empty one still has its 合计 row read below.
    const int rows = std::min(m.dataRowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < m.columnCount(); ++c)
            m.data(m.index(r, c));
    for (int c = 0; c < m.columnCount(); ++c)
        m.data(m.index(m.totalsRow(), c));
}

// The engine's own statements: count and sum, then the first page, read whole.
struct Bare {
    qlonglong count = 0;
    // Holds the first summed column only, though the statement computes them all.
    double sum = 0;
    int rows = 0;
};
// Both queries take the same condition and binds, so the totals and the page describe the same
// set. Keys in binds come without the colon, which is added here.
Bare bareList(const QSqlDatabase &db, const ListSpec &spec, const QString &condition, const QVariantMap &binds)
{
    Bare b;
    QStringList sums;
    for (const QString &c : spec.sums)
        sums << QStringLiteral("SUM(%1)").arg(c);
    QSqlQuery totals(db);
    totals.prepare(QStringLiteral("SELECT COUNT(*), %1 FROM %2 WHERE %3")
                       .arg(sums.join(QStringLiteral(", ")), spec.headerTable, condition));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        totals.bindValue(QLatin1Char(':') + it.key(), it.value());
    totals.exec();
    // An aggregate without GROUP BY returns one row even when nothing matches; its SUM is then
    // NULL and reads as 0.
    totals.next();
    b.count = totals.value(0).toLongLong();
    b.sum = totals.value(1).toDouble();
    QSqlQuery page(db);
    // 流水号 settles the order within a day, which is needed since 100,000 bills over four years put
    // about 68 on each date. Headers without a date count as '' and come last.
    page.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE %3 ORDER BY COALESCE(%4, '') DESC, 流水号 DESC LIMIT 200")
                     .arg(spec.columns.join(QStringLiteral(", ")), spec.headerTable, condition, spec.dateColumn));
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        page.bindValue(QLatin1Char(':') + it.key(), it.value());
    page.exec();
    while (page.next()) {
        // Fetches each field, so that the bare side also pays for handing the values over, not
        // just for stepping through the rows.
        for (int c = 0; c < spec.columns.size(); ++c)
            page.value(c);
        ++b.rows;
    }
    return b;
}

int bareLines(const QSqlDatabase &db, const ListSpec &spec, const QString &id)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("SELECT %1 FROM %2 WHERE ID = :id ORDER BY 流水号")
                  .arg(spec.lineColumns.join(QStringLiteral(", ")), spec.lineTable));
    q.bindValue(QStringLiteral(":id"), id);
    q.exec();
    int n = 0;
    while (q.next()) {
        for (int c = 0; c < spec.lineColumns.size(); ++c)
            q.value(c);
        ++n;
    }
    return n;
}

// Prints one result line. The width of -52 aligns the caption to the left so that the figures form
// columns; a bare time of 0 prints the ratio 0.00 instead of dividing by it.
void compare(const QString &what, double ours, double bare)
{
    out() << QStringLiteral("%1: %2 ms, bare %3 ms, ratio %4")
                 .arg(what, -52)
                 .arg(ours, 7, 'f', 2)
                 .arg(bare, 7, 'f', 2)
                 .arg(bare > 0 ? ours / bare : 0.0, 0, 'f', 2)
          << Qt::endl;
}

// `makeList` and `makeLines` make the window's models; `search` is its
// 按照供应商查询 filter.
template <class MakeList, class MakeLines, class Search>
void benchList(const QSqlDatabase &db, const ListSpec &spec, int runs, int bills, MakeList makeList,
               MakeLines makeLines, Search search)
{
    // A template, because the purchase and receipt windows use different model classes; makeList
    // and makeLines need only return pointers to models with the calls used here.
    out() << "-- " << spec.caption << " (" << spec.headerTable << ")" << Qt::endl;
    const QString listed = QStringLiteral("当前状态 = :state");
    const QVariantMap state{{QStringLiteral("state"), spec.listed}};

    // Same rows and sums as the bare statements.
    {
        auto m = makeList();
        m->fill(okv::billlist::HeaderFilter::opening());
        const Bare b = bareList(db, spec, listed, state);
        const int sumColumn = int(spec.columns.indexOf(spec.sums.first()));
        // A mismatch is reported but does not stop the run. The message shows only the counts, so
        // two equal numbers in it mean that the sums differ.
        if (m->dataRowCount() != b.count || qAbs(m->totalsFields().value(sumColumn).toDouble() - b.sum) > 1e-6)
            out() << "MISMATCH: " << m->dataRowCount() << " vs " << b.count << Qt::endl;
    }
    compare(QStringLiteral("(a) open with 合计, first screen"),
            medianMs(runs, [&](int) {
                // The model is built inside the timed part, since opening the window includes
                // that. The search and the lines below reuse one model across runs.
                auto m = makeList();
                m->fill(okv::billlist::HeaderFilter::opening());
                readFirstScreen(*m);
            }),
            medianMs(runs, [&](int) { bareList(db, spec, listed, state); }));

    // Typing a supplier's code into 按照供应商查询 over every year, one keystroke per run.
    const QString typed = QStringLiteral("DW07.供应商07");
    // Wider than any generated date, so the range removes no row but its condition is still
    // evaluated.
    const QDate from(2000, 1, 1), to(2100, 1, 1);
    auto typing = makeList();
    // Run 0 searches for "D", run 1 for "DW", run 9 for all ten characters, and run 10 starts
    // again at "D". A negative index counts as run 0.
    const auto prefixOf = [&](int i) { return typed.left(1 + (i < 0 ? 0 : i) % typed.size()); };
    compare(QStringLiteral("(b) one search keystroke (供应商 contains, all years)"),
            medianMs(runs, [&](int i) {
                typing->fill(search(prefixOf(i), from, to));
                readFirstScreen(*typing);
            }),
            medianMs(runs, [&](int i) {
                // The same filter written out: state, supplier pattern and date range. The full
                // text finds headers with i % 50 = 7; none of these is a multiple of 20, so all
                // 2,000 of 100,000 are in the listed state.
                bareList(db, spec,
                         listed + QStringLiteral(" AND ") +
                             okv::dialect::likeClause(db, QStringLiteral("供应商"), QStringLiteral(":pattern")) +
                             QStringLiteral(" AND COALESCE(%1, '') BETWEEN :dfrom AND :dto").arg(spec.dateColumn),
                         {{QStringLiteral("state"), spec.listed},
                          {QStringLiteral("pattern"), okv::dialect::containsPattern(prefixOf(i))},
                          {QStringLiteral("dfrom"), from.toString(Qt::ISODate)},
                          {QStringLiteral("dto"), to.toString(Qt::ISODate)}});
            }));

    auto lines = makeLines();
    // Steps through the table so that runs read bills far apart: P00000001, P00006008, P00012015.
    // The remainder keeps the number within 1 to bills, so the header always exists.
    const auto idOf = [bills](int i) {
        return QStringLiteral("P%1").arg(1 + (i < 0 ? 0 : i) * 6007 % bills, 8, 10, QLatin1Char('0'));
    };
    compare(QStringLiteral("(c) the lines of one bill"),
            medianMs(runs, [&](int i) {
                lines->fill(idOf(i));
                for (int r = 0; r < lines->rowCount(); ++r)
                    for (int c = 0; c < lines->columnCount(); ++c)
                        lines->data(lines->index(r, c));
            }),
            medianMs(runs, [&](int i) { bareLines(db, spec, idOf(i)); }));
}

// kind and spec must describe the same list, as one drives the models and the other the bare
// statements. Capturing kind by reference is enough because benchList finishes before this
// returns.
void benchPurchaseList(const QSqlDatabase &db, const PurchaseListKind &kind, const ListSpec &spec, int runs, int bills)
{
    benchList(
        db, spec, runs, bills, [&] { return std::make_unique<PurchaseListModel>(db, kind); },
        [&] { return std::make_unique<PurchaseLinesModel>(db, kind); },
        [](const QString &text, const QDate &from, const QDate &to) {
            return listSearchFilter(ListSearch::BySupplier, text, from, to);
        });
}

} // namespace

int main(int argc, char **argv)
{
    // Has to be set before QApplication is constructed, which is when Qt loads the platform
    // plugin. A value already given in the environment is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"bills", "headers per list", "bills", "100000"});
    p.addOption({"lines", "lines per header", "lines", "10"});
    p.process(app);
    // Text that is not a number reads as 0 and becomes 1; this keeps the divisions by :span and
    // :per and the remainder by bills away from zero.
    const int bills = std::max(1, p.value("bills").toInt());
    const int perBill = std::max(1, p.value("lines").toInt());
    const int runs = okv::bench::runsOption(p);

    try {
        okv::bench::BenchDatabase database(p);
        QElapsedTimer gen;
        gen.start();
        const ListSpec orders = purchaseSpec(orderListKind(), QStringLiteral("CGDH-"));
        const ListSpec purchaseBills = purchaseSpec(billListKind(), QStringLiteral("CG-"));
        const ListSpec receipts = receiptSpec();
        for (const ListSpec *spec : {&orders, &purchaseBills, &receipts})
            generate(okv::db(), *spec, bills, perBill);
        // Refreshes the planner's statistics after the bulk inserts and before any timing, so both
        // sides are planned for the full tables. Its time counts in the "generated in" figure.
        QSqlQuery analyse(okv::db());
        analyse.exec(QStringLiteral("ANALYZE"));
        out() << QStringLiteral("%1: %2 orders with %3 lines, %4 bills with %5 lines, %6 receipts with %7 lines, "
                                "generated in %8 s")
                     .arg(okv::driverName(database.driver()))
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购订单")).toLongLong())
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购订单明细")).toLongLong())
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购单")).toLongLong())
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购明细")).toLongLong())
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购入库单")).toLongLong())
                     .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 采购入库明细")).toLongLong())
                     .arg(gen.elapsed() / 1000.0, 0, 'f', 1)
              << Qt::endl;
        out() << QStringLiteral("median of %1 runs").arg(runs) << Qt::endl;
        benchPurchaseList(okv::db(), orderListKind(), orders, runs, bills);
        benchPurchaseList(okv::db(), billListKind(), purchaseBills, runs, bills);
        benchList(
            okv::db(), receipts, runs, bills, [] { return std::make_unique<okv::billlist::PostedListModel>(okv::db(), receiptListKind()); },
            [] { return std::make_unique<okv::billlist::PostedLinesModel>(okv::db(), receiptListKind()); },
            [](const QString &text, const QDate &from, const QDate &to) {
                // The posted-list filter takes the search kind as an int, hence the cast.
                return okv::billlist::postedSearchFilter(receiptListKind(), int(ReceiptSearch::BySupplier), text, from, to);
            });
    } catch (const okv::DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
