// Times the save of a 999-line direct sale against a catalogue of 10,000
// goods rows, through the routine the sales form calls (postSalesBill). Each
// line names its own goods row of the catalogue. Beside it, in turns, the
// bare statements such a sale must run: the sales bill, the ledger header,
// per line the goods row's stock update, the line row and the ledger line;
// prepared, in one transaction, values bound, nothing read or checked.
// Prints both medians, their ratio and the statements each sent.
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way; the catalogue is filled directly.
//
//   bench_sales [--driver sqlite|postgresql] [--server host:port] [--user u]
//               [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "Numeric.h"
#include "RecordIds.h"
#include "SalesBills.h"
#include "formDataModule.h"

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
// The lines carry no discount: 折后金额 = 金额, 成本价 = 单价 (empty 进货价).
constexpr double lineDiscount = 1.0;

// The sales grid's row of the shared benchmark line for `goods`.
SaleRow saleLine(int lineNo, const BenchGoods &goods)
{
    using namespace okv::lines;
    const GridRow g = okv::bench::goodsLine(lineNo, goods);
    SaleRow r;
    r[SaleLineNo] = g[ColLineNo];
    r[SaleNo] = g[ColNo];
    r[SaleName] = g[ColName];
    r[SaleSpec] = g[ColSpec];
    r[SaleUnit] = g[ColUnit];
    r[SaleDiscount] = numberText(lineDiscount);
    r[SaleAuxQuantity] = g[ColAuxQuantity];
    r[SaleQuantity] = g[ColQuantity];
    r[SalePrice] = g[ColPrice];
    r[SaleAmount] = g[ColAmount];
    r[SaleNetAmount] = g[ColAmount];
    r[SaleBarcode] = g[ColBarcode];
    r[SaleLocation] = g[ColLocation];
    r[SaleSupplier] = g[ColSupplier];
    r[SaleCategory] = g[ColCategory];
    r[SaleGoodsId] = g[ColGoodsId];
    r[SaleAuxUnit] = g[ColAuxUnit];
    r[SaleRatio] = g[ColRatio];
    return r;
}

SaleInput saleOf(const QSqlDatabase &db, const QList<BenchGoods> &goods)
{
    SaleInput in;
    in.mode = DirectSale;
    // The form proposes its number when it is shown, before the save.
    in.billNo = nextSaleNumber(db, DirectSale);
    in.date = QStringLiteral("2024-03-01");
    in.clerk = QStringLiteral("E01.张三");
    in.deliverer = QStringLiteral("E02.送货员");
    in.shipper = QStringLiteral("E03.发货员");
    in.checker = QStringLiteral("E04.复核员");
    in.invoicer = QStringLiteral("E05.开票员");
    in.customer = QStringLiteral("KH0001.华北商贸");
    in.customerCode = QStringLiteral("KH0001");
    in.contact = QStringLiteral("李四");
    in.phone = QStringLiteral("010-1234");
    in.address = QStringLiteral("北京");
    in.remark = QStringLiteral("bench");
    in.department = QStringLiteral("D01.销售一部");
    in.departmentCode = QStringLiteral("D01");
    in.discount = QStringLiteral("1");
    in.receivable = numberText(okv::bench::lineAmount * goods.size());
    in.received = in.receivable;
    in.owed = QStringLiteral("0");
    in.invoiceAmount = QStringLiteral("0");
    in.invoiceDate = QStringLiteral("2024-03-01");
    for (const BenchGoods &g : goods)
        in.rows << saleLine(int(in.rows.size()) + 1, g);
    in.rows << SaleRow{}; // the grid's empty last row
    return in;
}

// The statements of one sale and nothing else: values known, no checks.
void bareSale(const QSqlDatabase &db, const QList<BenchGoods> &goods, int run)
{
    using namespace okv::bench;
    Transaction tx(db);
    const QString id = getBillID();
    const QString billNo = QStringLiteral("BARE-%1").arg(run);
    const double total = lineAmount * goods.size();
    bareSalesBill(db, id, billNo, total);
    BareLedgerWrites writes(db, QStringLiteral("销售明细"), saleLineColumns());
    const QString ledgerId = writes.header({id, billNo, QStringLiteral("BARE-L-%1").arg(run), QStringLiteral("货品销售"),
                                            QStringLiteral("出库"), QStringLiteral("KH0001.华北商贸"),
                                            QStringLiteral("KH0001"), QStringLiteral("李四")});
    Sql stock(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    const BareStock s{benchStock - lineQuantity, benchStock, benchAuxStock - lineAuxQuantity, benchAuxStock};
    for (const BenchGoods &g : goods) {
        stock.exec({{"stock", s.after}, {"aux", s.auxAfter}, {"k", g.rowKey}});
        writes.line(id, ledgerId, QStringLiteral("出库"), g, s, {lineDiscount, lineAmount, linePrice});
    }
    tx.commit();
}

qlonglong count(const QSqlDatabase &db, const QString &sql)
{
    return scalar(db, sql).toLongLong();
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
        out() << QStringLiteral("%1%2: %3 goods rows, direct sales of %4 lines, median of %5 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(count(db, QStringLiteral("select count(*) from 货品目录")))
                     .arg(lines)
                     .arg(runs)
              << Qt::endl;

        SaleInput sale;
        okv::bench::compare(
            QStringLiteral("direct sale"), runs, [&](int) { sale = saleOf(db, goods); },
            [&](int) {
                const SaleResult r = postSalesBill(db, sale);
                if (!r.saved)
                    throw DbError(QStringLiteral("sale refused: ") + r.message);
            },
            [&](int run) { bareSale(db, goods, run + 1); });

        // Both sides wrote what a sale writes, every run and the warm-up.
        const qlonglong sales = 2 * (runs + 1);
        if (count(db, QStringLiteral("select count(*) from 销售单")) != sales
            || count(db, QStringLiteral("select count(*) from 出入库明细")) != sales * lines
            || count(db, QStringLiteral("select count(*) from 销售明细 where 结存 is null or 成本价 is null")) != 0)
            throw DbError(QStringLiteral("the sales did not write what was expected"));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
