// Times the internal bill list on a large kind: opening the list (count, 合计
// and the first screen, with the lines of the first bill) and one search
// keystroke. Prints the median of several runs of each.
//
//   bench_billlist [--driver sqlite|postgresql] [--server host:port] [--user u]
//                  [--bills 100000] [--lines 10] [--runs 15] [--keep]

#include "BenchRun.h"
#include "InternalBillList.h"
#include "formDataModule.h"
#include "frmDiaoBoList.h"
#include "gUnitVemtrix.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>
#include <QSqlQuery>
#include <algorithm>

using namespace okv::internal;
using okv::bench::medianMs;
using okv::bench::out;
using okv::bench::report;

namespace {

// Requisitions over four years, `lines` lines each, generated inside the
// database; clerks and departments from fifty names each.
void generate(const QSqlDatabase &db, int bills, int lines)
{
    const bool pg = okv::driverOf(db) == okv::Driver::PostgreSQL;
    const QString series = pg ? QStringLiteral("SELECT generate_series(1, :n) AS i")
                              : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) "
                                               "SELECT i FROM s");
    const auto pad = [pg](const QString &e, int w) {
        const QString width = QString::number(w);
        return pg ? QStringLiteral("lpad((") + e + QStringLiteral(")::text, ") + width + QStringLiteral(", '0')")
                  : QStringLiteral("printf('%0") + width + QStringLiteral("d', ") + e + QLatin1Char(')');
    };
    const QString day = pg ? QStringLiteral("to_char(date '2022-01-01' + (i * 1460 / :span), 'YYYY-MM-DD')")
                           : QStringLiteral("date('2022-01-01', '+' || (i * 1460 / :span) || ' days')");
    okv::Transaction tx(db);
    // Rows of a commit not yet on disk cannot be marked visible to all by
    // the vacuum below; a test server may commit without waiting.
    if (pg)
        QSqlQuery(db).exec(QStringLiteral("SET LOCAL synchronous_commit = on"));
    okv::execute(db, QStringLiteral("INSERT INTO 车间领用 (ID, 单据编号, 日期, 经办人, 当前状态, 领用部门, 部门编号, "
                                    "部门经理, 领用员, 发货员, 复核员, 金额合计, 摘要, 是否红冲) "
                                    "SELECT 'B' || %1, 'NBLY-' || %1, %2, %3 || '.员工' || %3, '已审核', "
                                    "%3 || '.车间' || %3, %3, '经理', '领用员', '发货员', '复核员', "
                                    "(i % 997) * 1.5, '摘要', CASE WHEN i % 50 = 0 THEN 1 ELSE 0 END "
                                    "FROM (%4) s")
                         .arg(pad(QStringLiteral("i"), 8), day, pad(QStringLiteral("i % 50"), 2), series),
                 {{"n", bills}, {"span", bills}});
    okv::execute(db, QStringLiteral("INSERT INTO 车间领用明细 (ID, 编号, 名称, 规格, 单位, 数量, 单价, 金额, 辅助数量, "
                                    "辅助单位, 仓位, 换算比率) "
                                    "SELECT 'B' || %1, 'HP' || %2, '货品' || %2, '规格', '个', 2, 1.5, 3, 1, '箱', "
                                    "'正常仓', 2 FROM (%3) s")
                         .arg(pad(QStringLiteral("(i - 1) / :per + 1"), 8), pad(QStringLiteral("i % 5000"), 5), series),
                 {{"n", bills * lines}, {"per", lines}});
    tx.commit();
    // Not a statement that PostgreSQL prepares. Bills written over years
    // have long been vacuumed by the server when a clerk lists them; a table
    // just filled has not, and each row read would visit its page first.
    QSqlQuery analyse(db);
    analyse.exec(pg ? QStringLiteral("VACUUM ANALYZE") : QStringLiteral("ANALYZE"));
}

// What the window asks for to paint its first screen, and the lines of the
// bill that becomes current.
void readFirstScreen(const BillListModel &m, BillLinesModel &lines)
{
    const int rows = std::min(m.rowCount(), 40);
    for (int r = 0; r < rows; ++r)
        for (int c = 0; c < ListColumnCount; ++c)
            m.data(m.index(r, c));
    for (int c = 0; c < ListColumnCount; ++c)
        m.data(m.index(m.totalsRow(), c));
    lines.fill(m.kind(), m.billId(0));
    for (int r = 0; r < lines.rowCount(); ++r)
        for (int c = 0; c < LineColumnCount; ++c)
            lines.data(lines.index(r, c));
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    p.addOption({"bills", "requisitions", "bills", "100000"});
    p.addOption({"lines", "lines per requisition", "lines", "10"});
    p.process(app);
    const int bills = std::max(1, p.value("bills").toInt());
    const int perBill = std::max(1, p.value("lines").toInt());
    const int runs = okv::bench::runsOption(p);

    try {
        okv::bench::BenchDatabase database(p);
        QElapsedTimer gen;
        gen.start();
        generate(okv::db(), bills, perBill);
        out() << QStringLiteral("%1: %2 requisitions, %3 lines, generated in %4 s")
                   .arg(okv::driverName(database.driver()))
                   .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 车间领用")).toLongLong())
                   .arg(okv::scalar(okv::db(), QStringLiteral("SELECT COUNT(*) FROM 车间领用明细")).toLongLong())
                   .arg(gen.elapsed() / 1000.0, 0, 'f', 1)
            << Qt::endl;
        out() << QStringLiteral("median of %1 runs").arg(runs) << Qt::endl;

        BillLinesModel lines(okv::db());
        report("(a) open the list (合计, first screen, its lines)", medianMs(runs, [&](int) {
                   BillListModel m(okv::db());
                   m.fill(1, HeaderFilter::opening());
                   readFirstScreen(m, lines);
               }));

        // Typing a clerk's code into 按照开单人查询 over every year, one keystroke per run.
        const QString typed = QStringLiteral("07.员工");
        const QDate from(2000, 1, 1), to(2100, 1, 1);
        BillListModel typing(okv::db());
        report("(b) one search keystroke (开单人 contains, all years)", medianMs(runs, [&](int i) {
                   const int len = 1 + (i < 0 ? 0 : i) % typed.size();
                   typing.fill(1, searchFilter(1, SearchMode::Creator, typed.left(len), from, to));
                   readFirstScreen(typing, lines);
               }));
        report("    one search keystroke (单据编号 contains, this month)", medianMs(runs, [&](int i) {
                   const QString no = QStringLiteral("NBLY-000999");
                   const int len = 1 + (i < 0 ? 0 : i) % no.size();
                   typing.fill(1, searchFilter(1, SearchMode::BillNo, no.left(len), QDate(2025, 12, 1),
                                               QDate(2025, 12, 31)));
                   readFirstScreen(typing, lines);
               }));

        // Beyond the two: what the other screens of the list cost.
        BillListModel whole(okv::db());
        whole.fill(1, HeaderFilter::opening());
        report("    scroll one page further", medianMs(runs, [&](int i) {
                   const int row = BillListModel::pageSize * (2 + (i < 0 ? 0 : i));
                   for (int r = row; r < row + 40; ++r)
                       whole.data(whole.index(r, LcBillNo));
               }));
        report("    jump to the last screen", medianMs(runs, [&](int) {
                   whole.fill(1, HeaderFilter::opening());
                   const int last = whole.totalsRow();
                   for (int r = std::max(0, last - 40); r <= last; ++r)
                       whole.data(whole.index(r, LcBillNo));
               }));
        report("    find a bill's row (after a print)", medianMs(runs, [&](int i) {
                   whole.rowOfId(QStringLiteral("B%1").arg(1 + (i < 0 ? 0 : i) * 6007 % bills, 8, 10, QLatin1Char('0')));
               }));
        // The worst place: as far from either end as can be.
        report("    find a bill's row in the middle of the list", medianMs(runs, [&](int i) {
                   whole.rowOfId(QStringLiteral("B%1").arg(bills / 2 + (i < 0 ? 0 : i), 8, 10, QLatin1Char('0')));
               }));
        report("    export every bill of the list", medianMs(std::min(runs, 5), [&](int) {
                   headersExportTable(whole);
               }));
        report("    open the window (list, first screen, lines)", medianMs(runs, [](int) {
                   billKind = 1;
                   TfrmDiaoBoList form;
                   form.resize(1200, 700);
                   form.show();
                   QCoreApplication::processEvents();
               }));
    } catch (const okv::DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
