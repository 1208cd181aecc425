// Times the approval of a 999-line sales order against a catalogue of 10,000
// goods rows, through the routine the order audit window calls
// (approveSalesOrder). Each line names its own goods row of the catalogue.
// Beside it, in turns, the bare statements such an approval must run: the
// order's state read under lock, the ledger header, per line the goods row's
// stock update, the 销售明细 row and the ledger line, the order's update and
// the sales bill; prepared, in one transaction, values bound, nothing else
// read or checked. Prints both medians, their ratio and the statements each
// sent. With --latency-ms N the PostgreSQL measurement runs through a relay
// that delays every packet by N ms each way; the catalogue is filled directly.
//
//   bench_sales_approval [--driver sqlite|postgresql] [--server host:port] [--user u]
//                        [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "RecordIds.h"
#include "SalesBills.h"
#include "SalesOrderApproval.h"
#include "formDataModule.h"
#include "platform/db/Dialect.h"

#include <QCoreApplication>
#include <QCommandLineParser>

using namespace okv;
using namespace okv::sales;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

// Enough for every run of both sides to take its lines' quantities.
constexpr double benchStock = 100000.0;
constexpr double benchAuxStock = 1000.0;
// The order's lines: 折扣 0.9, so that the ledger's 金额 (the line's 金额)
// and the line's 折后金额 differ; 成本价 the 单价.
constexpr double lineDiscount = 0.9;

double netAmount()
{
    return lineDiscount * okv::bench::lineAmount;
}

// A pending order with one line per goods.
void storeOrder(const QSqlDatabase &db, const QString &orderId, const QString &orderNo, const QList<BenchGoods> &goods)
{
    using namespace okv::bench;
    Transaction tx(db);
    const double total = netAmount() * goods.size();
    execute(db,
            QStringLiteral("insert into 销售订单 (单据编号, 日期, 应收款, 实收款, 挂账金额, 购买单位, 联系电话, 联系人, 地址, "
                           "备注, 经办人, 客户折扣, ID, 单位编号, 当前状态, 单据类别, 销售单位, 销售单位编号, 送货员, 发货员, "
                           "复核员, 开票员, 发票号码, 开票金额, 开票日期, 时间) values (:no, :d, :due, :paid, :owed, :party, "
                           ":ph, :contact, :addr, :r, :c, :disc, :id, :code, :s, :kind, :dept, :deptCode, :dl, :sh, :ck, "
                           ":inv, :invNo, :invAmount, :invDate, :tm)"),
            {{"no", orderNo}, {"d", QStringLiteral("2024-03-01")}, {"due", total}, {"paid", total}, {"owed", 0.0},
             {"party", QStringLiteral("KH0001.华北商贸")}, {"ph", QStringLiteral("010-1234")},
             {"contact", QStringLiteral("李四")}, {"addr", QStringLiteral("北京")}, {"r", QStringLiteral("bench")},
             {"c", QStringLiteral("E01.张三")}, {"disc", 1.0}, {"id", orderId}, {"code", QStringLiteral("KH0001")},
             {"s", QStringLiteral("待审核")}, {"kind", QStringLiteral("销售出库")},
             {"dept", QStringLiteral("D01.销售一部")}, {"deptCode", QStringLiteral("D01")},
             {"dl", QStringLiteral("E02.送货员")}, {"sh", QStringLiteral("E03.发货员")}, {"ck", QStringLiteral("E04.复核员")},
             {"inv", QStringLiteral("E05.开票员")}, {"invNo", QStringLiteral("")}, {"invAmount", 0.0},
             {"invDate", QStringLiteral("2024-03-01")}, {"tm", QStringLiteral("10:00:00")}});
    Sql line(db, QStringLiteral("insert into 销售订单明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                                "仓位, 供应商, 类别, 折扣, 折后金额, 成本价, 换算比率) values (:no, :name, :spec, :unit, :auxunit, "
                                ":aux, :qty, :price, :amount, :id, :barcode, :loc, :sup, :category, :disc, :net, :cost, :ratio)"));
    for (const BenchGoods &g : goods)
        line.exec({{"no", g.no}, {"name", g.name}, {"spec", QStringLiteral("规格")}, {"unit", QStringLiteral("个")},
                   {"auxunit", QStringLiteral("箱")}, {"aux", lineAuxQuantity}, {"qty", lineQuantity},
                   {"price", linePrice}, {"amount", lineAmount}, {"id", orderId}, {"barcode", QStringLiteral("690")},
                   {"loc", g.location}, {"sup", lineSupplier}, {"category", QStringLiteral("类别1")},
                   {"disc", lineDiscount}, {"net", netAmount()}, {"cost", linePrice}, {"ratio", lineRatio}});
    tx.commit();
}

// The statements of one approval and nothing else: values known, no checks.
void bareApproval(const QSqlDatabase &db, const QString &orderId, const QList<BenchGoods> &goods, int run)
{
    using namespace okv::bench;
    Transaction tx(db);
    Sql lock(db, QStringLiteral("select 流水号, 当前状态 from 销售订单 where ID = :id") + dialect::forUpdate(db));
    lock.exec({{"id", orderId}});
    lock.next();
    const qlonglong orderKey = lock.value(0).toLongLong();

    const QString billNo = QStringLiteral("BARE-%1").arg(run);
    BareLedgerWrites writes(db, QStringLiteral("销售明细"), saleLineColumns());
    const QString ledgerId = writes.header({orderId, billNo, QStringLiteral("BARE-L-%1").arg(run),
                                            QStringLiteral("货品销售"), QStringLiteral("出库"),
                                            QStringLiteral("KH0001.华北商贸"), QStringLiteral("KH0001"),
                                            QStringLiteral("李四")});
    Sql stock(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    const BareStock s{benchStock - lineQuantity, benchStock, benchAuxStock - lineAuxQuantity, benchAuxStock};
    for (const BenchGoods &g : goods) {
        stock.exec({{"stock", s.after}, {"aux", s.auxAfter}, {"k", g.rowKey}});
        writes.line(orderId, ledgerId, QStringLiteral("出库"), g, s, {lineDiscount, netAmount(), linePrice});
    }
    execute(db, QStringLiteral("update 销售订单 set 当前状态 = :s, 挂账金额 = :owed where 流水号 = :k"),
            {{"s", QStringLiteral("已审核")}, {"owed", 0.0}, {"k", orderKey}});
    okv::bench::bareSalesBill(db, orderId, billNo, netAmount() * goods.size());
    tx.commit();
}

qlonglong count(const QSqlDatabase &db, const QString &sql, Binds binds = {})
{
    return scalar(db, sql, binds).toLongLong();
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
        okv::bench::fillCatalogue(p);
        const QList<BenchGoods> goods = okv::bench::stockedGoods(lines, benchStock, benchAuxStock);
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        out() << QStringLiteral("%1%2: %3 goods rows, sales orders of %4 lines, median of %5 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(count(db, QStringLiteral("select count(*) from 货品目录")))
                     .arg(lines)
                     .arg(runs)
              << Qt::endl;

        QString routineId, bareId;
        okv::bench::compare(
            QStringLiteral("sales-order approval"), runs,
            [&](int run) {
                routineId = newRecordId();
                storeOrder(db, routineId, QStringLiteral("XSDD-R-%1").arg(run + 1), goods);
                bareId = newRecordId();
                storeOrder(db, bareId, QStringLiteral("XSDD-B-%1").arg(run + 1), goods);
            },
            [&](int) {
                const OrderApprovalResult r = approveSalesOrder(db, {routineId, QStringLiteral("0")});
                if (!r.approved || r.postedLines != lines)
                    throw DbError(QStringLiteral("approval refused: ") + r.message);
            },
            [&](int run) { bareApproval(db, bareId, goods, run + 1); });

        // Both sides wrote what an approval writes, every run and the warm-up.
        const qlonglong approvals = 2 * (runs + 1);
        if (count(db, QStringLiteral("select count(*) from 销售订单 where 当前状态 = :s"), {{"s", QStringLiteral("已审核")}})
                   != approvals
            || count(db, QStringLiteral("select count(*) from 销售单")) != approvals
            || count(db, QStringLiteral("select count(*) from 出入库明细")) != approvals * lines
            || count(db, QStringLiteral("select count(*) from 销售明细 where 结存 is null or 成本价 is null")) != 0)
            throw DbError(QStringLiteral("the approvals did not write what was expected"));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
