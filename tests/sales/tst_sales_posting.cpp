// Saving the sales form's bills: orders, returns and direct sales with their
// lines, goods rows, stock ledger and header; refusals and failures that
// leave nothing behind; two workstations selling the last unit. Both engines.

#include "Clock.h"
#include "MovementSummary.h"
#include "Pinyin.h"
#include "SalesBills.h"
#include "TestSupport.h"

#include <QtTest>
#include <optional>
#include <time.h>

using namespace okv;
using namespace okv::sales;

// Runs postSalesBill against a test database and compares what it returns and what it leaves in
// the tables with expected text. A case builds its input from saleLine and bill, saves it on db(),
// then reads the tables back as '|'-joined rows. The cases depend on init, which before every test
// function and data row empties the sales tables, sets a fixed clock and puts back two goods rows,
// so expected stock, bill numbers and IDs are exact. Refusals and failures are checked by
// comparing a text dump of all those tables taken before and after the save.
Q_DECLARE_METATYPE(okv::sales::SaleRow)

using okvtest::readRow;
using okvtest::rowTexts;

namespace {

// Both init, which empties these tables, and everything, which dumps them, walk this list. A table
// that a save writes but that is not listed here would keep rows between tests and escape the
// before-and-after comparisons.
const QStringList salesTables{QStringLiteral("销售订单"), QStringLiteral("销售订单明细"), QStringLiteral("销售单"),
                              QStringLiteral("销售明细"), QStringLiteral("销售退货单"), QStringLiteral("销售退货明细"),
                              QStringLiteral("出入库单"), QStringLiteral("出入库明细"), QStringLiteral("货品目录")};

// Every goods row gets 换算比率 10, 进货价 4 and 出货价 9, and lies in 一号仓 unless told otherwise. The
// mnemonic is stored as given, not derived from the name, so a test can tell a 拼音码 copied from
// this row from one worked out of the name.
void addGoods(const QSqlDatabase &db, const QString &no, double stock, double auxStock, const QString &mnemonic,
              const QString &location = QStringLiteral("一号仓"))
{
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 换算比率, 助记码, 进货价, 出货价) "
                           "values (:id, :no, :name, :loc, :stock, :aux, :ratio, :py, :price, :sale)"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"name", QStringLiteral("货品") + no}, {"loc", location},
             {"stock", stock}, {"aux", auxStock}, {"ratio", 10}, {"py", mnemonic}, {"price", 4}, {"sale", 9}});
}

// A grid row as the sales form holds it.
SaleRow saleLine(const QString &no, const QString &quantity, const QString &price, const QString &amount,
                 const QString &discount, const QString &net, const QString &aux = QStringLiteral("0"),
                 const QString &cost = QString(), const QString &ratio = QStringLiteral("10"))
{
    // The amounts are taken as passed and nothing is computed here, so a caller has to keep
    // quantity, price, discount and net amount consistent itself. The line number is "1" on every
    // row, which means the row numbers expected in refusal messages come from the position in the
    // list and not from this cell.
    SaleRow r;
    r[SaleLineNo] = QStringLiteral("1");
    r[SaleNo] = no;
    r[SaleName] = QStringLiteral("货品") + no;
    r[SaleSpec] = QStringLiteral("M8");
    r[SaleUnit] = QStringLiteral("个");
    r[SaleDiscount] = discount;
    r[SaleAuxQuantity] = aux;
    r[SaleQuantity] = quantity;
    r[SalePrice] = price;
    r[SaleAmount] = amount;
    r[SaleNetAmount] = net;
    r[SaleBarcode] = QStringLiteral("690") + no;
    r[SaleLocation] = QStringLiteral("一号仓");
    r[SaleSupplier] = QStringLiteral("供应商") + no;
    r[SaleCategory] = QStringLiteral("紧固件");
    r[SaleGoodsId] = QStringLiteral("G-") + no;
    r[SaleAuxUnit] = QStringLiteral("盒");
    r[SaleCostPrice] = cost;
    r[SaleRatio] = ratio;
    return r;
}

// A row that 删除 emptied: its number stays, every other cell is empty.
SaleRow blankedRow()
{
    SaleRow r;
    r[SaleLineNo] = QStringLiteral("2");
    return r;
}

// Builds a complete bill that passes the header checks, so a test changes just the field it is
// about. The list is taken by value, and the empty row added below does not reach the caller's
// list.
SaleInput bill(int mode, QList<SaleRow> rows)
{
    SaleInput b;
    b.mode = mode;
    b.date = QStringLiteral("2024-03-02");
    b.clerk = QStringLiteral("E01.张三");
    b.deliverer = QStringLiteral("E02.送货");
    b.shipper = QStringLiteral("E03.发货");
    b.checker = QStringLiteral("E04.复核");
    b.invoicer = QStringLiteral("E05.开票");
    b.customer = QStringLiteral("C001.华北商贸");
    b.customerCode = QStringLiteral("C001");
    b.contact = QStringLiteral("李四");
    b.phone = QStringLiteral("010-1234");
    b.address = QStringLiteral("北京");
    // Quotes, a semicolon and a comment marker would break or alter a statement that pasted the
    // text in. The header and the ledger are both expected to give it back unchanged.
    b.remark = QStringLiteral("it's 'quoted'; --");
    b.department = QStringLiteral("D01.销售一部");
    b.departmentCode = QStringLiteral("D01");
    // The customer's discount is stored in the header and does not touch the lines: the net
    // amounts 12 and 14 of the two standard lines stay as they are, and their sum is the 26 below.
    // Of that 20 is received and 6 stays owed.
    b.discount = QStringLiteral("0.9");
    b.receivable = QStringLiteral("26");
    b.received = QStringLiteral("20");
    b.owed = QStringLiteral("6");
    b.invoiceAmount = QStringLiteral("26");
    b.invoiceDate = QStringLiteral("2024-03-03");
    b.invoiceNo = QStringLiteral("FP-9");
    rows << SaleRow{}; // the grid's empty last row
    b.rows = rows;
    return b;
}

// Every row of every table a save writes.
QString everything(const QSqlDatabase &db)
{
    // Each table's rows follow its name and an equals sign, so a row that turned up in a different
    // table changes the text. Sorting by 流水号 keeps the row order fixed, without which two dumps of
    // the same data could differ.
    QStringList parts;
    for (const QString &t : salesTables)
        parts << t + QLatin1Char('=') + rowTexts(db, QStringLiteral("select * from %1 order by 流水号").arg(t)).join(';');
    return parts.join('\n');
}

// Gives the goods as one line, sorted by 编号, with 库存 and 辅助库存 after each number. The fixture reads
// "HP001|10|1 HP002|5|0.5" before any save.
QString goodsState(const QSqlDatabase &db)
{
    return rowTexts(db, QStringLiteral("select 编号, 库存, 辅助库存 from 货品目录 order by 编号")).join(' ');
}

} // namespace

// The saves under test run on db(), while fixture() prepares the rows and injects the failures. Qt
// Test pairs each slot with the slot of the same name ending in _data, and the QFETCH names and
// types must match the columns added there.
class TestSalesPosting : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Both accessors dereference m_db, which is empty until initTestCase has created it, so
    // neither may be used before that.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // In this notation the sign is reversed: CST-8 is a zone eight hours ahead of UTC. The C
        // library has to be told to read the variable again, hence tzset. The expected 时间 07:30:00
        // and the hour 31 in the bill IDs rest on this offset.
        qputenv("TZ", "CST-8");
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    // Runs before each data row as well as each plain test, so stock changed by one case does not
    // reach the next. HP001 starts again at 10 with 1 auxiliary, HP002 at 5 with 0.5.
    void init()
    {
        Transaction clear(fixture());
        for (const QString &t : salesTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        clear.commit();
        // The instant is chosen so that the UTC and local days differ: 23:30 on 1 March in UTC is
        // 07:30 on 2 March at eight hours ahead. Bill numbers are expected with the UTC day,
        // 240301, and the header's 时间 with the local time, so mixing the two up shows.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC); });
        addGoods(fixture(), QStringLiteral("HP001"), 10, 1, QStringLiteral("HPYI"));
        addGoods(fixture(), QStringLiteral("HP002"), 5, 0.5, QStringLiteral("HPER"));
    }

    void cleanupTestCase() { setClockForTesting({}); }

    // Per mode: the goods rows after, the line rows (numbers, 成本价 = 进货价
    // else 单价, snapshot and 拼音码 in returns and sales), the ledger and the
    // numbers. A returned line without its goods row creates it.
    void savesPerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<SaleRow>>("rows");
        QTest::addColumn<QString>("goods");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("ledger");
        QTest::addColumn<QStringList>("ledgerLines");
        QTest::addColumn<QString>("notice");

        // 3 × 5 is 15, and at discount 0.8 the net is 12. The cost cell holds 4, so 成本价 is 4; the
        // second line leaves it empty and gets its own price 7, not the 进货价 4 that its goods row
        // holds.
        const SaleRow first = saleLine("HP001", "3", "5", "15", "0.8", "12", "0.3", "4");
        const SaleRow second = saleLine("HP002", "2", "7", "14", "1", "14");
        // Returned goods without a row: its ratio comes from 数量 / 辅助数量.
        const SaleRow fresh = saleLine("HP009", "6", "3", "18", "1", "18", "2", "", "");
        // HP009 has no fixture row to take a mnemonic from, so its expected 拼音码 is worked out from
        // the name. HP001 and HP002 must show HPYI and HPER, the values stored in their goods
        // rows.
        const QString py9 = ChnToPY(QStringLiteral("货品HP009"));
        // The two dates are 制单日期 and 审核日期. Both follow the bill's own date, 2 March, while the
        // numbers in front of them in the ledger text carry the clock's 240301.
        const QString party = QStringLiteral("E01.张三|E04.复核|C001.华北商贸|C001|李四|010-1234|D01.销售一部|"
                                             "it's 'quoted'; --|2024-03-02|2024-03-02|已审核");

        // An order moves no stock and writes no ledger: the goods text equals the fixture's, and
        // the ledger text and its lines are empty. The blanked row in the middle is passed over,
        // so three rows yield two stored lines.
        QTest::newRow("order") << int(SaleOrder) << QList<SaleRow>{first, blankedRow(), second}
                               << "HP001|10|1 HP002|5|0.5"
                               << QStringList{"HP001|3|0.3|5|15|0.8|12|4|10|供应商HP001", "HP002|2|0|7|14|1|14|7|10|供应商HP002"}
                               << "" << QStringList{} << "销售订单保存成功！";
        // A return adds to stock: HP001 goes from 10 to 13 and its auxiliary from 1 to 1.3. HP009
        // starts from 0, so its previous quantities read 0 and its new ones 6 and 2. The ledger's
        // 金额 here is the undiscounted 15, unlike a direct sale's 12.
        QTest::newRow("return") << int(SaleReturn) << QList<SaleRow>{first, blankedRow(), second, fresh}
                                << "HP001|13|1.3 HP002|7|0.5 HP009|6|2"
                                << QStringList{"HP001|3|0.3|5|15|0.8|12|4|10|供应商HP001|13|10|1.3|1|HPYI",
                                               "HP002|2|0|7|14|1|14|7|10|供应商HP002|7|5|0.5|0.5|HPER",
                                               "HP009|6|2|3|18|1|18|3|3|供应商HP009|6|0|2|0|" + py9}
                                << "RK-240301-001|XSTH-240301-001|销售退货|销售退货|入库|" + party
                                << QStringList{"HP001|3|15|13|10|1.3|1|入库|10|HPYI", "HP002|2|14|7|5|0.5|0.5|入库|10|HPER",
                                               "HP009|6|18|6|0|2|0|入库|3|" + py9}
                                << "销售退货单保存成功！";
        // The ledger's 金额 of a sale is the 折后金额.
        QTest::newRow("direct sale") << int(DirectSale) << QList<SaleRow>{first, blankedRow(), second}
                                     << "HP001|7|0.7 HP002|3|0.5"
                                     << QStringList{"HP001|3|0.3|5|15|0.8|12|4|10|供应商HP001|7|10|0.7|1|HPYI",
                                                    "HP002|2|0|7|14|1|14|7|10|供应商HP002|3|5|0.5|0.5|HPER"}
                                     << "CK-240301-001|XSCK-240301-001|货品销售|货品销售|出库|" + party
                                     << QStringList{"HP001|3|12|7|10|0.7|1|出库|10|HPYI",
                                                    "HP002|2|14|3|5|0.5|0.5|出库|10|HPER"}
                                     << "销售单保存成功！";
    }

    void savesPerMode()
    {
        QFETCH(int, mode);
        QFETCH(QList<SaleRow>, rows);
        QFETCH(QString, goods);
        QFETCH(QStringList, lines);
        QFETCH(QString, ledger);
        QFETCH(QStringList, ledgerLines);
        QFETCH(QString, notice);

        // The save runs once per data row on freshly reset tables, which is why each mode's number
        // ends in 001.
        const SaleResult r = postSalesBill(db(), bill(mode, rows));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.message, notice);
        QVERIFY(r.informationBox);
        // The ID is 14 digits of date and time followed by a four-digit suffix, 18 characters in
        // all.
        QCOMPARE(r.billId.size(), 18);
        const QString prefix = mode == SaleOrder ? "XSDD-" : mode == SaleReturn ? "XSTH-" : "XSCK-";
        QCOMPARE(r.billNo, prefix + "240301-001");
        QCOMPARE(goodsState(db()), goods);

        const QString lineTable = saleLineTable(mode);
        // The stock snapshot and 拼音码 are read for returns and sales. An order changes no stock, so
        // its lines are compared without them.
        const QString snapshot = mode == SaleOrder ? QString() : QStringLiteral(", 结存, 原有库存数量, 辅助库存结存, 原有辅助数量, 拼音码");
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 数量, 辅助数量, 单价, 金额, 折扣, 折后金额, 成本价, 换算比率, 供应商%1 "
                                               "from %2 order by 流水号").arg(snapshot, lineTable)),
                 lines);
        // All lines must carry the returned bill ID, because that ID is what ties them to their
        // header. The text comparison above would not notice a line filed under another ID.
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from %1 where ID = :id").arg(lineTable), {{"id", r.billId}})
                     .toInt(),
                 int(lines.size()));

        // For an order the expected ledger text is empty, so section gives an empty string and the
        // result must name no ledger number. The two queries that follow must then return no rows
        // either.
        QCOMPARE(r.ledgerNo, ledger.section('|', 0, 0));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, 引用单号, 引用类别, 原因, 单据类别, 制单人, 审核人, 相关单位, "
                                               "单位编号, 联系人, 联系电话, 相关部门, 单据备注, 制单日期, 审核日期, 当前状态 "
                                               "from 出入库单")).join(';'),
                 ledger);
        QCOMPARE(rowTexts(db(), QStringLiteral("select 编号, 数量, 金额, 结存, 原有库存数量, 辅助库存结存, 原有辅助数量, 类型, "
                                               "换算比率, 拼音码 from 出入库明细 order by 流水号")),
                 ledgerLines);
        if (!ledger.isEmpty()) {
            const QVariantMap h = readRow(db(), QStringLiteral("select ID, 引用ID from 出入库单"));
            QCOMPARE(h["引用ID"].toString(), r.billId);
            // The join drops any ledger line whose ID matches no ledger header. Its count equals
            // the number of lines only if every one of them is attached to the single header.
            QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 m join 出入库单 h on m.ID = h.ID")),
                     int(ledgerLines.size()));
        }

        // The header: every field as given, the mode's state and kind.
        const QString party = mode == SaleReturn ? QStringLiteral("退回单位, 负责人, 应退款, 实退款")
                                                 : QStringLiteral("购买单位, 经办人, 应收款, 实收款");
        // The return header is compared without the invoice columns, although the bill passed in
        // carries invoice values in every mode.
        const QString invoice = mode == SaleReturn ? QString() : QStringLiteral(", 开票员, 发票号码, 开票金额, 开票日期");
        // Listed in the order of the select below, so a column added to one has to be added at the
        // same place in the other. The amounts are those typed into the bill: for the return they
        // stay 26, 20 and 6 although its three lines net 44.
        const QStringList header{r.billNo, r.billId, "2024-03-02", "C001.华北商贸", "E01.张三", "26", "20", "6",
                                 "010-1234", "李四", "北京", "it's 'quoted'; --", "0.9", "C001",
                                 mode == SaleOrder ? "待审核" : "已审核", mode == SaleReturn ? "销售退货" : "销售出库",
                                 "D01.销售一部", "D01", "E02.送货", "E03.发货", "E04.复核"};
        const QString invoiced = mode == SaleReturn ? QString() : QStringLiteral("|E05.开票|FP-9|26|2024-03-03");
        QCOMPARE(rowTexts(db(), QStringLiteral("select 单据编号, ID, 日期, %1, 挂账金额, 联系电话, 联系人, 地址, 备注, 客户折扣, "
                                               "单位编号, 当前状态, 单据类别, 销售单位, 销售单位编号, 送货员, 发货员, 复核员%2, 时间 "
                                               "from %3").arg(party, invoice, saleHeaderTable(mode))),
                 QStringList{header.join('|') + invoiced + QStringLiteral("|07:30:00")});
    }

    // A goods row a return creates: the sales ID, both prices its 单价, the
    // 助记码 of its name, 换算比率 = 数量 / 辅助数量, or the line's own
    // without an auxiliary quantity.
    void returnCreatesGoodsRow_data()
    {
        QTest::addColumn<QString>("aux");
        QTest::addColumn<QString>("lineRatio");
        QTest::addColumn<QString>("ratio");
        // A quantity of 6 over an auxiliary quantity of 2 gives 3. With auxiliary 0 there is
        // nothing to divide by and the line's 12 is kept; with neither, the column stays null,
        // which rowTexts prints as the word null.
        QTest::newRow("from the quantities") << "2" << "" << "3";
        QTest::newRow("no 辅助数量 keeps the line's") << "0" << "12" << "12";
        QTest::newRow("neither") << "" << "" << "null";
    }

    void returnCreatesGoodsRow()
    {
        QFETCH(QString, aux);
        QFETCH(QString, lineRatio);
        QFETCH(QString, ratio);
        // The price is 3.5 so that the created row's two prices can be told apart from the 4 and 9
        // of the fixture rows. The cost cell is left empty.
        const SaleResult r = postSalesBill(
            db(), bill(SaleReturn, {saleLine("HP009", "6", "3.5", "21", "1", "21", aux, "", lineRatio)}));
        QVERIFY2(r.saved, qPrintable(r.message));
        const QVariantMap g = readRow(db(), QStringLiteral("select ID, 仓位, 进货价, 出货价, 助记码, 供应商, 条码 from 货品目录 "
                                                           "where 编号 = 'HP009'"));
        QCOMPARE(g["ID"].toString().size(), 18);
        QCOMPARE(g["仓位"].toString(), QStringLiteral("一号仓"));
        QCOMPARE(g["进货价"].toDouble(), 3.5);
        QCOMPARE(g["出货价"].toDouble(), 3.5);
        QCOMPARE(g["助记码"].toString(), ChnToPY(QStringLiteral("货品HP009")));
        QCOMPARE(g["供应商"].toString(), QStringLiteral("供应商HP009"));
        // An empty auxiliary quantity is stored as stock 0, not as null, even in the case where
        // the ratio itself ends up null.
        const QString stock = aux.isEmpty() ? "0" : aux;
        QCOMPARE(rowTexts(db(), QStringLiteral("select 库存, 辅助库存, 换算比率 from 货品目录 where 编号 = 'HP009'")),
                 QStringList{"6|" + stock + "|" + ratio});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 换算比率, 原有库存数量, 结存 from 销售退货明细")),
                 QStringList{ratio + "|0|6"});
        // The goods row, the return line and the ledger line must agree on the ratio. The two line
        // tables also show the new goods going from 0 to 6.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 换算比率, 原有库存数量, 结存 from 出入库明细")),
                 QStringList{ratio + "|0|6"});
    }

    // Empty 挂账金额, 开票额 store 0, an empty 客户折扣 1; an empty line 折扣 is
    // none (1) and an empty 折后金额 折扣 × 数量 × 单价.
    void emptyNumbersTakeTheirDefaults()
    {
        // The first line has neither discount nor net amount: 1 × 2 × 5 gives 10. The second has a
        // discount alone: 0.5 × 1 × 8 gives 4. The ledger of a sale must show these computed nets,
        // 10 and 4, not the amounts 10 and 8.
        SaleInput in = bill(DirectSale, {saleLine("HP001", "2", "5", "10", "", ""), saleLine("HP002", "1", "8", "8", "0.5", "")});
        in.owed.clear();
        in.invoiceAmount.clear();
        in.discount.clear();
        const SaleResult r = postSalesBill(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 挂账金额, 开票金额, 客户折扣 from 销售单")), QStringList{"0|0|1"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 折扣, 折后金额 from 销售明细 order by 流水号")),
                 (QStringList{"1|10", "0.5|4"}));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 金额 from 出入库明细 order by 流水号")), (QStringList{"10", "4"}));
    }

    // A number another workstation stored meanwhile is raised, and the
    // ledger names the number stored; an empty number takes the next.
    void numbersRaisedUntilFree()
    {
        execute(fixture(), QStringLiteral("insert into 销售单 (单据编号, ID) values (:no, :id)"),
                {{"no", "XSCK-240301-001"}, {"id", "X"}});
        SaleInput in = bill(DirectSale, {saleLine("HP001", "1", "5", "5", "1", "5")});
        in.billNo = QStringLiteral("XSCK-240301-001");
        SaleResult r = postSalesBill(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, QStringLiteral("XSCK-240301-002"));
        // Read before the second save, while the ledger still holds a single header. It must name
        // 002, the number actually stored, and not the 001 that was asked for.
        QCOMPARE(readRow(db(), QStringLiteral("select 引用单号 from 出入库单")).value("引用单号").toString(), r.billNo);
        in.billNo.clear();
        r = postSalesBill(db(), in);
        QCOMPARE(r.billNo, QStringLiteral("XSCK-240301-003"));
        // Three sale bills now exist, the planted one and two saved, so the next is 004. Orders
        // and returns count on their own prefixes and still begin at 001.
        QCOMPARE(nextSaleNumber(db(), DirectSale), QStringLiteral("XSCK-240301-004"));
        QCOMPARE(nextSaleNumber(db(), SaleOrder), QStringLiteral("XSDD-240301-001"));
        QCOMPARE(nextSaleNumber(db(), SaleReturn), QStringLiteral("XSTH-240301-001"));
    }

    // A new bill ID that a sales header table already holds is drawn again:
    // with the clock standing still, every ID of this second but one is
    // taken, spread over the three header tables.
    void takenBillIdDrawnAgain()
    {
        // The hour is written as 23 + 8 = 31 without carrying into the next day, so the stamp
        // reads 20240301 31 30 00.
        const QString stamp = QStringLiteral("20240301313000"); // 23:30 UTC, the hour shifted by 8
        const QString free = stamp + QStringLiteral("1234");
        Transaction fill(fixture());
        const QString tables[] = {QStringLiteral("销售订单"), QStringLiteral("销售单"), QStringLiteral("销售退货单")};
        // Suffixes 0000 to 2099 are used up except 1234, and n % 3 deals them out over the three
        // header tables in turn. A check that looked at one table alone would accept an ID taken
        // in another. If the range of suffixes a save draws from grows past 2099, this bound must
        // grow with it.
        for (int n = 0; n < 2100; ++n) {
            const QString id = stamp + QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
            if (id != free)
                execute(fixture(), QStringLiteral("insert into %1 (单据编号, ID) values (:no, :id)").arg(tables[n % 3]),
                        {{"no", id}, {"id", id}});
        }
        // The rows must be committed before the save, since a different connection would not see
        // them while this transaction is open.
        fill.commit();
        const SaleResult r = postSalesBill(db(), bill(SaleOrder, {saleLine("HP001", "1", "5", "5", "1", "5")}));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billId, free);
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from 销售订单明细 where ID = :id"), {{"id", free}}).toInt(), 1);
    }

    // Each refusal shows its text in its box, names the field, keeps the ID
    // of the attempt and leaves nothing behind.
    void refusalsLeaveNoTrace_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QList<SaleRow>>("rows");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("message");
        QTest::addColumn<bool>("informationBox");
        QTest::addColumn<int>("focus");

        // This line passes every check, and each variant below spoils one cell of a copy, so a
        // refusal can be traced to that cell.
        const SaleRow good = saleLine("HP001", "3", "5", "15", "1", "15");
        SaleRow blankNo = good;
        blankNo[SaleNo] = QStringLiteral("  ");
        SaleRow noNo = good;
        noNo[SaleNo].clear();
        SaleRow noName = good;
        noName[SaleName].clear();
        SaleRow noQuantity = good;
        noQuantity[SaleQuantity].clear();
        SaleRow noPrice = good;
        noPrice[SalePrice].clear();
        SaleRow noAmount = good;
        noAmount[SaleAmount].clear();
        SaleRow badDiscount = good;
        badDiscount[SaleDiscount] = QStringLiteral("八折");
        SaleRow badCost = good;
        badCost[SaleCostPrice] = QStringLiteral("1,5");
        SaleRow elsewhere = good;
        elsewhere[SaleLocation] = QStringLiteral("二号仓");
        const auto none = int(SaleField::None);
        const int sale = DirectSale;

        // A 编号 of blanks alone counts as no goods at all, so a bill with just that row is refused
        // as a whole. Next to a valid line, a row lacking its 编号 is reported by its row number
        // instead.
        QTest::newRow("no goods") << sale << QList<SaleRow>{blankNo} << "" << "" << "请输入货品" << false << none;
        QTest::newRow("no 编号") << sale << QList<SaleRow>{good, noNo} << "" << "" << "第2行货品编号不能为空" << false << none;
        // Each check runs over all rows before the next.
        QTest::newRow("no 名称") << sale << QList<SaleRow>{good, noPrice, noName} << "" << ""
                               << "第3行货品名称不能为空" << false << none;
        QTest::newRow("no 数量") << sale << QList<SaleRow>{noQuantity} << "" << "" << "第1行货品数量不能为空" << false << none;
        QTest::newRow("no 单价") << sale << QList<SaleRow>{good, noPrice} << "" << "" << "第2行货品单价不能为空" << false << none;
        QTest::newRow("no 金额") << sale << QList<SaleRow>{noAmount} << "" << "" << "第1行货品金额不能为空" << false << none;
        // A single blank counts as an empty clerk. Faults in these header fields use the
        // information box and give the field to focus, while faults in the rows use the other box
        // and no focus.
        QTest::newRow("no 经办人") << sale << QList<SaleRow>{good} << "clerk" << " " << "经办人不能为空！" << true
                                << int(SaleField::Clerk);
        QTest::newRow("no 应收款") << sale << QList<SaleRow>{good} << "receivable" << "" << "应收款不能为空！" << true
                                << int(SaleField::Receivable);
        QTest::newRow("no 应退款") << int(SaleReturn) << QList<SaleRow>{good} << "receivable" << "" << "应退款不能为空！"
                                << true << int(SaleField::Receivable);
        QTest::newRow("no 实收款") << sale << QList<SaleRow>{good} << "received" << "" << "实收款不能为空！" << true
                                << int(SaleField::Received);
        QTest::newRow("no 实退款") << int(SaleReturn) << QList<SaleRow>{good} << "received" << "" << "实退款不能为空！"
                                << true << int(SaleField::Received);
        QTest::newRow("no 购买单位") << int(SaleOrder) << QList<SaleRow>{good} << "customer" << "" << "客户名称不能为空！"
                                 << true << int(SaleField::Customer);
        // The cell's text is quoted back in the message so the user can find it. A comma is not
        // taken as a decimal point: 1,5 is refused both in a line and in the header.
        QTest::newRow("a line cell no number") << sale << QList<SaleRow>{good, badDiscount} << "" << ""
                                            << "第2行货品折扣不是有效的数值：八折" << false << none;
        QTest::newRow("进货价 no number") << int(SaleOrder) << QList<SaleRow>{badCost} << "" << ""
                                       << "第1行货品进货价不是有效的数值：1,5" << false << none;
        QTest::newRow("应收款 no number") << sale << QList<SaleRow>{good} << "receivable" << "1,5"
                                       << "应收款不是有效的数值：1,5" << true << int(SaleField::Receivable);
        QTest::newRow("挂账金额 no number") << int(SaleReturn) << QList<SaleRow>{good} << "owed" << "."
                                        << "挂账金额不是有效的数值：." << true << none;
        QTest::newRow("开票额 no number") << sale << QList<SaleRow>{good} << "invoiceAmount" << "x"
                                       << "开票额不是有效的数值：x" << true << none;
        QTest::newRow("客户折扣 no number") << int(SaleOrder) << QList<SaleRow>{good} << "discount" << "0.9.1"
                                        << "客户折扣不是有效的数值：0.9.1" << true << none;
        // Stock 10 at HP001.
        QTest::newRow("one line over stock")
            << sale << QList<SaleRow>{saleLine("HP002", "1", "7", "7", "1", "7"), saleLine("HP001", "11", "5", "55", "1", "55")}
            << "" << "" << "第2行库存不足操作被取消" << false << none;
        // Neither line exceeds the stock of 10 by itself, but 6 + 4.0001 is 10.0001. The later
        // line is blamed, as row 4: the blanked row is skipped for the sale yet still counts as a
        // row. The message differs from that for one line too large on its own.
        QTest::newRow("two lines over it together")
            << sale
            << QList<SaleRow>{saleLine("HP001", "6", "5", "30", "1", "30"), blankedRow(), saleLine("HP002", "1", "7", "7", "1", "7"),
                              saleLine("HP001", "4.0001", "5", "20", "1", "20")}
            << "" << "" << "第4行库存不足不能进行销售开单操作" << false << none;
        // Goods are looked up by 编号 and 仓位 together. HP001 exists in 一号仓 and has stock there, but
        // not in 二号仓. The good first line must not be left behind either.
        QTest::newRow("a missing goods row") << sale << QList<SaleRow>{good, elsewhere} << "" << ""
                                          << "第2行货品在此仓位不存在操作被取消" << false << none;
        QTest::newRow("制单日期 no day") << sale << QList<SaleRow>{good} << "date" << "2024-02-30"
                                      << "制单日期“2024-02-30”不是有效的日期，请按 2024-03-01 的格式输入。" << false << none;
        QTest::newRow("制单日期 a word") << int(SaleReturn) << QList<SaleRow>{good} << "date" << "昨天"
                                      << "制单日期“昨天”不是有效的日期，请按 2024-03-01 的格式输入。" << false << none;
    }

    void refusalsLeaveNoTrace()
    {
        QFETCH(int, mode);
        QFETCH(QList<SaleRow>, rows);
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, message);
        QFETCH(bool, informationBox);
        QFETCH(int, focus);
        SaleInput in = bill(mode, rows);
        // The two arrays run in parallel, entry by entry, and the loop bound is their length, so a
        // new field needs all three changed. An empty field name matches no entry and leaves the
        // bill as built.
        QString *fields[] = {&in.clerk, &in.receivable, &in.received, &in.customer, &in.owed, &in.invoiceAmount, &in.discount,
                             &in.date};
        const char *names[] = {"clerk", "receivable", "received", "customer", "owed", "invoiceAmount", "discount", "date"};
        for (int i = 0; i < 8; ++i)
            if (field == QLatin1String(names[i]))
                *fields[i] = value;
        // Taken after the fixture rows are in, so the comparison at the end covers goods rows and
        // stock as well as bills.
        const QString before = everything(db());
        const SaleResult r = postSalesBill(db(), in);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, message);
        QCOMPARE(r.informationBox, informationBox);
        QCOMPARE(int(r.focus), focus);
        // Even a refused attempt must hand back a full-length ID, while the ledger number stays
        // empty because no ledger entry was made.
        QCOMPARE(r.billId.size(), 18);
        QCOMPARE(r.ledgerNo, QString());
        QCOMPARE(everything(db()), before);
    }

    // A sale typed "2024-3-1" is filed as 2024-03-01, in the bill and in its
    // ledger header, so that March's summary counts it and December's does
    // not (as text, "2024-3-1" sorts after "2024-12-31").
    void typedDateFiledInItsMonth()
    {
        SaleInput in = bill(DirectSale, {saleLine("HP001", "3", "5", "15", "1", "15")});
        in.date = QStringLiteral("2024-3-1");
        const SaleResult r = postSalesBill(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 日期 from 销售单")), QStringList{QStringLiteral("2024-03-01")});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 制单日期, 审核日期 from 出入库单")),
                 QStringList{QStringLiteral("2024-03-01|2024-03-01")});
        // Collects the issued quantity from every summary row for HP001. An empty list therefore
        // means the goods have no row at all in that period, which is stricter than a quantity of
        // 0.
        auto issued = [&](const QDate &from, const QDate &to) {
            QStringList rows;
            for (const QStringList &row : stats::summaryGridRows(stats::movementSummary(db(), {from, to})))
                if (row.at(0) == QLatin1String("HP001"))
                    rows << row.at(8); // 出库数量
            return rows;
        };
        QCOMPARE(issued(QDate(2024, 3, 1), QDate(2024, 3, 31)), QStringList{QStringLiteral("3")});
        QCOMPARE(issued(QDate(2024, 12, 1), QDate(2024, 12, 31)), QStringList());
    }

    // A database failure at the last write (the header) undoes the lines,
    // the stock, goods rows created, and the ledger, also after batches of
    // lines were sent.
    void failureAtTheLastWriteUndoesAll_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("lines");
        QTest::newRow("order") << int(SaleOrder) << 3;
        QTest::newRow("return creating rows, many batches") << int(SaleReturn) << 300;
        QTest::newRow("direct sale, many batches") << int(DirectSale) << 300;
    }

    void failureAtTheLastWriteUndoesAll()
    {
        QFETCH(int, mode);
        QFETCH(int, lines);
        QList<SaleRow> rows;
        // For a return, even lines use new goods and odd lines HP001. Even i modulo 40 gives 20
        // different numbers, so 300 lines both create goods rows and add to ones created earlier
        // in the same bill. The other modes use HP001 throughout: 300 × 0.01 is 3, well under the
        // stock of 10, so the stock check does not stop the sale first.
        for (int i = 0; i < lines; ++i)
            rows << (i % 2 || mode != SaleReturn ? saleLine("HP001", "0.01", "5", "0.05", "1", "0.05")
                                                 : saleLine(QStringLiteral("N%1").arg(i % 40), "1", "3", "3", "1", "3", "1"));
        std::optional<okvtest::InjectedFailure> failure;
        // The header insert is made to fail because it is the last write, when everything else has
        // already been sent. Holding the failure in an optional lets the test end it at a chosen
        // point, before the assertions.
        failure.emplace(fixture(), saleHeaderTable(mode), QStringLiteral("insert"));
        const QString before = everything(db());
        QString error;
        // The failure may come back as an unsaved result or as a DbError, and either will do. A
        // save that succeeds leaves the word "saved", which fails the check below.
        try {
            const SaleResult r = postSalesBill(db(), bill(mode, rows));
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.detail();
        }
        const QString after = everything(db());
        failure.reset();
        // Shows that the save got as far as the header. Had it been refused earlier, unchanged
        // tables would prove nothing about undoing the writes.
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
    }

    // Two workstations sell the last unit at once: the second waits for the
    // first, then finds no stock; the unit leaves once.
    void twoWorkstationsSellTheLastUnit()
    {
        addGoods(fixture(), QStringLiteral("HP100"), 1, 0, QStringLiteral("HPYB"));
        const SaleInput mine = bill(DirectSale, {saleLine("HP100", "1", "5", "5", "1", "5")});
        const SaleInput theirs = mine;
        SaleResult second;
        // The other workstation saves on a connection of its own once go is called. It writes into
        // second, so that variable must not be read until join has returned.
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = postSalesBill(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        SaleResult first;
        {
            // The save runs inside this outer transaction, so its changes and locks last until
            // held commits. That keeps the second sale waiting for as long as the test needs.
            Transaction held(db()); // the first sale stays open while the second starts
            first = postSalesBill(db(), mine);
            other.go();
            // Commit only after the second sale is seen waiting on a lock. Otherwise the first
            // could finish before the second began, and the two would run one after the other
            // without meeting.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.saved, qPrintable(first.message));
        QVERIFY(!second.saved);
        // Once released, the second sale must read the stock afresh as 0 and refuse its quantity
        // of 1. Working from the old value 1 would sell the unit twice.
        QCOMPARE(second.message, QStringLiteral("第1行库存不足操作被取消"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP100'")), QStringList{"0"});
        // One row in each table shows that the refused sale left no header, line or ledger entry
        // of its own.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 销售明细")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1);
    }
};

// Supplies main and runs the class's slots. The class is declared in a source file, so its
// generated moc code has to be included here, after the declaration.
QTEST_MAIN(TestSalesPosting)
#include "tst_sales_posting.moc"
