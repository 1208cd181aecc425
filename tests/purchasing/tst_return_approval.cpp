// The purchase-return approval: stock out per goods row, the "CK-" ledger,
// each line's own stock columns and the bill's state and amounts; refusals
// and failures that leave nothing behind; a second approval, one after a
// cancel, and two workstations racing for one goods row's stock; the guard
// of the bill's line changes and the totals after a line change.

#include "AuditLines.h"
#include "Clock.h"
#include "GoodsPicker.h"
#include "GoodsStock.h"
#include "LineEditor.h"
#include "PurchaseReturns.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QtTest>

using namespace okv;
using namespace okv::purchasing;

using okvtest::readRow;
using okvtest::readRows;

namespace {

// The state a bill must hold to be approved or cancelled. addReturn stores it by default, and the
// tests compare stateOf() with it to show that a bill was left alone.
const QString pending = QStringLiteral("待审核");

// "编号,名称,仓位,库存,辅助库存"
void addGoods(const QSqlDatabase &db, const QString &spec)
{
    // The split keeps empty parts, so "HP004,扳手,,5,0" still has five fields and stores an empty
    // 仓位. The parts are read by position without a length check, so a spec must spell out all
    // five.
    const QStringList f = spec.split(QLatin1Char(','));
    // Rows of one 编号 at two locations get the same ID here, so number and location together tell
    // them apart. The 助记码 is built from both, "M-HP001一号仓" against "M-HP001二号仓", so a posted
    // line's 拼音码 shows which row it was taken from.
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 助记码, 进货价, 出货价, 警戒库存) "
                           "values (:id, :no, :name, :loc, :stock, :aux, :m, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + f[0]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"stock", f[3].toDouble()},
             {"aux", f[4].toDouble()}, {"m", QStringLiteral("M-") + f[0] + f[2]}});
}

void addReturn(const QSqlDatabase &db, const QString &id, const QString &billNo, const QString &state = pending)
{
    // The header amounts are fixed at 9, 9 and 0 whatever lines are added, so an approval that
    // recomputed them would show. The date is a day before the one approval() uses, and the quotes
    // in 备注 must survive the copy into the ledger.
    execute(db,
            QStringLiteral("insert into 采购退货单 (ID, 单据编号, 日期, 经办人, 供应商, 合计应收, 备注, 当前状态, 单据类别, "
                           "供应商编号, 实际收款, 挂账金额, 时间) values (:id, :no, '2024-03-01', 'E01.张三', :supplier, 9, :remark, "
                           ":state, '采购退货', 'DW01', 9, 0, '10:00:00')"),
            {{"id", id}, {"no", billNo}, {"supplier", QStringLiteral("DW01.东方五金")},
             {"remark", QStringLiteral("it's 'bad'")}, {"state", state}});
}

// "编号,名称,仓位,数量,辅助数量,单价"; returns the line's 流水号.
qlonglong addLine(const QSqlDatabase &db, const QString &billId, const QString &spec)
{
    // Nothing is trimmed here: " HP001 " reaches the table with its blanks, which the tests of the
    // goods key and of the ledger's stored texts depend on.
    const QStringList f = spec.split(QLatin1Char(','));
    // The stock columns 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 and 拼音码 are left out of the insert; lineStock()
    // reads a null 结存 as a line not yet posted.
    Sql q(db, QStringLiteral("insert into 采购退货明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                             "仓位, 供应商, 类别, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, :amount, "
                             ":id, :barcode, :loc, 'DW01.东方五金', '紧固件', 10)"));
    // 金额 is quantity times price, so "3,0.3,2.5" stores 7.5. Just the barcode uses the trimmed
    // number, giving 690HP001 for " HP001" as well.
    q.exec({{"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"qty", f[3].toDouble()}, {"aux", f[4].toDouble()},
            {"price", f[5].toDouble()}, {"amount", f[3].toDouble() * f[5].toDouble()}, {"id", billId},
            {"barcode", QStringLiteral("690") + f[0].trimmed()}});
    return lastInsertKey(q);
}

QString num(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble());
}

// Every goods row as "编号@仓位=库存/辅助库存", sorted.
QString goodsState(const QSqlDatabase &db)
{
    // The query has no order by and the sort is done on the finished texts, so the result depends
    // neither on the row order after updates nor on the server's collation. HP001@一号仓 comes before
    // HP001@二号仓 by code unit.
    QStringList parts;
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存 from 货品目录")))
        parts << QStringLiteral("%1@%2=%3/%4").arg(g["编号"].toString(), g["仓位"].toString(), num(g["库存"]), num(g["辅助库存"]));
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char(' '));
}

// Each line's stock columns in entry order: "before>after aux before>after 拼音码", "-" when not posted.
QStringList lineStock(const QSqlDatabase &db, const QString &billId)
{
    // A posted line of 4 with auxiliary 2, taken from a row holding 4 and 2, reads "4>0 2>0
    // M-HP002一号仓". Whether a line counts as posted is decided by 结存 alone.
    QStringList out;
    for (const QVariantMap &l : readRows(db, QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存, 拼音码 "
                                                            "from 采购退货明细 where ID = :id order by 流水号"),
                                         {{"id", billId}}))
        out << (l["结存"].isNull() ? QStringLiteral("-")
                                   : QStringLiteral("%1>%2 %3>%4 %5")
                                         .arg(num(l["原有库存数量"]), num(l["结存"]), num(l["原有辅助数量"]),
                                              num(l["辅助库存结存"]), l["拼音码"].toString()));
    return out;
}

// Everything an approval could change.
QString snapshot(const QSqlDatabase &db)
{
    // The pieces are joined into one text so that a single comparison covers stock, ledger and
    // bills. For the lines it holds their number and their stock columns, not quantity or amount,
    // so a test of an edited quantity needs a check of its own.
    QStringList parts{goodsState(db)};
    // Row counts are enough for the ledger tables, since a posting adds rows to them. The names
    // are narrow literals with Chinese text and must go through fromUtf8; a Latin-1 conversion
    // would garble the SQL.
    for (const char *t : {"出入库单", "出入库明细", "采购退货明细"})
        parts << QString::fromUtf8(t) + QLatin1Char('=')
                     + QString::number(okvtest::count(db, QStringLiteral("select count(*) from ") + QString::fromUtf8(t)));
    for (const QVariantMap &r : readRows(db, QStringLiteral("select ID, 当前状态, 审核人, 审核日期, 合计应收, 实际收款, 挂账金额 "
                                                            "from 采购退货单 order by 流水号"))) {
        // The state directly follows the ID, as in "T1:待审核:", and approvalAfterCancelRefused edits
        // exactly that piece of the text. A change of this layout has to be carried over there.
        parts << QStringLiteral("%1:%2:%3:%4:%5/%6/%7")
                     .arg(r["ID"].toString(), r["当前状态"].toString(), r["审核人"].toString(), r["审核日期"].toString(),
                          num(r["合计应收"]), num(r["实际收款"]), num(r["挂账金额"]));
        // Each bill's line entries follow its own header entry, so stock columns written to
        // another bill's line change the text too.
        parts << lineStock(db, r["ID"].toString());
    }
    return parts.join(QLatin1Char(' '));
}

QString stateOf(const QSqlDatabase &db, const QString &id)
{
    return readRow(db, QStringLiteral("select 当前状态 from 采购退货单 where ID = :id"), {{"id", id}}).value("当前状态").toString();
}

} // namespace

// Each test seeds rows through fixture(), runs the purchasing code on db() or on a further
// connection, and reads the outcome back through db(). Seeds must therefore be committed before
// the code under test can see them. One database serves the whole run and init() empties it before
// each test and data row. Tests that expect a refusal compare snapshot() before and after the
// call, while successful approvals are checked through goodsState(), lineStock() and the ledger
// tables.
class TestReturnApproval : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Both accessors dereference m_db, which exists from initTestCase() until cleanupTestCase(). A
    // skip in initTestCase() keeps the test functions from running, so they do not meet the null
    // pointer.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The amounts are passed as text because approveReturn() parses them itself, which the
    // refusals with "9元" and "1.2.3" rely on. The defaults repeat the 9 and 0 of addReturn(), so a
    // plain approval leaves the bill's amounts as seeded.
    static ReturnApproval approval(const QString &billId, const QString &received = QStringLiteral("9"),
                                   const QString &owed = QStringLiteral("0"))
    {
        // The values fill ReturnApproval by member order: bill, auditor, date, received, owed. The
        // three texts at the end would still compile if swapped, so keep to the order of the
        // struct.
        return {billId, QStringLiteral("E05.审核员"), QStringLiteral("2024-03-02"), received, owed};
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Must be in place before changeOfABillNoLongerPending, where the goods picker and the
        // line editor are called directly and have to refuse with the purchase return's own text.
        registerPurchaseReturnGuard();
    }

    void init()
    {
        // The ledger tables are emptied with the rest, because the tests expect the number
        // CK-240301-001 and exactly one ledger header. A header left by an earlier test would
        // break both.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "采购退货单", "采购退货明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // The ledger number takes its 240301 from this day rather than from the approval's date
        // 2024-03-02. Moving the clock means changing the expected CK- numbers.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        // A process-wide variable that changeOfABillNoLongerPending sets; it is cleared so that no
        // later test works on that bill by accident.
        currentBillId.clear();
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // Stock after the approval, each line's stock columns ("-": passed over)
    // and the ledger lines written.
    void approvals_data()
    {
        // "after" is in the format of goodsState() and "stock" in that of lineStock(), one entry
        // per line in entry order. ledgerLines counts posted lines, so it is smaller than the
        // number of lines whenever one is passed over.
        QTest::addColumn<QStringList>("goods");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("stock");
        QTest::addColumn<int>("ledgerLines");

        // 5 + 4 over both locations exceeds each, yet each location covers its own line.
        QTest::newRow("one goods at two locations, each covered")
            << QStringList{"HP001,六角螺栓,一号仓,5,1", "HP001,六角螺栓,二号仓,4,2"}
            << QStringList{"HP001,六角螺栓,一号仓,5,0.5,2", "HP001,六角螺栓,二号仓,4,2,2"}
            << "HP001@一号仓=0/0.5 HP001@二号仓=0/0"
            << QStringList{"5>0 1>0.5 M-HP001一号仓", "4>0 2>0 M-HP001二号仓"} << 2;
        // The empty row must not count as a shortage for a line that takes nothing. HP003 gets "-"
        // and no ledger line, and the line after it is still posted, 10 - 1 = 9.
        QTest::newRow("a quantity-0 line on an empty row is passed over")
            << QStringList{"HP001,六角螺栓,一号仓,10,0", "HP003,弹簧,一号仓,0,0"}
            << QStringList{"HP003,弹簧,一号仓,0,0,4", "HP001,六角螺栓,一号仓,1,0,2"}
            << "HP001@一号仓=9/0 HP003@一号仓=0/0" << QStringList{"-", "10>9 0>0 M-HP001一号仓"} << 1;
        // With quantity 0 the missing goods row does not matter; the same situation with quantity
        // 1 is refused in refusals_data.
        QTest::newRow("a quantity-0 line on a missing row is passed over")
            << QStringList{"HP001,六角螺栓,一号仓,10,0"}
            << QStringList{"HP009,无此货,一号仓,0,0,4", "HP001,六角螺栓,一号仓,1,0,2"}
            << "HP001@一号仓=9/0" << QStringList{"-", "10>9 0>0 M-HP001一号仓"} << 1;
        // The second line's turn finds the row emptied by the first.
        QTest::newRow("a row emptied by an earlier line")
            << QStringList{"HP002,垫片,一号仓,4,2"}
            << QStringList{"HP002,垫片,一号仓,4,2,1", "HP002,垫片,一号仓,0,0,1"}
            << "HP002@一号仓=0/0" << QStringList{"4>0 2>0 M-HP002一号仓", "-"} << 1;
        // Both lines share number, name and location, so their stock columns can be told apart by
        // 流水号 alone. The second starts where the first ended: 10 - 3 = 7 and 7 - 2 = 5, auxiliary
        // 1 - 0.3 = 0.7 and 0.7 - 0.2 = 0.5.
        QTest::newRow("equal lines keep each its own posting")
            << QStringList{"HP001,六角螺栓,一号仓,10,1"}
            << QStringList{"HP001,六角螺栓,一号仓,3,0.3,2", "HP001,六角螺栓,一号仓,2,0.2,2"}
            << "HP001@一号仓=5/0.5" << QStringList{"10>7 1>0.7 M-HP001一号仓", "7>5 0.7>0.5 M-HP001一号仓"} << 2;
        // Number and location are trimmed for the lookup, so " HP001 " at " 一号仓" finds the stored
        // row and takes 10 - 3 = 7 from it.
        QTest::newRow("blanks around the goods key")
            << QStringList{"HP001,六角螺栓,一号仓,10,0"} << QStringList{" HP001 ,六角螺栓 , 一号仓,3,0,2"}
            << "HP001@一号仓=7/0" << QStringList{"10>7 0>0 M-HP001一号仓"} << 1;
        // An empty 仓位 is a location of its own and not a wildcard: 5 - 2 = 3 comes from the row
        // without one, and the row at 一号仓 keeps its 1, which could not have covered the line.
        QTest::newRow("a line without location takes the row without one")
            << QStringList{"HP004,扳手,,5,0", "HP004,扳手,一号仓,1,0"} << QStringList{"HP004,扳手,,2,0,3"}
            << "HP004@=3/0 HP004@一号仓=1/0" << QStringList{"5>3 0>0 M-HP004"} << 1;
        // A bill without lines can still be approved. It changes state and gets a ledger header,
        // with no ledger lines and no stock moved.
        QTest::newRow("no lines: an empty ledger header")
            << QStringList{"HP001,六角螺栓,一号仓,10,0"} << QStringList{} << "HP001@一号仓=10/0" << QStringList{} << 0;
    }

    void approvals()
    {
        QFETCH(QStringList, goods);
        QFETCH(QStringList, lines);
        QFETCH(QString, after);
        QFETCH(QStringList, stock);
        QFETCH(int, ledgerLines);
        // The goods are entered in the order of the data row, which has no effect on the result
        // since goodsState() sorts.
        for (const QString &g : goods)
            addGoods(fixture(), g);
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("T1"), l);

        const ReturnApprovalResult r = approveReturn(db(), approval(QStringLiteral("T1")));
        // The message is passed along so that a refusal shows its reason in the test output
        // instead of just a false value.
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("采购退货审核成功货品成功出库"));
        QCOMPARE(r.ledgerNo, QStringLiteral("CK-240301-001"));
        // The reported count is checked here and the rows in 出入库明细 further down against the same
        // figure, so the result and the table cannot drift apart.
        QCOMPARE(r.postedLines, ledgerLines);
        QCOMPARE(goodsState(db()), after);
        QCOMPARE(lineStock(db(), QStringLiteral("T1")), stock);
        // One header per approval, also for the data rows in which some or all lines leave no
        // ledger line.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), ledgerLines);
        QCOMPARE(stateOf(db(), QStringLiteral("T1")), QStringLiteral("已审核"));
    }

    // The ledger header and lines with the Part's values, from the stored
    // bill; the bill's auditor, date, state and amounts.
    void approvalWritesLedgerAndBill()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,4,2"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        // The blanks before the number and after the name are the point of this line: the lookup
        // must find HP001 in spite of them, while the ledger keeps both texts exactly as stored.
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral(" HP001,六角螺栓 ,一号仓,3,0.3,2.5"));
        // Fractions in both units: 4 - 1.25 = 2.75 and auxiliary 2 - 0.5 = 1.5, so a rounding to
        // whole pieces would be seen.
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP002,垫片,一号仓,1.25,0.5,1"));

        // 7.25 + 1.5 is 8.75 and not the bill's 9. Both amounts are stored as given and 合计应收 stays
        // 9, so the approval neither balances nor recomputes them.
        const ReturnApprovalResult r = approveReturn(db(), approval(QStringLiteral("T1"), "7.25", "1.5"));
        QVERIFY2(r.approved, qPrintable(r.message));

        const QVariantMap h = readRow(db(), QStringLiteral("select * from 出入库单"));
        const QString ledgerId = h["ID"].toString();
        // The ID is generated, so just its length can be fixed. It is kept in ledgerId to check
        // that the ledger lines carry the same one.
        QCOMPARE(ledgerId.size(), 24);
        QCOMPARE(h["单据编号"].toString(), r.ledgerNo);
        QCOMPARE(h["引用单号"].toString(), QStringLiteral("CGTH-240301-001"));
        QCOMPARE(h["引用ID"].toString(), QStringLiteral("T1"));
        QCOMPARE(h["引用类别"].toString(), QStringLiteral("采购退货"));
        QCOMPARE(h["原因"].toString(), QStringLiteral("采购退货"));
        QCOMPARE(h["单据类别"].toString(), QStringLiteral("出库"));
        // Both ledger dates are the approval's day, not the bill's 2024-03-01 and not the day of
        // the test clock.
        QCOMPARE(h["制单日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(h["审核日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(h["制单人"].toString(), QStringLiteral("E05.审核员"));
        QCOMPARE(h["审核人"].toString(), QStringLiteral("E05.审核员"));
        QCOMPARE(h["当前状态"].toString(), QStringLiteral("已审核"));
        // The two kinds of quote come back unchanged, so the remark travels as a value and is not
        // pasted into the SQL text.
        QCOMPARE(h["单据备注"].toString(), QStringLiteral("it's 'bad'"));
        QCOMPARE(h["相关单位"].toString(), QStringLiteral("DW01.东方五金"));
        QCOMPARE(h["单位编号"].toString(), QStringLiteral("DW01"));
        QCOMPARE(h["联系人"].toString(), QString());
        QVERIFY(h["相关部门"].toString().isEmpty());

        // Every ledger line is folded into one text so that a difference shows the whole line. Its
        // ID prints as "CK" when it matches the header; otherwise the stray ID itself appears in
        // the failure output.
        QStringList ledger;
        for (const QVariantMap &l : readRows(db(), QStringLiteral("select * from 出入库明细 order by 流水号")))
            ledger << QStringList{l["ID"].toString() == ledgerId ? QStringLiteral("CK") : l["ID"].toString(),
                                  l["类型"].toString(), l["编号"].toString(), l["名称"].toString(), l["仓位"].toString(),
                                  QStringLiteral("%1x%2=%3").arg(num(l["数量"]), num(l["单价"]), num(l["金额"])),
                                  l["单位"].toString(),
                                  QStringLiteral("%1>%2 %3>%4 %5")
                                      .arg(num(l["原有库存数量"]), num(l["结存"]), num(l["原有辅助数量"]),
                                           num(l["辅助库存结存"]), l["拼音码"].toString()),
                                  QStringLiteral("r") + num(l["换算比率"]),
                                  num(l["辅助数量"]) + QLatin1Char('/') + l["辅助单位"].toString(),
                                  l["供应商"].toString(), l["条码"].toString(), l["类别"].toString(), l["规格"].toString()}
                          .join(QLatin1Char('|'));
        // 编号 and 名称 as stored, not trimmed.
        QCOMPARE(ledger, (QStringList{
                             "CK|出库| HP001|六角螺栓 |一号仓|3x2.5=7.5|个|10>7 1>0.7 M-HP001一号仓|r10|0.3/盒|DW01.东方五金|690HP001|紧固件|M8",
                             "CK|出库|HP002|垫片|一号仓|1.25x1=1.25|个|4>2.75 2>1.5 M-HP002一号仓|r10|0.5/盒|DW01.东方五金|690HP002|紧固件|M8",
                         }));

        const QVariantMap bill = readRow(db(), QStringLiteral("select * from 采购退货单 where ID = 'T1'"));
        QCOMPARE(bill["当前状态"].toString(), QStringLiteral("已审核"));
        QCOMPARE(bill["审核人"].toString(), QStringLiteral("E05.审核员"));
        QCOMPARE(bill["审核日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(bill["实际收款"].toDouble(), 7.25);
        QCOMPARE(bill["挂账金额"].toDouble(), 1.5);
        // The total is still the 9 that addReturn() stored, although the two lines add up to 7.5 +
        // 1.25 = 8.75.
        QCOMPARE(bill["合计应收"].toDouble(), 9.0);
        QVERIFY2(r.ledgerNo.startsWith(QStringLiteral("CK-")), qPrintable(r.ledgerNo));
    }

    // The approval's date, however spelt, is stored as a day in the bill and
    // the ledger alike; no day at all is refused with nothing changed.
    void approvalDateReadAsADay()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,1,0,2"));
        ReturnApproval a = approval(QStringLiteral("T1"));
        // February 2024 has 29 days, so this text has the right shape but names no day. The
        // refusal must quote it as entered.
        a.date = QStringLiteral("2024-02-30");
        const QString before = snapshot(db());
        const ReturnApprovalResult refused = approveReturn(db(), a);
        QVERIFY(!refused.approved);
        QCOMPARE(refused.message, QStringLiteral("审核日期“2024-02-30”不是有效的日期，请按 2024-03-01 的格式输入。"));
        QCOMPARE(snapshot(db()), before);

        // The same bill is used again, which also shows that the refused attempt left it pending.
        // Slashes and single digits are accepted and stored as 2024-03-02.
        a.date = QStringLiteral("2024/3/2");
        const ReturnApprovalResult r = approveReturn(db(), a);
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(readRow(db(), QStringLiteral("select 审核日期 from 采购退货单 where ID = 'T1'"))["审核日期"].toString(),
                 QStringLiteral("2024-03-02"));
        QCOMPARE(readRow(db(), QStringLiteral("select 制单日期 from 出入库单"))["制单日期"].toString(), QStringLiteral("2024-03-02"));
    }

    // Empty amounts are stored as 0.
    void emptyAmountsAreZero()
    {
        // The bill needs no lines or goods here, since a return without lines can be approved.
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        QVERIFY(approveReturn(db(), approval(QStringLiteral("T1"), QString(), QStringLiteral(" "))).approved);
        const QVariantMap bill = readRow(db(), QStringLiteral("select 实际收款, 挂账金额 from 采购退货单 where ID = 'T1'"));
        QCOMPARE(num(bill["实际收款"]), QStringLiteral("0"));
        QCOMPARE(num(bill["挂账金额"]), QStringLiteral("0"));
    }

    // A bill of 1,200 lines is posted whole.
    void approvalTakesEveryLine()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,5000,0"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        {
            // The inserts share one transaction, and the commit must come before approveReturn(),
            // which works on another connection and would not see uncommitted lines.
            Transaction t(fixture());
            for (int i = 0; i < 1200; ++i)
                addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,1,0,1"));
            t.commit();
        }
        const ReturnApprovalResult r = approveReturn(db(), approval(QStringLiteral("T1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.postedLines, 1200);
        // 5000 - 1200 × 1 = 3800. Reading the lines in limited portions would leave more stock
        // than that.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=3800/0"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1200);
        // The last line took the 1,200th unit.
        QCOMPARE(lineStock(db(), QStringLiteral("T1")).last(), QStringLiteral("3801>3800 0>0 M-HP001一号仓"));
        // Counts the lines that got no stock columns, so a gap in the middle is found as well as
        // one at the end.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购退货明细 where 结存 is null")), 0);
    }

    void refusals_data()
    {
        // billId is the ID handed to the approval. The seeded bill is T1 in all rows, so "T9" asks
        // for one that does not exist.
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("billId");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("message");

        // One unit out of ten in stock, so in the rows using it a refusal can come from the state,
        // the bill ID or the amounts, and not from a shortage.
        const QStringList oneLine{"HP001,六角螺栓,一号仓,1,0,2"};
        // 6 and 5 each fit into the stock of 10, their sum of 11 does not. The line of another
        // goods between them makes sure that the need is judged per goods row and not just for
        // neighbouring lines.
        QTest::newRow("two lines of one row over its stock")
            << pending << QStringList{"HP001,六角螺栓,一号仓,6,0,2", "HP002,垫片,一号仓,1,0,1", "HP001,六角螺栓,一号仓,5,0,2"}
            << "T1" << "9" << "0" << stockShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        // The name as stored, the number trimmed.
        QTest::newRow("a missing goods row")
            << pending << QStringList{"HP002,垫片,一号仓,1,0,1", " HP001,六角螺栓 ,三号仓,1,0,2"} << "T1" << "9" << "0"
            << QStringLiteral("货品编号:HP001名称:六角螺栓 库存不足,操作被取消");
        QTest::newRow("already approved") << "已审核" << oneLine << "T1" << "9" << "0" << returnNotPendingText;
        QTest::newRow("cancelled") << "取消" << oneLine << "T1" << "9" << "0" << returnNotPendingText;
        // An unknown bill gets the same answer as one that is no longer pending, so a caller
        // cannot tell the two apart by the text.
        QTest::newRow("no such bill") << pending << oneLine << "T9" << "9" << "0" << returnNotPendingText;
        QTest::newRow("实际收款 not a number") << pending << oneLine << "T1" << "9元" << "0" << receivedNotNumberText;
        QTest::newRow("挂账金额 not a number") << pending << oneLine << "T1" << "9" << "1.2.3" << owedNotNumberText;
    }

    // A refusal changes nothing at all.
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        QFETCH(QString, billId);
        QFETCH(QString, received);
        QFETCH(QString, owed);
        QFETCH(QString, message);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,一号仓,4,2"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"), state);
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("T1"), l);
        // Taken after seeding, so it already holds the bill in the state of the data row.
        const QString before = snapshot(db());

        const ReturnApprovalResult r = approveReturn(db(), approval(billId, received, owed));
        QVERIFY(!r.approved);
        QCOMPARE(r.message, message);
        // A refused approval must not report a ledger number, since no ledger was written.
        QVERIFY(r.ledgerNo.isEmpty());
        QCOMPARE(snapshot(db()), before);
    }

    // A failure at the bill's update, the last statement, undoes the stock,
    // the lines' stock columns and the ledger.
    void failureAtTheBillUpdateUndoesAll()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        const QString before = snapshot(db());
        // Declared outside the block because both are judged after the injected failure is gone
        // again.
        QString error, after;
        {
            // Makes updates of 采购退货单 fail for as long as the object lives. The statements before
            // that one have run by then, so there is something to undo.
            okvtest::InjectedFailure failure(fixture(), QStringLiteral("采购退货单"), QStringLiteral("update"));
            // Two outcomes are accepted, a refusal with a message or a thrown DbError, as long as
            // the injected text is in it. An approval yields "approved", which fails the check
            // below.
            try {
                const ReturnApprovalResult r = approveReturn(db(), approval(QStringLiteral("T1")));
                error = r.approved ? QStringLiteral("approved") : r.message;
            } catch (const DbError &e) {
                error = e.detail();
            }
            after = snapshot(db());
        }
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
        // With the failure removed the same bill goes through, so the undone attempt left it
        // pending and the stock available.
        QVERIFY(approveReturn(db(), approval(QStringLiteral("T1"))).approved);
    }

    // Approving again, here or at a workstation that still lists the bill,
    // is refused and takes nothing twice.
    void secondApprovalRefused()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        QVERIFY(approveReturn(db(), approval(QStringLiteral("T1"))).approved);
        // The baseline is the state after the first approval; all the later attempts have to leave
        // exactly this.
        const QString approved = snapshot(db());

        const ReturnApprovalResult again = approveReturn(db(), approval(QStringLiteral("T1")));
        QVERIFY(!again.approved);
        QCOMPARE(again.message, returnNotPendingText);
        // Runs on a separate connection, which knows of the first approval just what was
        // committed. The refusal there must thus come from the stored state.
        m_db->elsewhere([](const QSqlDatabase &other) {
            const ReturnApprovalResult there = approveReturn(other, approval(QStringLiteral("T1")));
            QVERIFY(!there.approved);
            QCOMPARE(there.message, returnNotPendingText);
        });
        // An approved bill cannot be cancelled either; cancelReturn() reports this by false.
        QVERIFY(!cancelReturn(db(), QStringLiteral("T1")));
        QCOMPARE(snapshot(db()), approved);
        // 10 - 3 = 7. A second posting would have left 4.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=7/1"));
    }

    // 取消 marks only a pending bill, and nothing else of it; the approval
    // afterwards is refused, here and elsewhere.
    void approvalAfterCancelRefused()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        // A second pending bill that must stay as it is, to show that cancelling goes by ID.
        addReturn(fixture(), QStringLiteral("T2"), QStringLiteral("CGTH-240301-002"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        const QString before = snapshot(db());

        QVERIFY(cancelReturn(db(), QStringLiteral("T1")));
        // The expected text is the old one with T1's state exchanged, so auditor, audit date,
        // amounts, lines and stock have to be the same as before.
        QString expected = before;
        expected.replace(QStringLiteral("T1:待审核"), QStringLiteral("T1:取消"));
        QCOMPARE(snapshot(db()), expected);
        QCOMPARE(stateOf(db(), QStringLiteral("T2")), pending);
        // Neither a bill already cancelled nor an unknown one counts as marked; both calls return
        // false.
        QVERIFY(!cancelReturn(db(), QStringLiteral("T1")));
        QVERIFY(!cancelReturn(db(), QStringLiteral("T9")));

        const ReturnApprovalResult r = approveReturn(db(), approval(QStringLiteral("T1")));
        QVERIFY(!r.approved);
        QCOMPARE(r.message, returnNotPendingText);
        m_db->elsewhere([](const QSqlDatabase &other) {
            QCOMPARE(approveReturn(other, approval(QStringLiteral("T1"))).message, returnNotPendingText);
        });
        QCOMPARE(snapshot(db()), expected);
    }

    // Two returns that together exceed one goods row's stock, approved at two
    // workstations at once: the second waits for the first's lock and is
    // refused; the stock is taken once.
    void racingReturnsExceedingOneRow()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,0"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        addReturn(fixture(), QStringLiteral("T2"), QStringLiteral("CGTH-240301-002"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,6,0,2"));
        addLine(fixture(), QStringLiteral("T2"), QStringLiteral("HP001,六角螺栓,一号仓,5,0,2"));

        // Declared before the workstation because its callback writes here by reference. It may be
        // read after join() and not sooner.
        ReturnApprovalResult second;
        // The callback waits for go(), so the second approval cannot overtake the first and the
        // outcome stays predictable.
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            second = approveReturn(c, approval(QStringLiteral("T2")));
        });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        ReturnApprovalResult first;
        {
            // approveReturn() runs inside this outer transaction, so its row locks last until
            // held.commit(). Without it the first approval would be finished before the second
            // began and no race would take place.
            Transaction held(db()); // the first approval stays open while the second starts
            first = approveReturn(db(), approval(QStringLiteral("T1")));
            other.go();
            // Committing just after go() could let the second approval start too late to meet the
            // lock. Waiting until the server shows a blocked connection makes sure that it does.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();

        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.approved, qPrintable(first.message));
        QVERIFY(!second.approved);
        // After the wait the second approval must judge the stock as it is now, 10 - 6 = 4 for a
        // line of 5. With the old value of 10 it would have passed.
        QCOMPARE(second.message, stockShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓")));
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@一号仓=4/0"));
        QCOMPARE(stateOf(db(), QStringLiteral("T1")), QStringLiteral("已审核"));
        QCOMPARE(stateOf(db(), QStringLiteral("T2")), pending);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1);
    }

    // After a line change the bill's 合计应收 and 实际收款 are the lines' sum
    // and 挂账金额 0; a deleted line goes with the same rewrite.
    void totalsAfterALineChange()
    {
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        addReturn(fixture(), QStringLiteral("T2"), QStringLiteral("CGTH-240301-002"));
        // Gives both bills a debt of 4, so that the reset to 0 is visible on T1 and its absence on
        // T2.
        execute(fixture(), QStringLiteral("update 采购退货单 set 挂账金额 = 4"));
        addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2.5"));
        const qlonglong second = addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP002,垫片,一号仓,2,0,0.25"));
        // T2's amount of 100 would show at once in T1's total if the sum were not limited to one
        // bill.
        addLine(fixture(), QStringLiteral("T2"), QStringLiteral("HP002,垫片,一号仓,100,0,1"));
        auto amounts = [this](const QString &id) {
            const QVariantMap r = readRow(db(), QStringLiteral("select 合计应收, 实际收款, 挂账金额 from 采购退货单 where ID = :id"),
                                          {{"id", id}});
            return QStringLiteral("%1/%2/%3").arg(num(r["合计应收"]), num(r["实际收款"]), num(r["挂账金额"]));
        };

        // 3 × 2.5 + 2 × 0.25 = 8. The returned totals and the stored ones are checked separately.
        const ReturnTotals t = recomputeReturnTotals(db(), QStringLiteral("T1"));
        QCOMPARE(t.total, 8.0);
        QCOMPARE(t.received, 8.0);
        QCOMPARE(t.owed, 0.0);
        QCOMPARE(amounts(QStringLiteral("T1")), QStringLiteral("8/8/0"));
        QCOMPARE(amounts(QStringLiteral("T2")), QStringLiteral("9/9/4"));

        // A line of another bill is not deleted through this one.
        QCOMPARE(deleteReturnLine(db(), QStringLiteral("T2"), QString::number(second)), 0);
        // The result is the number of lines deleted. The totals follow in the same call without
        // another recompute, 8 - 0.5 = 7.5.
        QCOMPARE(deleteReturnLine(db(), QStringLiteral("T1"), QString::number(second)), 1);
        QCOMPARE(amounts(QStringLiteral("T1")), QStringLiteral("7.5/7.5/0"));
        // Removed behind the function's back, so that the recompute meets a bill without lines. An
        // SQL sum over no rows is null, which must arrive as 0 in the result and in the table.
        execute(fixture(), QStringLiteral("delete from 采购退货明细 where ID = 'T1'"));
        QCOMPARE(recomputeReturnTotals(db(), QStringLiteral("T1")).total, 0.0);
        QCOMPARE(amounts(QStringLiteral("T1")), QStringLiteral("0/0/0"));
    }

    void changeOfABillNoLongerPending_data()
    {
        QTest::addColumn<QString>("change");
        for (const char *c : {"add", "edit", "delete", "totals"})
            QTest::newRow(c) << QString::fromLatin1(c);
    }

    // Another workstation approved the bill: adding a line through the goods
    // picker, editing one through the line editor, deleting one and the
    // totals rewrite are refused with our text and change nothing.
    void changeOfABillNoLongerPending()
    {
        QFETCH(QString, change);
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,一号仓,10,1"));
        addReturn(fixture(), QStringLiteral("T1"), QStringLiteral("CGTH-240301-001"));
        const qlonglong line = addLine(fixture(), QStringLiteral("T1"), QStringLiteral("HP001,六角螺栓,一号仓,3,0,2"));
        // insertAuditLine() and updateStoredLine() are given no bill ID, so the open bill has to
        // be set here first.
        currentBillId = QStringLiteral("T1");
        m_db->elsewhere([](const QSqlDatabase &other) { QVERIFY(approveReturn(other, approval(QStringLiteral("T1"))).approved); });
        // Taken after the approval elsewhere, as the baseline is the approved bill with its stock
        // already out.
        const QString before = snapshot(db());

        QString refused;
        try {
            if (change == QLatin1String("add")) {
                repairFit fit;
                fit.fitNo = QStringLiteral("HP001");
                fit.fitName = QStringLiteral("六角螺栓");
                fit.fitLocation = QStringLiteral("一号仓");
                fit.fitPurchasePrice = QStringLiteral("2");
                fit.fitQuantity = QStringLiteral("1");
                fit.fitAmount = QStringLiteral("2");
                // 3 is the audit kind of purchase returns, the value the return audit window
                // leaves in auditKind when it opens the line dialogs.
                picker::insertAuditLine(db(), 3, fit);
            } else if (change == QLatin1String("edit")) {
                // A change from 3 to 5 pieces at price 2, amount 10, so it would be visible in the
                // stored line had it gone through.
                lineeditor::LineValues v;
                v.quantity = QStringLiteral("5");
                v.price = QStringLiteral("2");
                v.amount = QStringLiteral("10");
                v.auxQuantity = QStringLiteral("0");
                lineeditor::updateStoredLine(db(), 3, QString::number(line), v);
            } else if (change == QLatin1String("delete")) {
                deleteReturnLine(db(), QStringLiteral("T1"), QString::number(line));
            } else {
                recomputeReturnTotals(db(), QStringLiteral("T1"));
            }
        } catch (const AuditBillRefused &e) {
            refused = e.message();
        }
        // refused stays empty if nothing is thrown, so a change that slipped through fails here.
        // An exception of another type is not caught and fails the test as well.
        QCOMPARE(refused, returnNotPendingText);
        QCOMPARE(snapshot(db()), before);
        // snapshot() counts the lines without their quantities, so the unchanged 3 is looked up
        // separately for the edit case.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购退货明细 where 数量 = 3")), 1);
    }
};

QTEST_MAIN(TestReturnApproval)
#include "tst_return_approval.moc"
