/*
 * Makes the data of the posting benchmarks: bulk bills generated inside the database, goods picked
 * from the catalogue, and one posted line in two matching forms, a grid row and plain inserts.
 * fillCatalogue() has to run before goods can be picked. For the plain inserts,
 * BareLedgerWrites::header() comes first, because the ID it returns is what line() and
 * ledgerLine() store with each ledger row. The line constants are shared by both forms, so a
 * change to one of them reaches both.
 */
#include "BillFixtures.h"

#include "BenchRun.h"
#include "RecordIds.h"
#include "StockData.h"
#include "formDataModule.h"

#include <QSqlQuery>
#include <QStringList>
#include <algorithm>
#include <random>

namespace okv::bench {

void generateBills(const QSqlDatabase &db, int bills, int ledgerLines)
{
    const bool pg = okv::driverOf(db) == okv::Driver::PostgreSQL;
    // Both forms yield one column i counting from 1 to :n, so the inserts below can wrap either as
    // a subquery.
    const QString series = pg ? QStringLiteral("SELECT generate_series(1, :n) AS i")
                              : QStringLiteral("WITH RECURSIVE s(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM s WHERE i < :n) "
                                               "SELECT i FROM s");
    // Integer division spreads the rows evenly over 3650 days. With :span = 5000, row 1 falls on
    // day 0, row 2500 on day 1825 and row 5000 on day 3650.
    const QString day = pg ? QStringLiteral("to_char(date '2017-01-01' + (i * 3650 / :span), 'YYYY-MM-DD')")
                           : QStringLiteral("date('2017-01-01', '+' || (i * 3650 / :span) || ' days')");
    struct Kind {
        const char *table;
        const char *columns;
        const char *prefix;
        int share; // of ten
    };
    // Each column list names its six columns in the order of the SELECT below: ID, number, date,
    // party, amount, state. The shares must add up to ten; 1000 bills become 500, 200, 200 and
    // 100.
    const Kind kinds[] = {{"销售单", "(ID, 单据编号, 日期, 购买单位, 应收款, 当前状态)", "XS", 5},
                          {"采购入库单", "(ID, 单据编号, 开单日期, 供应商, 合计应付, 当前状态)", "RK", 2},
                          {"车间领用", "(ID, 单据编号, 日期, 领用部门, 金额合计, 当前状态)", "LY", 2},
                          {"货品调拨单", "(ID, 单据编号, 日期, 调出仓位, 金额合计, 当前状态)", "DB", 1}};
    okv::transact(db, [&] {
        for (const Kind &k : kinds) {
            // Dividing first drops the remainder: 1234 bills give 123 * 5 = 615 sales and 1230
            // bills in all.
            const int n = bills / 10 * k.share;
            // The ID and number are built from the prefix and i, as "XS7" and "XS-7", so they are
            // distinct within one call but would repeat in a second call on the same database. The
            // table, column and date texts are put into the SQL because only values can be bound.
            okv::execute(db,
                         QStringLiteral("INSERT INTO %1 %2 SELECT '%3' || i, '%3-' || i, %4, '单位' || (i % 500), "
                                        "i % 9973, '已审核' FROM (%5) s")
                             .arg(QString::fromUtf8(k.table), QString::fromUtf8(k.columns), QString::fromUtf8(k.prefix), day,
                                  series),
                         {{"n", n}, {"span", n}});
        }
        // i / 4 is an integer division, so neighbouring lines share a ledger ID: 4 to 7 all get
        // "L1". The stock before is i and after is i + 1, which agrees with the quantity of 1. The
        // check is needed because the recursive series starts with 1 even when :n is 0.
        if (ledgerLines > 0)
            okv::execute(db,
                         QStringLiteral("INSERT INTO 出入库明细 (ID, 编号, 名称, 仓位, 类型, 数量, 单价, 金额, 原有库存数量, 结存) "
                                        "SELECT 'L' || (i / 4), 'G' || (i % 20000), '货品' || (i % 20000), '一号仓', "
                                        "'入库', 1, 2.5, 2.5, i, i + 1 FROM (%1) s")
                             .arg(series),
                         {{"n", ledgerLines}});
    });
    // Gives the PostgreSQL planner statistics on the new rows at once, instead of at whatever
    // moment autovacuum gets to them.
    if (pg)
        QSqlQuery(db).exec(QStringLiteral("ANALYZE"));
}

using namespace okv::lines;

namespace {

// The order is a contract with the values array in BareLedgerWrites::line(): the column at
// position i is bound to the value at position i. Adding or moving a column means the same change
// there.
const QStringList lineColumns = {"编号", "名称",   "规格",   "单位",         "辅助单位", "辅助数量",     "数量",
                                 "单价", "金额",   "ID",     "条码",         "仓位",     "供应商",       "类别",
                                 "结存", "原有库存数量", "换算比率", "辅助库存结存", "原有辅助数量", "拼音码"};

// The names carry their colon (":c0", ":c1"), since they serve both as SQL text and as the names
// given to QSqlQuery::bindValue().
QStringList lineHolders(qsizetype count)
{
    QStringList holders;
    for (int i = 0; i < count; ++i)
        holders << QStringLiteral(":c%1").arg(i);
    return holders;
}

} // namespace

void addPostingOptions(QCommandLineParser &p)
{
    addRelayOption(p);
    p.addOption({"rows", "goods rows", "rows", "10000"});
    p.addOption({"lines", "lines per bill", "lines", "999"});
}

int linesOption(const QCommandLineParser &p)
{
    // Zero, negative or unreadable input becomes one line.
    return std::max(1, p.value("lines").toInt());
}

void fillCatalogue(const QCommandLineParser &p)
{
    // Only the row count comes from the options. The other fields, the seed among them, keep their
    // defaults, so equal --rows values ask for the same catalogue.
    StockDataShape shape;
    shape.goodsRows = p.value("rows").toInt();
    generateStockData(okv::db(), shape);
}

QList<BenchGoods> pickGoods(const QSqlDatabase &db, int count)
{
    QList<BenchGoods> all;
    // The fixed order matters: the shuffle below starts from a constant seed, and only the same
    // starting order makes it pick the same goods again.
    Sql q(db, QStringLiteral("select 流水号, 编号, 名称, 仓位, 助记码 from 货品目录 order by 流水号"));
    q.exec();
    while (q.next())
        all << BenchGoods{q.value(0).toLongLong(), q.text(1), q.text(2), q.text(3), q.text(4)};
    std::mt19937 rng(7);
    std::shuffle(all.begin(), all.end(), rng);
    // A catalogue with fewer rows gives a shorter list, not an error; a caller that needs the full
    // count has to check, as stockedGoods() does.
    all.resize(std::min<qsizetype>(count, all.size()));
    return all;
}

QList<BenchGoods> stockedGoods(int count, double stock, double auxStock)
{
    const QSqlDatabase db = okv::db();
    const QList<BenchGoods> goods = pickGoods(db, count);
    // Checked before the transaction opens, so a catalogue that is too small is left unchanged.
    if (goods.size() < count)
        throw DbError(QStringLiteral("the catalogue has too few goods rows"));
    Transaction tx(db);
    // Goes by 流水号 because generateStockData() writes the same 编号 once per location; matching on
    // that would change rows that were not picked.
    Sql fill(db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    for (const BenchGoods &g : goods)
        fill.exec({{"stock", stock}, {"aux", auxStock}, {"k", g.rowKey}});
    tx.commit();
    return goods;
}

// The grid holds text, so numbers are formatted here: 37.5 becomes "37.5" and 12.0 becomes "12".
// The figures agree with each other: 3 * 12.5 = 37.5, and 3 / 12 = 0.25 auxiliary units. Stock
// balances are not set; the plain inserts take theirs from BareStock.
GridRow goodsLine(int lineNo, const BenchGoods &g)
{
    GridRow r;
    r[ColLineNo] = QString::number(lineNo);
    r[ColNo] = g.no;
    r[ColName] = g.name;
    r[ColSpec] = QStringLiteral("规格");
    r[ColUnit] = QStringLiteral("个");
    r[ColAuxUnit] = QStringLiteral("箱");
    r[ColAuxQuantity] = QString::number(lineAuxQuantity);
    r[ColQuantity] = QString::number(lineQuantity);
    r[ColPrice] = QString::number(linePrice);
    r[ColAmount] = QString::number(lineAmount);
    r[ColGoodsId] = QStringLiteral("G");
    r[ColBarcode] = QStringLiteral("690");
    r[ColLocation] = g.location;
    r[ColSupplier] = lineSupplier;
    r[ColCategory] = QStringLiteral("类别1");
    r[ColRatio] = QString::number(lineRatio);
    return r;
}

void bareSalesBill(const QSqlDatabase &db, const QString &id, const QString &billNo, double total)
{
    // The total is stored as both due and paid, which is why the owed amount is 0. The statement
    // object lives for this call only, so nothing prepared is carried over to the next bill.
    Sql header(db, QStringLiteral("insert into 销售单 (单据编号, 日期, 应收款, 实收款, 挂账金额, 购买单位, 联系电话, 联系人, 地址, "
                                  "备注, 经办人, 客户折扣, ID, 单位编号, 当前状态, 单据类别, 销售单位, 销售单位编号, 送货员, "
                                  "发货员, 复核员, 开票员, 发票号码, 开票金额, 开票日期, 时间) values (:no, :d, :due, :paid, "
                                  ":owed, :party, :ph, :contact, :addr, :r, :c, :disc, :id, :code, :s, :kind, :dept, "
                                  ":deptCode, :dl, :sh, :ck, :inv, :invNo, :invAmount, :invDate, :tm)"));
    header.exec({{"no", billNo}, {"d", "2024-03-01"}, {"due", total}, {"paid", total}, {"owed", 0.0},
                 {"party", "KH0001.华北商贸"}, {"ph", "010-1234"}, {"contact", "李四"}, {"addr", "北京"}, {"r", "bench"},
                 {"c", "E01.张三"}, {"disc", 1.0}, {"id", id}, {"code", "KH0001"}, {"s", "已审核"}, {"kind", "销售出库"},
                 {"dept", "D01.销售一部"}, {"deptCode", "D01"}, {"dl", "E02.送货员"}, {"sh", "E03.发货员"},
                 {"ck", "E04.复核员"}, {"inv", "E05.开票员"}, {"invNo", ""}, {"invAmount", 0.0},
                 {"invDate", "2024-03-01"}, {"tm", "10:00:00"}});
}

// m_holders has to be built before m_line, whose SQL reads it; the order of the members in the
// class ensures that, not the order written here. With three extra columns there are 23
// placeholders, and the extras take :c20 to :c22.
BareLedgerWrites::BareLedgerWrites(const QSqlDatabase &db, const QString &lineTable, const QStringList &extraColumns)
    : m_db(db),
      m_holders(lineHolders(lineColumns.size() + extraColumns.size())),
      m_line(db, QStringLiteral("insert into %1 (%2) values (%3)")
                     .arg(lineTable, (lineColumns + extraColumns).join(QLatin1Char(',')),
                          m_holders.join(QLatin1Char(',')))),
      m_ledgerLine(db, QStringLiteral("insert into 出入库明细 (编号, 名称, 规格, 单位, 单价, 数量, 金额, ID, 仓位, 辅助数量, "
                                      "辅助单位, 类别, 供应商, 条码, 结存, 原有库存数量, 类型, 换算比率, 辅助库存结存, "
                                      "原有辅助数量, 拼音码) values (:no, :name, :spec, :unit, :price, :qty, :amount, :id, "
                                      ":loc, :aux, :auxUnit, :cat, :sup, :bar, :after, :before, :type, :ratio, "
                                      ":auxAfter, :auxBefore, :py)"))
{
}

QString BareLedgerWrites::header(const Header &h)
{
    // The ID is made on this side, so it can be returned without reading the inserted row back.
    const QString ledgerId = newRecordId();
    Sql ledger(m_db, QStringLiteral("insert into 出入库单 (ID, 引用单号, 引用ID, 引用类别, 单据编号, 制单日期, 制单人, 当前状态, "
                                    "原因, 单据类别, 单据备注, 审核人, 审核日期, 相关单位, 单位编号, 联系人, 联系电话, 时间) "
                                    "values (:id, :rn, :rid, :w, :no, :d, :c, :s, :w2, :cat, :r, :a, :d2, :u, :uc, :m, :ph, :tm)"));
    ledger.exec({{"id", ledgerId}, {"rn", h.billNo}, {"rid", h.billId}, {"w", h.word}, {"no", h.ledgerNo},
                 {"d", "2024-03-01"}, {"c", "E01.张三"}, {"s", "已审核"}, {"w2", h.word}, {"cat", h.category},
                 {"r", "bench"}, {"a", ""}, {"d2", "2024-03-01"}, {"u", h.party}, {"uc", h.partyCode},
                 {"m", h.contact}, {"ph", ""}, {"tm", "10:00:00"}});
    return ledgerId;
}

void BareLedgerWrites::line(const QString &billId, const QString &ledgerId, const QString &type, const BenchGoods &g,
                            const BareStock &s, const QList<QVariant> &extras)
{
    // Same order as lineColumns, value for value.
    const QVariant values[] = {g.no,        g.name,       "规格",      "个",          "箱",
                               lineAuxQuantity, lineQuantity, linePrice, lineAmount,  billId,
                               "690",       g.location,   lineSupplier, "类别1",      s.after,
                               s.before,    lineRatio,    s.auxAfter,  s.auxBefore,  g.mnemonic};
    const int shared = int(std::size(values));
    for (int i = 0; i < shared; ++i)
        m_line.query().bindValue(m_holders.at(i), values[i]);
    // The extras must match the constructor's extraColumns in number and order. The first one
    // lands on :c20, right after the shared values; one too many would index past the end of
    // m_holders.
    for (int i = 0; i < extras.size(); ++i)
        m_line.query().bindValue(m_holders.at(shared + i), extras.at(i));
    m_line.exec();
    // The bill row above carries billId, the ledger row ledgerId; the goods, amounts and stock are
    // the same in both.
    ledgerLine(ledgerId, type, g, s);
}

void BareLedgerWrites::ledgerLine(const QString &ledgerId, const QString &type, const BenchGoods &g, const BareStock &s)
{
    m_ledgerLine.exec({{"no", g.no}, {"name", g.name}, {"spec", "规格"}, {"unit", "个"}, {"price", linePrice},
                       {"qty", lineQuantity}, {"amount", lineAmount}, {"id", ledgerId}, {"loc", g.location},
                       {"aux", lineAuxQuantity}, {"auxUnit", "箱"}, {"cat", "类别1"}, {"sup", lineSupplier},
                       {"bar", "690"}, {"after", s.after}, {"before", s.before}, {"type", type}, {"ratio", lineRatio},
                       {"auxAfter", s.auxAfter}, {"auxBefore", s.auxBefore}, {"py", g.mnemonic}});
}

} // namespace okv::bench
