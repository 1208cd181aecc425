// The sales-order approval: stock out per goods row, the "CK-" ledger, the
// 销售明细 lines with their stock columns, the order "已审核" and the sales
// bill under the order's ID; refusals and failures that leave nothing
// behind; a second approval, one after a cancel, and an approval racing a
// direct sale for the last unit. Both engines.

#include "AuditLines.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "SalesBills.h"
#include "SalesOrderApproval.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QtTest>
#include <time.h>

using namespace okv;
using namespace okv::sales;

using okvtest::readRow;
using okvtest::rowTexts;

namespace {

// The state an order must be in to be approved or cancelled, and the default of addOrder.
const QString pending = QStringLiteral("待审核");

// Used both to empty the tables before each test and to take the snapshot in everything(). A table
// that is not named here would keep its rows between tests and escape the checks that nothing
// changed.
const QStringList touchedTables{QStringLiteral("货品目录"), QStringLiteral("销售订单"), QStringLiteral("销售订单明细"),
                                QStringLiteral("销售单"), QStringLiteral("销售明细"), QStringLiteral("出入库单"),
                                QStringLiteral("出入库明细")};

// "编号,名称,仓位,库存,辅助库存"
void addGoods(const QSqlDatabase &db, const QString &spec)
{
    // Empty parts are kept, so "HP004,扳手,,5,0" gives goods with an empty location. All five fields
    // must be present, as they are read by position.
    const QStringList f = spec.split(QLatin1Char(','));
    // ID and 助记码 join number and location, so HP001 at A and at B differ. The M-HP001A written
    // here comes back as 拼音码 in the bill and ledger lines and shows which goods row was taken.
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 助记码, 进货价, 出货价, 警戒库存) "
                           "values (:id, :no, :name, :loc, :stock, :aux, :m, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + f[0] + f[2]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]},
             {"stock", f[3].toDouble()}, {"aux", f[4].toDouble()}, {"m", QStringLiteral("M-") + f[0] + f[2]}});
}

// A pending order with every column the sales form writes.
void addOrder(const QSqlDatabase &db, const QString &id, const QString &billNo, const QString &state = pending)
{
    // The remark holds quotes, a semicolon and a comment mark, so copying it to the ledger and the
    // bill shows whether text passes through SQL unharmed. The stored 挂账金额 is 6, which is 26 less
    // 20.
    execute(db,
            QStringLiteral("insert into 销售订单 (单据编号, 日期, 应收款, 实收款, 挂账金额, 购买单位, 联系电话, 联系人, 地址, "
                           "备注, 经办人, 客户折扣, ID, 单位编号, 当前状态, 单据类别, 销售单位, 销售单位编号, 送货员, 发货员, "
                           "复核员, 开票员, 发票号码, 开票金额, 开票日期, 时间, 传真) values (:no, '2024-02-20', 26, 20, 6, "
                           "'C001.华北商贸', '010-1234', '李四', '北京', :remark, 'E01.张三', 0.9, :id, 'C001', :state, "
                           "'销售出库', 'D01.销售一部', 'D01', 'E02.送货', 'E03.发货', 'E04.复核', 'E05.开票', 'FP-9', 26, "
                           "'2024-02-21', '09:00:00', '010-9')"),
            {{"no", billNo}, {"remark", QStringLiteral("it's 'quoted'; --")}, {"id", id}, {"state", state}});
}

// "编号,名称,仓位,数量,辅助数量,单价[,成本价]": 折扣 0.9, 折后金额 0.9 × 金额;
// no 成本价 stores NULL.
void addLine(const QSqlDatabase &db, const QString &orderId, const QString &spec)
{
    // Blanks around the fields survive the split and are stored as they are; the goods key match
    // has to cope with them.
    const QStringList f = spec.split(QLatin1Char(','));
    // For "HP001,六角螺栓,A,3,0.3,2.5" this is 3 × 2.5 = 7.5, and 折后金额 becomes 6.75.
    const double amount = f[3].toDouble() * f[5].toDouble();
    // Only the barcode uses the trimmed number, so " HP001" is stored with its blank but gets
    // 690HP001. A seventh field fills 成本价; without it a typed NULL is bound.
    execute(db,
            QStringLiteral("insert into 销售订单明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                           "仓位, 供应商, 类别, 折扣, 折后金额, 成本价, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, "
                           ":qty, :price, :amount, :id, :barcode, :loc, 'DW01.东方五金', '紧固件', 0.9, :net, :cost, 10)"),
            {{"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"qty", f[3].toDouble()}, {"aux", f[4].toDouble()},
             {"price", f[5].toDouble()}, {"amount", amount}, {"id", orderId},
             {"barcode", QStringLiteral("690") + f[0].trimmed()}, {"net", 0.9 * amount},
             {"cost", f.size() > 6 ? QVariant(f[6].toDouble()) : QVariant(QMetaType::fromType<double>())}});
}

// Every goods row as "编号@仓位=库存/辅助库存", sorted.
QString goodsState(const QSqlDatabase &db)
{
    // The query sets no order, so the parts are sorted to give one fixed text whatever order the
    // rows come in.
    QStringList parts;
    for (const QString &g : rowTexts(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存 from 货品目录"))) {
        const QStringList c = g.split(QLatin1Char('|'));
        parts << QStringLiteral("%1@%2=%3/%4").arg(c[0], c[1], c[2], c[3]);
    }
    std::sort(parts.begin(), parts.end());
    return parts.join(QLatin1Char(' '));
}

// The 销售明细 rows' stock columns in order: "编号@仓位 before>after aux before>after 拼音码".
QStringList billLineStock(const QSqlDatabase &db)
{
    // Ordered by 流水号, so the list also checks that the lines were written in the order they were
    // worked through.
    QStringList out;
    for (const QString &l : rowTexts(db, QStringLiteral("select 编号, 仓位, 原有库存数量, 结存, 原有辅助数量, 辅助库存结存, "
                                                        "拼音码 from 销售明细 order by 流水号"))) {
        const QStringList c = l.split(QLatin1Char('|'));
        out << QStringLiteral("%1@%2 %3>%4 %5>%6 %7").arg(c[0], c[1], c[2], c[3], c[4], c[5], c[6]);
    }
    return out;
}

// Every row of every table an approval could change.
QString everything(const QSqlDatabase &db)
{
    // The fixed row order makes two snapshots comparable as plain text; any changed, added or
    // missing row in these tables makes them differ.
    QStringList parts;
    for (const QString &t : touchedTables)
        parts << t + QLatin1Char('=') + rowTexts(db, QStringLiteral("select * from %1 order by 流水号").arg(t)).join(';');
    return parts.join(QLatin1Char('\n'));
}

QString stateOf(const QSqlDatabase &db, const QString &id)
{
    return readRow(db, QStringLiteral("select 当前状态 from 销售订单 where ID = :id"), {{"id", id}}).value("当前状态").toString();
}

// The default 6 equals the 挂账金额 addOrder stores, so tests that do not care about it leave the
// amount as it was.
OrderApproval approval(const QString &orderId, const QString &owed = QStringLiteral("6"))
{
    return {orderId, owed};
}

} // namespace

// One database serves the whole class and init empties the touched tables. The code being tested
// runs on db(), while rows are prepared through fixture().
class TestSalesOrderApproval : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // 23:30 UTC on the 1st is the 2nd in this zone: numbers follow the
        // UTC day, the dates the local one.
        qputenv("TZ", "CST-8");
        // In a TZ string of this form the offset counts westwards, so CST-8 is eight hours ahead
        // of UTC. The C library takes over a changed TZ when tzset is called.
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    void init()
    {
        // Runs before every data row, and the deletes are committed together, so each row starts
        // from empty tables.
        Transaction clear(fixture());
        for (const QString &t : touchedTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        clear.commit();
        // 23:30 UTC on 1 March is 07:30 on 2 March here. Hence the expected numbers carry 240301
        // while dates read 2024-03-02 and times 07:30:00.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC); });
    }

    void cleanupTestCase()
    {
        // The empty function takes the fixed clock away again.
        setClockForTesting({});
        m_db.reset();
    }

    // Stock after the approval, the 销售明细 rows with their stock columns
    // (lines passed over have none) and the ledger lines written.
    void approvals_data()
    {
        // goods and lines are specs for addGoods and addLine, after is the text of goodsState, and
        // billLines is the list from billLineStock.
        QTest::addColumn<QStringList>("goods");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("billLines");

        // 7 together exceed each location, yet each covers its own line.
        QTest::newRow("4 at A and 3 at B against 5 each")
            << QStringList{"HP001,六角螺栓,A,5,1", "HP001,六角螺栓,B,5,2"}
            << QStringList{"HP001,六角螺栓,A,4,0.5,2", "HP001,六角螺栓,B,3,2,2"}
            << "HP001@A=1/0.5 HP001@B=2/0"
            << QStringList{"HP001@A 5>1 1>0.5 M-HP001A", "HP001@B 5>2 2>0 M-HP001B"};
        // The two lines use one goods row in turn: 7 − 3 leaves 4, then 4 − 4 leaves 0. The second
        // line must start from what the first left, and reaching exactly 0 is no shortage.
        QTest::newRow("demand equal to stock")
            << QStringList{"HP001,六角螺栓,A,7,0"}
            << QStringList{"HP001,六角螺栓,A,3,0,2", "HP001,六角螺栓,A,4,0,2"} << "HP001@A=0/0"
            << QStringList{"HP001@A 7>4 0>0 M-HP001A", "HP001@A 4>0 0>0 M-HP001A"};
        // The empty row comes first, so passing it over must not stop the line after it.
        QTest::newRow("a quantity-0 line on an empty row is passed over")
            << QStringList{"HP001,六角螺栓,A,10,0", "HP003,弹簧,A,0,0"}
            << QStringList{"HP003,弹簧,A,0,0,4", "HP001,六角螺栓,A,1,0,2"} << "HP001@A=9/0 HP003@A=0/0"
            << QStringList{"HP001@A 10>9 0>0 M-HP001A"};
        // The goods row is not even looked for in vain: with quantity 0 its absence is no reason
        // to refuse, unlike the missing row among the refusals.
        QTest::newRow("a quantity-0 line on a missing row is passed over")
            << QStringList{"HP001,六角螺栓,A,10,0"} << QStringList{"HP009,无此货,A,0,0,4", "HP001,六角螺栓,A,1,0,2"}
            << "HP001@A=9/0" << QStringList{"HP001@A 10>9 0>0 M-HP001A"};
        // The second line finds 0 in stock, but it asks for nothing, so it is passed over and the
        // approval stands.
        QTest::newRow("a row emptied by an earlier line")
            << QStringList{"HP002,垫片,A,4,2"} << QStringList{"HP002,垫片,A,4,2,1", "HP002,垫片,A,0,0,1"}
            << "HP002@A=0/0" << QStringList{"HP002@A 4>0 2>0 M-HP002A"};
        // The key is matched without its blanks, while the bill line keeps the number and location
        // exactly as the order has them.
        QTest::newRow("blanks around the goods key")
            << QStringList{"HP001,六角螺栓,A,10,0"} << QStringList{" HP001 ,六角螺栓 , A,3,0,2"} << "HP001@A=7/0"
            << QStringList{" HP001 @ A 10>7 0>0 M-HP001A"};
        // An empty location is a key of its own: the 2 units come from the row without location, 5
        // to 3, and the row at A keeps its 1.
        QTest::newRow("a line without location takes the row without one")
            << QStringList{"HP004,扳手,,5,0", "HP004,扳手,A,1,0"} << QStringList{"HP004,扳手,,2,0,3"}
            << "HP004@=3/0 HP004@A=1/0" << QStringList{"HP004@ 5>3 0>0 M-HP004"};
        QTest::newRow("an order without lines")
            << QStringList{"HP001,六角螺栓,A,10,0"} << QStringList{} << "HP001@A=10/0" << QStringList{};
    }

    void approvals()
    {
        QFETCH(QStringList, goods);
        QFETCH(QStringList, lines);
        QFETCH(QString, after);
        QFETCH(QStringList, billLines);
        for (const QString &g : goods)
            addGoods(fixture(), g);
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("O1"), l);

        // The order's ID goes in, and the bill is expected under that same ID, while bill and
        // ledger each get a number of their own.
        const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("审核成功"));
        QCOMPARE(r.billNo, QStringLiteral("XSCK-240301-001"));
        QCOMPARE(r.billId, QStringLiteral("O1"));
        QCOMPARE(r.ledgerNo, QStringLiteral("CK-240301-001"));
        // Lines passed over are not counted, so this is the number of bill lines and not of order
        // lines.
        QCOMPARE(r.postedLines, billLines.size());
        QCOMPARE(goodsState(db()), after);
        QCOMPARE(billLineStock(db()), billLines);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        // One ledger line for each bill line, under the single header checked above.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), billLines.size());
        QCOMPARE(stateOf(db(), QStringLiteral("O1")), QStringLiteral("已审核"));
        // The sales bill, also of an order without lines, under the order's ID.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, ID, 当前状态 from 销售单")),
                 QStringList{"XSCK-240301-001|O1|已审核"});
        // The order keeps all its lines, including those that were passed over.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售订单明细")), lines.size());
    }

    // Every value of the ledger header and lines, the 销售明细 rows, the order
    // and the sales bill copied from it.
    void approvalWritesLedgerLinesAndBill()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,10,1"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,A,4,2"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        // Carries blanks around number and name and a 成本价 of 1.5; the next line has neither, so
        // both ways show up in the expected rows.
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral(" HP001,六角螺栓 ,A,3,0.3,2.5,1.5"));
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP002,垫片,A,1.25,0.5,4"));

        // 12.5 differs from the stored 6, which shows that the amount given wins over the order's
        // own.
        const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1"), QStringLiteral("12.5")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QVERIFY2(r.ledgerNo.startsWith(QStringLiteral("CK-")), qPrintable(r.ledgerNo));

        const QVariantMap h = readRow(db(), QStringLiteral("select * from 出入库单"));
        // The ID is made anew at each run, so only its length is checked; below it is replaced by
        // CK to let the ledger lines be compared as fixed text.
        const QString ledgerId = h["ID"].toString();
        QCOMPARE(ledgerId.size(), 24);
        const QStringList header{h["单据编号"].toString(), h["当前状态"].toString(), h["时间"].toString(),
                                 h["引用单号"].toString(), h["引用ID"].toString(), h["引用类别"].toString(),
                                 h["制单日期"].toString(), h["制单人"].toString(), h["原因"].toString(),
                                 h["单据类别"].toString(), h["单据备注"].toString(), h["审核人"].toString(),
                                 h["审核日期"].toString(), h["相关单位"].toString(), h["单位编号"].toString(),
                                 h["联系人"].toString(), h["联系电话"].toString(), h["相关部门"].toString()};
        // The ledger refers to the sales bill by its number XSCK-240301-001 and by the ID O1. 制单人
        // and 审核人 stay empty.
        QCOMPARE(header, (QStringList{"CK-240301-001", "已审核", "07:30:00", "XSCK-240301-001", "O1", "货品销售",
                                      "2024-03-02", "", "货品销售", "出库", "it's 'quoted'; --", "", "2024-03-02",
                                      "C001.华北商贸", "C001", "李四", "010-1234", "D01.销售一部"}));

        // The ledger's 金额 is the line's 金额, not its 折后金额; 编号 and 名称 as stored.
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 类型, 编号, 名称, 仓位, 数量, 单价, 金额, 单位, 规格, 原有库存数量, "
                                               "结存, 原有辅助数量, 辅助库存结存, 拼音码, 换算比率, 辅助数量, 辅助单位, 供应商, "
                                               "条码, 类别 from 出入库明细 order by 流水号"))
                     .replaceInStrings(ledgerId, QStringLiteral("CK")),
                 (QStringList{"CK|出库| HP001|六角螺栓 |A|3|2.5|7.5|个|M8|10|7|1|0.7|M-HP001A|10|0.3|盒|DW01.东方五金|690HP001|紧固件",
                              "CK|出库|HP002|垫片|A|1.25|4|5|个|M8|4|2.75|2|1.5|M-HP002A|10|0.5|盒|DW01.东方五金|690HP002|紧固件"}));

        // 成本价 0 where the order line has none.
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, "
                                               "仓位, 供应商, 类别, 折扣, 折后金额, 成本价, 换算比率, 原有库存数量, 结存, "
                                               "原有辅助数量, 辅助库存结存, 拼音码 from 销售明细 order by 流水号")),
                 (QStringList{"O1| HP001|六角螺栓 |M8|个|盒|0.3|3|2.5|7.5|690HP001|A|DW01.东方五金|紧固件|0.9|6.75|1.5|10|10|7|1|0.7|M-HP001A",
                              "O1|HP002|垫片|M8|个|盒|0.5|1.25|4|5|690HP002|A|DW01.东方五金|紧固件|0.9|4.5|0|10|4|2.75|2|1.5|M-HP002A"}));

        // The order: state and 挂账金额, nothing else of it.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 当前状态, 挂账金额, 应收款, 实收款, 日期 from 销售订单")),
                 QStringList{"已审核|12.5|26|20|2024-02-20"});
        // Approval copies the lines into 销售明细 and does not move them.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售订单明细 where ID = 'O1'")), 2);

        // The sales bill: the order's values, today's date, the 挂账金额 given.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 日期, 应收款, 实收款, 挂账金额, 购买单位, 联系电话, 联系人, 地址, "
                                               "备注, 经办人, 客户折扣, ID, 单位编号, 当前状态, 单据类别, 销售单位, 销售单位编号, "
                                               "送货员, 发货员, 复核员, 开票员, 发票号码, 开票金额, 开票日期, 时间, 是否红冲 "
                                               "from 销售单")),
                 QStringList{"XSCK-240301-001|2024-03-02|26|20|12.5|C001.华北商贸|010-1234|李四|北京|it's 'quoted'; --|"
                             "E01.张三|0.9|O1|C001|已审核|销售出库|D01.销售一部|D01|E02.送货|E03.发货|E04.复核|E05.开票|FP-9|26|"
                             "2024-02-21|07:30:00|0"});
    }

    void owedAmounts_data()
    {
        // owed is the text as typed, stored the text read back from both tables.
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("stored");
        QTest::newRow("empty counts 0") << "" << "0";
        QTest::newRow("blanks count 0") << "  " << "0";
        QTest::newRow("a number") << "3.25" << "3.25";
        // The fifth decimal is a 6, so 1.234567 is rounded up to 1.2346.
        QTest::newRow("kept to 4 decimals") << "1.234567" << "1.2346";
    }

    // 挂账金额 of the order and of its sales bill.
    void owedAmounts()
    {
        QFETCH(QString, owed);
        QFETCH(QString, stored);
        // An order without lines is enough, since it too is approved and gets its bill.
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1"), owed));
        QVERIFY2(r.approved, qPrintable(r.message));
        // "union all" keeps both rows although they are equal; a plain union would merge them into
        // one and the two-element list could not match.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 挂账金额 from 销售订单 union all select 挂账金额 from 销售单")),
                 (QStringList{stored, stored}));
    }

    // The number follows the sales bills of the UTC day, also the direct sales.
    void numberFollowsTheDaysBills()
    {
        // Number 004 belongs to the UTC day and leads to 005. The 009 of 29 February is higher but
        // must not count.
        execute(fixture(), QStringLiteral("insert into 销售单 (单据编号, ID) values ('XSCK-240301-004', 'X'), ('XSCK-240229-009', 'Y')"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.billNo, QStringLiteral("XSCK-240301-005"));
        // The ledger names the bill number that was really given, not a first number of the day.
        QCOMPARE(readRow(db(), QStringLiteral("select 引用单号 from 出入库单")).value("引用单号").toString(), r.billNo);
    }

    void refusals_data()
    {
        QTest::addColumn<QString>("state");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("orderId");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("message");

        // One unit against a stock of 6 would be approved, so in the rows using it the state, the
        // ID or the amount is the only reason to refuse.
        const QStringList oneLine{"HP001,六角螺栓,A,1,0,2"};
        // The first line of the row is named, its number trimmed, its name as stored.
        QTest::newRow("3 + 4 against 6 at one location")
            << pending << QStringList{"HP002,垫片,A,1,0,1", " HP001,六角螺栓 ,A,3,0,2", "HP001,六角螺栓,A,4,0,2"} << "O1"
            << "6" << QStringLiteral("货品编号:HP001名称:六角螺栓 库存不足,操作被取消");
        // HP001 is in stock at A but has no row at C, and this reads as a shortage. The HP002 line
        // before it could be served, so its stock must come back too.
        QTest::newRow("a missing goods row")
            << pending << QStringList{"HP002,垫片,A,1,0,1", "HP001,六角螺栓,C,1,0,2"} << "O1" << "6"
            << stockShortageText(QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        QTest::newRow("already approved") << "已审核" << oneLine << "O1" << "6" << orderNotPendingText;
        QTest::newRow("cancelled") << "取消" << oneLine << "O1" << "6" << orderNotPendingText;
        // An ID that finds no order gets a message of its own; an empty ID, in the next row, is
        // answered like an order that is not pending.
        QTest::newRow("no such order") << pending << oneLine << "O9" << "6" << orderGoneText;
        QTest::newRow("no order selected") << pending << oneLine << "" << "6" << orderNotPendingText;
        QTest::newRow("挂账金额 not a number") << pending << oneLine << "O1" << "6元"
                                            << QStringLiteral("挂账金额不是有效的数值：6元");
    }

    // A refusal changes nothing at all.
    void refusals()
    {
        QFETCH(QString, state);
        QFETCH(QStringList, lines);
        QFETCH(QString, orderId);
        QFETCH(QString, owed);
        QFETCH(QString, message);
        // 6 units cover a line of 3 or one of 4, but not the 7 of both together.
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,6,1"));
        addGoods(fixture(), QStringLiteral("HP002,垫片,A,4,2"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"), state);
        for (const QString &l : lines)
            addLine(fixture(), QStringLiteral("O1"), l);
        // Taken after all rows are prepared and right before the call, so any difference later
        // comes from the approval.
        const QString before = everything(db());

        const OrderApprovalResult r = approveSalesOrder(db(), approval(orderId, owed));
        QVERIFY(!r.approved);
        QCOMPARE(r.message, message);
        // No number may be handed back for a bill or ledger that does not exist.
        QVERIFY(r.billNo.isEmpty());
        QVERIFY(r.ledgerNo.isEmpty());
        QCOMPARE(everything(db()), before);
    }

    // A failure at the sales bill's insert, the last statement, undoes the
    // stock, the lines, the ledger and the order's state.
    void failureAtTheBillInsertUndoesAll()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,10,1"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP001,六角螺栓,A,3,0,2"));
        // The stock of 10 covers the line, so without the injected failure this approval would
        // succeed.
        const QString before = everything(db());
        QString error, after;
        {
            // Lives only inside this block; once it is gone the same approval can be repeated
            // below.
            okvtest::InjectedFailure failure(fixture(), QStringLiteral("销售单"), QStringLiteral("insert"));
            // The failure may come back as a refused result or as a DbError. Either is accepted as
            // long as its text names the injected failure.
            try {
                const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1")));
                // "approved" lacks the expected text, so an approval that went through would fail
                // the check below.
                error = r.approved ? QStringLiteral("approved") : r.message;
            } catch (const DbError &e) {
                error = e.detail();
            }
            after = everything(db());
        }
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
        // Succeeds only if the order was put back to pending, and takes the stock once: 10 − 3 =
        // 7.
        QVERIFY(approveSalesOrder(db(), approval(QStringLiteral("O1"))).approved);
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@A=7/1"));
    }

    // Approving again, here or at a workstation that still lists the order,
    // is refused and takes nothing twice; nor can it be cancelled then.
    void secondApprovalRefused()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,10,1"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP001,六角螺栓,A,3,0,2"));
        QVERIFY(approveSalesOrder(db(), approval(QStringLiteral("O1"))).approved);
        // The state after the first approval is the one that has to survive the three attempts
        // that follow.
        const QString approved = everything(db());

        const OrderApprovalResult again = approveSalesOrder(db(), approval(QStringLiteral("O1")));
        QVERIFY(!again.approved);
        QCOMPARE(again.message, orderNotPendingText);
        // Runs on another connection. A failed check inside the lambda leaves only the lambda,
        // though it is still recorded for the test.
        m_db->elsewhere([](const QSqlDatabase &other) {
            const OrderApprovalResult there = approveSalesOrder(other, approval(QStringLiteral("O1")));
            QVERIFY(!there.approved);
            QCOMPARE(there.message, orderNotPendingText);
        });
        // Cancelling reports false for an approved order and does not throw.
        QVERIFY(!cancelSalesOrder(db(), QStringLiteral("O1")));
        QCOMPARE(everything(db()), approved);
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@A=7/1"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售单")), 1);
    }

    // 取消 marks only a pending order, its lines kept; the approval
    // afterwards is refused, here and elsewhere.
    void cancelThenApprovalRefused()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,10,1"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        // A second pending order, to show that cancelling O1 leaves its neighbour alone.
        addOrder(fixture(), QStringLiteral("O2"), QStringLiteral("XSDD-240301-002"));
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP001,六角螺栓,A,3,0,2"));
        const QString before = everything(db());

        QVERIFY(cancelSalesOrder(db(), QStringLiteral("O1")));
        QCOMPARE(stateOf(db(), QStringLiteral("O1")), QStringLiteral("取消"));
        QCOMPARE(stateOf(db(), QStringLiteral("O2")), pending);
        QString expected = before;
        // The snapshot is edited to the one change allowed. The pattern spans ID, 单位编号 and 当前状态 as
        // they stand side by side in the row; if it matched nothing, the comparison would fail, as
        // the order did change.
        expected.replace(QStringLiteral("|O1|C001|待审核|"), QStringLiteral("|O1|C001|取消|"));
        QCOMPARE(everything(db()), expected);
        // The order exists but is no longer pending, so the answer is false; an ID that no order
        // has raises AuditBillRefused instead.
        QVERIFY(!cancelSalesOrder(db(), QStringLiteral("O1")));
        QString refused;
        try {
            cancelSalesOrder(db(), QStringLiteral("O9"));
        } catch (const AuditBillRefused &e) {
            refused = e.message();
        }
        QCOMPARE(refused, orderGoneText); // no such order
        // An empty ID is answered with false and does not throw, unlike the unknown O9.
        QVERIFY(!cancelSalesOrder(db(), QString()));

        QCOMPARE(approveSalesOrder(db(), approval(QStringLiteral("O1"))).message, orderNotPendingText);
        m_db->elsewhere([](const QSqlDatabase &other) {
            QCOMPARE(approveSalesOrder(other, approval(QStringLiteral("O1"))).message, orderNotPendingText);
        });
        // Neither the repeated cancels nor the refused approvals changed anything further.
        QCOMPARE(everything(db()), expected);
    }

    void approvalRacesADirectSale_data()
    {
        QTest::addColumn<bool>("approvalFirst");
        QTest::newRow("the approval first") << true;
        QTest::newRow("the direct sale first") << false;
    }

    // An approval and a direct sale at two workstations at once for the last
    // unit: the second waits for the first's locks, then finds no stock; the
    // unit leaves once.
    void approvalRacesADirectSale()
    {
        QFETCH(bool, approvalFirst);
        // One unit in stock, and the order and the direct sale each want that one.
        addGoods(fixture(), QStringLiteral("HP100,末件,A,1,0"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP100,末件,A,1,0,5"));
        SaleInput sale;
        // A direct sale posts its bill at once, so it takes stock in the same call.
        sale.mode = DirectSale;
        sale.date = QStringLiteral("2024-03-02");
        sale.clerk = QStringLiteral("E01.张三");
        sale.customer = QStringLiteral("C002.门市");
        sale.receivable = sale.received = QStringLiteral("5");
        SaleRow row;
        row[SaleLineNo] = QStringLiteral("1");
        row[SaleNo] = QStringLiteral("HP100");
        row[SaleName] = QStringLiteral("末件");
        row[SaleLocation] = QStringLiteral("A");
        row[SaleQuantity] = QStringLiteral("1");
        row[SalePrice] = row[SaleAmount] = QStringLiteral("5");
        // A blank row follows the filled one; only one bill line is expected in the end.
        sale.rows = {row, SaleRow{}};

        // Both results are declared before the second workstation, because its lambda writes to
        // them by reference.
        OrderApprovalResult approvalResult;
        SaleResult saleResult;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) {
            // Does whichever of the two the main connection does not do first.
            if (approvalFirst)
                saleResult = postSalesBill(c, sale);
            else
                approvalResult = approveSalesOrder(c, approval(QStringLiteral("O1")));
        });
        // Makes sure the second workstation is ready before the first takes any locks.
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        {
            // The enclosing transaction keeps the first one's row locks after its function has
            // returned; without it the stock would be settled before the other even started.
            Transaction held(db()); // the first stays open while the second starts
            if (approvalFirst)
                approvalResult = approveSalesOrder(db(), approval(QStringLiteral("O1")));
            else
                saleResult = postSalesBill(db(), sale);
            other.go();
            // Waiting until the other is seen to hang on a lock proves that the two really
            // overlap; only then does the commit let it go on.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        // The result written by the second workstation may be read only after this.
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

        QCOMPARE(approvalResult.approved, approvalFirst);
        QCOMPARE(saleResult.saved, !approvalFirst);
        // The refusals differ in wording: the direct sale names the line number, the approval the
        // goods.
        if (approvalFirst)
            QCOMPARE(saleResult.message, QStringLiteral("第1行库存不足操作被取消"));
        else
            QCOMPARE(approvalResult.message, stockShortageText(QStringLiteral("HP100"), QStringLiteral("末件")));
        QCOMPARE(goodsState(db()), QStringLiteral("HP100@A=0/0"));
        // A refused approval leaves the order pending, so it could be approved once there is stock
        // again.
        QCOMPARE(stateOf(db(), QStringLiteral("O1")), approvalFirst ? QStringLiteral("已审核") : pending);
        // One bill, one line and one ledger entry whichever came first: the loser leaves no trace.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售明细")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1);
    }

    // An order of 1,200 lines is approved whole.
    void approvalTakesEveryLine()
    {
        addGoods(fixture(), QStringLiteral("HP001,六角螺栓,A,5000,0"));
        addOrder(fixture(), QStringLiteral("O1"), QStringLiteral("XSDD-240301-001"));
        {
            // A single transaction around the 1,200 inserts saves a commit for each line.
            Transaction t(fixture());
            for (int i = 0; i < 1200; ++i)
                addLine(fixture(), QStringLiteral("O1"), QStringLiteral("HP001,六角螺栓,A,1,0,1"));
            t.commit();
        }
        const OrderApprovalResult r = approveSalesOrder(db(), approval(QStringLiteral("O1")));
        QVERIFY2(r.approved, qPrintable(r.message));
        QCOMPARE(r.postedLines, 1200);
        // 5000 − 1200 = 3800, all taken from the same goods row.
        QCOMPARE(goodsState(db()), QStringLiteral("HP001@A=3800/0"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售明细 where ID = 'O1'")), 1200);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1200);
        // The last line took the 1,200th unit.
        QCOMPARE(billLineStock(db()).last(), QStringLiteral("HP001@A 3801>3800 0>0 M-HP001A"));
    }
};

QTEST_MAIN(TestSalesOrderApproval)
#include "tst_sales_order_approval.moc"
