// The red-ink reversal over bills posted by the program's own postings: the
// stock of every goods row back where it was, the bill and exactly the
// ledger headers that posted it flagged, the reversal's own flagged ledger
// whose last line per goods row holds its stock; refusals and failures that
// leave nothing behind; a second reversal, and two workstations at once.

#include "Clock.h"
#include "GoodsReceipt.h"
#include "GoodsStock.h"
#include "InternalBillList.h"
#include "InternalPosting.h"
#include "Pinyin.h"
#include "PostedBills.h"
#include "PurchaseReturns.h"
#include "RedInkReversal.h"
#include "ReturnBills.h"
#include "Reversal.h"
#include "SalesBills.h"
#include "SalesOrderApproval.h"
#include "TestSupport.h"
#include "TransferPosting.h"

#include <QtTest>

using namespace okv;
using namespace okv::transfers;
using namespace okv::reversal;
using okv::lines::GridRow;
using enum okv::lines::GridColumn;

using okvtest::readRow;
using okvtest::readRows;
using okvtest::rowTexts;
using namespace okvtest::posted;

namespace {

// Quotes and a line break are stored as typed.
const QString operatorName = QStringLiteral("E07.O'Brien");
const QString remarkText = QStringLiteral("退回'重做'\n第二行");
// Differs from the clock that init() sets to 2024-03-01, so a reversal that dated its ledger
// headers by the clock instead of the order would be noticed in reversals().
const QString reverseDate = QStringLiteral("2024-03-05");

// Gives the whole goods table as one string, such as "HP001@一号仓=20/0 HP001@三号仓=0/0", stock before
// auxiliary stock. Comparing it therefore also catches a row too many or one missing.
QString goodsState(const QSqlDatabase &db)
{
    return goodsRows(db).join(QLatin1Char(' '));
}

// Goods rows whose last ledger line does not hold their stock, as
// "编号@仓位 结存/辅助库存结存 vs 库存/辅助库存"; a row without ledger lines counts too.
QStringList ledgerMismatches(const QSqlDatabase &db)
{
    // Each entry describes one goods row that disagrees, so comparing with an empty list prints
    // the offending rows when a test fails.
    QStringList out;
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 名称, 仓位, 库存, 辅助库存 from 货品目录"))) {
        // Sorted by 流水号 descending, so the row read is the latest ledger line of that number, name
        // and location; earlier lines may well differ from the present stock.
        const QVariantMap last = readRow(db,
                                         QStringLiteral("select 结存, 辅助库存结存 from 出入库明细 where 编号 = :no and 名称 = :name "
                                                        "and 仓位 = :loc order by 流水号 desc"),
                                         {{"no", g["编号"]}, {"name", g["名称"]}, {"loc", g["仓位"]}});
        // The empty check has to stand on its own: with no ledger line both balances would read as
        // nothing, which could pass for a stock of 0. Numbers are compared in the text form num()
        // gives them.
        if (last.isEmpty() || num(last["结存"]) != num(g["库存"]) || num(last["辅助库存结存"]) != num(g["辅助库存"]))
            out << QStringLiteral("%1@%2 %3/%4 vs %5/%6")
                       .arg(g["编号"].toString(), g["仓位"].toString(), num(last["结存"]), num(last["辅助库存结存"]),
                            num(g["库存"]), num(g["辅助库存"]));
    }
    return out;
}

// The table name is spliced into the statement because a placeholder can only stand for a value;
// the ID is bound. The result is empty when the table has no row with that ID.
QString billNoOf(const QSqlDatabase &db, const QString &table, const QString &id)
{
    return readRow(db, QStringLiteral("select 单据编号 from %1 where ID = :id").arg(table), {{"id", id}})
        .value("单据编号")
        .toString();
}

// reversalKind picks the group of bills and billKind the bill within group 3, the internal bills.
// Callers pass 0 as billKind for the other groups.
ReversalOrder order(int reversalKind, int billKind, const QString &id)
{
    return {reversalKind, billKind, id, operatorName, remarkText, reverseDate};
}

// init() empties these tables and those in lineTables before every test function and data row. A
// kind of bill added to the tests needs its header and line table in the two lists, or its rows
// stay for the tests that follow.
const char *const headerTables[] = {"采购入库单", "采购退货单", "车间领用", "成品入库单", "次品返工单", "货品报损单",
                                    "借出单", "归还单", "赠送单", "销售单", "销售退货单", "调拨单", "货品调拨单"};
const char *const lineTables[] = {"采购入库明细", "采购退货明细", "车间领用明细", "成品入库明细", "次品返工明细",
                                  "货品报损明细", "借出单明细", "归还单明细", "赠送明细", "销售明细", "销售退货明细",
                                  "调拨明细", "货品调拨明细"};

// "表:是否红冲/红冲操作员/摘要/金额合计" of the bill's rows in each table.
QStringList transferFlags(const QSqlDatabase &db, const QString &id)
{
    // The tables are read in a fixed order and one without a row under the ID adds nothing. An
    // intact workshop transfer thus gives three entries, 调拨单 first, and a warehouse transfer one;
    // the expected lists depend on this order.
    QStringList out;
    for (const char *t : {"调拨单", "车间领用", "成品入库单", "货品调拨单"})
        for (const QVariantMap &r : readRows(db, QStringLiteral("select 是否红冲, 红冲操作员, 摘要, 金额合计 from %1 where ID = :id")
                                                     .arg(QString::fromUtf8(t)),
                                             {{"id", id}}))
            out << QStringLiteral("%1:%2/%3/%4/%5")
                       .arg(QString::fromUtf8(t), num(r["是否红冲"]), r["红冲操作员"].toString(), r["摘要"].toString(),
                            num(r["金额合计"]));
    return out;
}

// The reversal's ledger lines: "类型|编号|仓位|数量|辅助数量|原有库存数量|结存", header by header.
QStringList reversalMoves(const QSqlDatabase &db)
{
    // Headers are taken in the order they were written, and the lines of each likewise, so the
    // result shows not just what moved but in which sequence: returns to stock ahead of removals.
    QStringList moved;
    for (const QVariantMap &m : readRows(db, QStringLiteral("select ID from 出入库单 where 引用类别 = '红字反冲' order by 流水号")))
        moved << rowTexts(db, QStringLiteral("select 类型, 编号, 仓位, 数量, 辅助数量, 原有库存数量, 结存 from 出入库明细 "
                                             "where ID = '%1' order by 流水号")
                                  .arg(m["ID"].toString()));
    return moved;
}

} // namespace

// One database serves the whole class and init() empties it, so every data row starts with no
// goods, bills or ledger. Tests prepare and disturb data through fixture() and let the program
// post and reverse through db(). Most follow one path: add goods, post a bill, take a snapshot,
// reverse, then compare stock, flags and ledger.
class TestReversal : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    void init()
    {
        Transaction clear(fixture());
        // Goods, ledger and sales orders are cleared here because the two lists hold only the
        // tables of bills that can be reversed.
        for (const char *t : {"货品目录", "出入库单", "出入库明细", "销售订单", "销售订单明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        for (const char *t : headerTables)
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        for (const char *t : lineTables)
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // Posting and reversing run at a fixed moment, so nothing in a result depends on the day
        // the tests are run.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    void kindsKnown_data()
    {
        QTest::addColumn<int>("reversalKind");
        QTest::addColumn<int>("billKind");
        QTest::addColumn<bool>("known");
        // Kinds 0 and 8 lie just outside the range. For kind 3 the second number decides as well:
        // 1 and 7 are the ends of its range, 0 and 8 just beyond them. Kind 2 accepts even a 9
        // there, since it does not look at it.
        QTest::newRow("0") << 0 << 0 << false;
        QTest::newRow("1") << 1 << 0 << true;
        QTest::newRow("2 ignores billKind") << 2 << 9 << true;
        QTest::newRow("3 without billKind") << 3 << 0 << false;
        QTest::newRow("3/1") << 3 << 1 << true;
        QTest::newRow("3/7") << 3 << 7 << true;
        QTest::newRow("3/8") << 3 << 8 << false;
        QTest::newRow("5") << 5 << 0 << true;
        QTest::newRow("6") << 6 << 0 << true;
        QTest::newRow("7") << 7 << 0 << true;
        QTest::newRow("8") << 8 << 0 << false;
    }

    // A kind that is none does nothing: no message, nothing written.
    void kindsKnown()
    {
        QFETCH(int, reversalKind);
        QFETCH(int, billKind);
        QFETCH(bool, known);
        QCOMPARE(isReversalKind(reversalKind, billKind), known);
        // Known kinds stop here; what they do when run is the business of reversals() and
        // transfers().
        if (known)
            return;
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,2"));
        // A real sales bill stands behind the ID, so a reversal that ignored the unknown kind
        // would have something to damage. Posting HP001 also moves its stock to 17, which a wrong
        // reversal would change.
        const Posted p = post(db(), 4, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        const QStringList before = everything(db(), QStringLiteral("销售单"));
        const ReversalResult r = reverseBill(db(), order(reversalKind, billKind, p.id));
        QVERIFY(!r.done);
        // The empty message sets this case apart from a refusal, which explains itself to the
        // user.
        QVERIFY(r.message.isEmpty());
        QCOMPARE(everything(db(), QStringLiteral("销售单")), before);
    }

    void reversals_data()
    {
        QTest::addColumn<int>("reversalKind");
        QTest::addColumn<int>("billKind");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QString>("lineTable");
        QTest::addColumn<QString>("remarkColumn");
        QTest::addColumn<QStringList>("money");
        // What the reversal does to the stock: "in" returns, "out" removes,
        // "loss" returns at the line's location and removes at 报损仓.
        QTest::addColumn<QString>("direction");

        // The internal bills share one shape: a single total to be cleared and the remark in 摘要,
        // where the purchase and sales bills keep it in 备注 and have several amounts.
        const QStringList internalMoney{"金额合计"};
        // The direction is the opposite of the bill's own: a receipt brought goods in, so its
        // reversal takes them "out", and a sale or requisition is answered by "in".
        QTest::newRow("goods receipt") << 1 << 0 << "采购入库单" << "采购入库明细" << "备注"
                                       << QStringList{"合计应付", "实际付款", "挂账金额"} << "out";
        QTest::newRow("purchase return") << 2 << 0 << "采购退货单" << "采购退货明细" << "备注"
                                         << QStringList{"合计应收", "实际收款", "挂账金额"} << "in";
        QTest::newRow("workshop requisition") << 3 << 1 << "车间领用" << "车间领用明细" << "摘要" << internalMoney << "in";
        QTest::newRow("finished goods") << 3 << 2 << "成品入库单" << "成品入库明细" << "摘要" << internalMoney << "out";
        QTest::newRow("defect rework") << 3 << 3 << "次品返工单" << "次品返工明细" << "摘要" << internalMoney << "in";
        // A loss report moved goods from the line's location to 报损仓, so its reversal has to move
        // in both directions and writes two ledger headers.
        QTest::newRow("loss report") << 3 << 4 << "货品报损单" << "货品报损明细" << "摘要" << internalMoney << "loss";
        QTest::newRow("lending out") << 3 << 5 << "借出单" << "借出单明细" << "摘要" << internalMoney << "in";
        QTest::newRow("lending return") << 3 << 6 << "归还单" << "归还单明细" << "摘要" << internalMoney << "out";
        QTest::newRow("gift") << 3 << 7 << "赠送单" << "赠送明细" << "摘要" << internalMoney << "in";
        QTest::newRow("sales bill") << 4 << 0 << "销售单" << "销售明细" << "备注"
                                    << QStringList{"应收款", "实收款", "开票金额", "挂账金额"} << "in";
        QTest::newRow("sales return") << 5 << 0 << "销售退货单" << "销售退货明细" << "备注"
                                      << QStringList{"应退款", "实退款", "挂账金额"} << "out";
    }

    // Each kind posted by its own save, another bill of the kind beside it,
    // then reversed: stock back, the bill and its own ledger headers flagged,
    // its lines and posted ledger lines untouched, the reversal's ledger
    // flagged with one line per goods row and direction.
    void reversals()
    {
        QFETCH(int, reversalKind);
        QFETCH(int, billKind);
        QFETCH(QString, header);
        QFETCH(QString, lineTable);
        QFETCH(QString, remarkColumn);
        QFETCH(QStringList, money);
        QFETCH(QString, direction);

        // Both rows start with stock and auxiliary stock, so an error in either amount shows up.
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,2"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,二号仓,10,1"));
        const QStringList before = goodsRows(db());
        // The first two lines share number, name and location and differ in price. They must merge
        // into one ledger line of 3 + 2 = 5 and 0.3 + 0.2 = 0.5.
        QStringList lines{QStringLiteral("HP001,六角螺栓,一号仓,3,0.3,2"), QStringLiteral("HP001,六角螺栓,一号仓,2,0.2,2.5"),
                          QStringLiteral("HP002,垫片,二号仓,4,0.5,1")};
        // A bill that brought stock in may have created its goods row.
        if (direction == QLatin1String("out"))
            lines << QStringLiteral("HP003,弹簧,三号仓,5,0,1");
        const Posted p = post(db(), reversalKind, billKind, lines);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // A second bill of the same kind lands in the same tables and on the same goods row
        // HP002@二号仓. It shows whether the reversal selects by bill or catches its neighbours.
        const Posted other = post(db(), reversalKind, billKind, {QStringLiteral("HP002,垫片,二号仓,1,0,1")});
        QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
        const QString billNo = billNoOf(db(), header, p.id);
        QVERIFY(!billNo.isEmpty());

        // Ledger headers belong to a bill by ID and number together. The ID alone is not enough,
        // as two bills can share one; see sharedIdFlagsOneBill().
        const QString own = QStringLiteral("select 流水号 from 出入库单 where 引用ID = '%1' and 引用单号 = '%2'").arg(p.id, billNo);
        const QStringList postedHeaders = rowTexts(db(), own);
        QVERIFY(!postedHeaders.isEmpty());
        // Fixed to the serial numbers read before the reversal. The reversal's own headers refer
        // to the same bill, so asking again by ID and number would bring in its new lines and the
        // comparison would fail.
        const QString postedLedger = QStringLiteral("select * from 出入库明细 where ID in (select ID from 出入库单 where 流水号 in (%1)) "
                                                    "order by 流水号")
                                         .arg(postedHeaders.join(QLatin1Char(',')));
        const QStringList ledgerLinesBefore = rowTexts(db(), postedLedger);
        const QString billLines = QStringLiteral("select * from %1 where ID = '%2' order by 流水号").arg(lineTable, p.id);
        const QStringList billLinesBefore = rowTexts(db(), billLines);
        // Holds all headers, the bill's own among them; those are filtered out further down, when
        // the remainder is compared.
        const QStringList otherHeaders = rowTexts(db(), QStringLiteral("select * from 出入库单 order by 流水号"));
        const QStringList otherBill = rowTexts(db(), QStringLiteral("select * from %1 where ID = '%2'").arg(header, other.id));

        const ReversalResult r = reverseBill(db(), order(reversalKind, billKind, p.id));
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(r.message, reversalDoneText);

        // Each goods row as before the bill (a row it created at 0), but for
        // the other bill's 1 at HP002@二号仓 (and, for a loss, at 报损仓).
        QStringList expected;
        // Walks through the goods rows as they are now and works out what each should hold. A row
        // absent before the posting, such as HP003@三号仓 after a receipt, is expected to remain at
        // 0/0 and not to be deleted.
        for (const QString &row : goodsRows(db())) {
            const QString key = row.section(QLatin1Char('='), 0, 0);
            QString was = QStringLiteral("0/0");
            for (const QString &b : before)
                if (b.section(QLatin1Char('='), 0, 0) == key)
                    was = b.section(QLatin1Char('='), 1);
            // The neighbouring bill stays in force: 10 + 1 = 11 where the kind brings goods in, 10
            // - 1 = 9 where it takes them out. Its auxiliary quantity is 0, so the auxiliary stock
            // is 1 in both cases.
            if (key == QStringLiteral("HP002@二号仓"))
                was = direction == QLatin1String("out") ? QStringLiteral("11/1") : QStringLiteral("9/1");
            if (key == QStringLiteral("HP002@报损仓"))
                was = QStringLiteral("1/0");
            expected << key + QLatin1Char('=') + was;
        }
        QCOMPARE(goodsRows(db()), expected);

        // The bill: flagged, operator and remark as typed, money 0.
        const QVariantMap h = readRow(db(), QStringLiteral("select * from %1 where ID = :id").arg(header), {{"id", p.id}});
        QCOMPARE(h["是否红冲"].toInt(), 1);
        QCOMPARE(h["红冲操作员"].toString(), operatorName);
        QCOMPARE(h[remarkColumn].toString(), remarkText);
        for (const QString &m : money)
            QCOMPARE(num(h[m]), QStringLiteral("0"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from %1 where ID = '%2'").arg(header, other.id)), otherBill);
        QCOMPARE(rowTexts(db(), billLines), billLinesBefore);
        QCOMPARE(rowTexts(db(), postedLedger), ledgerLinesBefore);

        // Ledger headers: those of the bill flagged, the reversal's among them;
        // every other header as it was.
        const int directions = direction == QLatin1String("loss") ? 2 : 1;
        const QList<QVariantMap> ownNow = readRows(
            db(), QStringLiteral("select * from 出入库单 where 引用ID = :id and 引用单号 = :no order by 流水号"),
            {{"id", p.id}, {"no", billNo}});
        // The reversal's headers carry the ID and number of the bill they reverse, so they turn up
        // in this query beside the posted ones and must be flagged as well.
        QCOMPARE(ownNow.size(), postedHeaders.size() + directions);
        for (const QVariantMap &o : ownNow) {
            QCOMPARE(o["是否红冲"].toInt(), 1);
            QCOMPARE(o["红冲操作员"].toString(), operatorName);
            QCOMPARE(o["单据备注"].toString(), remarkText);
        }
        QStringList untouched;
        for (const QString &row : rowTexts(db(), QStringLiteral("select * from 出入库单 where 引用ID <> '%1' or 引用单号 <> '%2' "
                                                                 "order by 流水号")
                                                      .arg(p.id, billNo)))
            untouched << row;
        QStringList othersBefore;
        // The first field of each text is 流水号, which is what postedHeaders holds, so the bill's
        // own headers drop out by that number. The rest must match the rows that belong to other
        // bills now, field by field.
        for (const QString &row : otherHeaders)
            if (!postedHeaders.contains(row.section(QLatin1Char('|'), 0, 0)))
                othersBefore << row;
        QCOMPARE(untouched, othersBefore);

        // The reversal's ledger: its headers and one line per goods row moved.
        const QList<QVariantMap> mine = readRows(
            db(), QStringLiteral("select * from 出入库单 where 引用类别 = '红字反冲' order by 流水号"));
        QCOMPARE(mine.size(), directions);
        QStringList categories;
        for (const QVariantMap &m : mine) {
            QCOMPARE(m["原因"].toString(), QStringLiteral("红字反冲"));
            QCOMPARE(m["制单人"].toString(), operatorName);
            QCOMPARE(m["审核人"].toString(), operatorName);
            QCOMPARE(m["制单日期"].toString(), reverseDate);
            QCOMPARE(m["审核日期"].toString(), reverseDate);
            // Only the first three characters of the number are compared, as the rest varies: RK-
            // for stock coming in, CK- for stock going out.
            categories << m["单据类别"].toString() + QLatin1Char(':') + m["单据编号"].toString().left(3);
        }
        const QStringList expectedCategories = direction == QLatin1String("in")    ? QStringList{"入库:RK-"}
                                               : direction == QLatin1String("out") ? QStringList{"出库:CK-"}
                                                                                   : QStringList{"入库:RK-", "出库:CK-"};
        QCOMPARE(categories, expectedCategories);
        // The fields are those of reversalMoves(), ending in stock before and after. For "in",
        // HP002 went 10 - 4 - 1 = 5 and comes back to 9. For "out" it went 10 + 4 + 1 = 15 and
        // falls to 11. For "loss", 报损仓 held 4 + 1 = 5 of it and keeps the neighbour's 1.
        QStringList expectedMoves;
        if (direction == QLatin1String("in"))
            expectedMoves = {"入库|HP001|一号仓|5|0.5|15|20", "入库|HP002|二号仓|4|0.5|5|9"};
        else if (direction == QLatin1String("out"))
            expectedMoves = {"出库|HP001|一号仓|5|0.5|25|20", "出库|HP002|二号仓|4|0.5|15|11",
                             "出库|HP003|三号仓|5|0|5|0"};
        else
            expectedMoves = {"入库|HP001|一号仓|5|0.5|15|20", "入库|HP002|二号仓|4|0.5|5|9",
                             "出库|HP001|报损仓|5|0.5|5|0", "出库|HP002|报损仓|4|0.5|5|1"};
        QCOMPARE(reversalMoves(db()), expectedMoves);
        // Both goods rows were moved by the bill, so here every row must have a ledger line and
        // agree with it.
        QCOMPARE(ledgerMismatches(db()), QStringList());
    }

    void transfers_data()
    {
        QTest::addColumn<int>("reversalKind");
        QTest::addColumn<QStringList>("goods");
        QTest::addColumn<QStringList>("lines");
        // After the posting, "编号,仓位,库存": stock taken by other bills meanwhile.
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QStringList>("flags");
        // Returns come before removals. In the workshop row HP001 goes 3, 13, 3: the 10 given back
        // by the requisition covers the 10 taken back from the receipt, though only 3 were there.
        // In the warehouse row HP002 held 10 - 4 - 1 = 5 at 一号仓 and 1 + 4 + 1 = 6 at 三号仓, so it
        // moves 5 to 9 and 6 to 2.
        QTest::addColumn<QStringList>("moves");
        // Flagged ledger headers after the reversal: the posting's and its own.
        QTest::addColumn<int>("flagged");

        // What transferFlags() shows for a reversed header: the flag, the operator, the remark and
        // a total of 0.
        const QString done = QStringLiteral("1/%1/%2/0").arg(operatorName, remarkText);
        // A line of 10 at a row holding 3 by now: back to 13, the check
        // passes against that, and the removal leaves the 3.
        QTest::newRow("workshop transfer")
            << 6 << QStringList{"HP001,六角螺栓,一号仓,12,1", "HP002,垫片,二号仓,10,1"}
            << QStringList{"HP001,六角螺栓,一号仓,10,1,2", "HP002,垫片,二号仓,4,0,1"} << QStringList{"HP001,一号仓,3"}
            << QStringList{"调拨单:" + done, "车间领用:" + done, "成品入库单:" + done}
            << QStringList{"入库|HP001|一号仓|10|1|3|13", "入库|HP002|二号仓|4|0|10|14", "出库|HP001|一号仓|10|1|13|3",
                           "出库|HP002|二号仓|4|0|14|10"}
            << 4;
        // Lines picked at any location move between the header's two.
        QTest::newRow("warehouse transfer")
            << 7 << QStringList{"HP001,六角螺栓,一号仓,20,2", "HP002,垫片,一号仓,10,1", "HP002,垫片,三号仓,1,0"}
            << QStringList{"HP001,六角螺栓,二号仓,5,0.5,2", "HP001,六角螺栓,一号仓,2,0,2", "HP002,垫片,一号仓,4,0,1"}
            << QStringList{} << QStringList{"货品调拨单:" + done}
            << QStringList{"入库|HP001|一号仓|7|0.5|13|20", "入库|HP002|一号仓|4|0|5|9", "出库|HP001|三号仓|7|0.5|7|0",
                           "出库|HP002|三号仓|4|0|6|2"}
            << 4;
    }

    // A transfer posted by its save, another beside it, then reversed: stock
    // as before the transfer, its bills and ledger headers flagged, the
    // other's not.
    void transfers()
    {
        QFETCH(int, reversalKind);
        QFETCH(QStringList, goods);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, meanwhile);
        QFETCH(QStringList, flags);
        QFETCH(QStringList, moves);
        QFETCH(int, flagged);

        for (const QString &g : goods)
            addGoods(fixture(), g);
        const Posted p = post(db(), reversalKind, 0, lines);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        for (const QString &m : meanwhile) {
            const QStringList f = m.split(QLatin1Char(','));
            // Sets the stock directly, without a ledger line, so ledger and stock disagree from
            // here on. The reversal must start from the stock as it finds it; its last line then
            // agrees with the goods row again.
            execute(fixture(), QStringLiteral("update 货品目录 set 库存 = :s where 编号 = :no and 仓位 = :loc"),
                    {{"s", f[2].toDouble()}, {"no", f[0]}, {"loc", f[1]}});
        }
        // The second transfer uses the same kind and the same goods number, so its headers and
        // movements lie among those of the transfer to be reversed.
        const Posted other = post(db(), reversalKind, 0, {QStringLiteral("HP002,垫片,二号仓,1,0,1")});
        QVERIFY2(other.error.isEmpty(), qPrintable(other.error));
        const QStringList otherFlags = transferFlags(db(), other.id);
        const QStringList otherHeaders = rowTexts(db(), QStringLiteral("select * from 出入库单 where 引用ID = '%1'").arg(other.id));
        // Taken after the second transfer and before the reversal. For a workshop transfer this is
        // also the expected end, since it takes out and brings in the same goods at the same place
        // and so leaves the stock as it was.
        const QStringList afterOther = goodsRows(db());

        const ReversalResult r = reverseBill(db(), order(reversalKind, 0, p.id));
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(transferFlags(db(), p.id), flags);
        QCOMPARE(transferFlags(db(), other.id), otherFlags);
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from 出入库单 where 引用ID = '%1'").arg(other.id)), otherHeaders);
        // The number of flagged headers in the whole table must equal the number flagged for this
        // transfer by this operator in the next check. Together they show that no other header was
        // flagged. The doubled quote there is SQL's way of writing one quote inside a literal.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 是否红冲 = 1")), flagged);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 是否红冲 = 1 and 引用ID = '%1' "
                                                     "and 红冲操作员 = 'E07.O''Brien'")
                                          .arg(p.id)),
                 flagged);
        QCOMPARE(reversalMoves(db()), moves);
        QCOMPARE(ledgerMismatches(db()), QStringList());

        // The other transfer's movement stays; the reversed one's is gone
        // (a row it created is left at 0).
        if (reversalKind == 6) {
            QCOMPARE(goodsRows(db()), afterOther);
        } else {
            // At 一号仓, HP001 is back at 20/2 and HP002 at 10 less the other transfer's 1. At 三号仓,
            // HP001 is left at 0/0 and HP002 keeps its original 1 plus the other's 1.
            QCOMPARE(goodsRows(db()),
                     (QStringList{"HP001@一号仓=20/2", "HP001@三号仓=0/0", "HP002@一号仓=9/1", "HP002@三号仓=2/0"}));
        }
    }

    void transferChecks_data()
    {
        QTest::addColumn<int>("reversalKind");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("meanwhile");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("refusal");

        // The two lines bring 5 + 3 = 8 to 三号仓, which then holds 7.5. Each line alone would fit,
        // so the refusal shows that the check uses the sum for the goods row.
        QTest::newRow("a short destination is refused")
            << 7 << QStringList{"HP001,六角螺栓,一号仓,5,0,2", "HP001,六角螺栓,二号仓,3,0,2"}
            << QStringList{"HP001,三号仓,7.5"} << QString()
            << stockShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        // The source held 15 when its row was deleted. The return creates the row anew with the 5
        // it brings, not with the former stock, and the destination falls from 5 to 0.
        QTest::newRow("a deleted source row comes back at the source")
            << 7 << QStringList{"HP001,六角螺栓,一号仓,5,0,2"} << QStringList{"HP001,一号仓,-"}
            << "HP001@一号仓=5/0 HP001@三号仓=0/0" << QString();
        // Return and removal concern the same row here. The return of 5 creates it, and the
        // removal then finds exactly the 5 it needs. Checked before the return, the removal would
        // meet a missing row and be refused.
        QTest::newRow("a deleted row of a workshop transfer comes back and goes again")
            << 6 << QStringList{"HP001,六角螺栓,一号仓,5,0,2"} << QStringList{"HP001,一号仓,-"} << "HP001@一号仓=0/0"
            << QString();
    }

    void transferChecks()
    {
        QFETCH(int, reversalKind);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, meanwhile);
        QFETCH(QString, after);
        QFETCH(QString, refusal);

        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        const Posted p = post(db(), reversalKind, 0, lines);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        for (const QString &m : meanwhile) {
            const QStringList f = m.split(QLatin1Char(','));
            // A "-" in place of the stock deletes the goods row; any other text is read as the new
            // stock.
            if (f[2] == QLatin1String("-"))
                execute(fixture(), QStringLiteral("delete from 货品目录 where 编号 = :no and 仓位 = :loc"), {{"no", f[0]}, {"loc", f[1]}});
            else
                execute(fixture(), QStringLiteral("update 货品目录 set 库存 = :s where 编号 = :no and 仓位 = :loc"),
                        {{"s", f[2].toDouble()}, {"no", f[0]}, {"loc", f[1]}});
        }
        const QString header = reversalKind == 6 ? QStringLiteral("调拨单") : QStringLiteral("货品调拨单");
        // Taken after the disturbance, so on a refusal it is compared with the disturbed state,
        // not with the state right after the posting.
        const QStringList before = everything(db(), header);

        const ReversalResult r = reverseBill(db(), order(reversalKind, 0, p.id));
        if (!refusal.isEmpty()) {
            QVERIFY(!r.done);
            QCOMPARE(r.message, refusal);
            QCOMPARE(everything(db(), header), before);
            // A flagged header shows as "table:1/...", so filtering for ":1/" must leave nothing
            // in any of the transfer's tables.
            QCOMPARE(transferFlags(db(), p.id).filter(QStringLiteral(":1/")), QStringList());
            return;
        }
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(goodsState(db()), after);
        // A row created again carries the transfer's ID.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where ID = '%1'").arg(p.id)), 1);
        QCOMPARE(ledgerMismatches(db()), QStringList());
    }

    // The requisition of a workshop transfer reversed alone from its list
    // flags itself and its ledger header only; the transfer's reversal then
    // does not return it again and keeps its operator and remark.
    void requisitionAloneThenTransfer()
    {
        // The transfer takes out the 10 and brings 10 in again, so the stock is 10 once it is
        // posted.
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,0"));
        const Posted p = post(db(), 6, 0, {QStringLiteral("HP001,六角螺栓,一号仓,10,0,2")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));

        // Kind 3 with bill kind 1 is the requisition. It was saved under the transfer's ID, which
        // is why the same ID finds it here.
        ReversalOrder alone = order(3, 1, p.id);
        alone.operatorName = QStringLiteral("E08.单独");
        alone.remark = QStringLiteral("只冲领用");
        QVERIFY(reverseBill(db(), alone).done);
        // Only the requisition's 10 came back while the receipt's 10 stay in stock, hence 20.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=20/0"));
        // Transfer and receipt keep their total of 20, which is 10 at a price of 2, and have an
        // empty operator; the reversed requisition alone is at 0.
        QCOMPARE(transferFlags(db(), p.id), (QStringList{QStringLiteral("调拨单:0//调拨/20"),
                                                         QStringLiteral("车间领用:1/E08.单独/只冲领用/0"),
                                                         QStringLiteral("成品入库单:0//调拨/20")}));
        // In writing order: the receipt's posting, the requisition's posting, and the header of
        // the lone reversal. The first stays unflagged, as the receipt is still in force.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据类别, 是否红冲, 红冲操作员 from 出入库单 order by 流水号")),
                 (QStringList{"入库|0|null", "出库|1|E08.单独", "入库|1|E08.单独"}));

        QVERIFY(reverseBill(db(), order(6, 0, p.id)).done);
        // The transfer's reversal has only the receipt left to undo, so 20 falls to 10. Had it
        // returned the requisition a second time, the stock would have stayed at 20.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=10/0"));
        const QString done = QStringLiteral("1/%1/%2/0").arg(operatorName, remarkText);
        QCOMPARE(transferFlags(db(), p.id), (QStringList{"调拨单:" + done, QStringLiteral("车间领用:1/E08.单独/只冲领用/0"),
                                                         "成品入库单:" + done}));
        // One header was added, for the removal of the receipt's goods. The two flagged earlier
        // keep the operator of the first reversal; they must not be overwritten by the second.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据类别, 是否红冲, 红冲操作员 from 出入库单 order by 流水号")),
                 (QStringList{"入库|1|E07.O'Brien", "出库|1|E08.单独", "入库|1|E08.单独", "出库|1|E07.O'Brien"}));
        QCOMPARE(ledgerMismatches(db()), QStringList());

        // Reversed now, the transfer is refused.
        const QStringList before = everything(db(), QStringLiteral("调拨单"));
        const ReversalResult again = reverseBill(db(), order(6, 0, p.id));
        QVERIFY(!again.done);
        QCOMPARE(again.message, okv::reversal::refusalText(6));
        QCOMPARE(everything(db(), QStringLiteral("调拨单")), before);
    }

    void workshopPartsGone_data()
    {
        // Before the transfer's reversal, in order: "delete <table>" as the
        // internal-bill list deletes (its header only), "reverse <table>" as
        // that list reverses it alone.
        QTest::addColumn<QStringList>("steps");
        // A part whose header was deleted has no entry, because transferFlags() finds no row for
        // it. Its absence here says nothing about its goods, which must move back all the same.
        QTest::addColumn<QStringList>("flags");
        // The bills whose numbers the reversals' own ledger headers carry, in order.
        QTest::addColumn<QStringList>("reversed");

        const QString done = QStringLiteral("1/%1/%2/0").arg(operatorName, remarkText);
        // Two flags but two reversed parts: the requisition has no header left to flag, yet its
        // lines are returned and the ledger header for that return carries its number.
        QTest::newRow("requisition header deleted")
            << QStringList{"delete 车间领用"} << QStringList{"调拨单:" + done, "成品入库单:" + done}
            << QStringList{"车间领用", "成品入库单"};
        QTest::newRow("receipt header deleted")
            << QStringList{"delete 成品入库单"} << QStringList{"调拨单:" + done, "车间领用:" + done}
            << QStringList{"车间领用", "成品入库单"};
        QTest::newRow("both headers deleted") << QStringList{"delete 成品入库单", "delete 车间领用"}
                                              << QStringList{"调拨单:" + done} << QStringList{"车间领用", "成品入库单"};
        // Its ledger header, flagged with it, tells a part reversed before
        // its header went: it does not move again.
        QTest::newRow("requisition reversed alone, then deleted")
            << QStringList{"reverse 车间领用", "delete 车间领用"} << QStringList{"调拨单:" + done, "成品入库单:" + done}
            << QStringList{"车间领用", "成品入库单"};
        // The order is turned round, because the receipt was reversed in the steps and the
        // transfer's reversal adds only the requisition's return. HP001 goes from 10 to 6 and back
        // to 10.
        QTest::newRow("receipt reversed alone, then deleted")
            << QStringList{"reverse 成品入库单", "delete 成品入库单"} << QStringList{"调拨单:" + done, "车间领用:" + done}
            << QStringList{"成品入库单", "车间领用"};
    }

    // A workshop transfer whose requisition or receipt lost its header in the
    // internal-bill list: the lines of each part still move back, so the
    // stock ends where it was before the transfer, and every ledger header
    // that posted it is flagged.
    void workshopPartsGone()
    {
        QFETCH(QStringList, steps);
        QFETCH(QStringList, flags);
        QFETCH(QStringList, reversed);

        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,二号仓,6,0"));
        // Doubles as the expected stock after posting and after reversal, since the transfer takes
        // out and brings in equal amounts at the same rows.
        const QStringList stockBefore = goodsRows(db());
        const Posted p = post(db(), 6, 0, {"HP001,六角螺栓,一号仓,4,0.4,2", "HP002,垫片,二号仓,3,0,1"});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Each part's number and the party of its ledger headers.
        const QHash<QString, QString> partOf{
            {QStringLiteral("车间领用"), billNoOf(db(), QStringLiteral("车间领用"), p.id) + "|BM02.二车间|BM02"},
            {QStringLiteral("成品入库单"), billNoOf(db(), QStringLiteral("成品入库单"), p.id) + "|BM01.一车间|BM01"}};
        for (const QString &step : steps) {
            const QString table = step.section(QLatin1Char(' '), 1);
            // The number of the part within the internal bills, used both for deleting its header
            // and for reversing it alone.
            const int billKind = table == QStringLiteral("车间领用") ? 1 : 2;
            if (step.startsWith(QLatin1String("delete"))) {
                // The deletion wants the row's 流水号 as well as its ID, and the serial number is
                // known only after the posting, so it is read here.
                const qlonglong key =
                    scalar(db(), QStringLiteral("select 流水号 from %1 where ID = :id").arg(table), {{"id", p.id}})
                        .toLongLong();
                // One row deleted. With 0 the step would have had no effect and the row would test
                // an intact transfer.
                QCOMPARE(okv::internal::deleteBillHeader(db(), billKind, key, p.id), 1);
            } else {
                const ReversalResult alone = reverseBill(db(), order(3, billKind, p.id));
                QVERIFY2(alone.done, qPrintable(alone.message));
            }
        }

        const ReversalResult r = reverseBill(db(), order(6, 0, p.id));
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(r.message, reversalDoneText);
        QCOMPARE(goodsRows(db()), stockBefore);
        QCOMPARE(transferFlags(db(), p.id), flags);
        // Counts by ID alone, so it covers the ledger headers of both parts, including a part
        // whose own header was deleted. None may remain unflagged.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 引用ID = '%1' and 是否红冲 = 0").arg(p.id)),
                 0);
        // Built from texts taken before the steps, because a deleted header can no longer be asked
        // for its number. The party is stored swapped between the parts: 二车间 for the requisition,
        // 一车间 for the receipt.
        QStringList expected;
        for (const QString &part : reversed)
            expected << partOf.value(part);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 引用单号, 相关单位, 单位编号 from 出入库单 "
                                               "where 引用类别 = '红字反冲' order by 流水号")),
                 expected);
        // The lines stay.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 车间领用明细")), 2);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 成品入库明细")), 2);
        QCOMPARE(ledgerMismatches(db()), QStringList());

        // A second reversal is refused and changes nothing.
        QStringList before = everything(db(), QStringLiteral("调拨单"));
        // The flags add the headers of requisition and receipt to the snapshot, so a refused
        // second reversal cannot change those unnoticed either.
        before << transferFlags(db(), p.id);
        const ReversalResult again = reverseBill(db(), order(6, 0, p.id));
        QVERIFY(!again.done);
        QCOMPARE(again.message, okv::reversal::refusalText(6));
        QStringList after = everything(db(), QStringLiteral("调拨单"));
        after << transferFlags(db(), p.id);
        QCOMPARE(after, before);
    }

    // Two workstations reversing one transfer at once: one does it, the
    // other is refused, and the stock moves once.
    void twoWorkstationsOneTransfer()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        const Posted p = post(db(), 7, 0, {QStringLiteral("HP001,六角螺栓,一号仓,5,0,2")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));

        // Declared ahead of the workstation, whose callback writes to it by reference, so it is
        // still alive for as long as the workstation object exists.
        ReversalResult second;
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { second = reverseBill(c, order(7, 0, p.id)); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        ReversalResult first;
        {
            // The outer transaction keeps the first reversal uncommitted after reverseBill()
            // returns. Its locks stay in place and the second workstation runs into them.
            Transaction held(db());
            first = reverseBill(db(), order(7, 0, p.id));
            other.go();
            // Waits until the other connection is seen blocked on a lock. Without this the commit
            // below could come first, and the two reversals would run one after the other instead
            // of at once.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        // second is written by the other workstation and may be read only after the join.
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.done, qPrintable(first.message));
        QVERIFY(!second.done);
        QCOMPARE(second.message, okv::reversal::refusalText(7));
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=20/0 HP001@三号仓=0/0"));
        // A transfer's reversal writes one header for the return and one for the removal. Four
        // would mean that both workstations had done it.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 引用类别 = '红字反冲'")), 2);
    }

    // A sales bill made by an order's approval is reversed like any other;
    // the order keeps its state and lines.
    void salesBillOfAnOrder()
    {
        using namespace okv::sales;
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        SaleInput s;
        s.mode = SaleOrder;
        s.date = postDate;
        s.clerk = QStringLiteral("E01.张三");
        s.customer = QStringLiteral("KH01.客户甲");
        // Worked out by hand from the single line below: 3 at a price of 2.
        s.receivable = s.received = QStringLiteral("6");
        s.rows = saleRows({QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")});
        const SaleResult saved = postSalesBill(db(), s);
        QVERIFY2(saved.saved, qPrintable(saved.message));
        const OrderApprovalResult a = approveSalesOrder(db(), {saved.billId, QStringLiteral("0")});
        QVERIFY2(a.approved, qPrintable(a.message));
        // Only the approval took the 3 out of stock; the ledger further down holds no header for
        // saving the order.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=17/0"));
        // Taken after the approval, so the order must keep its approved state. A reversal that
        // reopened the order would change this row.
        const QStringList orderRow = rowTexts(db(), QStringLiteral("select * from 销售订单"));
        const QStringList orderLines = rowTexts(db(), QStringLiteral("select * from 销售订单明细"));

        const ReversalResult r = reverseBill(db(), order(4, 0, a.billId));
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=20/0"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 是否红冲, 红冲操作员 from 销售单")), QStringList{"1|E07.O'Brien"});
        // The posted header and the one of the reversal both refer to the sales bill by its
        // number, not to the order.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据类别, 引用单号, 是否红冲 from 出入库单 order by 流水号")),
                 (QStringList{"出库|" + a.billNo + "|1", "入库|" + a.billNo + "|1"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from 销售订单")), orderRow);
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from 销售订单明细")), orderLines);
        QCOMPARE(ledgerMismatches(db()), QStringList());
    }

    // Bills saved under one ID (a workshop transfer's requisition and
    // receipt): reversing one moves and flags that bill and its headers alone.
    void sharedIdFlagsOneBill()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        // Passed to both posts below, so that the two bills share the ID but get numbers of their
        // own.
        const QString id = QStringLiteral("WS-0000000000000000001");
        // The receipt raises the stock from 20 to 26 and the requisition lowers it to 20 again.
        const Posted in = post(db(), 3, 2, {QStringLiteral("HP001,六角螺栓,一号仓,6,0,2")}, id);
        QVERIFY2(in.error.isEmpty(), qPrintable(in.error));
        const Posted out = post(db(), 3, 1, {QStringLiteral("HP001,六角螺栓,一号仓,6,0,2")}, id);
        QVERIFY2(out.error.isEmpty(), qPrintable(out.error));
        const QStringList receiptSide = rowTexts(db(), QStringLiteral("select * from 成品入库单"));
        // Selected by number, since the shared ID would bring in the requisition's header as well.
        const QStringList receiptLedger = rowTexts(
            db(), QStringLiteral("select * from 出入库单 where 引用单号 = '%1'").arg(billNoOf(db(), QStringLiteral("成品入库单"), id)));
        QCOMPARE(receiptLedger.size(), 1);

        const ReversalResult r = reverseBill(db(), order(3, 1, id));
        QVERIFY2(r.done, qPrintable(r.message));
        // Only the requisition's 6 come back: 20 + 6. Undoing both bills would give 20 and undoing
        // the receipt 14.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=26/0"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from 成品入库单")), receiptSide);
        QCOMPARE(rowTexts(db(), QStringLiteral("select * from 出入库单 where 引用单号 = '%1'")
                                    .arg(billNoOf(db(), QStringLiteral("成品入库单"), id))),
                 receiptLedger);
        // The requisition's posted header and the one its reversal wrote. A third would be the
        // receipt's, caught through the shared ID.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 是否红冲 = 1")), 2);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 车间领用 where 是否红冲 = 1")), 1);
        QCOMPARE(ledgerMismatches(db()), QStringList());
    }

    void checks_data()
    {
        QTest::addColumn<int>("reversalKind");
        QTest::addColumn<int>("billKind");
        QTest::addColumn<QString>("header");
        QTest::addColumn<QStringList>("lines");
        // After the posting: "编号,仓位,库存" set, "编号,仓位,-" deleted, or
        // "pad <line table>": blanks put around the lines' 编号, 名称 and 仓位.
        QTest::addColumn<QStringList>("meanwhile");
        // The goods after the reversal, or the refusal (nothing changes).
        QTest::addColumn<QString>("after");
        QTest::addColumn<QString>("refusal");

        // Names HP001, so a refusal that blamed another goods row fails even if refusing was
        // right.
        const QString short1 = stockShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        // Both lines fall on one row, 5 + 5 = 10, and 10 is exactly what it holds. Reaching 0 is
        // allowed. HP002 is not on the bill and stays at 20.
        QTest::newRow("the total equal to the stock passes")
            << 1 << 0 << "采购入库单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2", "HP001,六角螺栓,一号仓,5,0,2"}
            << QStringList{"HP001,一号仓,10"} << "HP001@一号仓=0/0 HP002@一号仓=20/0" << QString();
        // With 9 in stock each line of 5 would pass alone; only their sum of 10 exceeds it.
        QTest::newRow("one unit more is refused")
            << 1 << 0 << "采购入库单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2", "HP001,六角螺栓,一号仓,5,0,2"}
            << QStringList{"HP001,一号仓,9"} << QString() << short1;
        // The lines add up to 10 for HP001, more than either location holds, yet each location
        // needs only 5 of its 6. The sum must therefore be kept per location.
        QTest::newRow("5 and 5 at two locations holding 6 each pass")
            << 1 << 0 << "采购入库单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2", "HP001,六角螺栓,二号仓,5,0,2"}
            << QStringList{"HP001,一号仓,6", "HP001,二号仓,6"} << "HP001@一号仓=1/0 HP001@二号仓=1/0 HP002@一号仓=20/0" << QString();
        // 一号仓 has plenty, 20 + 5, but 二号仓 holds 4.5 against 5. The reversal is refused as a whole,
        // and 一号仓 keeps its stock.
        QTest::newRow("the second location short")
            << 3 << 6 << "归还单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2", "HP001,六角螺栓,二号仓,5,0,2"}
            << QStringList{"HP001,二号仓,4.5"} << QString() << short1;
        // The first line, HP002, could be removed without trouble. The missing row behind the
        // second line must stop that removal too.
        QTest::newRow("a removal from a missing row is refused")
            << 3 << 2 << "成品入库单" << QStringList{"HP002,垫片,一号仓,1,0,1", "HP001,六角螺栓,一号仓,5,0,2"}
            << QStringList{"HP001,一号仓,-"} << QString() << short1;
        // The loss put 2 into 报损仓 and only 1 is left there. The return to 一号仓 must not happen
        // either when the other half of the movement cannot.
        QTest::newRow("报损仓 short")
            << 3 << 4 << "货品报损单" << QStringList{"HP001,六角螺栓,一号仓,2,0,2"} << QStringList{"HP001,报损仓,1"} << QString() << short1;
        // A missing row at 报损仓 is refused with the same text as one that holds too little.
        QTest::newRow("报损仓 missing")
            << 3 << 4 << "货品报损单" << QStringList{"HP001,六角螺栓,一号仓,2,0,2"} << QStringList{"HP001,报损仓,-"} << QString() << short1;
        QTest::newRow("a loss returned to a deleted row at its own location")
            << 3 << 4 << "货品报损单" << QStringList{"HP001,六角螺栓,一号仓,2,0,2"} << QStringList{"HP001,一号仓,-"}
            << "HP001@一号仓=2/0 HP001@报损仓=0/0 HP002@一号仓=20/0" << QString();
        // Lines stored with blanks around their key (as older data may hold).
        QTest::newRow("a padded key finds its row")
            << 5 << 0 << "销售退货单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2"}
            << QStringList{"HP001,一号仓,5", "pad 销售退货明细"} << "HP001@一号仓=0/0 HP002@一号仓=20/0" << QString();
        // The message shows the number trimmed but the name with its blanks, as the line stores
        // it.
        QTest::newRow("a padded key short")
            << 5 << 0 << "销售退货单" << QStringList{"HP001,六角螺栓,一号仓,5,0,2"}
            << QStringList{"HP001,一号仓,4", "pad 销售退货明细"} << QString()
            << stockShortageText(QStringLiteral("HP001"), QStringLiteral(" 六角螺栓 "));
    }

    void checks()
    {
        QFETCH(int, reversalKind);
        QFETCH(int, billKind);
        QFETCH(QString, header);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, meanwhile);
        QFETCH(QString, after);
        QFETCH(QString, refusal);

        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,20,0"));
        const Posted p = post(db(), reversalKind, billKind, lines);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        for (const QString &m : meanwhile) {
            if (m.startsWith(QLatin1String("pad "))) {
                // The update has no condition: the table holds the lines of this one posting,
                // since init() emptied it. mid(4) cuts off "pad " and leaves the table name.
                execute(fixture(), QStringLiteral("update %1 set 编号 = ' ' || 编号 || ' ', 名称 = ' ' || 名称 || ' ', "
                                             "仓位 = 仓位 || ' '").arg(m.mid(4)));
                // This entry is no comma list, so splitting it and reading its third field below
                // would fail.
                continue;
            }
            const QStringList f = m.split(QLatin1Char(','));
            if (f[2] == QLatin1String("-"))
                execute(fixture(), QStringLiteral("delete from 货品目录 where 编号 = :no and 仓位 = :loc"), {{"no", f[0]}, {"loc", f[1]}});
            else
                execute(fixture(), QStringLiteral("update 货品目录 set 库存 = :s where 编号 = :no and 仓位 = :loc"),
                        {{"s", f[2].toDouble()}, {"no", f[0]}, {"loc", f[1]}});
        }
        // Taken after the disturbances and right before the reversal, so a refusal is measured
        // against what it actually found.
        const QStringList before = everything(db(), header);

        const ReversalResult r = reverseBill(db(), order(reversalKind, billKind, p.id));
        if (!refusal.isEmpty()) {
            QVERIFY(!r.done);
            QCOMPARE(r.message, refusal);
            QCOMPARE(everything(db(), header), before);
            return;
        }
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(goodsState(db()), after);
        // HP002 is the fixture's, never moved.
        QCOMPARE(ledgerMismatches(db()).filter(QStringLiteral("HP001")), QStringList());
    }

    // Goods rows deleted after a sale come back once, from the first line
    // returning to each, holding all that its lines return.
    void deletedRowsComeBackOnce()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,2"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,20,2"));
        // Two lines of HP001 with different prices and ratios, and one of HP002. The first line of
        // a goods row is meant to supply its price and ratio, so the second must leave no trace
        // except in the quantities.
        const Posted p = post(db(), 4, 0,
                              {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2,12"), QStringLiteral("HP001,六角螺栓,一号仓,4,1,3,4"),
                               QStringLiteral("HP002,垫片,一号仓,6,2,1.5,5")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // With the table empty, the returning lines are the sole source for the new rows.
        execute(fixture(), QStringLiteral("delete from 货品目录"));
        // The first line's key stored with blanks around it (as older data may hold).
        execute(fixture(), QStringLiteral("update 销售明细 set 编号 = ' HP001 ', 仓位 = '一号仓 ' where 单价 = 2"));

        const ReversalResult r = reverseBill(db(), order(4, 0, p.id));
        QVERIFY2(r.done, qPrintable(r.message));
        // HP001 comes back with 3 + 4 = 7 and 0 + 1 = 1, with price 2 and ratio 12 from its first
        // line, not 3 and 4 from its second. Number and location are stored trimmed although that
        // line was padded, and the ID is that of the reversed bill.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 名称, 仓位, 规格, 单位, 辅助单位, 条码, 供应商, 类别, 库存, 辅助库存, "
                                               "进货价, 出货价, ID, 换算比率, 助记码 from 货品目录 order by 编号")),
                 (QStringList{QStringLiteral("HP001|六角螺栓|一号仓|M8|个|盒|690HP001|DW01.东方五金|紧固件|7|1|2|2|%1|12|%2")
                                  .arg(p.id, ChnToPY(QStringLiteral("六角螺栓"))),
                              QStringLiteral("HP002|垫片|一号仓|M8|个|盒|690HP002|DW01.东方五金|紧固件|6|2|1.5|1.5|%1|3|%2")
                                  .arg(p.id, ChnToPY(QStringLiteral("垫片")))}));
        // One ledger line per goods row, starting from 0 because the row did not exist: 7 for both
        // HP001 lines together, 6 for HP002.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 数量, 辅助数量, 原有库存数量, 结存 from 出入库明细 where ID = "
                                               "(select ID from 出入库单 where 引用类别 = '红字反冲') order by 流水号")),
                 (QStringList{"HP001|7|1|0|7", "HP002|6|2|0|6"}));
        QCOMPARE(ledgerMismatches(db()), QStringList());
    }

    // All lines of a long bill, in a number of statements that does not grow
    // with its lines.
    void longBillReversedWhole()
    {
        // Each goods number gets two lines, so the bill has 1200 lines for 600 goods rows.
        const int rows = 600;
        QStringList lines;
        {
            Transaction t(fixture());
            for (int i = 0; i < rows; ++i) {
                const QString no = QStringLiteral("P%1").arg(i, 4, 10, QLatin1Char('0'));
                addGoods(fixture(), QStringLiteral("%1,零件,一号仓,10,0").arg(no));
                lines << QStringLiteral("%1,零件,一号仓,1,0,2").arg(no) << QStringLiteral("%1,零件,一号仓,2,0,2").arg(no);
            }
            t.commit();
        }
        const Posted p = post(db(), 1, 0, lines);
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购入库明细")), 1200);
        // 10 + 1 + 2 = 13 in each row proves that the posting stored every line before the
        // reversal is judged.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 库存 = 13")), rows);

        // Reset after posting and checking, and read right after the reversal, so the count covers
        // the reversal alone.
        resetStatementCounts();
        const ReversalResult r = reverseBill(db(), order(1, 0, p.id));
        const StatementCounts counts = statementCounts();
        QVERIFY2(r.done, qPrintable(r.message));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 库存 = 10")), rows);
        // Half as many ledger lines as bill lines, as the two lines of each goods number are
        // merged.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where ID = "
                                                     "(select ID from 出入库单 where 引用类别 = '红字反冲')")),
                 rows);
        QCOMPARE(ledgerMismatches(db()), QStringList());
        // One statement per goods row would already make 600, so staying below 60 shows that the
        // rows are handled in batches.
        QVERIFY2(counts.executed < 60, qPrintable(QString::number(counts.executed)));
    }

    // A failure at the ledger flag, the last write, takes everything back:
    // stock, re-created rows, the reversal's ledger, the bill's flag.
    void failureLeavesNothing()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,20,0"));
        const Posted p = post(db(), 4, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"), QStringLiteral("HP002,垫片,一号仓,4,0,1")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        // Forces the reversal to create a goods row before it fails, so the rollback has an
        // insertion to undo besides the updates.
        execute(fixture(), QStringLiteral("delete from 货品目录 where 编号 = 'HP002'"));
        const QStringList before = everything(db(), QStringLiteral("销售单"));
        {
            // Makes updates of the ledger headers fail for the length of this block. The inner
            // braces matter: the failure must be gone before the second attempt below.
            okvtest::InjectedFailure fail(fixture(), QStringLiteral("出入库单"), QStringLiteral("update"));
            // A database failure leaves as an exception, unlike a refusal, which returns a result
            // with a message.
            QVERIFY_THROWS_EXCEPTION(DbError, reverseBill(db(), order(4, 0, p.id)));
        }
        QCOMPARE(everything(db(), QStringLiteral("销售单")), before);
        // The same bill can be reversed now, which it could not if the failed attempt had left its
        // flag behind.
        const ReversalResult r = reverseBill(db(), order(4, 0, p.id));
        QVERIFY2(r.done, qPrintable(r.message));
        // HP001 goes from 17 back to 20; HP002, whose row was deleted, comes back with only the 4
        // it returns.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=20/0 HP002@一号仓=4/0"));
    }

    // A bill reversed already, or gone, is refused; nothing changes.
    void refusedBills()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        const Posted p = post(db(), 2, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));
        QVERIFY(reverseBill(db(), order(2, 0, p.id)).done);
        const QStringList before = everything(db(), QStringLiteral("采购退货单"));
        ReversalResult again = reverseBill(db(), order(2, 0, p.id));
        QVERIFY(!again.done);
        // A bill already reversed and a bill that is gone are told apart by their messages;
        // compare the second half of this test.
        QCOMPARE(again.message, okv::reversal::refusalText(2));
        QCOMPARE(everything(db(), QStringLiteral("采购退货单")), before);

        const Posted gone = post(db(), 2, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")});
        QVERIFY2(gone.error.isEmpty(), qPrintable(gone.error));
        // Removes the header only; lines and ledger stay. For a single bill the header is
        // required, unlike for the parts of a workshop transfer in workshopPartsGone().
        execute(fixture(), QStringLiteral("delete from 采购退货单 where ID = :id"), {{"id", gone.id}});
        const QStringList beforeGone = everything(db(), QStringLiteral("采购退货单"));
        const ReversalResult r = reverseBill(db(), order(2, 0, gone.id));
        QVERIFY(!r.done);
        QCOMPARE(r.message, reversedBillGoneText);
        QCOMPARE(everything(db(), QStringLiteral("采购退货单")), beforeGone);
    }

    // Two workstations reversing one bill at once: one does, the other is
    // refused, and the stock moves once.
    void twoWorkstations()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,0"));
        const Posted p = post(db(), 4, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0,2")});
        QVERIFY2(p.error.isEmpty(), qPrintable(p.error));

        ReversalResult second;
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { second = reverseBill(c, order(4, 0, p.id)); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        ReversalResult first;
        {
            Transaction held(db()); // the first reversal stays open while the second starts
            first = reverseBill(db(), order(4, 0, p.id));
            other.go();
            // Goes on only when the second reversal is waiting for a lock the first one holds, so
            // the commit below is what lets it proceed.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.done, qPrintable(first.message));
        QVERIFY(!second.done);
        // Once the lock is free the second must look at the flag as it is now. Deciding on what it
        // read before waiting would return the 3 again and give 23.
        QCOMPARE(second.message, okv::reversal::refusalText(4));
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=20/0"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单 where 引用类别 = '红字反冲'")), 1);
    }

    // Post, reverse, post again on one goods row: the ledger's last line
    // holds the stock, and the flagged headers add up to nothing.
    void postReversePost()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,20,2"));
        // Stock and auxiliary stock go from 20/2 to 15/1.5, back to 20/2 with the reversal, and to
        // 17/1.75 with the second posting.
        const Posted first = post(db(), 4, 0, {QStringLiteral("HP001,六角螺栓,一号仓,5,0.5,2")});
        QVERIFY2(first.error.isEmpty(), qPrintable(first.error));
        QVERIFY(reverseBill(db(), order(4, 0, first.id)).done);
        const Posted second = post(db(), 4, 0, {QStringLiteral("HP001,六角螺栓,一号仓,3,0.25,2")});
        QVERIFY2(second.error.isEmpty(), qPrintable(second.error));

        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=17/1.75"));
        QCOMPARE(ledgerMismatches(db()), QStringList());
        // Adds up the ledger with receipts positive and issues negative, for flagged or unflagged
        // headers as the placeholder says. Reports that leave out flagged headers get a right
        // total only if the flagged ones cancel out.
        const QString signedSum = QStringLiteral(
            "select sum(case when l.类型 = '入库' then l.数量 else -l.数量 end), "
            "sum(case when l.类型 = '入库' then l.辅助数量 else -l.辅助数量 end) "
            "from 出入库明细 l join 出入库单 h on h.ID = l.ID where h.是否红冲 = %1");
        // The first sale's -5 and its reversal's +5 cancel, as do the auxiliary -0.5 and +0.5.
        QCOMPARE(rowTexts(db(), signedSum.arg(1)), QStringList{QStringLiteral("0|0")});
        // What remains is the second sale alone, the same as the change from 20/2 to 17/1.75.
        QCOMPARE(rowTexts(db(), signedSum.arg(0)), QStringList{QStringLiteral("-3|-0.25")});
    }
};

QTEST_MAIN(TestReversal)
#include "tst_reversal.moc"
