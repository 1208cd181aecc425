// Times the approval of a 999-line purchase return against a catalogue of
// 10,000 goods rows, through the routine the audit window calls
// (approveReturn). Each line names its own goods row of the catalogue.
// Beside it, in turns, the bare statements such an approval must run: the
// bill's state read under lock, the ledger header, per line the goods row's
// stock update, the line's stock columns and the ledger line, and the bill's
// update; prepared, in one transaction, values bound, nothing else read or
// checked. Prints both medians, their ratio and the statements each sent.
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way; the catalogue is filled directly.
//
//   bench_return_approval [--driver sqlite|postgresql] [--server host:port] [--user u]
//                         [--rows 10000] [--lines 999] [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "PurchaseReturns.h"
#include "RecordIds.h"
#include "formDataModule.h"
#include "platform/db/Dialect.h"

#include <QCoreApplication>
#include <QCommandLineParser>

using namespace okv;
using namespace okv::purchasing;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

const QString supplier = QStringLiteral("DW240301001.") + okv::bench::lineSupplier;
const QString supplierCode = QStringLiteral("DW240301001");
// Enough for every run of both sides to take its lines' quantities.
constexpr double benchStock = 100000.0;
constexpr double benchAuxStock = 100.0;

// A pending return with one line per goods; returns the lines' 流水号 in order.
QList<qlonglong> storeReturn(const QSqlDatabase &db, const QString &billId, const QString &billNo,
                             const QList<BenchGoods> &goods)
{
    using namespace okv::bench;
    Transaction tx(db);
    execute(db,
            QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 经办人, 供应商, 合计应收, 备注, 当前状态, 单据类别, "
                           "供应商编号, 实际收款, 挂账金额, 时间) values (:id, :no, :day, :clerk, :sup, :total, "
                           ":remark, :state, :kind, :code, :total2, :owed, :time)"),
            {{"id", billId}, {"no", billNo}, {"day", QStringLiteral("2024-03-01")}, {"clerk", QStringLiteral("E01.张三")},
             {"sup", supplier}, {"total", lineAmount * goods.size()}, {"remark", QStringLiteral("bench")},
             {"state", QStringLiteral("待审核")}, {"kind", QStringLiteral("采购退货")}, {"code", supplierCode},
             {"total2", lineAmount * goods.size()}, {"owed", 0}, {"time", QStringLiteral("10:00:00")}});
    Sql line(db, QStringLiteral("insert into 采购退货明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                                "仓位, 供应商, 类别, 换算比率) values (:no, :name, :spec, :unit, :auxunit, :aux, :qty, :price, "
                                ":amount, :id, :barcode, :loc, :sup, :category, :ratio)"));
    for (const BenchGoods &g : goods)
        line.exec({{"no", g.no}, {"name", g.name}, {"spec", QStringLiteral("规格")}, {"unit", QStringLiteral("个")},
                   {"auxunit", QStringLiteral("箱")}, {"aux", lineAuxQuantity}, {"qty", lineQuantity},
                   {"price", linePrice}, {"amount", lineAmount}, {"id", billId}, {"barcode", QStringLiteral("690")},
                   {"loc", g.location}, {"sup", supplier}, {"category", QStringLiteral("类别1")}, {"ratio", lineRatio}});
    QList<qlonglong> keys;
    Sql q(db, QStringLiteral("select 流水号 from 采购退货明细 where ID = :id order by 流水号"));
    q.exec({{"id", billId}});
    while (q.next())
        keys << q.value(0).toLongLong();
    tx.commit();
    return keys;
}

// The statements of one approval and nothing else: values known, no checks.
void bareApproval(const QSqlDatabase &db, const QString &billId, const QList<qlonglong> &lineKeys,
                  const QList<BenchGoods> &goods, int run)
{
    using namespace okv::bench;
    Transaction tx(db);
    Sql lock(db, QStringLiteral("select 流水号, 单据编号, 备注, 供应商, 供应商编号, 当前状态 from 采购退货单 where ID = :id")
                     + dialect::forUpdate(db));
    lock.exec({{"id", billId}});
    lock.next();
    const qlonglong billKey = lock.value(0).toLongLong();

    BareLedgerWrites writes(db, QStringLiteral("采购退货明细"));
    const QString ledgerId = writes.header({billId, lock.text(1), QStringLiteral("BARE-L-%1").arg(run),
                                            QStringLiteral("采购退货"), QStringLiteral("出库"), supplier, supplierCode,
                                            QString()});
    Sql stock(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    Sql snapshot(db, QStringLiteral("update 采购退货明细 set 结存 = :after, 原有库存数量 = :before, 原有辅助数量 = :auxBefore, "
                                    "辅助库存结存 = :auxAfter, 拼音码 = :py where 流水号 = :k"));
    const BareStock s{benchStock - lineQuantity, benchStock, benchAuxStock - lineAuxQuantity, benchAuxStock};
    for (qsizetype i = 0; i < goods.size(); ++i) {
        const BenchGoods &g = goods.at(i);
        stock.exec({{"stock", s.after}, {"aux", s.auxAfter}, {"k", g.rowKey}});
        snapshot.exec({{"after", s.after}, {"before", s.before}, {"auxBefore", s.auxBefore}, {"auxAfter", s.auxAfter},
                       {"py", g.mnemonic}, {"k", lineKeys.at(i)}});
        writes.ledgerLine(ledgerId, QStringLiteral("出库"), g, s);
    }
    execute(db,
            QStringLiteral("update 采购退货单 set 审核人 = :a, 审核日期 = :d, 当前状态 = '已审核', 实际收款 = :r, 挂账金额 = :o "
                           "where 流水号 = :k"),
            {{"a", "E05.审核员"}, {"d", "2024-03-02"}, {"r", 0.0}, {"o", 0.0}, {"k", billKey}});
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
        out() << QStringLiteral("%1%2: %3 goods rows, returns of %4 lines, median of %5 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(count(db, QStringLiteral("select count(*) from 货品目录")))
                     .arg(lines)
                     .arg(runs)
              << Qt::endl;

        QString routineId, bareId;
        QList<qlonglong> bareKeys;
        okv::bench::compare(
            QStringLiteral("purchase-return approval"), runs,
            [&](int run) {
                routineId = newRecordId();
                storeReturn(db, routineId, QStringLiteral("CGTH-R-%1").arg(run + 1), goods);
                bareId = newRecordId();
                bareKeys = storeReturn(db, bareId, QStringLiteral("CGTH-B-%1").arg(run + 1), goods);
            },
            [&](int) {
                const ReturnApprovalResult r = approveReturn(
                    db, {routineId, QStringLiteral("E05.审核员"), QStringLiteral("2024-03-02"), QStringLiteral("0"),
                         QStringLiteral("0")});
                if (!r.approved || r.postedLines != lines)
                    throw DbError(QStringLiteral("approval refused: ") + r.message);
            },
            [&](int run) { bareApproval(db, bareId, bareKeys, goods, run + 1); });

        // Both sides wrote what an approval writes, every run and the warm-up.
        const qlonglong approvals = 2 * (runs + 1);
        if (count(db, QStringLiteral("select count(*) from 采购退货单 where 当前状态 = '已审核'")) != approvals
            || count(db, QStringLiteral("select count(*) from 出入库明细")) != approvals * lines
            || count(db, QStringLiteral("select count(*) from 采购退货明细 where 结存 is null")) != 0)
            throw DbError(QStringLiteral("the approvals did not write what was expected"));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
