// Saving workshop and warehouse transfers: the three bills of a workshop
// transfer with the stock in and out again, a warehouse transfer moving stock
// between two locations and creating the destination row, the ledger of
// both; refusals and failures that leave nothing behind; two workstations
// taking the last units of one row. Both engines.

#include "Clock.h"
#include "LedgerChecks.h"
#include "Pinyin.h"
#include "StockLedger.h"
#include "StockNotice.h"
#include "TestSupport.h"
#include "TransferPosting.h"

#include <QtTest>
#include <optional>
#include <time.h>

using namespace okv;
using namespace okv::transfers;
using enum okv::lines::GridColumn;

Q_DECLARE_METATYPE(okv::lines::GridRow)

using okvtest::rowTexts;

namespace {

const QStringList transferTables{
    QStringLiteral("调拨单"),     QStringLiteral("调拨明细"),     QStringLiteral("货品调拨单"),
    QStringLiteral("货品调拨明细"), QStringLiteral("成品入库单"),   QStringLiteral("成品入库明细"),
    QStringLiteral("车间领用"),   QStringLiteral("车间领用明细"), QStringLiteral("出入库单"),
    QStringLiteral("出入库明细"),   QStringLiteral("货品目录")};

void addGoods(const QSqlDatabase &db, const QString &no, const QString &location, double stock, double auxStock,
              const QString &mnemonic)
{
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 换算比率, 助记码, 进货价, 出货价) "
                           "values (:id, :no, :name, :loc, :stock, :aux, 10, :py, 4, 9)"),
            {{"id", QStringLiteral("G-") + no}, {"no", no}, {"name", QStringLiteral("货品") + no}, {"loc", location},
             {"stock", stock}, {"aux", auxStock}, {"py", mnemonic}});
}

// A grid row as the transfer forms hold it: picked at `location`.
GridRow line(const QString &no, const QString &location, const QString &quantity, const QString &aux,
             const QString &price, const QString &amount, const QString &ratio = QStringLiteral("10"))
{
    GridRow r;
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = no;
    r[ColName] = QStringLiteral("货品") + no.trimmed();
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
    r[ColSupplier] = QStringLiteral("供应商") + no;
    r[ColCategory] = QStringLiteral("紧固件");
    r[ColRatio] = ratio;
    return r;
}

// A row that 删除 emptied: its number stays, every other cell is empty.
GridRow blankedRow()
{
    GridRow r;
    r[ColLineNo] = QStringLiteral("2");
    return r;
}

WorkshopTransferInput workshop(QList<GridRow> rows)
{
    WorkshopTransferInput in;
    in.manager = QStringLiteral("E01.张三");
    in.shipper = QStringLiteral("E02.发货");
    in.receiver = QStringLiteral("E03.收货");
    in.checker = QStringLiteral("E04.复核");
    in.fromDept = QStringLiteral("D01.一车间");
    in.toDept = QStringLiteral("D02.二车间");
    in.fromDeptCode = QStringLiteral("D01");
    in.toDeptCode = QStringLiteral("D02");
    in.date = QStringLiteral("2024-03-02 "); // as the date dialog leaves it
    in.remark = QStringLiteral("it's 'quoted'; --");
    in.total = QStringLiteral("34");
    rows << GridRow{}; // the grid's empty last row
    in.rows = rows;
    return in;
}

WarehouseTransferInput warehouse(QList<GridRow> rows, const QString &from = QStringLiteral("一号仓"),
                                 const QString &to = QStringLiteral("二号仓"))
{
    WarehouseTransferInput in;
    in.manager = QStringLiteral("E01.张三");
    in.fromLocation = from;
    in.toLocation = to;
    in.date = QStringLiteral("2024-03-02 ");
    in.remark = QStringLiteral("it's 'quoted'; --");
    in.total = QStringLiteral("34");
    rows << GridRow{};
    in.rows = rows;
    return in;
}

// Every row of every table a save writes.
QString everything(const QSqlDatabase &db)
{
    QStringList parts;
    for (const QString &t : transferTables)
        parts << t + QLatin1Char('=') + rowTexts(db, QStringLiteral("select * from %1 order by 流水号").arg(t)).join(';');
    return parts.join('\n');
}

QStringList goods(const QSqlDatabase &db)
{
    return rowTexts(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存 from 货品目录 order by 编号, 仓位"));
}

const QString lineColumns = QStringLiteral("编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, "
                                           "供应商, 类别, 结存, 原有库存数量, 换算比率, 辅助库存结存, 原有辅助数量, 拼音码");

QStringList storedLines(const QSqlDatabase &db, const QString &table)
{
    return rowTexts(db, QStringLiteral("select %1 from %2 order by 流水号").arg(lineColumns, table));
}

const QString ledgerHeaderColumns =
    QStringLiteral("单据编号, 引用单号, 引用ID, 引用类别, 原因, 单据类别, 制单日期, 制单人, 当前状态, 单据备注, 审核人, "
                   "审核日期, 相关单位, 单位编号, 联系人, 联系电话, 时间, 相关部门, 是否红冲");

// The ledger lines, each with its header's number.
QStringList ledgerLines(const QSqlDatabase &db)
{
    return rowTexts(db, QStringLiteral("select h.单据编号, d.编号, d.仓位, d.类型, d.数量, d.单价, d.金额, d.辅助数量, "
                                       "d.结存, d.原有库存数量, d.辅助库存结存, d.原有辅助数量, d.换算比率, d.拼音码, "
                                       "d.供应商, d.条码 "
                                       "from 出入库明细 d join 出入库单 h on h.ID = d.ID order by d.流水号"));
}

// Goods rows whose last ledger line does not hold their stock.
QStringList ledgerOutOfStep(const QSqlDatabase &db)
{
    return rowTexts(db, QStringLiteral("select g.编号, g.仓位, g.库存, d.结存 from 货品目录 g join 出入库明细 d "
                                       "on d.编号 = g.编号 and d.名称 = g.名称 and d.仓位 = g.仓位 "
                                       "where d.流水号 = (select max(流水号) from 出入库明细 e where e.编号 = g.编号 "
                                       "and e.名称 = g.名称 and e.仓位 = g.仓位) "
                                       "and (d.结存 <> g.库存 or d.辅助库存结存 <> g.辅助库存)"));
}

int stockNotices = 0;

} // namespace

class TestTransferPosting : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        qputenv("TZ", "CST-8");
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
        registerStockMovedReceiver([] { ++stockNotices; });
    }

    void init()
    {
        Transaction clear(fixture());
        for (const QString &t : transferTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        clear.commit();
        // 23:30 UTC is 07:30 of the next day here; numbers follow the UTC day.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30), Qt::UTC); });
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("一号仓"), 10, 1, QStringLiteral("HPYI"));
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("一号仓"), 5, 0.5, QStringLiteral("HPER"));
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("二号仓"), 3, 0.3, QStringLiteral("HPYI2"));
        stockNotices = 0;
    }

    void cleanupTestCase() { setClockForTesting({}); }

    // Three bills under one ID; each line into its row and out again at its
    // own location, so every row ends where it was; the numbers continue the
    // internal bills' sequences; the transfer's lines hold the stock left.
    void workshopTransferPostsThreeBills()
    {
        execute(fixture(), QStringLiteral("insert into 成品入库单 (ID, 单据编号, 当前状态) values ('I1', 'CPRK-240301-004', '已审核')"));
        execute(fixture(), QStringLiteral("insert into 车间领用 (ID, 单据编号, 当前状态) values ('I2', 'NBLY-240301-002', '已审核')"));
        WorkshopTransferInput in = workshop({line("HP001", "一号仓", "3", "0.3", "5", "15"), blankedRow(),
                                             line("HP002", "一号仓", "2", "", "7", "14"),
                                             line("HP001", "二号仓", "1", "0.1", "5", "5", "")});
        const TransferResult r = postWorkshopTransfer(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("货品调拨成功"));
        QCOMPARE(r.billNo, QStringLiteral("HPDB-240301-001"));
        QCOMPARE(r.receiptNo, QStringLiteral("CPRK-240301-005"));
        QCOMPARE(r.requisitionNo, QStringLiteral("NBLY-240301-003"));
        QCOMPARE(r.inLedgerNo, QStringLiteral("RK-240301-001"));
        QCOMPARE(r.outLedgerNo, QStringLiteral("CK-240301-001"));
        QCOMPARE(r.billId.size(), 24);
        QCOMPARE(stockNotices, 1);

        QCOMPARE(goods(db()), (QStringList{"HP001|一号仓|10|1", "HP001|二号仓|3|0.3", "HP002|一号仓|5|0.5"}));
        const QString id = r.billId;
        const QString party = QStringLiteral("2024-03-02|it's 'quoted'; --|34|已审核|07:30:00|0|null");
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 单据编号, 负责人, 调出车间, 调入车间, 发货员, 收货员, 复核员, "
                                               "日期, 摘要, 金额合计, 当前状态, 时间, 是否红冲, 红冲操作员 from 调拨单")),
                 QStringList{id + "|HPDB-240301-001|E01.张三|D01.一车间|D02.二车间|E02.发货|E03.收货|E04.复核|" + party});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 单据编号, 开单员, 相关单位, 单位编号, 送货员, 复核员, 日期, 摘要, "
                                               "金额合计, 当前状态, 时间, 是否红冲, 红冲操作员 from 成品入库单 "
                                               "where ID <> 'I1'")),
                 QStringList{id + "|CPRK-240301-005|E01.张三|D01.一车间|D01|E02.发货|E04.复核|" + party});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 单据编号, 经办人, 领用部门, 部门编号, 发货员, 领用员, 复核员, 日期, "
                                               "摘要, 金额合计, 当前状态, 时间, 是否红冲, 红冲操作员 from 车间领用 "
                                               "where ID <> 'I2'")),
                 QStringList{id + "|NBLY-240301-003|E01.张三|D02.二车间|D02|E02.发货|E03.收货|E04.复核|" + party});

        const QString py1 = ChnToPY(QStringLiteral("货品HP001"));
        const QString py2 = ChnToPY(QStringLiteral("货品HP002"));
        const QString hp1 = "HP001|货品HP001|M8|个|盒|0.3|3|5|15|" + id + "|690HP001|一号仓|供应商HP001|紧固件|";
        const QString hp2 = "HP002|货品HP002|M8|个|盒|0|2|7|14|" + id + "|690HP002|一号仓|供应商HP002|紧固件|";
        const QString hp1b = "HP001|货品HP001|M8|个|盒|0.1|1|5|5|" + id + "|690HP001|二号仓|供应商HP001|紧固件|";
        QCOMPARE(storedLines(db(), QStringLiteral("成品入库明细")),
                 (QStringList{hp1 + "13|10|10|1.3|1|HPYI", hp2 + "7|5|10|0.5|0.5|HPER", hp1b + "4|3|null|0.4|0.3|HPYI2"}));
        QCOMPARE(storedLines(db(), QStringLiteral("车间领用明细")),
                 (QStringList{hp1 + "10|13|10|1|1.3|" + py1, hp2 + "5|7|10|0.5|0.5|" + py2,
                              hp1b + "3|4|null|0.3|0.4|" + py1}));
        QCOMPARE(storedLines(db(), QStringLiteral("调拨明细")),
                 (QStringList{hp1 + "10|10|10|1|1|" + py1, hp2 + "5|5|10|0.5|0.5|" + py2,
                              hp1b + "3|3|null|0.3|0.3|" + py1}));

        const QString common = "|" + id + "|%1|%1|%2|2024-03-02|E01.张三|已审核|it's 'quoted'; --||2024-03-02|";
        QCOMPARE(rowTexts(db(), QStringLiteral("select %1 from 出入库单 order by 流水号").arg(ledgerHeaderColumns)),
                 (QStringList{"RK-240301-001|CPRK-240301-005" + common.arg("成品入库", "入库")
                                  + "D01.一车间|D01|E02.发货||07:30:00|null|0",
                              "CK-240301-001|NBLY-240301-003" + common.arg("车间领用", "出库")
                                  + "D02.二车间|D02|E03.收货||07:30:00|null|0"}));
        QCOMPARE(ledgerLines(db()),
                 (QStringList{"RK-240301-001|HP001|一号仓|入库|3|5|15|0.3|13|10|1.3|1|10|HPYI|供应商HP001|690HP001",
                              "RK-240301-001|HP002|一号仓|入库|2|7|14|0|7|5|0.5|0.5|10|HPER|供应商HP002|690HP002",
                              "RK-240301-001|HP001|二号仓|入库|1|5|5|0.1|4|3|0.4|0.3|null|HPYI2|供应商HP001|690HP001",
                              "CK-240301-001|HP001|一号仓|出库|3|5|15|0.3|10|13|1|1.3|10|HPYI|供应商HP001|690HP001",
                              "CK-240301-001|HP002|一号仓|出库|2|7|14|0|5|7|0.5|0.5|10|HPER|供应商HP002|690HP002",
                              "CK-240301-001|HP001|二号仓|出库|1|5|5|0.1|3|4|0.3|0.4|null|HPYI2|供应商HP001|690HP001"}));
        QCOMPARE(ledgerOutOfStep(db()), QStringList{});
    }

    // More lines than one statement carries (47 ledger lines on SQLite, 3120
    // on PostgreSQL), the first and the last, and every third between, on
    // one goods row: each row's ledger lines follow its stock, in and out
    // again, whichever statement sent them, and the rows end where they were.
    void manyLinesKeepEachRowsLedgerInOrder_data()
    {
        QTest::addColumn<int>("lines");
        QTest::newRow("one SQLite batch and a line") << 48;
        QTest::newRow("one PostgreSQL batch and a line") << 3121;
    }

    void manyLinesKeepEachRowsLedgerInOrder()
    {
        QFETCH(int, lines);
        // Stock for every line, entered outside a bill, so that each row's
        // ledger starts from nothing.
        {
            Transaction seed(db());
            execute(db(), QStringLiteral("update 货品目录 set 库存 = 库存 + :more"), {{"more", lines}});
            QList<StockAdjustment> held;
            Sql q(db(), QStringLiteral("select ") + adjustmentColumns() + QStringLiteral(" from 货品目录 order by 流水号"));
            q.exec();
            while (q.next())
                held << stockHeld(q);
            StockAdjustmentWriter entered(db(), QStringLiteral("新建货品"));
            for (StockAdjustment &a : held) {
                a.before = 0;
                a.auxBefore = 0;
                entered.add(a);
            }
            entered.flush();
            seed.commit();
        }
        QCOMPARE(okvtest::ledgerChainFaults(db()), QStringList{});
        const QStringList before = goods(db());

        QList<GridRow> rows;
        for (int i = 0; i < lines; ++i) {
            const int at = i == lines - 1 ? 0 : i % 3;
            rows << line(at == 2 ? QStringLiteral("HP002") : QStringLiteral("HP001"),
                         at == 1 ? QStringLiteral("二号仓") : QStringLiteral("一号仓"), QStringLiteral("1"),
                         QStringLiteral("0.1"), QStringLiteral("5"), QStringLiteral("5"));
            rows.last()[ColLineNo] = QString::number(i + 1);
        }
        WorkshopTransferInput in = workshop(rows);
        in.total = QString::number(5 * lines);
        const TransferResult r = postWorkshopTransfer(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));

        const QStringList faults = okvtest::ledgerChainFaults(db());
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1Char('\n'))));
        QCOMPARE(goods(db()), before);
        QCOMPARE(ledgerOutOfStep(db()), QStringList{});
        QCOMPARE(scalar(db(), QStringLiteral("select count(*) from 出入库明细 d join 出入库单 h on h.ID = d.ID "
                                             "where h.引用ID = :id"),
                        {{"id", r.billId}})
                     .toInt(),
                 2 * lines);
    }

    // Numbers the form proposed: taken ones are raised until free (the
    // ledger headers name the numbers stored), empty ones take the next.
    void numbersRaisedUntilFree()
    {
        execute(fixture(), QStringLiteral("insert into 调拨单 (ID, 单据编号) values ('X1', 'HPDB-240301-001')"));
        execute(fixture(), QStringLiteral("insert into 调拨单 (ID, 单据编号) values ('X2', 'HPDB-240301-002')"));
        execute(fixture(), QStringLiteral("insert into 成品入库单 (ID, 单据编号) values ('X1', 'CPRK-240301-001')"));
        execute(fixture(), QStringLiteral("insert into 货品调拨单 (ID, 单据编号) values ('X1', 'CKDB-240301-007')"));
        WorkshopTransferInput in = workshop({line("HP001", "一号仓", "1", "0", "5", "5")});
        in.billNo = QStringLiteral("HPDB-240301-001");
        in.receiptNo = QStringLiteral("CPRK-240301-001");
        const TransferResult w = postWorkshopTransfer(db(), in);
        QVERIFY2(w.saved, qPrintable(w.message));
        QCOMPARE(w.billNo, QStringLiteral("HPDB-240301-003"));
        QCOMPARE(w.receiptNo, QStringLiteral("CPRK-240301-002"));
        QCOMPARE(w.requisitionNo, QStringLiteral("NBLY-240301-001"));
        WarehouseTransferInput h = warehouse({line("HP001", "一号仓", "1", "0", "5", "5")});
        h.billNo = QStringLiteral("CKDB-240301-007");
        const TransferResult r = postWarehouseTransfer(db(), h);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, QStringLiteral("CKDB-240301-008"));
        QCOMPARE(nextWarehouseTransferNumber(db()), QStringLiteral("CKDB-240301-009"));
        QCOMPARE(nextWorkshopTransferNumber(db()), QStringLiteral("HPDB-240301-004"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 引用单号 from 出入库单 order by 流水号")),
                 (QStringList{"CPRK-240301-002", "NBLY-240301-001", "CKDB-240301-008", "CKDB-240301-008"}));
    }

    // Off the rows at 调出库, whatever location a line was picked at (its
    // stored line keeps that one, its ledger line names 调出库); onto the rows
    // at 调入库, a missing one made once by the first line of its goods.
    void warehouseTransferMovesStock()
    {
        const TransferResult r = postWarehouseTransfer(
            db(), warehouse({line("HP001", "一号仓", "3", "0.3", "5", "15"), blankedRow(),
                             line("HP002", "一号仓", "2", "0.5", "7", "14"), line("HP002", "三号仓", "1", "", "7", "7")}));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("货品调拨成功"));
        QCOMPARE(r.billNo, QStringLiteral("CKDB-240301-001"));
        QCOMPARE(r.outLedgerNo, QStringLiteral("CK-240301-001"));
        QCOMPARE(r.inLedgerNo, QStringLiteral("RK-240301-001"));
        QCOMPARE(stockNotices, 1);
        const QString id = r.billId;

        QCOMPARE(goods(db()), (QStringList{"HP001|一号仓|7|0.7", "HP001|二号仓|6|0.6", "HP002|一号仓|2|0", "HP002|二号仓|3|0.5"}));
        // The new row: the first line's values, 警戒库存 its quantity, its ratio 数量 ÷ 辅助数量.
        QCOMPARE(rowTexts(db(), QStringLiteral("select 名称, 规格, 单位, 辅助单位, 条码, 供应商, 类别, 进货价, 出货价, "
                                               "换算比率, 警戒库存, 助记码, length(ID) from 货品目录 "
                                               "where 编号 = 'HP002' and 仓位 = '二号仓'")),
                 QStringList{"货品HP002|M8|个|盒|690HP002|供应商HP002|紧固件|7|7|4|2|" + ChnToPY(QStringLiteral("货品HP002"))
                             + "|24"});
        QCOMPARE(rowTexts(db(), QStringLiteral("select ID, 单据编号, 负责人, 调出仓位, 调入仓位, 日期, 摘要, 金额合计, 当前状态, "
                                               "时间, 是否红冲, 红冲操作员 from 货品调拨单")),
                 QStringList{id + "|CKDB-240301-001|E01.张三|一号仓|二号仓|2024-03-02|it's 'quoted'; --|34|已审核|07:30:00|0|null"});
        QCOMPARE(storedLines(db(), QStringLiteral("货品调拨明细")),
                 (QStringList{"HP001|货品HP001|M8|个|盒|0.3|3|5|15|" + id + "|690HP001|一号仓|供应商HP001|紧固件|7|10|10|0.7|1|HPYI",
                              "HP002|货品HP002|M8|个|盒|0.5|2|7|14|" + id + "|690HP002|一号仓|供应商HP002|紧固件|3|5|10|0|0.5|HPER",
                              "HP002|货品HP002|M8|个|盒|0|1|7|7|" + id + "|690HP002|三号仓|供应商HP002|紧固件|2|3|10|0|0|HPER"}));

        const QString common = "|CKDB-240301-001|" + id + "|货品调拨|货品调拨|%1|2024-03-02|E01.张三|已审核|"
                               "it's 'quoted'; --||2024-03-02|公司内部货品调拨|null|null||07:30:00|null|0";
        QCOMPARE(rowTexts(db(), QStringLiteral("select %1 from 出入库单 order by 流水号").arg(ledgerHeaderColumns)),
                 (QStringList{"CK-240301-001" + common.arg("出库"), "RK-240301-001" + common.arg("入库")}));
        const QString py2 = ChnToPY(QStringLiteral("货品HP002"));
        QCOMPARE(ledgerLines(db()),
                 (QStringList{"CK-240301-001|HP001|一号仓|出库|3|5|15|0.3|7|10|0.7|1|10|HPYI|供应商HP001|690HP001",
                              "CK-240301-001|HP002|一号仓|出库|2|7|14|0.5|3|5|0|0.5|10|HPER|供应商HP002|690HP002",
                              "CK-240301-001|HP002|一号仓|出库|1|7|7|0|2|3|0|0|10|HPER|供应商HP002|690HP002",
                              "RK-240301-001|HP001|二号仓|入库|3|5|15|0.3|6|3|0.6|0.3|10|HPYI2|供应商HP001|690HP001",
                              "RK-240301-001|HP002|二号仓|入库|2|7|14|0.5|2|0|0.5|0|4|" + py2 + "|供应商HP002|690HP002",
                              "RK-240301-001|HP002|二号仓|入库|1|7|7|0|3|2|0.5|0.5|10|" + py2 + "|供应商HP002|690HP002"}));
        QCOMPARE(ledgerOutOfStep(db()), QStringList{});
    }

    // The 换算比率 of a destination row a line makes: 数量 ÷ 辅助数量, or
    // the line's own without an auxiliary quantity (no division by zero).
    void newRowRatio_data()
    {
        QTest::addColumn<QString>("aux");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<QString>("stored");
        QTest::newRow("divided") << "0.5" << "10" << "4";
        QTest::newRow("no auxiliary quantity, the line's") << "0" << "8" << "8";
        QTest::newRow("empty auxiliary quantity, the line's") << "" << "8" << "8";
        QTest::newRow("neither") << "0" << "" << "null";
    }

    void newRowRatio()
    {
        QFETCH(QString, aux);
        QFETCH(QString, ratio);
        QFETCH(QString, stored);
        const TransferResult r =
            postWarehouseTransfer(db(), warehouse({line("HP002", "一号仓", "2", aux, "7", "14", ratio)}));
        QVERIFY2(r.saved, qPrintable(r.message));
        const QString where = QStringLiteral(" where 编号 = 'HP002' and 仓位 = '二号仓'");
        QCOMPARE(rowTexts(db(), QStringLiteral("select 换算比率 from 货品目录") + where), QStringList{stored});
        QCOMPARE(rowTexts(db(), QStringLiteral("select 换算比率 from 出入库明细") + where), QStringList{stored});
    }

    // Every refusal in the order the saves check, with its field; nothing is
    // written, no stock view told.
    void refusalsLeaveNoTrace_data()
    {
        QTest::addColumn<bool>("isWorkshop");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QList<GridRow>>("rows");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("focus");

        const GridRow good = line("HP001", "一号仓", "3", "0.3", "5", "15");
        GridRow noNumber = good;
        noNumber[ColNo] = QString();
        GridRow noPrice = good;
        noPrice[ColPrice] = QString();
        GridRow badQuantity = good;
        badQuantity[ColQuantity] = QStringLiteral("三");
        const int lines = int(TransferField::Lines);
        const QString w1 = QStringLiteral("D01.一车间"), w2 = QStringLiteral("D02.二车间");
        const QString l1 = QStringLiteral("一号仓"), l2 = QStringLiteral("二号仓");

        QTest::newRow("workshop: no issuing department") << true << "" << w2 << QList<GridRow>{good}
                                                         << "请输入调出车间" << int(TransferField::FromDept);
        QTest::newRow("workshop: no receiving department") << true << w1 << " " << QList<GridRow>{good}
                                                           << "请输入调入车间" << int(TransferField::ToDept);
        QTest::newRow("workshop: no goods") << true << w1 << w2 << QList<GridRow>{blankedRow()} << "请输入货品" << lines;
        QTest::newRow("workshop: a line without number") << true << w1 << w2 << QList<GridRow>{good, noNumber}
                                                         << "第2行货品不能为空" << lines;
        QTest::newRow("workshop: a line without price, checked after numbers")
            << true << w1 << w2 << QList<GridRow>{noPrice, noNumber} << "第2行货品不能为空" << lines;
        QTest::newRow("workshop: a quantity no number") << true << w1 << w2 << QList<GridRow>{good, badQuantity}
                                                        << "第2行货品数量不是有效的数值：三" << lines;
        QTest::newRow("workshop: one line over its stock, though the transfer would not lower it")
            << true << w1 << w2 << QList<GridRow>{good, line("HP002", "一号仓", "5.0001", "0", "7", "35")}
            << "第2行库存不足操作被取消" << lines;
        QTest::newRow("workshop: a goods row missing at the line's location")
            << true << w1 << w2 << QList<GridRow>{good, line("HP002", "二号仓", "1", "0", "7", "7")}
            << "第2行货品在此仓位不存在操作被取消" << lines;
        QTest::newRow("workshop: two lines together over one row")
            << true << w1 << w2 << QList<GridRow>{line("HP001", "一号仓", "6", "0", "5", "30"), blankedRow(),
                                                line(" HP001 ", "一号仓 ", "5", "0", "5", "25")}
            << "第3行库存不足不能进行车间调拨操作" << lines;

        QTest::newRow("warehouse: same location") << false << l2 << l2 << QList<GridRow>{good}
                                                  << "调出库和调入库不能为同一个仓库" << int(TransferField::ToLocation);
        QTest::newRow("warehouse: both empty") << false << "" << "" << QList<GridRow>{blankedRow()}
                                               << "调出库和调入库不能为同一个仓库" << int(TransferField::ToLocation);
        QTest::newRow("warehouse: same location but for blanks") << false << " 一号仓" << "一号仓 " << QList<GridRow>{good}
                                                                 << "调出库和调入库不能为同一个仓库"
                                                                 << int(TransferField::ToLocation);
        QTest::newRow("warehouse: no source") << false << "" << l2 << QList<GridRow>{good} << "请输入调出仓库"
                                              << int(TransferField::FromLocation);
        QTest::newRow("warehouse: no destination") << false << l1 << "" << QList<GridRow>{good} << "请输入调入仓库"
                                                   << int(TransferField::ToLocation);
        QTest::newRow("warehouse: no goods") << false << l1 << l2 << QList<GridRow>{blankedRow()} << "请输入货品" << lines;
        QTest::newRow("warehouse: a line without price") << false << l1 << l2 << QList<GridRow>{good, noPrice}
                                                         << "第2行货品单价不能为空" << lines;
        QTest::newRow("warehouse: no row at the source") << false << l2 << l1 << QList<GridRow>{line("HP002", "二号仓", "1", "0", "7", "7")}
                                                         << "第1行调出仓库不存在操作被取消" << lines;
        QTest::newRow("warehouse: one line over the source's stock") << false << l2 << l1 << QList<GridRow>{line("HP001", "二号仓", "3.5", "0", "5", "17.5")}
                                                                     << "第1行库存不足操作被取消" << lines;
        QTest::newRow("warehouse: two lines of one goods picked at two locations over the source row")
            << false << l1 << l2 << QList<GridRow>{line("HP001", "一号仓", "6", "0", "5", "30"),
                                                 line("HP001", "二号仓", "4.5", "0", "5", "22.5")}
            << "第2行库存不足不能进行货品调拨操作" << lines;
    }

    void refusalsLeaveNoTrace()
    {
        QFETCH(bool, isWorkshop);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QList<GridRow>, rows);
        QFETCH(QString, message);
        QFETCH(int, focus);
        const QString before = everything(db());
        TransferResult r;
        if (isWorkshop) {
            WorkshopTransferInput in = workshop(rows);
            in.fromDept = from;
            in.toDept = to;
            in.billNo = QStringLiteral("HPDB-240301-001");
            r = postWorkshopTransfer(db(), in);
        } else {
            WarehouseTransferInput in = warehouse(rows, from, to);
            in.billNo = QStringLiteral("CKDB-240301-001");
            r = postWarehouseTransfer(db(), in);
        }
        QVERIFY(!r.saved);
        QCOMPARE(r.message, message);
        QCOMPARE(int(r.focus), focus);
        QCOMPARE(r.billId.size(), 24);
        QCOMPARE(r.billNo, isWorkshop ? QStringLiteral("HPDB-240301-001") : QStringLiteral("CKDB-240301-001"));
        QCOMPARE(r.inLedgerNo, QString());
        QCOMPARE(everything(db()), before);
        QCOMPARE(stockNotices, 0);
    }

    // A database failure at the last ledger line undoes the bills, their
    // lines, the stock, rows created and the ledger, also after batches of
    // lines were sent.
    void failureAtTheLastLedgerLineUndoesAll_data()
    {
        QTest::addColumn<bool>("isWorkshop");
        QTest::newRow("workshop") << true;
        QTest::newRow("warehouse, creating rows") << false;
    }

    void failureAtTheLastLedgerLineUndoesAll()
    {
        QFETCH(bool, isWorkshop);
        addGoods(fixture(), QStringLiteral("BOOM"), QStringLiteral("一号仓"), 9, 0, QStringLiteral("BOOM"));
        QList<GridRow> rows;
        for (int i = 0; i < 300; ++i)
            rows << line(i % 2 ? QStringLiteral("HP001") : QStringLiteral("HP002"), QStringLiteral("一号仓"), "0.01", "0",
                         "5", "0.05");
        rows << line(QStringLiteral("BOOM"), QStringLiteral("一号仓"), "1", "0", "5", "5");
        // The last ledger line: the in a workshop transfer, the
        // destination's in a warehouse transfer.
        std::optional<okvtest::InjectedFailure> failure;
        failure.emplace(fixture(), QStringLiteral("出入库明细"), QStringLiteral("insert"),
                        isWorkshop ? QStringLiteral("new.编号 = 'BOOM' and new.类型 = '出库'")
                                   : QStringLiteral("new.编号 = 'BOOM' and new.类型 = '入库'"));
        const QString before = everything(db());
        QString error;
        try {
            const TransferResult r = isWorkshop ? postWorkshopTransfer(db(), workshop(rows))
                                                : postWarehouseTransfer(db(), warehouse(rows));
            error = r.saved ? QStringLiteral("saved") : r.message;
        } catch (const DbError &e) {
            error = e.detail();
        }
        const QString after = everything(db());
        failure.reset();
        QVERIFY2(error.contains(QStringLiteral("injected failure")), qPrintable(error));
        QCOMPARE(after, before);
        QCOMPARE(stockNotices, 0);
    }

    // Two workstations take the last units of one source row at once: the
    // second waits for the first, then finds them gone; they leave once.
    void twoWorkstationsTakeTheLastUnits()
    {
        const WarehouseTransferInput mine = warehouse({line("HP002", "一号仓", "4", "0", "7", "28")});
        const WarehouseTransferInput theirs = warehouse({line("HP002", "一号仓", "2", "0", "7", "14")},
                                                        QStringLiteral("一号仓"), QStringLiteral("三号仓"));
        TransferResult second;
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { second = postWarehouseTransfer(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        TransferResult first;
        {
            Transaction held(db()); // the first transfer stays open while the second starts
            first = postWarehouseTransfer(db(), mine);
            other.go();
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.saved, qPrintable(first.message));
        QVERIFY(!second.saved);
        QCOMPARE(second.message, QStringLiteral("第1行库存不足操作被取消"));
        QCOMPARE(rowTexts(db(), QStringLiteral("select 仓位, 库存 from 货品目录 where 编号 = 'HP002' order by 仓位")),
                 (QStringList{"一号仓|1", "二号仓|4"}));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品调拨单")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品调拨明细")), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 2);
    }
};

QTEST_MAIN(TestTransferPosting)
#include "tst_transfer_posting.moc"
