// Times the save of a 999-line internal bill, of an out kind (车间领用) and of
// an in kind (成品入库), against a catalogue of 10,000 goods rows, through the
// posting the entry form calls. Beside each it times the bare writes such a
// save must make (header, ledger header, and per line the stock update, the
// line row and the ledger line), prepared, in one transaction, nothing else,
// and prints both medians, their ratio, and the statements each sent.
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way, as an office network does; the
// database is filled over a direct connection first.
//
//   bench_posting [--driver sqlite|postgresql] [--server host:port] [--user u]
//                 [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "InternalPosting.h"
#include "RecordIds.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QStringList>
#include <algorithm>

using namespace okv;
using namespace okv::internal;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

QList<GridRow> gridRows(const QList<BenchGoods> &goods)
{
    QList<GridRow> rows;
    for (const BenchGoods &g : goods)
        rows << okv::bench::goodsLine(int(rows.size()) + 1, g);
    rows << GridRow{}; // the empty entry row
    return rows;
}

BillInput billOf(const QSqlDatabase &db, int kind, const QList<GridRow> &rows)
{
    BillInput b;
    b.kind = kind;
    b.billNo = nextBillNumber(db, kind); // made when the form is shown
    b.date = QStringLiteral("2024-03-01");
    b.total = QString::number(okv::bench::lineAmount * (rows.size() - 1));
    b.remark = QStringLiteral("bench");
    b.controls = {{QStringLiteral("ComboBox2"), QStringLiteral("E01.张三")},
                  {QStringLiteral("ComboBox5"), QStringLiteral("D01.车间")},
                  {QStringLiteral("Edit8"), QStringLiteral("D01")},
                  {QStringLiteral("Edit4"), QStringLiteral("经理")}};
    b.rows = rows;
    return b;
}

// The writes of one save and nothing else: no reads, no checks, values known.
void bareStatements(const QSqlDatabase &db, const KindInfo &kind, const QList<BenchGoods> &goods, int run)
{
    Transaction tx(db);
    const QString id = newRecordId();
    const QString billNo = QStringLiteral("BARE-%1-%2").arg(kind.kind).arg(run);
    Sql header(db, QStringLiteral("insert into %1 (单据编号, 日期, %2, ID, 当前状态, 金额合计, 摘要, 时间) "
                                  "values (:no, :d, :c, :id, :s, :t, :r, :tm)")
                       .arg(kind.headerTable, kind.clerkColumn));
    header.exec({{"no", billNo}, {"d", "2024-03-01"}, {"c", "E01.张三"}, {"id", id}, {"s", kind.state},
                 {"t", okv::bench::lineAmount * goods.size()}, {"r", "bench"}, {"tm", "10:00:00"}});
    okv::bench::BareLedgerWrites writes(db, kind.lineTable);
    const QString ledgerId =
        writes.header({id, billNo, QStringLiteral("BARE-L-%1-%2").arg(kind.kind).arg(run), kind.ledgerWord,
                       okv::ledgerCategory(*kind.ledgerKind), QStringLiteral("D01.车间"), QStringLiteral("D01"), QStringLiteral("经理")});

    Sql update(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    const QString type = kind.direction == Direction::Out ? QStringLiteral("出库") : QStringLiteral("入库");
    for (const BenchGoods &g : goods) {
        update.exec({{"stock", 1000.0}, {"aux", 80.0}, {"k", g.rowKey}});
        writes.line(id, ledgerId, type, g, {1000.0, 1003.0, 80.0, 80.25});
    }
    tx.commit();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    okv::bench::addPostingOptions(p);
    p.process(app);
    const int lines = okv::bench::linesOption(p);
    // Nine runs unless told otherwise: each makes two postings of every kind.
    const int runs = okv::bench::runsOption(p, 9);

    try {
        okv::bench::BenchDatabase database(p);
        okv::bench::fillCatalogue(p);
        // Enough stock for every out run.
        execute(okv::db(), QStringLiteral("update 货品目录 set 库存 = 1000000, 辅助库存 = 100000"));
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        const QList<BenchGoods> goods = okv::bench::pickGoods(db, lines);
        const QList<GridRow> rows = gridRows(goods);
        out() << QStringLiteral("%1%5: %2 goods rows, bills of %3 lines, median of %4 runs")
                     .arg(driverName(database.driver()))
                     .arg(scalar(db, QStringLiteral("select count(*) from 货品目录")).toLongLong())
                     .arg(goods.size())
                     .arg(runs)
                     .arg(through)
              << Qt::endl;

        for (int kind : {1, 2}) {
            const KindInfo &k = *kindInfo(kind);
            BillInput bill;
            // Alternating, so that both meet tables of the same size; the first pair warms up.
            okv::bench::compare(
                QStringLiteral("%1 (%2, %3)").arg(k.caption, okv::ledgerCategory(*k.ledgerKind), k.lineTable), runs,
                [&](int) { bill = billOf(db, kind, rows); },
                [&](int) {
                    const PostingResult r = postInternalBill(db, bill);
                    if (!r.saved)
                        throw DbError(QStringLiteral("posting refused: ") + r.message);
                },
                [&](int run) { bareStatements(db, k, goods, run + 1); });
        }
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
