// Times a stocktake of a whole catalogue (every goods row counted) through
// the posting the stocktaking form calls, beside the bare writes such a
// posting must make in one transaction (the 盘点单 and ledger headers, and
// per row the stock update, the 盘点明细 line and the ledger line), prepared,
// nothing else; prints both medians, their ratio and the statements each
// sent. Then the time to store one count and read the goods list's first
// page again, as the form does when a count is stored on leaving its grid.
//
//   bench_stocktaking [--driver sqlite|postgresql] [--server host:port] [--user u]
//                     [--rows 10000] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "RecordIds.h"
#include "StocktakeLists.h"
#include "Stocktaking.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <QElapsedTimer>

using namespace okv;
using namespace okv::stocktaking;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

// Every goods row counted, the count differing from run to run.
void countEverything(const QSqlDatabase &db, int run)
{
    execute(db, QStringLiteral("update 货品目录 set 盘点库存 = :c"), {{"c", QString::number(100 + run % 2)}});
}

void bareStatements(const QSqlDatabase &db, const QList<BenchGoods> &goods, int run)
{
    Transaction tx(db);
    const QString id = newRecordId();
    const QString billNo = QStringLiteral("BARE-PD-%1").arg(run);
    Sql bill(db, QStringLiteral("insert into 盘点单 (单据编号, 日期, 负责人, 盈亏金额, 盈亏数量, ID, 时间) "
                                "values (:no, :d, :m, :a, :q, :id, :t)"));
    bill.exec({{"no", billNo}, {"d", "2024-03-01"}, {"m", "张三"}, {"a", 12.5}, {"q", 1.0}, {"id", id},
               {"t", "10:00:00"}});
    // Its line statement goes unused: the stocktake's lines have their own.
    okv::bench::BareLedgerWrites writes(db, QStringLiteral("成品入库明细"));
    const QString ledgerId = writes.header({id, billNo, QStringLiteral("BARE-PDL-%1").arg(run), QStringLiteral("盘点"),
                                            QStringLiteral("盘点"), QStringLiteral("公司内部"),
                                            QStringLiteral("公司内部"), QString()});
    Sql update(db, QStringLiteral("update 货品目录 set 库存 = :c, 辅助库存 = :a, 盘点库存 = '' where 流水号 = :k"));
    Sql line(db, QStringLiteral("insert into 盘点明细 (ID, 编号, 名称, 规格, 仓位, 单位, 数量, 单价, 金额, 实盘数量, "
                                "盘盈盘亏, 盘盈亏金额, 辅助数量) values (:id, :no, :name, :spec, :loc, :unit, :b, :p, "
                                ":pb, :c, :d, :pd, :ab)"));
    for (const BenchGoods &g : goods) {
        update.exec({{"c", 100.0}, {"a", 8.3333}, {"k", g.rowKey}});
        line.exec({{"id", id}, {"no", g.no}, {"name", g.name}, {"spec", "规格"}, {"loc", g.location}, {"unit", "个"},
                   {"b", 99.0}, {"p", 12.5}, {"pb", 1237.5}, {"c", 100.0}, {"d", 1.0}, {"pd", 12.5}, {"ab", 8.25}});
        writes.ledgerLine(ledgerId, QStringLiteral("入库"), g, {100.0, 99.0, 8.3333, 8.25});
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
    const int runs = okv::bench::runsOption(p, 9);

    try {
        okv::bench::BenchDatabase database(p);
        okv::bench::fillCatalogue(p);
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        const int rows = scalar(db, QStringLiteral("select count(*) from 货品目录")).toInt();
        const QList<BenchGoods> goods = okv::bench::pickGoods(db, rows);
        out() << QStringLiteral("%1%2: %3 goods rows, all counted, median of %4 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(rows)
                     .arg(runs)
              << Qt::endl;

        okv::bench::compare(
            QStringLiteral("stocktake of %1 rows (盘点单, 盘点明细, PD- ledger)").arg(rows), runs,
            [&](int run) { countEverything(db, run); },
            [&](int) {
                TakeInput in;
                in.manager = QStringLiteral("张三");
                in.billNo = nextTakeNumber(db);
                const TakeResult r = postStocktake(db, in);
                if (!r.saved || r.rows != rows)
                    throw DbError(QStringLiteral("stocktake refused: ") + r.message);
            },
            [&](int run) { bareStatements(db, goods, run + 1); });

        // One count stored, then the list's first page read again.
        const qlonglong key = goods.value(goods.size() / 2).rowKey;
        okv::bench::report(QStringLiteral("one count stored with the list's first page read again"),
                           okv::bench::medianMs(runs * 5, [&](int run) {
                               storeCount(db, key, QString::number(run + 2), CountStore::GridLeft);
                               paged::PagedListModel goods(db);
                               goods.fill(takeGoodsOfCategory(db, QString()));
                               goods.field(0, TakeGoodsCount);
                           }));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
