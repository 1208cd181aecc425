// Saving internal bills: headers, lines, stock, stock ledger, numbers, and
// refusals that leave nothing behind, on both engines.

#include "Clock.h"
#include "InternalBills.h"
#include "InternalPosting.h"
#include "TestSupport.h"
#include "formDataModule.h"

#include <QSqlError>
#include <QtTest>
#include <optional>
#include <time.h>

using namespace okv;
using namespace okv::internal;

// Drives postInternalBill against a real database for bill kinds 1 to 7 and compares the stored
// headers, lines, goods rows and stock ledger with worked-out values. Before every test row, init
// empties the tables, pins the clock and inserts two goods rows; bill then wraps the grid rows
// made by line into a BillInput, and the outcome is read back through db. Refusal and failure
// tests compare snapshot strings from before and after. The concurrency tests hold a transaction
// open on db while a second workstation posts, so their order of steps matters. GridRow is
// registered here so that lists of it can be test data columns.
Q_DECLARE_METATYPE(okv::internal::GridRow)

using okvtest::readRow;
using okvtest::readRows;

namespace {

// Inserts one goods row directly, past the posting code. The ID is "G-" plus the number, the same
// value line puts into ColGoodsId. The fixed prices 1 and 2 differ on purpose for later checks: a
// row created by a posting can be told from a copy of this one.
void addGoods(const QSqlDatabase &db, const QString &no, const QString &name, const QString &location, double stock,
              double auxStock = 0, const QVariant &ratio = QVariant(), const QString &mnemonic = QString())
{
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 换算比率, 助记码, 进货价, 出货价, 警戒库存) "
                           "values (:id, :no, :name, :loc, :stock, :aux, :ratio, :m, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"name", name}, {"loc", location}, {"stock", stock},
             {"aux", auxStock}, {"ratio", ratio}, {"m", mnemonic}});
}

// Builds a grid row as text, the form in which the posting receives it, so "3" and "2.5" still
// have to be parsed. The amount is taken as given, not computed from quantity and price. Auxiliary
// quantity defaults to "0" and the ratio to an empty cell.
GridRow line(const QString &no, const QString &name, const QString &location, const QString &quantity,
             const QString &price, const QString &amount, const QString &aux = QStringLiteral("0"),
             const QString &ratio = QString())
{
    GridRow r;
    // The same line number on every row: the row named in a refusal, such as 第2行, therefore has to
    // come from the position in the list and not from this cell.
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = no;
    r[ColName] = name;
    r[ColSpec] = QStringLiteral("M8");
    r[ColUnit] = QStringLiteral("个");
    r[ColAuxUnit] = QStringLiteral("盒");
    r[ColAuxQuantity] = aux;
    r[ColQuantity] = quantity;
    r[ColPrice] = price;
    r[ColAmount] = amount;
    r[ColGoodsId] = QStringLiteral("G-") + no;
    r[ColBarcode] = QStringLiteral("690") + no;
    r[ColLocation] = location;
    r[ColSupplier] = QStringLiteral("东方五金");
    r[ColCategory] = QStringLiteral("紧固件");
    r[ColRatio] = ratio;
    return r;
}

// Each header table is followed by its line table, and the stock ledger pair comes last. The goods
// table is left out because init deletes it separately and snapshot lists its rows one by one
// instead of counting them.
const QStringList allTables = {
    QStringLiteral("车间领用"),   QStringLiteral("车间领用明细"), QStringLiteral("成品入库单"),
    QStringLiteral("成品入库明细"), QStringLiteral("次品返工单"), QStringLiteral("次品返工明细"),
    QStringLiteral("货品报损单"), QStringLiteral("货品报损明细"), QStringLiteral("借出单"),
    QStringLiteral("借出单明细"), QStringLiteral("归还单"),       QStringLiteral("归还单明细"),
    QStringLiteral("赠送单"),     QStringLiteral("赠送明细"),     QStringLiteral("出入库单"),
    QStringLiteral("出入库明细"),
};

// Everything a save could leave behind: row counts and every goods row's stock.
// Statements that PostgreSQL cannot prepare (DDL); no values in them.
QString snapshot(const QSqlDatabase &db)
{
    QStringList parts;
    for (const QString &t : allTables)
        parts << t + QLatin1Char('=') + QString::number(okvtest::count(db, QStringLiteral("select count(*) from ") + t));
    // Sorting by 流水号 puts goods rows in the order they were inserted, so two snapshots compare as
    // plain strings and a test can look for newly added rows at the end. After init the goods part
    // reads "HP001@一号仓:10/1 HP002@一号仓:4/2".
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存 from 货品目录 order by 流水号")))
        parts << QStringLiteral("%1@%2:%3/%4")
                     .arg(g["编号"].toString(), g["仓位"].toString())
                     .arg(g["库存"].toDouble())
                     .arg(g["辅助库存"].toDouble());
    return parts.join(QLatin1Char(' '));
}

} // namespace

// One database serves the whole class; init resets its contents, so tests don't depend on each
// other's rows. Qt Test calls init before each test function and again before each of its data
// rows, and pairs every function with the slot of the same name ending in _data.
class TestInternalPosting : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Tests post and read results through this connection. Statements that must belong to a
    // transaction held by a test also have to go through it, not through fixture.
    QSqlDatabase db() const { return m_db->db(); }
    // Used for setting the stage: clearing tables, adding goods rows, injecting failures and
    // storing another workstation's bills.
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // A bill of `kind` as the entry form hands it over: its rows and the empty entry row.
    BillInput bill(int kind, QList<GridRow> rows, const QString &total = QStringLiteral("0")) const
    {
        BillInput b;
        b.kind = kind;
        // The number is fetched when the bill is built, not when it is posted. Two bills of one
        // kind built before either is saved therefore carry the same number, which the tests with
        // two workstations rely on.
        b.billNo = nextBillNumber(db(), kind);
        // One day later than the UTC day of the pinned clock, so a bill number made from this date
        // instead of the clock would show 240302 and fail.
        b.date = QStringLiteral("2024-03-02");
        b.total = total;
        // Quotes, a semicolon and a comment marker: the remark has to come back unchanged, which
        // fails if it is pasted into the SQL text instead of being bound.
        b.remark = QStringLiteral("it's 'quoted'; --");
        // Every combo box holds a different person or department, so a header column filled from
        // the wrong control shows up as a wrong value. All kinds get the full set; each uses the
        // controls it needs.
        b.controls = {
            {QStringLiteral("ComboBox2"), QStringLiteral("E01.张三")},   {QStringLiteral("ComboBox4"), QStringLiteral("E04.周八")},
            {QStringLiteral("ComboBox5"), QStringLiteral("D01.装配车间")}, {QStringLiteral("ComboBox6"), QStringLiteral("E06.李四")},
            {QStringLiteral("ComboBox7"), QStringLiteral("E07.王五")},   {QStringLiteral("ComboBox8"), QStringLiteral("E08.赵六")},
            {QStringLiteral("ComboBox9"), QStringLiteral("E09.钱七")},   {QStringLiteral("ComboBox10"), QStringLiteral("E10.孙九")},
            {QStringLiteral("ComboBox11"), QStringLiteral("E11.吴十")},  {QStringLiteral("Edit4"), QStringLiteral("陈经理")},
            {QStringLiteral("Edit8"), QStringLiteral("D01")},
        };
        // The list was passed by value, so this extra empty row doesn't reach the caller's list.
        // It must be ignored by the posting: a bill built from no rows still has this one and is
        // refused with 请输入货品.
        rows << GridRow{};
        b.rows = rows;
        return b;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips every test of the class, so no test runs with m_db still
        // null.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // East of UTC: the number carries the UTC day, 时间 the local time.
        qputenv("TZ", "CST-8");
        // POSIX zone strings count westward, so CST-8 is eight hours ahead of UTC. tzset makes the
        // C library pick up the changed variable.
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    // Leaves exactly two goods rows and no bills, which is why the tests can expect numbers ending
    // in 001 and exact row counts.
    void init()
    {
        // Clearing and refilling go in one transaction that has to be committed at the end; other
        // connections don't see the rows before that.
        Transaction clear(fixture());
        for (const QString &t : allTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        execute(fixture(), QStringLiteral("delete from 货品目录"));
        // 23:30 UTC on 1 March is 07:30 on 2 March in the zone set above. Bill numbers must carry
        // 240301 and the 时间 column 07:30:00, so mixing up the two clocks is caught.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC); });
        // Stock 10, auxiliary stock 1, ratio 10. Most expected values below start from these
        // numbers and from the 4 and 2 of HP002.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"), 10, 1, 10,
                 QStringLiteral("LJLS"));
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"), 4, 2, 2,
                 QStringLiteral("DP"));
        clear.commit();
    }

    void cleanupTestCase()
    {
        // An empty function takes the pinned clock away again.
        setClockForTesting({});
        // Destroys the test database while the application object still exists. After a skipped
        // initTestCase the pointer is null and this does nothing.
        m_db.reset();
    }

    void postingPerKind_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("state");
        // A null value in this map means that the column must exist and be null; other values are
        // compared as text.
        QTest::addColumn<QVariantMap>("party");     // header columns fed by the form's controls
        QTest::addColumn<QString>("ledgerNumber");  // empty: no stock movement at saving
        QTest::addColumn<QString>("ledgerWord");
        QTest::addColumn<QString>("direction");
        // HP001 starts at 10 and the first line carries 3, so it ends at 7 for out kinds and 13
        // for in kinds. A kind that moves nothing at saving keeps 10.
        QTest::addColumn<double>("stockAfter");     // of the first goods row
        // Out kinds need 一号仓, where HP002 has stock. In kinds use 二号仓, where it has no row, so
        // that the posting must create one.
        QTest::addColumn<QString>("secondLocation"); // the second line's goods row

        const QString clerk = QStringLiteral("E01.张三");
        const QString dept = QStringLiteral("D01.装配车间");
        // The ledger has numbers of its own beside the bill's: CK for goods going out, RK for
        // goods coming in, each starting at 001 in a cleared database.
        QTest::newRow("1 requisition")
            << 1 << "NBLY-240301-001" << "已审核"
            << QVariantMap{{"经办人", clerk}, {"领用部门", dept}, {"部门编号", "D01"}, {"部门经理", "陈经理"},
                           {"领用员", "E06.李四"}, {"发货员", "E07.王五"}, {"复核员", "E10.孙九"}}
            << "CK-240301-001" << "车间领用" << "出库" << 7.0 << "一号仓";
        QTest::newRow("2 finished goods")
            << 2 << "CPRK-240301-001" << "已审核"
            << QVariantMap{{"开单员", clerk}, {"相关单位", dept}, {"单位编号", "D01"}, {"部门经理", "陈经理"},
                           {"送货员", "E08.赵六"}, {"复核员", "E10.孙九"}}
            << "RK-240301-001" << "成品入库" << "入库" << 13.0 << "二号仓";
        QTest::newRow("3 rework")
            << 3 << "CPFG-240301-001" << "已审核"
            << QVariantMap{{"开单员", clerk}, {"相关单位", dept}, {"单位编号", "D01"}, {"部门经理", "陈经理"},
                           {"送货员", "E08.赵六"}, {"复核员", "E10.孙九"}}
            << "CK-240301-001" << "次品返工" << "出库" << 7.0 << "一号仓";
        // The one kind saved as 待审核. The form supplies E10.孙九 in ComboBox10 here too, yet 复核员 must
        // stay null, and the empty ledger fields make the test expect no stock movement.
        QTest::newRow("4 loss report")
            << 4 << "HPBS-240301-001" << "待审核"
            << QVariantMap{{"开单员", clerk}, {"报损部门", dept}, {"部门编号", "D01"}, {"部门经理", "陈经理"},
                           {"财务", "E09.钱七"}, {"复核员", QVariant()}, {"审核人", QVariant()}}
            << "" << "" << "" << 10.0 << "一号仓";
        QTest::newRow("5 lending")
            << 5 << "HPJC-240301-001" << "已审核"
            << QVariantMap{{"开单员", clerk}, {"借出单位", dept}, {"单位编号", "D01"}, {"借出员", "E04.周八"},
                           {"发货员", "E07.王五"}, {"开票员", "E11.吴十"}, {"复核员", "E10.孙九"}}
            << "CK-240301-001" << "货品借出" << "出库" << 7.0 << "一号仓";
        // 归还员 comes from ComboBox4, the same control that feeds 借出员 for lending; only the column
        // name differs between the two kinds.
        QTest::newRow("6 return")
            << 6 << "HPGH-240301-001" << "已审核"
            << QVariantMap{{"开单员", clerk}, {"归还单位", dept}, {"单位编号", "D01"}, {"归还员", "E04.周八"},
                           {"发货员", "E07.王五"}, {"开票员", "E11.吴十"}, {"复核员", "E10.孙九"}}
            << "RK-240301-001" << "货品归还" << "入库" << 13.0 << "二号仓";
        QTest::newRow("7 gift")
            << 7 << "HPZS-240301-001" << "已审核"
            << QVariantMap{{"开单员", clerk}, {"赠送单位", dept}, {"单位编号", "D01"}, {"送货员", "E08.赵六"},
                           {"发货员", "E07.王五"}, {"开票员", "E11.吴十"}, {"复核员", "E10.孙九"}}
            << "CK-240301-001" << "货品赠送" << "出库" << 7.0 << "一号仓";
    }

    // Posts a two-line bill of one kind and follows it through each table it touches. The checks
    // on header and lines hold for all kinds; those on stock and ledger run only for kinds that
    // move stock at saving.
    void postingPerKind()
    {
        QFETCH(int, kind);
        QFETCH(QString, number);
        QFETCH(QString, state);
        QFETCH(QVariantMap, party);
        QFETCH(QString, ledgerNumber);
        QFETCH(QString, ledgerWord);
        QFETCH(QString, direction);
        QFETCH(double, stockAfter);
        QFETCH(QString, secondLocation);
        const KindInfo *k = kindInfo(kind);
        // The test function returns here if the kind is unknown; the table names below are read
        // through this pointer.
        QVERIFY(k);
        const bool moves = !ledgerNumber.isEmpty();
        // Also false for the loss report, whose direction is empty. Code that uses it for stock
        // values therefore has to come after the early return for kinds that move nothing.
        const bool in = direction == QStringLiteral("入库");

        // The second line takes the whole stock of its row (out kinds) or
        // brings goods to a location that has no row for it yet (in kinds).
        BillInput b = bill(kind,
                           {line("HP001", "六角螺栓", "一号仓", "3", "2.5", "7.5", "0.3", "10"),
                            line("HP002", "垫片", secondLocation, "4", "1", "4", "2", "2")},
                           "11.5");
        QCOMPARE(b.billNo, number);
        const PostingResult r = postInternalBill(db(), b);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, number);
        // For a loss report both sides are empty: a bill without stock movement reports no ledger
        // number.
        QCOMPARE(r.ledgerNo, ledgerNumber);

        const QVariantMap header = readRow(db(), QStringLiteral("select * from %1").arg(k->headerTable));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from ") + k->headerTable), 1);
        QCOMPARE(header["单据编号"].toString(), number);
        QCOMPARE(header["ID"].toString(), r.billId);
        // Bill IDs are 24 characters long. The same value must appear in the lines and in the
        // ledger's 引用ID.
        QCOMPARE(header["ID"].toString().size(), 24);
        QCOMPARE(header["日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(header["当前状态"].toString(), state);
        QCOMPARE(header["金额合计"].toDouble(), 11.5);
        QCOMPARE(header["摘要"].toString(), QStringLiteral("it's 'quoted'; --"));
        QCOMPARE(header["时间"].toString(), QStringLiteral("07:30:00"));
        QCOMPARE(header["是否红冲"].toInt(), 0);
        for (auto it = party.cbegin(); it != party.cend(); ++it) {
            // Checked before the value because QVariantMap gives an invalid variant for a missing
            // key, and that counts as null. A column absent from the table would otherwise pass
            // the null check below.
            QVERIFY2(header.contains(it.key()), qPrintable(it.key()));
            if (it.value().isNull())
                QVERIFY2(header[it.key()].isNull(), qPrintable(it.key()));
            else
                QCOMPARE(header[it.key()].toString(), it.value().toString());
        }

        // 流水号 order must equal the order of the grid rows, since lines[0] and lines[1] are matched
        // to HP001 and HP002 by position.
        const QList<QVariantMap> lines =
            readRows(db(), QStringLiteral("select * from %1 order by 流水号").arg(k->lineTable));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines[0]["ID"].toString(), r.billId);
        QCOMPARE(lines[1]["ID"].toString(), r.billId);
        QCOMPARE(lines[0]["编号"].toString(), QStringLiteral("HP001"));
        QCOMPARE(lines[1]["编号"].toString(), QStringLiteral("HP002"));
        QCOMPARE(lines[0]["数量"].toDouble(), 3.0);
        // QCOMPARE on doubles allows a tiny relative difference, so 0.3 or 1.3 may differ in the
        // last bits. Against 0.0 that tolerance vanishes, and a leftover of 1e-17 fails.
        QCOMPARE(lines[0]["辅助数量"].toDouble(), 0.3);
        QCOMPARE(lines[0]["单价"].toDouble(), 2.5);
        QCOMPARE(lines[0]["金额"].toDouble(), 7.5);
        QCOMPARE(lines[0]["条码"].toString(), QStringLiteral("690HP001"));
        QCOMPARE(lines[0]["仓位"].toString(), QStringLiteral("一号仓"));
        QCOMPARE(lines[0]["供应商"].toString(), QStringLiteral("东方五金"));
        QCOMPARE(lines[0]["类别"].toString(), QStringLiteral("紧固件"));
        QCOMPARE(lines[0]["换算比率"].toDouble(), 10.0);

        const QVariantMap goodsA = readRow(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录 where 编号 = 'HP001'"));
        QCOMPARE(goodsA["库存"].toDouble(), stockAfter);

        if (!moves) {
            // Pending: lines without stock columns, no stock change, no ledger.
            for (const char *c : {"结存", "原有库存数量", "辅助库存结存", "原有辅助数量", "拼音码"})
                QVERIFY2(lines[0][QString::fromUtf8(c)].isNull(), c);
            QCOMPARE(goodsA["辅助库存"].toDouble(), 1.0);
            QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 0);
            QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 0);
            // The checks below read a ledger row that this kind doesn't have.
            return;
        }

        // The auxiliary stock moves by its own quantity: 1 + 0.3 or 1 - 0.3. It is not derived
        // from the main quantity and the ratio.
        QCOMPARE(goodsA["辅助库存"].toDouble(), in ? 1.3 : 0.7);
        // A line records the stock of its goods row before and after itself, here 10 and then 7 or
        // 13, so the movement can be followed without recomputing it.
        QCOMPARE(lines[0]["原有库存数量"].toDouble(), 10.0);
        QCOMPARE(lines[0]["结存"].toDouble(), stockAfter);
        QCOMPARE(lines[0]["原有辅助数量"].toDouble(), 1.0);
        QCOMPARE(lines[0]["辅助库存结存"].toDouble(), in ? 1.3 : 0.7);
        // The grid row carries no mnemonic, so the posting itself has to supply this value.
        QCOMPARE(lines[0]["拼音码"].toString(), QStringLiteral("LJLS"));
        // Second line: the whole stock taken, or a new goods row.
        QCOMPARE(lines[1]["原有库存数量"].toDouble(), in ? 0.0 : 4.0);
        QCOMPARE(lines[1]["结存"].toDouble(), in ? 4.0 : 0.0);
        QCOMPARE(lines[1]["原有辅助数量"].toDouble(), in ? 0.0 : 2.0);
        QCOMPARE(lines[1]["辅助库存结存"].toDouble(), in ? 2.0 : 0.0);
        QCOMPARE(lines[1]["拼音码"].toString(), QStringLiteral("DP"));
        const QList<QVariantMap> goodsB = readRows(
            db(), QStringLiteral("select 库存, 辅助库存, 换算比率, 进货价, 出货价, 警戒库存, 助记码, ID, 条码 "
                                 "from 货品目录 where 编号 = 'HP002' and 仓位 = :loc"),
            {{"loc", secondLocation}});
        QCOMPARE(goodsB.size(), 1);
        // An out kind that takes all 4 pieces leaves the goods row in place with stock 0; the row
        // is not deleted.
        QCOMPARE(goodsB[0]["库存"].toDouble(), in ? 4.0 : 0.0);
        if (in) {
            QCOMPARE(goodsB[0]["辅助库存"].toDouble(), 2.0);
            QCOMPARE(goodsB[0]["换算比率"].toDouble(), 2.0);
            QCOMPARE(goodsB[0]["进货价"].toDouble(), 1.0);
            // The new row takes both prices from the line's price of 1. The existing HP002 row has
            // a selling price of 2, so a copy of that row would fail here.
            QCOMPARE(goodsB[0]["出货价"].toDouble(), 1.0);
            // A return sets the warning stock of a row it creates to the line's quantity, here 4;
            // finished goods leave it at 0.
            QCOMPARE(goodsB[0]["警戒库存"].toDouble(), kind == 6 ? 4.0 : 0.0);
            QCOMPARE(goodsB[0]["助记码"].toString(), QStringLiteral("DP"));
            // The new row gets an ID of its own, 24 characters long, and not the "G-HP002" that
            // the grid row carries.
            QCOMPARE(goodsB[0]["ID"].toString().size(), 24);
            QCOMPARE(goodsB[0]["条码"].toString(), QStringLiteral("690HP002"));
            // The two rows from init and the one created at 二号仓. The first line must have found
            // its existing row instead of adding another.
            QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录")), 3);
        }

        const QVariantMap ledger = readRow(db(), QStringLiteral("select * from 出入库单"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 1);
        QCOMPARE(ledger["单据编号"].toString(), ledgerNumber);
        // The ledger points back to the bill by ID and by number, and both have to agree with what
        // the posting returned.
        QCOMPARE(ledger["引用ID"].toString(), r.billId);
        QCOMPARE(ledger["引用单号"].toString(), number);
        QCOMPARE(ledger["引用类别"].toString(), ledgerWord);
        QCOMPARE(ledger["原因"].toString(), ledgerWord);
        QCOMPARE(ledger["单据类别"].toString(), direction);
        // Only bills that are already approved at saving reach this point, so the ledger header is
        // approved as well, with the bill's own date as both creation and approval date.
        QCOMPARE(ledger["当前状态"].toString(), QStringLiteral("已审核"));
        QCOMPARE(ledger["制单日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(ledger["审核日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(ledger["制单人"].toString(), QStringLiteral("E01.张三"));
        QCOMPARE(ledger["相关单位"].toString(), QStringLiteral("D01.装配车间"));
        QCOMPARE(ledger["单位编号"].toString(), QStringLiteral("D01"));
        // The contact comes from Edit4 even for lending, return and gift bills, where the party
        // map doesn't check a manager column.
        QCOMPARE(ledger["联系人"].toString(), QStringLiteral("陈经理"));
        QCOMPARE(ledger["单据备注"].toString(), QStringLiteral("it's 'quoted'; --"));
        QVERIFY(ledger["相关部门"].isNull());
        // The ledger has an ID separate from the bill's; its lines are tied to it by that ID, not
        // by the bill's.
        QVERIFY(ledger["ID"].toString() != r.billId);

        const QList<QVariantMap> ledgerLines = readRows(db(), QStringLiteral("select * from 出入库明细 order by 流水号"));
        QCOMPARE(ledgerLines.size(), 2);
        // Bill lines and ledger lines are matched by position, so both tables must have been
        // written in the same order and with the same stock values.
        for (int i = 0; i < 2; ++i) {
            QCOMPARE(ledgerLines[i]["ID"].toString(), ledger["ID"].toString());
            QCOMPARE(ledgerLines[i]["类型"].toString(), direction);
            QCOMPARE(ledgerLines[i]["编号"].toString(), lines[i]["编号"].toString());
            QCOMPARE(ledgerLines[i]["数量"].toDouble(), lines[i]["数量"].toDouble());
            QCOMPARE(ledgerLines[i]["结存"].toDouble(), lines[i]["结存"].toDouble());
            QCOMPARE(ledgerLines[i]["原有库存数量"].toDouble(), lines[i]["原有库存数量"].toDouble());
            QCOMPARE(ledgerLines[i]["辅助库存结存"].toDouble(), lines[i]["辅助库存结存"].toDouble());
            QCOMPARE(ledgerLines[i]["拼音码"].toString(), lines[i]["拼音码"].toString());
            QCOMPARE(ledgerLines[i]["换算比率"].toDouble(), i == 0 ? 10.0 : 2.0);
        }
    }

    // Each kind counts its own numbers; a number taken meanwhile is raised.
    void numbers()
    {
        const GridRow one = line("HP001", "六角螺栓", "一号仓", "1", "1", "1");
        QCOMPARE(postInternalBill(db(), bill(1, {one})).billNo, QStringLiteral("NBLY-240301-001"));
        // A rework bill saved between two requisitions starts at 001 and doesn't advance the
        // requisition count, which goes on with 002.
        QCOMPARE(postInternalBill(db(), bill(3, {one})).billNo, QStringLiteral("CPFG-240301-001"));
        QCOMPARE(postInternalBill(db(), bill(1, {one})).billNo, QStringLiteral("NBLY-240301-002"));

        // Another workstation stores 003 and 004 after this form showed 003.
        BillInput b = bill(1, {one});
        QCOMPARE(b.billNo, QStringLiteral("NBLY-240301-003"));
        // Bare headers without lines or ledger, stored past the posting. They are enough to occupy
        // the two numbers.
        for (const char *n : {"NBLY-240301-003", "NBLY-240301-004"})
            execute(fixture(), QStringLiteral("insert into 车间领用 (ID, 单据编号, 当前状态) values ('x', :n, '已审核')"),
                    {{"n", QString::fromLatin1(n)}});
        const PostingResult r = postInternalBill(db(), b);
        QVERIFY(r.saved);
        // 003 and 004 are both taken, so one step up is not enough: the posting has to go on until
        // it reaches a free number.
        QCOMPARE(r.billNo, QStringLiteral("NBLY-240301-005"));
        // The ledger must carry the raised number 005, not the 003 still held in the input.
        QCOMPARE(readRow(db(), QStringLiteral("select 引用单号 from 出入库单 where 单据编号 = :n"), {{"n", r.ledgerNo}})
                     .value("引用单号")
                     .toString(),
                 r.billNo);
        // One ledger header for each of the four postings; the two headers inserted by hand have
        // none.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 4);
    }

    void refusalsLeaveNoTrace_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<GridRow>>("rows");
        QTest::addColumn<QString>("message");

        const GridRow a3 = line("HP001", "六角螺栓", "一号仓", "3", "1", "3");
        const GridRow b3 = line("HP002", "垫片", "一号仓", "3", "1", "3");
        // HP002 has 4 in stock and the line asks for 5. The valid first line shows that the
        // refusal names the row at fault, counted from 1.
        QTest::newRow("line over stock") << 1 << QList<GridRow>{a3, line("HP002", "垫片", "一号仓", "5", "1", "5")}
                                         << "第2行库存不足操作被取消";
        // 4.5 against a stock of 4. A loss report moves nothing at saving, but its quantity is
        // checked all the same.
        QTest::newRow("loss report over stock") << 4 << QList<GridRow>{line("HP002", "垫片", "一号仓", "4.5", "1", "4.5")}
                                                << "第1行库存不足操作被取消";
        // Together over stock, each alone within it.
        QTest::newRow("sum of two lines, requisition") << 1 << QList<GridRow>{b3, a3, b3} << "第3行库存不足不能进行车间领用操作";
        QTest::newRow("sum of two lines, rework") << 3 << QList<GridRow>{b3, b3} << "第2行库存不足不能进行次品返工操作";
        QTest::newRow("sum of two lines, lending") << 5 << QList<GridRow>{b3, b3} << "第2行库存不足不能进行借出操作";
        QTest::newRow("sum of two lines, gift") << 7 << QList<GridRow>{b3, b3} << "第2行库存不足不能进行赠送操作";
        // The loss report has no wording of its own for the sum: its message is the same as for a
        // single line over stock.
        QTest::newRow("sum of two lines, loss report") << 4 << QList<GridRow>{b3, b3} << "第2行库存不足操作被取消";
        // The sum already fails at row 2 with 6 over 4, but row 3 asks for 11 of 10 by itself. Row
        // 3 is named because each line is checked alone before any sums are.
        QTest::newRow("alone before the sum")
            << 1 << QList<GridRow>{b3, b3, line("HP001", "六角螺栓", "一号仓", "11", "1", "11")}
            << "第3行库存不足操作被取消";
        // HP001 exists, but only at 一号仓. Number, name and location together find a goods row, and
        // an out kind doesn't create a missing one.
        QTest::newRow("missing goods row") << 1 << QList<GridRow>{a3, line("HP001", "六角螺栓", "二号仓", "1", "1", "1")}
                                           << "第2行货品在此仓位不存在操作被取消";
        // The lookup is case-sensitive on both engines: hp001 must not take stock from HP001.
        QTest::newRow("goods row differs in case") << 5 << QList<GridRow>{line("hp001", "六角螺栓", "一号仓", "1", "1", "1")}
                                                   << "第1行货品在此仓位不存在操作被取消";
        QTest::newRow("no lines") << 2 << QList<GridRow>{} << "请输入货品";
        GridRow blank;
        // A number made of blanks counts as an empty row, so this bill has no goods at all.
        blank[ColNo] = QStringLiteral("  ");
        QTest::newRow("blank numbers only") << 2 << QList<GridRow>{blank} << "请输入货品";
        GridRow noQuantity = a3;
        noQuantity[ColQuantity].clear();
        QTest::newRow("no quantity") << 2 << QList<GridRow>{a3, noQuantity} << "第2行货品数量不能为空";
        GridRow noName = a3;
        noName[ColName].clear();
        GridRow noPrice = a3;
        noPrice[ColPrice].clear();
        // All rows for the first check before the next check starts.
        QTest::newRow("checks in order") << 2 << QList<GridRow>{noPrice, noName} << "第2行货品名称不能为空";
        GridRow badNumber = a3;
        badNumber[ColQuantity] = QStringLiteral("3x");
        // The message quotes the text as typed. The quantity must be rejected as a whole; reading
        // the leading 3 and dropping the x would save a wrong amount.
        QTest::newRow("quantity not a number") << 6 << QList<GridRow>{a3, badNumber} << "第2行货品数量不是有效的数值：3x";
    }

    void refusalsLeaveNoTrace()
    {
        QFETCH(int, kind);
        QFETCH(QList<GridRow>, rows);
        QFETCH(QString, message);
        // Taken before the bill is built, so the comparison also covers the fetching of the bill
        // number.
        const QString before = snapshot(db());
        const PostingResult r = postInternalBill(db(), bill(kind, rows));
        QVERIFY(!r.saved);
        QCOMPARE(r.message, message);
        // Equal strings mean that no table gained or lost a row and no goods row changed its
        // stock.
        QCOMPARE(snapshot(db()), before);
    }

    // A line that empties its row in steps, and lines that add up to the
    // exact stock, leave 0, not a refusal or a rounding rest.
    void stockToTheLastUnit()
    {
        // Chosen because binary fractions miss here: 0.1 + 0.2 gives slightly more than 0.3, which
        // would be refused, and 0.3 - 0.1 - 0.2 gives about -2.8e-17 instead of 0.
        execute(fixture(), QStringLiteral("update 货品目录 set 库存 = 0.3, 辅助库存 = 0.3 where 编号 = 'HP002'"));
        const GridRow tenth = line("HP002", "垫片", "一号仓", "0.1", "1", "0.1", "0.1");
        const GridRow fifth = line("HP002", "垫片", "一号仓", "0.2", "1", "0.2", "0.2");
        // Both lines draw on the same row, so the second must start from the 0.2 the first one
        // left and bring the row to 0.
        const PostingResult r = postInternalBill(db(), bill(7, {tenth, fifth}));
        QVERIFY2(r.saved, qPrintable(r.message));
        const QVariantMap g = readRow(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录 where 编号 = 'HP002'"));
        // The tolerance of QCOMPARE doesn't help against 0.0, so this really asks for zero.
        QCOMPARE(g["库存"].toDouble(), 0.0);
        QCOMPARE(g["辅助库存"].toDouble(), 0.0);
        const QList<QVariantMap> lines = readRows(db(), QStringLiteral("select 原有库存数量, 结存 from 赠送明细 order by 流水号"));
        QCOMPARE(lines[0]["原有库存数量"].toDouble(), 0.3);
        QCOMPARE(lines[0]["结存"].toDouble(), 0.2);
        QCOMPARE(lines[1]["原有库存数量"].toDouble(), 0.2);
        QCOMPARE(lines[1]["结存"].toDouble(), 0.0);
    }

    // New goods on two lines of one bill: one goods row holding both, and
    // a ratio even when the auxiliary quantity is 0.
    void inKindCreatesOneGoodsRow_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("finished goods") << 2;
        QTest::newRow("return") << 6;
    }

    void inKindCreatesOneGoodsRow()
    {
        QFETCH(int, kind);
        // The first line creates the HP009 row with 5 pieces, and the second must find that row
        // and add 7, giving 12. Only the second line brings an auxiliary quantity.
        const PostingResult r = postInternalBill(
            db(), bill(kind, {line("HP009", "新品", "三号仓", "5", "2", "10", "0", "12"),
                              line("HP009", "新品", "三号仓", "7", "2", "14", "0.5", "12")}));
        QVERIFY2(r.saved, qPrintable(r.message));
        const QList<QVariantMap> goods = readRows(
            db(), QStringLiteral("select 库存, 辅助库存, 换算比率, 警戒库存 from 货品目录 where 编号 = 'HP009'"));
        QCOMPARE(goods.size(), 1);
        QCOMPARE(goods[0]["库存"].toDouble(), 12.0);
        QCOMPARE(goods[0]["辅助库存"].toDouble(), 0.5);
        QCOMPARE(goods[0]["换算比率"].toDouble(), 12.0);
        // For a return the warning stock comes from the line that created the row, 5, and not from
        // the total of 12.
        QCOMPARE(goods[0]["警戒库存"].toDouble(), kind == 6 ? 5.0 : 0.0);
        const QList<QVariantMap> ledger =
            readRows(db(), QStringLiteral("select 原有库存数量, 结存 from 出入库明细 order by 流水号"));
        QCOMPARE(ledger.size(), 2);
        // The ledger shows the two steps on the new row: 0 to 5, then 5 to 12.
        QCOMPARE(ledger[0]["原有库存数量"].toDouble(), 0.0);
        QCOMPARE(ledger[0]["结存"].toDouble(), 5.0);
        QCOMPARE(ledger[1]["原有库存数量"].toDouble(), 5.0);
        QCOMPARE(ledger[1]["结存"].toDouble(), 12.0);
    }

    // A database failure at the very last statement of the last line undoes
    // the header, the lines, the stock changes and a goods row created earlier.
    void failureAtLastLineUndoesAll_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QList<GridRow>>("rows");
        // The line on which the injected failure is triggered. It stands last in every case below,
        // so all other work has been done by then.
        const GridRow boom = line("BOOM", "坏件", "一号仓", "1", "1", "1");
        QTest::newRow("out kind") << 1
                                  << QList<GridRow>{line("HP001", "六角螺栓", "一号仓", "2", "1", "2"),
                                                    line("HP002", "垫片", "一号仓", "4", "1", "4"), boom};
        QTest::newRow("in kind, goods row created before") << 2
                                 << QList<GridRow>{line("HP001", "六角螺栓", "一号仓", "2", "1", "2"),
                                                   line("HP007", "新品", "五号仓", "2", "1", "2", "1"), boom};
        QTest::newRow("loss report") << 4 << QList<GridRow>{line("HP001", "六角螺栓", "一号仓", "2", "1", "2"), boom};
        // Lines, ledger lines and stock go a batch a statement: the failure
        // comes in the last batch, after earlier ones were sent.
        QList<GridRow> many;
        // 300 lines over 40 goods numbers, so each new goods row is used seven or eight times
        // before the failing line arrives.
        for (int i = 0; i < 300; ++i)
            many << line(QStringLiteral("N%1").arg(i % 40), "新品", "五号仓", "1", "1", "1", "1");
        many << boom;
        QTest::newRow("in kind, many batches") << 2 << many;
    }

    // A key typed with blanks around it moves the stock of the goods row without
    // them, writes its lines under that key, and creates rows without blanks: the
    // last ledger line of every row holds its stock. A row stored earlier with
    // blanks is no longer found by postings and keeps its stock.
    void keysWithBlanksFindOneRow()
    {
        addGoods(fixture(), QStringLiteral("T1"), QStringLiteral("货品T"), QStringLiteral("仓1"), 10);
        // The same number with a trailing blank, stored as a goods row of its own. A posting for
        // "T1 " must take from the row above, although this one matches the typed text exactly.
        addGoods(fixture(), QStringLiteral("T1 "), QStringLiteral("货品T"), QStringLiteral("仓1"), 4);
        const GridRow out = line(QStringLiteral("T1 "), QStringLiteral(" 货品T"), QStringLiteral("仓1 "), QStringLiteral("3"),
                                 QStringLiteral("1"), QStringLiteral("3"));
        QVERIFY(postInternalBill(db(), bill(1, {out})).saved);
        const GridRow in = line(QStringLiteral(" T2"), QStringLiteral("货品T "), QStringLiteral(" 仓1"), QStringLiteral("5"),
                                QStringLiteral("1"), QStringLiteral("5"));
        // Two identical lines with blanks in all three key fields: the first creates the row
        // without them, the second must find it again. 5 + 5 gives 10.
        QVERIFY(postInternalBill(db(), bill(2, {in, in})).saved);

        const QString stock = snapshot(db());
        // These rows were added last, so they end the snapshot: T1 went from 10 to 7, "T1 " still
        // has 4 and T2 holds 10. The leading blank separates them from the entry before.
        QVERIFY2(stock.endsWith(QStringLiteral(" T1@仓1:7/0 T1 @仓1:4/0 T2@仓1:10/0")), qPrintable(stock));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where 编号 <> trim(编号) "
                                                     "or 名称 <> trim(名称) or 仓位 <> trim(仓位)")),
                 0);
        for (const QVariantMap &g : readRows(db(), QStringLiteral("select 编号, 名称, 仓位, 库存 from 货品目录 where 编号 in ('T1', 'T2')"))) {
            // Descending order puts the latest ledger line first, and its balance has to equal the
            // current stock.
            const QVariantMap last = readRow(db(), QStringLiteral("select 结存 from 出入库明细 where 编号 = :n and 名称 = :m "
                                                                  "and 仓位 = :l order by 流水号 desc"),
                                             {{"n", g["编号"]}, {"m", g["名称"]}, {"l", g["仓位"]}});
            QCOMPARE(last["结存"].toDouble(), g["库存"].toDouble());
        }
    }

    // Makes the database reject the insert of the BOOM line and compares snapshots around the
    // posting. The goods rows in use are set up first, so the posting gets through its own checks
    // and fails only at the database.
    void failureAtLastLineUndoesAll()
    {
        QFETCH(int, kind);
        QFETCH(QList<GridRow>, rows);
        // With 9 in stock, the BOOM line passes the stock check of the out kind and the loss
        // report; without the row they would be refused before any insert.
        addGoods(fixture(), QStringLiteral("BOOM"), QStringLiteral("坏件"), QStringLiteral("一号仓"), 9);
        // The last statement of a line: the ledger line, or the line row of a loss report.
        const QString table = kind == 4 ? QStringLiteral("货品报损明细") : QStringLiteral("出入库明细");
        // Held in an optional so that the failure can be removed at a chosen point, after the
        // second snapshot and before the checks.
        std::optional<okvtest::InjectedFailure> failure;
        failure.emplace(fixture(), table, QStringLiteral("insert"), QStringLiteral("new.编号 = 'BOOM'"));
        const QString before = snapshot(db());
        QString error;
        // The posting may report the failure through its result or throw a DbError, so both ways
        // end up in error. A posting that succeeds yields "saved" and fails the check below.
        try {
            const PostingResult r = postInternalBill(db(), bill(kind, rows));
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.detail(); // the database's text; the user sees ours
        }
        const QString after = snapshot(db());
        failure.reset();
        // Proves that the posting failed for the injected reason. An ordinary refusal would also
        // leave the snapshot unchanged and make the test pass for nothing.
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
    }

    // More lines than one statement carries, several on one goods row inside
    // a batch and across batches: each ledger line starts where the one
    // before on its row ended, the last holds the row's stock, and the bill's
    // lines carry the same values in the same order.
    void linesAcrossBatches_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("lines");
        QTest::newRow("out kind") << 1 << 300;
        QTest::newRow("in kind, new goods rows") << 2 << 300;
        QTest::newRow("loss report") << 4 << 300;
    }

    void linesAcrossBatches()
    {
        QFETCH(int, kind);
        QFETCH(int, lines);
        const KindInfo *k = kindInfo(kind);
        // The expected final stock per goods number, worked out here independently of the posting.
        QHash<QString, double> stock;
        for (int g = 0; g < 7; ++g) {
            const QString no = QStringLiteral("R%1").arg(g);
            // Kind 2 has to create its seven rows itself. Their entries in the map start at 0, the
            // value QHash gives a new key.
            if (kind != 2) {
                // Enough for the out kinds: one goods row is used by at most 43 lines of 3.5 or
                // less, so neither the single check nor the sum refuses the bill.
                addGoods(fixture(), no, QStringLiteral("循环件"), QStringLiteral("一号仓"), 1000, 100);
                stock.insert(no, 1000);
            }
        }
        QList<GridRow> rows;
        for (int i = 0; i < lines; ++i) {
            const QString no = QStringLiteral("R%1").arg(i % 7);
            // Quantities cycle through 1.5, 2.5 and 3.5 while the goods cycle through seven
            // numbers. Halves are exact in binary, so the expected sums have no rounding error.
            const QString quantity = QString::number(1 + i % 3) + QStringLiteral(".5");
            rows << line(no, "循环件", "一号仓", quantity, "2", QString::number(2 * quantity.toDouble()), "0.1");
            // A loss report gets the plus sign here, but the test returns before it reads the map
            // for that kind.
            stock[no] += (k->direction == Direction::Out ? -1 : 1) * quantity.toDouble();
        }
        const PostingResult r = postInternalBill(db(), bill(kind, rows));
        QVERIFY2(r.saved, qPrintable(r.message));

        const QList<QVariantMap> stored =
            readRows(db(), QStringLiteral("select * from %1 order by 流水号").arg(k->lineTable));
        QCOMPARE(stored.size(), lines);
        for (int i = 0; i < lines; ++i) {
            // Compared by position: sending the lines in batches must not change their order.
            QCOMPARE(stored[i]["编号"].toString(), rows[i][ColNo]);
            QCOMPARE(stored[i]["数量"].toDouble(), rows[i][ColQuantity].toDouble());
        }
        if (k->direction == Direction::None) {
            QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 0);
            return;
        }
        const QList<QVariantMap> ledger = readRows(db(), QStringLiteral("select * from 出入库明细 order by 流水号"));
        QCOMPARE(ledger.size(), lines);
        // The last balance seen for each goods number. Lines on one row are seven apart, so this
        // ties together lines from the same batch and from neighbouring ones.
        QHash<QString, double> after;
        for (int i = 0; i < lines; ++i) {
            const QString no = ledger[i]["编号"].toString();
            QCOMPARE(no, rows[i][ColNo]);
            if (after.contains(no))
                QCOMPARE(ledger[i]["原有库存数量"].toDouble(), after.value(no));
            after[no] = ledger[i]["结存"].toDouble();
            // Compared as stored values without conversion, because bill lines and ledger lines
            // must hold the same figures.
            for (const char *c : {"结存", "原有库存数量", "辅助库存结存", "原有辅助数量", "拼音码"})
                QCOMPARE(ledger[i][QString::fromUtf8(c)], stored[i][QString::fromUtf8(c)]);
        }
        // The last ledger balance and the goods row both have to agree with the separately
        // computed stock.
        for (auto it = stock.cbegin(); it != stock.cend(); ++it) {
            QCOMPARE(after.value(it.key()), it.value());
            QCOMPARE(readRow(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = :no"), {{"no", it.key()}})
                         .value("库存")
                         .toDouble(),
                     it.value());
        }
    }

    // Two workstations bring the same new goods at once, many rows in one
    // statement: each goods row exists once and holds both quantities.
    void twoWorkstationsCreateTheSameGoodsRows()
    {
        QList<GridRow> rows;
        for (int i = 0; i < 60; ++i)
            rows << line(QStringLiteral("NEW%1").arg(i), "新品", "九号仓", "2", "1", "2", "1");
        // Both bills are built before either is posted, so they also compete for the same bill
        // number, and the second has to move to the next one.
        const BillInput mine = bill(2, rows);
        BillInput theirs = bill(2, rows);
        PostingResult second;
        // The callback runs on the other workstation's own connection. It captures second and
        // theirs by reference, so both are declared before it and second may be read only after
        // join.
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = postInternalBill(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

        PostingResult first;
        {
            // Keeps the first posting uncommitted: its new goods rows exist and are locked, but
            // the other side cannot see them yet.
            Transaction held(db());
            first = postInternalBill(db(), mine);
            other.go();
            // Waits until the other posting is really blocked. Committing earlier could let it
            // start after the fact and find the rows already there, which would test nothing.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();

        QVERIFY2(first.saved, qPrintable(first.message));
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(second.saved, qPrintable(second.message));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 仓位 = '九号仓'")), 60);
        // Each posting brings 2 pieces and an auxiliary quantity of 1, so every row must end at 4
        // and 2; lower values mean that one of the additions was lost.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 仓位 = '九号仓' and 库存 = 4 "
                                                     "and 辅助库存 = 2")),
                 60);
        // The second posting's ledger goes on from the first one's.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where 原有库存数量 = 2 and 结存 = 4")), 60);
    }

    // The server ends a posting for a deadlock after it created a goods row,
    // and another workstation creates that row meanwhile: the posting runs
    // again and adds its quantities to that row; nothing of its first run stays.
    void postingRunAgainAddsToARowCreatedMeanwhile()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite writers queue on one write lock and cannot deadlock");
        const BillInput theirs = bill(2, {line("HP050", "新品", "九号仓", "2", "1", "2", "0.5")});
        // The counter isn't reset for this test, so only the difference from this value counts.
        const qint64 rerunBefore = statementCounts().rerun;
        PostingResult posted;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { posted = postInternalBill(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        {
            Transaction held(db());
            // The posting's bill number, held here: the posting waits for it
            // after creating its goods row.
            execute(db(), QStringLiteral("insert into 成品入库单 (ID, 单据编号, 当前状态) values ('HOLD', :no, '已审核')"),
                    {{"no", theirs.billNo}});
            other.go();
            // From here on the posting has its uncommitted goods row and waits for the number,
            // which is one half of the deadlock.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            // The same goods row, created here, waits for the posting's: the
            // server ends the posting. The server ends whichever waiter checks
            // first, so this side checks late, even on a loaded machine.
            scalar(db(), QStringLiteral("select set_config('deadlock_timeout', '30s', true)"));
            // Blocks on the posting's uncommitted row while the posting waits for this
            // transaction, which closes the circle. It returns once the server has rolled the
            // posting back, and the row then holds 7 and 1.
            addGoods(db(), QStringLiteral("HP050"), QStringLiteral("新品"), QStringLiteral("九号仓"), 7, 1);
            held.commit();
        }
        other.join();

        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(posted.saved, qPrintable(posted.message));
        // Run again at least once: when the second run creates its goods row
        // again before this side's waiting insert gets in, the server ends it
        // once more.
        QVERIFY(statementCounts().rerun - rerunBefore >= 1);
        const QList<QVariantMap> goods =
            readRows(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录 where 编号 = 'HP050'"));
        QCOMPARE(goods.size(), 1);
        // 7 from this side plus 2 from the posting; the auxiliary stock is 1 + 0.5. A run that
        // still used what it read the first time would miss the 7.
        QCOMPARE(goods[0]["库存"].toDouble(), 9.0);
        QCOMPARE(goods[0]["辅助库存"].toDouble(), 1.5);
        const QList<QVariantMap> ledger = readRows(
            db(), QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 from 出入库明细 where 编号 = 'HP050'"));
        // A single ledger line shows that the first run's work is gone, and it starts at 7, the
        // stock that the other side brought.
        QCOMPARE(ledger.size(), 1);
        QCOMPARE(ledger[0]["原有库存数量"].toDouble(), 7.0);
        QCOMPARE(ledger[0]["结存"].toDouble(), 9.0);
        QCOMPARE(ledger[0]["原有辅助数量"].toDouble(), 1.0);
        QCOMPARE(ledger[0]["辅助库存结存"].toDouble(), 1.5);
    }

    // Two workstations take the last unit of one goods row at the same time:
    // the second waits for the first and is refused.
    void twoWorkstationsTakeTheLastUnit()
    {
        addGoods(fixture(), QStringLiteral("HP100"), QStringLiteral("最后一件"), QStringLiteral("一号仓"), 1);
        const QList<GridRow> rows{line("HP100", "最后一件", "一号仓", "1", "5", "5")};
        const BillInput mine = bill(1, rows);
        const BillInput theirs = bill(1, rows); // the same number as well
        PostingResult second;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = postInternalBill(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));

        PostingResult first;
        {
            Transaction held(db()); // keeps the first posting open while the second starts
            // Takes the stock from 1 to 0, but the change isn't committed yet, so the other side
            // has to wait for it.
            first = postInternalBill(db(), mine);
            other.go();
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();

        QVERIFY2(first.saved, qPrintable(first.message));
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY(!second.saved);
        // After the wait the second posting must judge the stock anew and see 0. Relying on the 1
        // from before the wait would sell the piece twice.
        QCOMPARE(second.message, QStringLiteral("第1行库存不足操作被取消"));
        QCOMPARE(readRow(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP100'")).value("库存").toDouble(), 0.0);
        // Only the first bill exists: one header, one line and one ledger line, with nothing left
        // from the refused posting.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 车间领用")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 车间领用明细")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 1);
    }
};

// Supplies main with an application object, which Qt needs to load its database drivers. The moc
// file has to be included below because a class with Q_OBJECT is defined in this .cpp.
QTEST_MAIN(TestInternalPosting)
#include "tst_internal_posting.moc"
