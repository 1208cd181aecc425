// Saving goods receipts: the moving-average purchase price, goods rows raised
// or created, the receipt's header, lines and stock ledger, and refusals and
// failures that leave nothing behind, on both engines.

#include "Clock.h"
#include "GoodsReceipt.h"
#include "Pinyin.h"
#include "TestSupport.h"

#include <QSqlError>
#include <QtTest>
#include <optional>
#include <time.h>
#include <unistd.h>

using namespace okv;
using namespace okv::purchasing;
using enum okv::lines::GridColumn;

Q_DECLARE_METATYPE(okv::lines::GridRow)

using okvtest::readRow;
using okvtest::readRows;

namespace {

const QString supplierText = QStringLiteral("S001.东方五金");

void addGoods(const QSqlDatabase &db, const QString &no, const QString &name, double stock, const QVariant &price,
              double auxStock = 0)
{
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 换算比率, 助记码, 进货价, 出货价, 供应商) "
                           "values (:id, :no, :name, '一号仓', :stock, :aux, 10, 'JM', :price, 99, '旧供应商')"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"name", name}, {"stock", stock}, {"aux", auxStock},
             {"price", price}});
}

okv::lines::GridRow line(const QString &no, const QString &name, const QString &quantity, const QString &price,
                         const QString &amount, const QString &aux = QStringLiteral("0"),
                         const QString &ratio = QString())
{
    okv::lines::GridRow r;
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
    r[ColLocation] = QStringLiteral("一号仓");
    r[ColSupplier] = QStringLiteral("行里的供应商");
    r[ColCategory] = QStringLiteral("紧固件");
    r[ColRatio] = ratio;
    return r;
}

// Everything a save could leave behind: row counts and every goods row.
QString snapshot(const QSqlDatabase &db)
{
    QStringList parts;
    for (const char *t : {"采购入库单", "采购入库明细", "出入库单", "出入库明细", "货品目录"})
        parts << QString::fromUtf8(t) + QLatin1Char('=')
                     + QString::number(okvtest::count(db, QStringLiteral("select count(*) from ") + QString::fromUtf8(t)));
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 库存, 辅助库存, 进货价, 供应商 from 货品目录 order by 流水号")))
        parts << QStringLiteral("%1:%2/%3@%4,%5")
                     .arg(g["编号"].toString())
                     .arg(g["库存"].toDouble())
                     .arg(g["辅助库存"].toDouble())
                     .arg(g["进货价"].toString(), g["供应商"].toString());
    return parts.join(QLatin1Char(' '));
}

} // namespace

class TestGoodsReceipt : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // A receipt as the form hands it over: its rows and the empty entry row.
    static ReceiptInput receipt(QList<okv::lines::GridRow> rows)
    {
        ReceiptInput r;
        r.billNo = QStringLiteral("CGJH-240301-001");
        r.date = QStringLiteral("2024-03-02");
        r.clerk = QStringLiteral("E01.张三");
        r.supplier = supplierText;
        r.supplierCode = QStringLiteral("S001");
        r.remark = QStringLiteral("it's 'quoted'; --");
        r.deliverer = QStringLiteral("送货甲");
        r.inspector = QStringLiteral("E02.验收乙");
        r.receiver = QStringLiteral("E03.收货丙");
        r.checker = QStringLiteral("E04.复核丁");
        r.originalNo = QStringLiteral("YS-77");
        r.payable = QStringLiteral("120.5");
        r.paid = QStringLiteral("100");
        r.owed = QStringLiteral("20.5");
        rows << okv::lines::GridRow{};
        r.rows = rows;
        return r;
    }

    ReceiptResult post(const ReceiptInput &r)
    {
        const ReceiptResult result = postGoodsReceipt(db(), r);
        if (!result.saved)
            qWarning("refused: %s", qPrintable(result.message));
        return result;
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        qputenv("TZ", "CST-8");
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    void init()
    {
        Transaction clear(fixture());
        for (const char *t : {"采购入库单", "采购入库明细", "出入库单", "出入库明细", "货品目录"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC); });
    }

    // (S, 进货价, Q, 单价) → 进货价, 库存; the line and ledger line show the
    // stock before and after, the row takes the receipt's supplier.
    void movingAverage_data()
    {
        QTest::addColumn<double>("stock");
        QTest::addColumn<QVariant>("price");
        QTest::addColumn<QString>("quantity");
        QTest::addColumn<QString>("unitPrice");
        QTest::addColumn<double>("newPrice");
        QTest::addColumn<double>("newStock");
        QTest::newRow("stock held: weighted") << 5.0 << QVariant(10.0) << "5" << "12" << 11.0 << 10.0;
        QTest::newRow("reaches zero: unchanged") << -5.0 << QVariant(10.0) << "5" << "12" << 10.0 << 0.0;
        QTest::newRow("from zero: unit price") << 0.0 << QVariant(10.0) << "3" << "7" << 7.0 << 3.0;
        QTest::newRow("from below zero to above: unit price") << -3.0 << QVariant(10.0) << "5" << "12" << 12.0 << 2.0;
        QTest::newRow("stays below zero: unchanged") << -5.0 << QVariant(10.0) << "3" << "12" << 10.0 << -2.0;
        QTest::newRow("no price: unit price") << 5.0 << QVariant(QMetaType::fromType<double>()) << "5" << "12" << 12.0
                                              << 10.0;
        QTest::newRow("no price, stays below zero: unit price")
            << -5.0 << QVariant(QMetaType::fromType<double>()) << "3" << "12" << 12.0 << -2.0;
        QTest::newRow("four decimals") << 3.0 << QVariant(10.0) << "4" << "11" << 10.5714 << 7.0;
        QTest::newRow("a tenth at a time reaches zero exactly") << -0.3 << QVariant(10.0) << "0.1" << "12" << 10.0
                                                                << -0.2;
    }

    void movingAverage()
    {
        QFETCH(double, stock);
        QFETCH(QVariant, price);
        QFETCH(QString, quantity);
        QFETCH(QString, unitPrice);
        QFETCH(double, newPrice);
        QFETCH(double, newStock);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), stock, price, 1);
        const ReceiptResult r = post(receipt({line("HP001", "六角螺栓", quantity, unitPrice, "1", "2")}));
        QVERIFY(r.saved);

        const QVariantMap g = readRow(db(), QStringLiteral("select 库存, 辅助库存, 进货价, 出货价, 供应商 from 货品目录"));
        QCOMPARE(g["进货价"].toDouble(), newPrice);
        QCOMPARE(g["库存"].toDouble(), newStock);
        QCOMPARE(g["辅助库存"].toDouble(), 3.0);
        QCOMPARE(g["出货价"].toDouble(), 99.0);
        QCOMPARE(g["供应商"].toString(), supplierText);
        for (const char *table : {"采购入库明细", "出入库明细"}) {
            const QVariantMap l = readRow(
                db(), QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 from %1").arg(QString::fromUtf8(table)));
            QCOMPARE(l["原有库存数量"].toDouble(), stock);
            QCOMPARE(l["结存"].toDouble(), newStock);
            QCOMPARE(l["原有辅助数量"].toDouble(), 1.0);
            QCOMPARE(l["辅助库存结存"].toDouble(), 3.0);
        }
    }

    // Each line of one goods row starts from the stock and price the line
    // before left, in grid order; the row is written once.
    void twoLinesOfOneRow()
    {
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        const ReceiptResult r = post(receipt({line("HP001", "六角螺栓", "5", "12", "60"),
                                              line(" HP001", "六角螺栓 ", "10", "9", "90")}));
        QVERIFY(r.saved);
        const QVariantMap g = readRow(db(), QStringLiteral("select 库存, 进货价 from 货品目录"));
        QCOMPARE(g["库存"].toDouble(), 20.0);
        QCOMPARE(g["进货价"].toDouble(), 10.0); // (11 × 10 + 9 × 10) ÷ 20
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录")), 1);
        for (const char *table : {"采购入库明细", "出入库明细"}) {
            const QList<QVariantMap> lines = readRows(
                db(), QStringLiteral("select 编号, 原有库存数量, 结存 from %1 order by 流水号").arg(QString::fromUtf8(table)));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[1]["编号"].toString(), QStringLiteral("HP001"));
            QCOMPARE(lines[0]["原有库存数量"].toDouble(), 5.0);
            QCOMPARE(lines[0]["结存"].toDouble(), 10.0);
            QCOMPARE(lines[1]["原有库存数量"].toDouble(), 10.0);
            QCOMPARE(lines[1]["结存"].toDouble(), 20.0);
        }
    }

    // Goods without a row at the location create it from the first line: both
    // prices at the unit price, the ratio from the quantities (or the line's
    // own without an auxiliary quantity), 助记码 from the name; a later line
    // of the same goods adds to it at the moving average.
    void newGoodsRow_data()
    {
        QTest::addColumn<QString>("aux");
        QTest::addColumn<QString>("lineRatio");
        QTest::addColumn<double>("ratio");
        QTest::newRow("ratio from the quantities") << "2" << "7" << 5.0;
        QTest::newRow("no auxiliary quantity: the line's ratio") << "0" << "4" << 4.0;
        QTest::newRow("empty auxiliary quantity counts 0") << "" << "4" << 4.0;
    }

    void newGoodsRow()
    {
        QFETCH(QString, aux);
        QFETCH(QString, lineRatio);
        QFETCH(double, ratio);
        const double auxQuantity = aux.toDouble();
        const ReceiptResult r = post(receipt({line("NEW1", "新型垫片", "10", "3.5", "35", aux, lineRatio),
                                              line("NEW1", "新型垫片", "10", "4.5", "45", "0", lineRatio)}));
        QVERIFY(r.saved);
        const QList<QVariantMap> goods = readRows(db(), QStringLiteral("select * from 货品目录"));
        QCOMPARE(goods.size(), 1);
        const QVariantMap &g = goods[0];
        QCOMPARE(g["编号"].toString(), QStringLiteral("NEW1"));
        QCOMPARE(g["规格"].toString(), QStringLiteral("M8"));
        QCOMPARE(g["单位"].toString(), QStringLiteral("个"));
        QCOMPARE(g["辅助单位"].toString(), QStringLiteral("盒"));
        QCOMPARE(g["条码"].toString(), QStringLiteral("690NEW1"));
        QCOMPARE(g["仓位"].toString(), QStringLiteral("一号仓"));
        QCOMPARE(g["类别"].toString(), QStringLiteral("紧固件"));
        QCOMPARE(g["供应商"].toString(), supplierText);
        QCOMPARE(g["助记码"].toString(), ChnToPY(QStringLiteral("新型垫片")));
        QVERIFY(!g["助记码"].toString().isEmpty());
        QCOMPARE(g["换算比率"].toDouble(), ratio);
        QCOMPARE(g["出货价"].toDouble(), 3.5);
        QCOMPARE(g["进货价"].toDouble(), 4.0); // (3.5 × 10 + 4.5 × 10) ÷ 20
        QCOMPARE(g["库存"].toDouble(), 20.0);
        QCOMPARE(g["辅助库存"].toDouble(), auxQuantity);
        QCOMPARE(g["ID"].toString().size(), 24);

        for (const char *table : {"采购入库明细", "出入库明细"}) {
            const QList<QVariantMap> lines =
                readRows(db(), QStringLiteral("select 原有库存数量, 结存, 原有辅助数量, 辅助库存结存, 换算比率, 拼音码 "
                                              "from %1 order by 流水号")
                                   .arg(QString::fromUtf8(table)));
            QCOMPARE(lines.size(), 2);
            QCOMPARE(lines[0]["原有库存数量"].toDouble(), 0.0);
            QCOMPARE(lines[0]["结存"].toDouble(), 10.0);
            QCOMPARE(lines[0]["原有辅助数量"].toDouble(), 0.0);
            QCOMPARE(lines[0]["辅助库存结存"].toDouble(), auxQuantity);
            QCOMPARE(lines[0]["换算比率"].toDouble(), ratio);
            QCOMPARE(lines[0]["拼音码"].toString(), g["助记码"].toString());
            QCOMPARE(lines[1]["原有库存数量"].toDouble(), 10.0);
            QCOMPARE(lines[1]["结存"].toDouble(), 20.0);
            // A line on an existing row carries its own ratio.
            QCOMPARE(lines[1]["换算比率"].toDouble(), lineRatio.toDouble());
        }
    }

    // What the receipt stores besides stock: the header, the ledger header
    // and each line's columns; the line's own supplier is not posted.
    void storedSnapshots()
    {
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0, 1);
        ReceiptInput in = receipt({line("HP001", "六角螺栓", "5", "12", "60", "0.5", "10")});
        const ReceiptResult r = post(in);
        QVERIFY(r.saved);
        QCOMPARE(r.billNo, QStringLiteral("CGJH-240301-001"));
        QVERIFY(r.ledgerNo.startsWith(QStringLiteral("RK-240301-")));

        const QVariantMap h = readRow(db(), QStringLiteral("select * from 采购入库单"));
        const QVariantMap expectHeader{
            {"单据编号", r.billNo},       {"开单日期", in.date},       {"开单人", in.clerk},
            {"ID", r.billId},             {"当前状态", "已入库"},       {"备注", in.remark},
            {"供应商", supplierText},     {"供应商编号", "S001"},       {"送货员", in.deliverer},
            {"验收员", in.inspector},     {"收货员", in.receiver},     {"复核员", in.checker},
            {"原始编号", in.originalNo},  {"时间", "07:30:00"}};
        for (auto it = expectHeader.cbegin(); it != expectHeader.cend(); ++it)
            QCOMPARE(h.value(it.key()).toString(), it.value().toString());
        QCOMPARE(h["合计应付"].toDouble(), 120.5);
        QCOMPARE(h["实际付款"].toDouble(), 100.0);
        QCOMPARE(h["挂账金额"].toDouble(), 20.5);
        QCOMPARE(h["是否红冲"].toInt(), 0);
        QCOMPARE(r.billId.size(), 24);

        const QVariantMap lh = readRow(db(), QStringLiteral("select * from 出入库单"));
        const QVariantMap expectLedger{
            {"单据编号", r.ledgerNo},  {"引用单号", r.billNo},  {"引用ID", r.billId},     {"引用类别", "采购进货"},
            {"原因", "采购进货"},      {"单据类别", "入库"},    {"当前状态", "已审核"},   {"制单日期", in.date},
            {"制单人", in.clerk},      {"单据备注", in.remark}, {"审核人", ""},           {"审核日期", in.date},
            {"相关单位", supplierText}, {"单位编号", "S001"},   {"联系人", ""},           {"联系电话", ""}};
        for (auto it = expectLedger.cbegin(); it != expectLedger.cend(); ++it)
            QCOMPARE(lh.value(it.key()).toString(), it.value().toString());
        QVERIFY(lh["相关部门"].isNull());

        const QVariantMap l = readRow(db(), QStringLiteral("select * from 采购入库明细"));
        const QVariantMap ll = readRow(db(), QStringLiteral("select * from 出入库明细"));
        QCOMPARE(l["ID"].toString(), r.billId);
        QCOMPARE(ll["ID"].toString(), lh["ID"].toString());
        QCOMPARE(ll["类型"].toString(), QStringLiteral("入库"));
        const QVariantMap expectLine{{"编号", "HP001"},  {"名称", "六角螺栓"}, {"规格", "M8"},        {"单位", "个"},
                                     {"辅助单位", "盒"}, {"条码", "690HP001"}, {"仓位", "一号仓"},     {"类别", "紧固件"},
                                     {"供应商", supplierText}, {"拼音码", "JM"}};
        for (const QVariantMap &row : {l, ll}) {
            for (auto it = expectLine.cbegin(); it != expectLine.cend(); ++it)
                QCOMPARE(row.value(it.key()).toString(), it.value().toString());
            QCOMPARE(row["辅助数量"].toDouble(), 0.5);
            QCOMPARE(row["数量"].toDouble(), 5.0);
            QCOMPARE(row["单价"].toDouble(), 12.0);
            QCOMPARE(row["金额"].toDouble(), 60.0);
            QCOMPARE(row["换算比率"].toDouble(), 10.0);
            QCOMPARE(row["原有库存数量"].toDouble(), 5.0);
            QCOMPARE(row["结存"].toDouble(), 10.0);
            QCOMPARE(row["原有辅助数量"].toDouble(), 1.0);
            QCOMPARE(row["辅助库存结存"].toDouble(), 1.5);
        }
    }

    // Without a supplier no supplier ID is stored, whatever was picked before;
    // an empty 挂账金额 counts 0.
    void noSupplierNoSupplierCode()
    {
        ReceiptInput in = receipt({line("NEW2", "新件", "1", "2", "2")});
        in.supplier.clear();
        in.owed.clear();
        QVERIFY(post(in).saved);
        const QVariantMap h = readRow(db(), QStringLiteral("select 供应商, 供应商编号, 挂账金额 from 采购入库单"));
        QCOMPARE(h["供应商编号"].toString(), QString());
        QVERIFY(!h["供应商编号"].isNull());
        QCOMPARE(h["挂账金额"].toDouble(), 0.0);
        QCOMPARE(readRow(db(), QStringLiteral("select 单位编号 from 出入库单")).value("单位编号").toString(), QString());
    }

    // A receipt names the supplier of the goods it moves; one that names
    // none (the field may stay empty) keeps the supplier the catalogue holds.
    void receiptSupplierOfGoodsRows_data()
    {
        QTest::addColumn<QString>("supplier");
        QTest::addColumn<QString>("stored");
        QTest::newRow("named") << supplierText << supplierText;
        QTest::newRow("empty") << "" << "旧供应商";
        QTest::newRow("blanks") << "  " << "旧供应商";
    }

    void receiptSupplierOfGoodsRows()
    {
        QFETCH(QString, supplier);
        QFETCH(QString, stored);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫圈"), 0, 1.0);
        ReceiptInput in = receipt({line("HP001", "六角螺栓", "5", "12", "60"), line("HP002", "垫圈", "1", "2", "2")});
        in.supplier = supplier;
        QVERIFY(post(in).saved);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号, 库存, 供应商 from 货品目录 order by 编号")),
                 (QStringList{QStringLiteral("HP001|10|") + stored, QStringLiteral("HP002|1|") + stored}));
    }

    // A number stored meanwhile is raised until free; an empty one takes the next.
    void numbersRaisedUntilFree()
    {
        ReceiptInput in = receipt({line("NEW3", "新件", "1", "2", "2")});
        QCOMPARE(post(in).billNo, QStringLiteral("CGJH-240301-001"));
        QCOMPARE(post(in).billNo, QStringLiteral("CGJH-240301-002"));
        in.billNo.clear();
        QCOMPARE(post(in).billNo, QStringLiteral("CGJH-240301-003"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(distinct 单据编号) from 出入库单")), 3);
        QCOMPARE(readRow(db(), QStringLiteral("select 库存 from 货品目录")).value("库存").toDouble(), 3.0);
    }

    // Each refusal, in the order the save checks, shows its text and leaves nothing.
    void refusalsLeaveNoTrace_data()
    {
        using Row = okv::lines::GridRow;
        QTest::addColumn<QList<Row>>("rows");
        QTest::addColumn<QString>("payable");
        QTest::addColumn<QString>("paid");
        QTest::addColumn<QString>("owed");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        const Row good = line("HP001", "六角螺栓", "1", "2", "2");
        Row blankNo = good;
        blankNo[ColNo] = QStringLiteral("  ");
        Row noNo = good;
        noNo[ColNo].clear();
        Row noName = good;
        noName[ColName].clear();
        Row noQuantity = good;
        noQuantity[ColQuantity].clear();
        Row noPrice = good;
        noPrice[ColPrice].clear();
        Row noAmount = good;
        noAmount[ColAmount].clear();
        Row dot = good;
        dot[ColPrice] = QStringLiteral(".");
        QTest::newRow("no goods") << QList<Row>{blankNo} << "1" << "1" << "0" << "请输入货品" << "";
        QTest::newRow("no 编号") << QList<Row>{good, noNo} << "1" << "1" << "0" << "第2行货品不能为空" << "";
        // Each check runs over all rows before the next.
        QTest::newRow("no 名称") << QList<Row>{good, noPrice, noName} << "1" << "1" << "0"
                               << "第3行货品名称不能为空" << "";
        QTest::newRow("no 数量") << QList<Row>{noQuantity} << "1" << "1" << "0" << "第1行货品数量不能为空" << "";
        QTest::newRow("no 单价") << QList<Row>{good, noPrice} << "1" << "1" << "0" << "第2行货品单价不能为空" << "";
        QTest::newRow("no 金额") << QList<Row>{noAmount} << "1" << "1" << "0" << "第1行货品金额不能为空" << "";
        QTest::newRow("no 合计应付") << QList<Row>{good} << "" << "1" << "0" << "合计应付金额不能为空" << "合计应付";
        QTest::newRow("no 实际付款, 合计应付 filled")
            << QList<Row>{good} << "1" << " " << "0" << "实际应付金额不能为空" << "实际付款";
        QTest::newRow("a lone point as 单价") << QList<Row>{good, dot} << "1" << "1" << "0"
                                           << "第2行货品单价不是有效的数值：." << "";
        QTest::newRow("合计应付 not a number") << QList<Row>{good} << "1,5" << "1" << "0"
                                          << "合计应付金额不是有效的数值：1,5" << "";
        QTest::newRow("挂账金额 not a number") << QList<Row>{good} << "1" << "1" << "." << "挂账金额不是有效的数值：." << "";
    }

    void refusalsLeaveNoTrace()
    {
        QFETCH(QList<okv::lines::GridRow>, rows);
        QFETCH(QString, payable);
        QFETCH(QString, paid);
        QFETCH(QString, owed);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        ReceiptInput in = receipt(rows);
        in.payable = payable;
        in.paid = paid;
        in.owed = owed;
        const QString before = snapshot(db());
        const ReceiptResult r = postGoodsReceipt(db(), in);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, message);
        QCOMPARE(r.focus, focus);
        QCOMPARE(snapshot(db()), before);
    }

    // A database failure at the very last ledger line undoes the header, the
    // ledger header, the lines, the price and stock changes and the goods
    // rows created before it, also when earlier batches were already sent.
    void failureAtLastLedgerLineUndoesAll_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("few lines") << 2;
        QTest::newRow("many batches") << 300;
    }

    void failureAtLastLedgerLineUndoesAll()
    {
        QFETCH(int, lines);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        addGoods(fixture(), QStringLiteral("BOOM"), QStringLiteral("坏件"), 9, 1.0);
        QList<okv::lines::GridRow> rows;
        for (int i = 0; i < lines; ++i)
            rows << (i % 2 ? line("HP001", "六角螺栓", "1", "12", "12")
                           : line(QStringLiteral("N%1").arg(i % 40), "新品", "1", "3", "3", "1"));
        rows << line("BOOM", "坏件", "1", "1", "1");
        std::optional<okvtest::InjectedFailure> failure;
        failure.emplace(fixture(), QStringLiteral("出入库明细"), QStringLiteral("insert"), QStringLiteral("new.编号 = 'BOOM'"));
        const QString before = snapshot(db());
        QString error;
        try {
            const ReceiptResult r = postGoodsReceipt(db(), receipt(rows));
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.detail();
        }
        const QString after = snapshot(db());
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
    }

    // A failed save says what failed: the table of a batch (on SQLite the
    // batches carry a conflict rule); the save itself where the database as a
    // whole refuses it (a full disk, a database that cannot be written).
    // Nothing stays.
    void failuresNameTheirCause_data()
    {
        QTest::addColumn<QString>("cause");
        QTest::addColumn<QString>("message"); // a pattern; %1: the database file
        QTest::newRow("a batch of lines") << "lines" << "^保存到出入库明细失败：数据库未能执行此操作。$";
        QTest::newRow("a batch of goods rows") << "goods" << "^修改货品目录失败：数据库未能执行此操作。$";
        QTest::newRow("disk full")
            << "full" << "^保存采购入库单失败：数据库所在的磁盘空间不足，本次操作未完成。请腾出磁盘空间后再试。$";
        QTest::newRow("read-only") << "read-only"
                                   << (okvtest::engine() == Driver::SQLite
                                           ? "^保存采购入库单失败：数据库文件是只读的，本次操作未完成。请确认本账户可以写入数据库文件 "
                                             "%1 及其所在的文件夹。$"
                                           : "^保存采购入库单失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。$");
    }
    void failuresNameTheirCause()
    {
        QFETCH(QString, cause);
        QFETCH(QString, message);
        const bool sqlite = okvtest::engine() == Driver::SQLite;
        if (cause == u"full" && !sqlite)
            QSKIP("a full disk of the server cannot be made here");
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        QList<okv::lines::GridRow> rows;
        for (int i = 0; i < 300; ++i)
            rows << (i % 2 ? line("HP001", "六角螺栓", "1", "12", "12")
                           : line(QStringLiteral("N%1").arg(i), QStringLiteral("新品%1").arg(i), "1", "3", "3", "1"));
        const QString before = snapshot(db());
        QSqlDatabase connection = db();
        std::optional<okvtest::InjectedFailure> failure;
        QFile file(m_db->settings().server);
        if (cause == u"lines")
            failure.emplace(fixture(), QStringLiteral("出入库明细"), QStringLiteral("insert"), QStringLiteral("new.编号 = 'N298'"));
        if (cause == u"goods")
            failure.emplace(fixture(), QStringLiteral("货品目录"), QStringLiteral("update"));
        if (cause == u"full") {
            // The file may not grow: as a full disk, without one.
            execute(fixture(), QStringLiteral("VACUUM"));
            const int pages = scalar(db(), QStringLiteral("PRAGMA page_count")).toInt();
            QCOMPARE(scalar(db(), QStringLiteral("PRAGMA max_page_count = %1").arg(pages)).toInt(), pages);
        }
        if (cause == u"read-only") {
            if (sqlite) {
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
                connection.close();
                // Root writes whatever the mode says; the engine is then told.
                if (geteuid() == 0)
                    connection.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
                reopenIfLost(connection);
            } else {
                // As an administrator sets a database read-only; the program's session starts afresh.
                QVERIFY(QSqlQuery(fixture()).exec(QStringLiteral("ALTER DATABASE \"%1\" SET default_transaction_read_only = on")
                                                      .arg(m_db->settings().database)));
                connection.close();
                reopenIfLost(connection);
            }
        }
        QString error;
        try {
            const ReceiptResult r = postGoodsReceipt(db(), receipt(rows));
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.message();
        }
        failure.reset();
        if (cause == u"full")
            connection.close(); // the limit holds for this connection only
        if (cause == u"read-only") {
            if (sqlite) {
                QVERIFY(file.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther));
                connection.close();
                connection.setConnectOptions(QString());
            } else {
                QVERIFY(QSqlQuery(fixture()).exec(QStringLiteral("ALTER DATABASE \"%1\" RESET default_transaction_read_only")
                                                      .arg(m_db->settings().database)));
                connection.close();
            }
        }
        reopenIfLost(connection);
        const QRegularExpression pattern(
            message.contains(QLatin1String("%1"))
                ? message.arg(QRegularExpression::escape(QDir::toNativeSeparators(m_db->settings().server)))
                : message);
        QVERIFY2(pattern.match(error).hasMatch(), qPrintable(error));
        QCOMPARE(snapshot(db()), before);
    }

    // Two workstations receive into one goods row at once: the second waits
    // for the first and averages from the stock and price it left; both
    // create the same new goods: one row holds both.
    void twoWorkstationsReceiveTogether()
    {
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), 5, 10.0);
        const ReceiptInput mine = receipt({line("HP001", "六角螺栓", "5", "12", "60"), line("NEW9", "新品", "2", "3", "6", "1")});
        const ReceiptInput theirs = receipt({line("HP001", "六角螺栓", "10", "8", "80"), line("NEW9", "新品", "2", "5", "10", "1")});
        ReceiptResult second;
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = postGoodsReceipt(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        ReceiptResult first;
        {
            Transaction held(db());
            first = postGoodsReceipt(db(), mine);
            other.go();
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.saved, qPrintable(first.message));
        QVERIFY2(second.saved, qPrintable(second.message));
        QVERIFY(first.billNo != second.billNo);
        QVERIFY(first.ledgerNo != second.ledgerNo);
        const QVariantMap g = readRow(db(), QStringLiteral("select 库存, 进货价 from 货品目录 where 编号 = 'HP001'"));
        QCOMPARE(g["库存"].toDouble(), 20.0);
        QCOMPARE(g["进货价"].toDouble(), 9.5); // (11 × 10 + 8 × 10) ÷ 20
        const QList<QVariantMap> created = readRows(db(), QStringLiteral("select 库存, 辅助库存, 进货价 from 货品目录 where 编号 = 'NEW9'"));
        QCOMPARE(created.size(), 1);
        QCOMPARE(created[0]["库存"].toDouble(), 4.0);
        QCOMPARE(created[0]["辅助库存"].toDouble(), 2.0);
        QCOMPARE(created[0]["进货价"].toDouble(), 4.0); // (3 × 2 + 5 × 2) ÷ 4
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 where 编号 = 'NEW9' "
                                                     "and 原有库存数量 = 2 and 结存 = 4")),
                 1);
    }
};

QTEST_MAIN(TestGoodsReceipt)
#include "tst_goods_receipt.moc"
