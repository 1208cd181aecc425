// Times the save of a 999-line warehouse transfer against a catalogue of
// 10,000 goods rows, through the routine the transfer form calls
// (postWarehouseTransfer): every line off its goods row at 1号库 and onto the
// row of the same goods at 2号库, which half the lines find missing and
// create. Beside it, in turns, the bare statements such a transfer must run,
// towards 3号库 shaped alike: the header, two ledger headers, per line the
// source row's stock update, the transfer line, its ledger line, the
// destination row's stock update or insert and its ledger line; prepared, in
// one transaction, values bound, nothing read or checked. The rows created
// are removed before the next round (not timed). Prints both medians, their
// ratio and the statements each sent.
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way; the catalogue is filled directly.
//
//   bench_transfer [--driver sqlite|postgresql] [--server host:port] [--user u]
//                  [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "Numeric.h"
#include "Pinyin.h"
#include "RecordIds.h"
#include "StockData.h"
#include "TransferPosting.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <algorithm>
#include <random>

using namespace okv;
using namespace okv::transfers;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

// Enough for every run of both sides to take its lines' quantities.
constexpr double benchStock = 100000.0;
constexpr double benchAuxStock = 1000.0;
const QString source = QStringLiteral("1号库");
const QString routineDestination = QStringLiteral("2号库");
const QString bareDestination = QStringLiteral("3号库");

// A line's goods: its row at the source, and whether its destination rows exist.
struct TransferGoods {
    BenchGoods goods;
    bool destinationExists = false;
    qlonglong bareDestinationKey = 0; // 流水号 at 3号库 when it exists
};

qlonglong count(const QSqlDatabase &db, const QString &sql)
{
    return scalar(db, sql).toLongLong();
}

// `lines` goods at the source, stocked; every other one keeps its rows at
// both destinations, the rest lose theirs there.
QList<TransferGoods> transferGoods(const QSqlDatabase &db, int lines)
{
    QList<BenchGoods> all;
    Sql q(db, QStringLiteral("select 流水号, 编号, 名称, 仓位, 助记码 from 货品目录 where 仓位 = :loc order by 流水号"));
    q.exec({{"loc", source}});
    while (q.next())
        all << BenchGoods{q.value(0).toLongLong(), q.text(1), q.text(2), q.text(3), q.text(4)};
    if (all.size() < lines)
        throw DbError(QStringLiteral("the catalogue has too few goods rows at %1").arg(source));
    std::mt19937 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    all.resize(lines);

    Transaction tx(db);
    Sql fill(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    Sql drop(db, QStringLiteral("delete from 货品目录 where 编号 = :no and 名称 = :name and 仓位 in (:a, :b)"));
    Sql key(db, QStringLiteral("select 流水号 from 货品目录 where 编号 = :no and 名称 = :name and 仓位 = :loc"));
    QList<TransferGoods> goods;
    for (int i = 0; i < lines; ++i) {
        TransferGoods t{all.at(i), i % 2 == 0, 0};
        fill.exec({{"stock", benchStock}, {"aux", benchAuxStock}, {"k", t.goods.rowKey}});
        if (t.destinationExists) {
            key.exec({{"no", t.goods.no}, {"name", t.goods.name}, {"loc", bareDestination}});
            if (!key.next())
                throw DbError(QStringLiteral("goods without a row at %1").arg(bareDestination));
            t.bareDestinationKey = key.value(0).toLongLong();
        } else {
            drop.exec({{"no", t.goods.no}, {"name", t.goods.name}, {"a", routineDestination}, {"b", bareDestination}});
        }
        goods << t;
    }
    tx.commit();
    return goods;
}

WarehouseTransferInput transferOf(const QSqlDatabase &db, const QList<TransferGoods> &goods)
{
    WarehouseTransferInput in;
    // The form proposes its number when it is shown, before the save.
    in.billNo = nextWarehouseTransferNumber(db);
    in.manager = QStringLiteral("E01.张三");
    in.fromLocation = source;
    in.toLocation = routineDestination;
    in.date = QStringLiteral("2024-03-01");
    in.remark = QStringLiteral("bench");
    in.total = numberText(okv::bench::lineAmount * goods.size());
    for (const TransferGoods &g : goods)
        in.rows << okv::bench::goodsLine(int(in.rows.size()) + 1, g.goods);
    in.rows << GridRow{}; // the grid's empty last row
    return in;
}

// The statements of one transfer and nothing else: values known, no checks.
void bareTransfer(const QSqlDatabase &db, const QList<TransferGoods> &goods, int run)
{
    using namespace okv::bench;
    Transaction tx(db);
    const QString id = getBillID();
    const QString billNo = QStringLiteral("BARE-%1").arg(run);
    Sql header(db, QStringLiteral("insert into 货品调拨单 (ID, 单据编号, 负责人, 调出仓位, 调入仓位, 日期, 摘要, 金额合计, "
                                  "当前状态, 时间) values (:id, :no, :m, :from, :to, :d, :r, :total, :s, :tm)"));
    header.exec({{"id", id}, {"no", billNo}, {"m", "E01.张三"}, {"from", source}, {"to", bareDestination},
                 {"d", "2024-03-01"}, {"r", "bench"}, {"total", lineAmount * goods.size()}, {"s", "已审核"},
                 {"tm", "10:00:00"}});
    BareLedgerWrites writes(db, QStringLiteral("货品调拨明细"));
    const QString word = QStringLiteral("货品调拨");
    const QString party = QStringLiteral("公司内部货品调拨");
    const QString outId = writes.header({id, billNo, QStringLiteral("BARE-CK-%1").arg(run), word,
                                         QStringLiteral("出库"), party, QString(), QString()});
    const QString inId = writes.header({id, billNo, QStringLiteral("BARE-RK-%1").arg(run), word,
                                        QStringLiteral("入库"), party, QString(), QString()});
    Sql stock(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    Sql insert(db, QStringLiteral("insert into 货品目录 (编号, 名称, 规格, 单位, 辅助单位, 辅助库存, 库存, 进货价, 出货价, ID, "
                                  "条码, 仓位, 供应商, 类别, 换算比率, 警戒库存, 助记码) values (:no, :name, :spec, "
                                  ":unit, :auxUnit, :aux, :stock, :price, :sale, :id, :bar, :loc, :sup, :cat, :ratio, "
                                  ":alert, :py)"));
    const BareStock out{benchStock - lineQuantity, benchStock, benchAuxStock - lineAuxQuantity, benchAuxStock};
    const BareStock in{lineQuantity + 1, 1, lineAuxQuantity + 1, 1};
    const BareStock created{lineQuantity, 0, lineAuxQuantity, 0};
    for (const TransferGoods &t : goods) {
        stock.exec({{"stock", out.after}, {"aux", out.auxAfter}, {"k", t.goods.rowKey}});
        writes.line(id, outId, QStringLiteral("出库"), t.goods, out);
        BenchGoods at = t.goods;
        at.location = bareDestination;
        if (t.destinationExists) {
            stock.exec({{"stock", in.after}, {"aux", in.auxAfter}, {"k", t.bareDestinationKey}});
            writes.ledgerLine(inId, QStringLiteral("入库"), at, in);
        } else {
            insert.exec({{"no", at.no}, {"name", at.name}, {"spec", "规格"}, {"unit", "个"}, {"auxUnit", "箱"},
                         {"aux", lineAuxQuantity}, {"stock", lineQuantity}, {"price", linePrice}, {"sale", linePrice},
                         {"id", newRecordId()}, {"bar", "690"}, {"loc", bareDestination}, {"sup", lineSupplier},
                         {"cat", "类别1"}, {"ratio", lineQuantity / lineAuxQuantity}, {"alert", lineQuantity},
                         {"py", ChnToPY(at.name)}});
            writes.ledgerLine(inId, QStringLiteral("入库"), at, created);
        }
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
    const int runs = okv::bench::runsOption(p, 9);

    try {
        okv::bench::BenchDatabase database(p);
        // Three locations: the source and one destination per side. The rows
        // that half the lines lack at both destinations are made beyond
        // --rows, so that a round starts with --rows goods rows.
        okv::bench::StockDataShape shape;
        shape.locations = 3;
        shape.goodsRows = p.value("rows").toInt() + 2 * (lines / 2);
        okv::bench::generateStockData(okv::db(), shape);
        const QList<TransferGoods> goods = transferGoods(okv::db(), lines);
        const qlonglong lastKey = count(okv::db(), QStringLiteral("select max(流水号) from 货品目录"));
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        const qlonglong creating = std::count_if(goods.cbegin(), goods.cend(),
                                                 [](const TransferGoods &g) { return !g.destinationExists; });
        out() << QStringLiteral("%1%2: %3 goods rows, warehouse transfers of %4 lines (%5 creating their row), "
                                "median of %6 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(count(db, QStringLiteral("select count(*) from 货品目录")))
                     .arg(lines)
                     .arg(creating)
                     .arg(runs)
              << Qt::endl;

        WarehouseTransferInput transfer;
        okv::bench::compare(
            QStringLiteral("warehouse transfer"), runs,
            [&](int) {
                // The rows the last round created go, so that each round creates them again.
                Transaction tx(db);
                execute(db, QStringLiteral("delete from 货品目录 where 流水号 > :k"), {{"k", lastKey}});
                tx.commit();
                transfer = transferOf(db, goods);
            },
            [&](int) {
                const TransferResult r = postWarehouseTransfer(db, transfer);
                if (!r.saved)
                    throw DbError(QStringLiteral("transfer refused: ") + r.message);
            },
            [&](int run) { bareTransfer(db, goods, run + 1); });

        // Both sides wrote what a transfer writes, every run and the warm-up.
        const qlonglong transfers = 2 * (runs + 1);
        if (count(db, QStringLiteral("select count(*) from 货品调拨单")) != transfers
            || count(db, QStringLiteral("select count(*) from 货品调拨明细")) != transfers * lines
            || count(db, QStringLiteral("select count(*) from 出入库明细")) != 2 * transfers * lines
            || count(db, QStringLiteral("select count(*) from 货品目录 where 流水号 > ") + QString::number(lastKey))
                   != 2 * creating
            || count(db, QStringLiteral("select count(*) from 货品目录 where 仓位 = '2号库' and 警戒库存 = 3 "
                                        "and 换算比率 = 12 and 库存 = 3 and 流水号 > ")
                             + QString::number(lastKey))
                   != creating)
            throw DbError(QStringLiteral("the transfers did not write what was expected"));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
