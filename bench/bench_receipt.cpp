// Times the save of a 999-line goods receipt against a catalogue of 10,000
// goods rows, through the routine the receipt form calls (postGoodsReceipt).
// Its lines mix goods rows of the catalogue, goods new to it (the first line
// of each creates the row) and lines repeating the goods of an earlier line.
// Beside it, in turns, the bare writes such a save must make: the receipt,
// the ledger header, and per line the goods row's update (库存, 辅助库存,
// 进货价, 供应商) or insert, the line row and the ledger line; prepared, in
// one transaction, values bound, nothing read or checked. Prints both
// medians, their ratio and the statements each sent.
// With --latency-ms N the PostgreSQL measurement runs through a relay that
// delays every packet by N ms each way; the catalogue is filled directly.
//
//   bench_receipt [--driver sqlite|postgresql] [--server host:port] [--user u]
//                 [--rows 10000] [--lines 999] [--new 150] [--repeated 150]
//                 [--runs 9] [--latency-ms N]

#include "BenchRun.h"
#include "BillFixtures.h"
#include "BillNumbers.h"
#include "GoodsReceipt.h"
#include "Numeric.h"
#include "Pinyin.h"
#include "RecordIds.h"
#include "formDataModule.h"

#include <QCoreApplication>
#include <QCommandLineParser>
#include <algorithm>
#include <random>

using namespace okv;
using namespace okv::purchasing;
using okv::bench::BenchGoods;
using okv::bench::out;

namespace {

const QString supplier = QStringLiteral("DW240301001.") + okv::bench::lineSupplier;
const QString supplierCode = QStringLiteral("DW240301001");

// Which goods each line names: a catalogue row, or the nth goods new to it.
struct Slot {
    bool isNew;
    int index;
};

// `lines` lines: `repeated` of them name the goods of another line, `fresh`
// distinct goods are new, the rest are distinct catalogue rows; in a fixed
// shuffled order.
QList<Slot> planLines(int lines, int fresh, int repeated)
{
    const int existing = lines - fresh - repeated;
    QList<Slot> order;
    for (int i = 0; i < existing; ++i)
        order << Slot{false, i};
    for (int i = 0; i < fresh; ++i)
        order << Slot{true, i};
    std::mt19937 rng(11);
    const qsizetype distinct = order.size();
    for (int i = 0; i < repeated; ++i)
        order << order.at(qsizetype(rng() % distinct));
    std::shuffle(order.begin(), order.end(), rng);
    return order;
}

// The goods of each line of one save; new goods carry `tag` in their key so
// that every save creates its own.
struct ReceiptGoods {
    QList<BenchGoods> lines;
    QList<bool> creates; // the first line of goods new to the catalogue
};

ReceiptGoods receiptGoods(const QList<Slot> &plan, const QList<BenchGoods> &catalogue, const QString &tag)
{
    ReceiptGoods r;
    QList<bool> seen;
    for (const Slot &s : plan) {
        if (!s.isNew) {
            r.lines << catalogue.at(s.index);
            r.creates << false;
            continue;
        }
        const QString name = QStringLiteral("新货品%1-%2").arg(tag).arg(s.index);
        r.lines << BenchGoods{0, QStringLiteral("XN%1-%2").arg(tag).arg(s.index), name, QStringLiteral("1号库"),
                              ChnToPY(name)};
        if (seen.size() <= s.index)
            seen.resize(s.index + 1, false);
        r.creates << !seen.at(s.index);
        seen[s.index] = true;
    }
    return r;
}

ReceiptInput receiptOf(const QSqlDatabase &db, const ReceiptGoods &goods)
{
    ReceiptInput in;
    // The form proposes its number when it is shown, before the save.
    in.billNo = nextBillNumber(db, QStringLiteral("采购入库单"), QStringLiteral("单据编号"), QStringLiteral("CGJH-"));
    in.date = QStringLiteral("2024-03-01");
    in.clerk = QStringLiteral("E01.张三");
    in.supplier = supplier;
    in.supplierCode = supplierCode;
    in.remark = QStringLiteral("bench");
    in.deliverer = QStringLiteral("送货员");
    in.inspector = QStringLiteral("验收员");
    in.receiver = QStringLiteral("收货员");
    in.checker = QStringLiteral("复核员");
    in.payable = numberText(okv::bench::lineAmount * goods.lines.size());
    in.paid = in.payable;
    in.owed = QStringLiteral("0");
    for (const BenchGoods &g : goods.lines)
        in.rows << okv::bench::goodsLine(int(in.rows.size()) + 1, g);
    in.rows << okv::lines::GridRow{}; // the empty entry row
    return in;
}

// The writes of one save and nothing else: no reads, no checks, values known.
void bareReceipt(const QSqlDatabase &db, const ReceiptGoods &goods, int run)
{
    using okv::bench::lineAmount, okv::bench::lineAuxQuantity, okv::bench::lineQuantity, okv::bench::linePrice;
    Transaction tx(db);
    const QString id = newRecordId();
    const QString billNo = QStringLiteral("BARE-%1").arg(run);
    const double total = lineAmount * goods.lines.size();
    Sql header(db, QStringLiteral("insert into 采购入库单 (单据编号, 开单日期, 开单人, ID, 当前状态, 备注, 供应商, 合计应付, "
                                  "供应商编号, 送货员, 验收员, 收货员, 复核员, 原始编号, 实际付款, 挂账金额, 时间) "
                                  "values (:no, :d, :c, :id, :s, :r, :sup, :pay, :code, :dl, :in, :rc, :ck, :orig, "
                                  ":paid, :owed, :tm)"));
    header.exec({{"no", billNo}, {"d", "2024-03-01"}, {"c", "E01.张三"}, {"id", id}, {"s", "已入库"}, {"r", "bench"},
                 {"sup", supplier}, {"pay", total}, {"code", supplierCode}, {"dl", "送货员"}, {"in", "验收员"},
                 {"rc", "收货员"}, {"ck", "复核员"}, {"orig", ""}, {"paid", total}, {"owed", 0.0}, {"tm", "10:00:00"}});
    okv::bench::BareLedgerWrites writes(db, QStringLiteral("采购入库明细"));
    const QString ledgerId = writes.header({id, billNo, QStringLiteral("BARE-L-%1").arg(run), QStringLiteral("采购进货"),
                                            QStringLiteral("入库"), supplier, supplierCode, QString()});

    const QString set = QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux, 进货价 = :price, 供应商 = :sup ");
    Sql update(db, set + QStringLiteral("where 流水号 = :k"));
    Sql updateNew(db, set + QStringLiteral("where 编号 = :no and 名称 = :name and 仓位 = :loc"));
    Sql insert(db, QStringLiteral("insert into 货品目录 (编号, 名称, 规格, 单位, 辅助单位, 辅助库存, 库存, 进货价, 出货价, ID, "
                                  "条码, 仓位, 供应商, 类别, 换算比率, 警戒库存, 助记码) values (:no, :name, :spec, :unit, "
                                  ":auxUnit, :aux, :stock, :price, :price2, :id, :bar, :loc, :sup, :cat, :ratio, :alert, :py)"));
    for (qsizetype i = 0; i < goods.lines.size(); ++i) {
        const BenchGoods &g = goods.lines.at(i);
        if (goods.creates.at(i)) {
            insert.exec({{"no", g.no}, {"name", g.name}, {"spec", "规格"}, {"unit", "个"}, {"auxUnit", "箱"},
                         {"aux", lineAuxQuantity}, {"stock", lineQuantity}, {"price", linePrice}, {"price2", linePrice},
                         {"id", newRecordId()}, {"bar", "690"}, {"loc", g.location}, {"sup", supplier}, {"cat", "类别1"},
                         {"ratio", okv::bench::lineRatio}, {"alert", 0.0}, {"py", g.mnemonic}});
            writes.line(id, ledgerId, QStringLiteral("入库"), g, {lineQuantity, 0.0, lineAuxQuantity, 0.0});
            continue;
        }
        Sql &q = g.rowKey ? update : updateNew;
        q.bind({{"stock", 1003.0}, {"aux", 80.25}, {"price", 12.4}, {"sup", supplier}});
        if (g.rowKey)
            q.bind("k", g.rowKey);
        else
            q.bind({{"no", g.no}, {"name", g.name}, {"loc", g.location}});
        q.exec();
        writes.line(id, ledgerId, QStringLiteral("入库"), g, {1003.0, 1000.0, 80.25, 80.0});
    }
    tx.commit();
}

qlonglong count(const QSqlDatabase &db, const QString &table)
{
    return scalar(db, QStringLiteral("select count(*) from ") + table).toLongLong();
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QCommandLineParser p;
    p.addHelpOption();
    okv::bench::addDatabaseOptions(p);
    okv::bench::addPostingOptions(p);
    p.addOption({"new", "distinct goods per receipt new to the catalogue", "n", "150"});
    p.addOption({"repeated", "lines per receipt naming the goods of another line", "n", "150"});
    p.process(app);
    const int lines = okv::bench::linesOption(p);
    const int repeated = std::clamp(p.value("repeated").toInt(), 0, lines - 1);
    const int fresh = std::clamp(p.value("new").toInt(), 0, lines - repeated);
    const int runs = okv::bench::runsOption(p, 9);

    try {
        okv::bench::BenchDatabase database(p);
        okv::bench::fillCatalogue(p);
        const QString through = database.throughRelay(p);
        const QSqlDatabase db = okv::db();
        const QList<Slot> plan = planLines(lines, fresh, repeated);
        const QList<BenchGoods> catalogue = okv::bench::pickGoods(db, lines - fresh - repeated);
        if (catalogue.size() < lines - fresh - repeated)
            throw DbError(QStringLiteral("the catalogue has too few goods rows"));
        const qlonglong goodsBefore = count(db, QStringLiteral("货品目录"));
        out() << QStringLiteral("%1%2: %3 goods rows, receipts of %4 lines (%5 new goods, %6 repeated lines), "
                                "median of %7 runs")
                     .arg(driverName(database.driver()), through)
                     .arg(goodsBefore)
                     .arg(lines)
                     .arg(fresh)
                     .arg(repeated)
                     .arg(runs)
              << Qt::endl;

        ReceiptGoods routineGoods, bareGoods;
        ReceiptInput receipt;
        okv::bench::compare(
            QStringLiteral("goods receipt"), runs,
            [&](int run) {
                routineGoods = receiptGoods(plan, catalogue, QStringLiteral("R%1").arg(run + 1));
                bareGoods = receiptGoods(plan, catalogue, QStringLiteral("B%1").arg(run + 1));
                receipt = receiptOf(db, routineGoods);
            },
            [&](int) {
                const ReceiptResult r = postGoodsReceipt(db, receipt);
                if (!r.saved)
                    throw DbError(QStringLiteral("receipt refused: ") + r.message);
            },
            [&](int run) { bareReceipt(db, bareGoods, run + 1); });

        // Both sides wrote what a save writes, every run and the warm-up.
        const qlonglong saves = 2 * (runs + 1);
        if (count(db, QStringLiteral("货品目录")) != goodsBefore + saves * fresh
            || count(db, QStringLiteral("采购入库明细")) != saves * lines
            || count(db, QStringLiteral("出入库明细")) != saves * lines)
            throw DbError(QStringLiteral("the saves did not write what was expected"));
    } catch (const DbError &e) {
        out() << "database error: " << e.message() << Qt::endl;
        return 1;
    }
    return 0;
}
