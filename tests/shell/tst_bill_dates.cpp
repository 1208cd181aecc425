// A bill's typed date through every posting routine: the spellings of a real
// day are stored as yyyy-MM-dd in the bill and its ledger headers; anything
// else is refused naming the field and what was typed, with nothing stored
// and no stock moved. Both engines.

#include "BillDate.h"
#include "BillLines.h"
#include "Clock.h"
#include "GoodsReceipt.h"
#include "InternalPosting.h"
#include "PurchaseOrders.h"
#include "ReturnBills.h"
#include "SalesBills.h"
#include "Stocktaking.h"
#include "TestSupport.h"
#include "TransferPosting.h"

#include <QtTest>
#include <functional>

using namespace okv;
using okv::lines::GridRow;
using enum okv::lines::GridColumn;

namespace {

// Every table a posting of any kind writes, cleared before each case.
const QStringList postedTables{
    QStringLiteral("采购入库单"), QStringLiteral("采购入库明细"), QStringLiteral("采购退货单"), QStringLiteral("采购退货明细"),
    QStringLiteral("采购订单"),   QStringLiteral("采购订单明细"), QStringLiteral("销售订单"),   QStringLiteral("销售订单明细"),
    QStringLiteral("销售单"),     QStringLiteral("销售明细"),     QStringLiteral("销售退货单"), QStringLiteral("销售退货明细"),
    QStringLiteral("车间领用"),   QStringLiteral("车间领用明细"), QStringLiteral("成品入库单"), QStringLiteral("成品入库明细"),
    QStringLiteral("调拨单"),     QStringLiteral("调拨明细"),     QStringLiteral("货品调拨单"), QStringLiteral("货品调拨明细"),
    QStringLiteral("盘点单"),     QStringLiteral("盘点明细"),     QStringLiteral("出入库单"),   QStringLiteral("出入库明细"),
    QStringLiteral("货品目录")};

// The default line matches the goods row that init() inserts: same ID, number, unit and location
// 一号仓. Quantity 2 at price 3 gives amount 6, and the bill inputs below repeat that "6" as a
// literal, so a new default quantity or price has to be carried into them too.
GridRow line(const QString &quantity = QStringLiteral("2"))
{
    GridRow r;
    r[ColLineNo] = QStringLiteral("1");
    r[ColNo] = QStringLiteral("HP001");
    r[ColName] = QStringLiteral("六角螺栓");
    r[ColSpec] = QStringLiteral("M8");
    r[ColUnit] = QStringLiteral("个");
    r[ColAuxQuantity] = QStringLiteral("0");
    r[ColQuantity] = quantity;
    r[ColPrice] = QStringLiteral("3");
    // QString::number drops trailing zeros, so 2 * 3 becomes "6", the same text the bill headers
    // use, and not "6.00".
    r[ColAmount] = QString::number(quantity.toDouble() * 3);
    r[ColGoodsId] = QStringLiteral("G-HP001");
    r[ColLocation] = QStringLiteral("一号仓");
    r[ColSupplier] = QStringLiteral("东方五金");
    r[ColCategory] = QStringLiteral("紧固件");
    return r;
}

// One filled row followed by a blank one, so each posting that takes these rows also has to cope
// with an empty trailing row.
QList<GridRow> lines()
{
    return {line(), GridRow{}};
}

// The modules return different result types. Each post function reduces its own to these two
// values, so typedDates() can check all kinds with the same code.
struct Outcome {
    bool saved = false;
    QString message;
};

// A posting kind: what its form calls the date, where the bill keeps it, and
// whether it writes the stock ledger.
struct Kind {
    QString field;
    QString table;
    QString column;
    // False does not skip the ledger check: the test then expects 出入库单 to be empty after a
    // successful save.
    bool ledger = false;
    // The date has to reach the input struct exactly as typed, without trimming or parsing,
    // because the refusal message is compared with the typed text.
    std::function<Outcome(const QSqlDatabase &, const QString &date)> post;
};

// One builder serves the three sales modes, so order, return and direct sale are posted with
// identical content and differ only in mode.
sales::SaleInput sale(int mode, const QString &date)
{
    sales::SaleInput b;
    b.mode = mode;
    b.date = date;
    b.clerk = QStringLiteral("张三");
    b.customer = QStringLiteral("华北商贸");
    // Both amounts are 2 * 3 = 6, the amount of the one filled row.
    b.receivable = b.received = QStringLiteral("6");
    sales::SaleRow r;
    // Sales rows have their own column enum, so the shared goods line is copied over cell by cell.
    // Spec, unit, supplier, category and auxiliary quantity are left unset.
    const GridRow g = line();
    r[sales::SaleLineNo] = g[ColLineNo];
    r[sales::SaleNo] = g[ColNo];
    r[sales::SaleName] = g[ColName];
    r[sales::SaleQuantity] = g[ColQuantity];
    r[sales::SalePrice] = g[ColPrice];
    r[sales::SaleAmount] = g[ColAmount];
    r[sales::SaleLocation] = g[ColLocation];
    r[sales::SaleGoodsId] = g[ColGoodsId];
    b.rows = {r, sales::SaleRow{}};
    return b;
}

// The keys double as the "kind" column of the test data, and typedDates() looks its entry up again
// by that key. QMap iterates in key order, so the cases do not run in the order written here. Each
// entry lists field, table, column, ledger flag and post function, in the order Kind declares
// them.
QMap<QString, Kind> kinds()
{
    QMap<QString, Kind> k;
    // The receipt is the one kind whose header keeps the date in 开单日期; the others use 日期.
    k[QStringLiteral("receipt")] = {QStringLiteral("制单日期"), QStringLiteral("采购入库单"), QStringLiteral("开单日期"), true,
                                    [](const QSqlDatabase &db, const QString &date) {
                                        purchasing::ReceiptInput in;
                                        in.date = date;
                                        in.supplier = QStringLiteral("东方五金");
                                        in.payable = in.paid = QStringLiteral("6");
                                        in.rows = lines();
                                        const auto r = purchasing::postGoodsReceipt(db, in);
                                        return Outcome{r.saved, r.message};
                                    }};
    // Expected to save the bill without writing a ledger header, unlike the sales return below.
    k[QStringLiteral("purchase return")] = {QStringLiteral("制单日期"), QStringLiteral("采购退货单"), QStringLiteral("日期"), false,
                                            [](const QSqlDatabase &db, const QString &date) {
                                                purchasing::ReturnInput in;
                                                in.date = date;
                                                in.supplier = QStringLiteral("东方五金");
                                                in.total = in.paid = QStringLiteral("6");
                                                in.rows = lines();
                                                const auto r = purchasing::saveReturnBill(db, in);
                                                return Outcome{r.saved, r.message};
                                            }};
    k[QStringLiteral("purchase order")] = {QStringLiteral("制单日期"), QStringLiteral("采购订单"), QStringLiteral("日期"), false,
                                           [](const QSqlDatabase &db, const QString &date) {
                                               purchasing::OrderInput in;
                                               in.date = date;
                                               in.supplier = QStringLiteral("东方五金");
                                               in.total = QStringLiteral("6");
                                               in.rows = lines();
                                               const auto r = purchasing::saveOrder(db, in);
                                               return Outcome{r.saved, r.message};
                                           }};
    const std::pair<const char *, int> saleModes[] = {
        {"sales order", sales::SaleOrder}, {"sales return", sales::SaleReturn}, {"sale", sales::DirectSale}};
    // The three sales kinds differ in table, ledger flag and mode alone, so they are generated
    // from one loop.
    for (const auto &[name, mode] : saleModes) {
        // A plain copy for the lambda to capture by value. The stored function is called long
        // after this loop and its bindings have gone.
        const int m = mode;
        // The table to read back comes from the sales module itself. The ledger flag works out as
        // false for the order and true for the return and the direct sale.
        k[QString::fromUtf8(name)] = {QStringLiteral("制单日期"), sales::saleHeaderTable(m), QStringLiteral("日期"),
                                      m != sales::SaleOrder, [m](const QSqlDatabase &db, const QString &date) {
                                          const auto r = sales::postSalesBill(db, sale(m, date));
                                          return Outcome{r.saved, r.message};
                                      }};
    }
    k[QStringLiteral("车间领用")] = {QStringLiteral("制单日期"), QStringLiteral("车间领用"), QStringLiteral("日期"), true,
                                 [](const QSqlDatabase &db, const QString &date) {
                                     internal::BillInput in;
                                     in.kind = 1;
                                     in.date = date;
                                     in.total = QStringLiteral("6");
                                     // The workshop is passed as the content of a form control,
                                     // keyed by the control's name, instead of through a field of
                                     // its own.
                                     in.controls = {{QStringLiteral("ComboBox5"), QStringLiteral("装配车间")}};
                                     in.rows = lines();
                                     const auto r = internal::postInternalBill(db, in);
                                     return Outcome{r.saved, r.message};
                                 }};
    // From here on the form calls the field 日期, not 制单日期, and the expected refusal message changes
    // with it.
    k[QStringLiteral("workshop transfer")] = {QStringLiteral("日期"), QStringLiteral("调拨单"), QStringLiteral("日期"), true,
                                              [](const QSqlDatabase &db, const QString &date) {
                                                  transfers::WorkshopTransferInput in;
                                                  in.date = date;
                                                  in.fromDept = QStringLiteral("装配车间");
                                                  in.toDept = QStringLiteral("包装车间");
                                                  in.rows = lines();
                                                  const auto r = transfers::postWorkshopTransfer(db, in);
                                                  return Outcome{r.saved, r.message};
                                              }};
    k[QStringLiteral("warehouse transfer")] = {QStringLiteral("日期"), QStringLiteral("货品调拨单"), QStringLiteral("日期"), true,
                                               [](const QSqlDatabase &db, const QString &date) {
                                                   transfers::WarehouseTransferInput in;
                                                   in.date = date;
                                                   // The source has to be the location where init()
                                                   // puts the stock of 10; the quantity moved is 2.
                                                   in.fromLocation = QStringLiteral("一号仓");
                                                   in.toLocation = QStringLiteral("二号仓");
                                                   in.rows = lines();
                                                   const auto r = transfers::postWarehouseTransfer(db, in);
                                                   return Outcome{r.saved, r.message};
                                               }};
    // Takes no rows: the item and its count are given directly. The count of 12 equals the 盘点库存
    // seeded by init() and differs from the stock of 10, so there is a difference of 2 to post.
    k[QStringLiteral("stocktaking")] = {QStringLiteral("日期"), QStringLiteral("盘点单"), QStringLiteral("日期"), true,
                                        [](const QSqlDatabase &db, const QString &date) {
                                            stocktaking::TakeInput in;
                                            in.date = date;
                                            in.currentNo = QStringLiteral("HP001");
                                            in.currentCount = QStringLiteral("12");
                                            const auto r = stocktaking::postStocktake(db, in);
                                            return Outcome{r.saved, r.message};
                                        }};
    return k;
}

// Every row of every posted table, and the goods rows' stock.
QString everything(const QSqlDatabase &db)
{
    QStringList parts;
    // Without the order by, the engine may return the same rows in another order and two snapshots
    // of unchanged data could differ. 货品目录 is in the list as well, so a changed 库存 shows up just
    // like an added bill. The table name in front keeps rows of different tables apart.
    for (const QString &t : postedTables)
        parts << t + QLatin1Char('=') + okvtest::rowTexts(db, QStringLiteral("select * from %1 order by 流水号").arg(t)).join(';');
    return parts.join('\n');
}

} // namespace

// One database and one fixed clock serve the whole run; init() brings the tables back to the same
// content before each data row. Postings and checks go through db(), clearing and seeding through
// fixture().
class TestBillDates : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips every case of the class, so no later function meets a
        // null m_db.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Fixes today for the stocktaking that is posted with an empty date, which must be stored
        // as 2024-03-05. At 04:00 UTC it is also 5 March in UTC+8, where the clock shows 12:00.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 5), QTime(4, 0), Qt::UTC); });
    }

    void cleanupTestCase() { setClockForTesting({}); }

    // Qt Test calls this before each data row, not once per function, so every spelling starts
    // from no bills and a stock of 10.
    void init()
    {
        Transaction clear(fixture());
        // The list includes 货品目录, so the goods row of the previous case is gone before the same ID
        // is inserted again.
        for (const QString &t : postedTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        // Stock to issue, and a count waiting for the stocktaking.
        execute(fixture(), QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 规格, 单位, 仓位, 库存, 辅助库存, 进货价, 出货价, 类别, 盘点库存) "
                                     "values ('G-HP001', 'HP001', '六角螺栓', 'M8', '个', '一号仓', 10, 0, 3, 5, '紧固件', '12')"));
        clear.commit();
    }

    // Each spelling × each posting kind.
    void typedDates_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("stored"); // empty: refused
        // Eight spellings are accepted: unpadded, slashes, dots, eight digits, surrounding spaces,
        // 年月日 and full-width digits besides the standard form. Six are refused: a word, a day
        // missing from the calendar (February 2024 ends on the 29th), an empty text, a day in
        // 1899, mixed separators, and a date followed by a time.
        const std::pair<const char *, const char *> dates[] = {
            {"2024-03-01", "2024-03-01"}, {"2024-3-1", "2024-03-01"}, {"2024/3/1", "2024-03-01"},
            {"2024.03.01", "2024-03-01"}, {"20240301", "2024-03-01"}, {" 2024-12-31 ", "2024-12-31"},
            {"2024年3月1日", "2024-03-01"}, {"２０２４／１２／３１", "2024-12-31"},
            {"昨天", ""},                 {"2024-02-30", ""},         {"", ""},
            {"1899-12-31", ""},           {"2024-3/1", ""},           {"2024-03-01 08:00", ""},
        };
        // keys() returns its own list, which the loop keeps alive, so the temporary map may
        // vanish. Ten kinds times fourteen spellings give 140 cases.
        for (const QString &kind : kinds().keys())
            for (const auto &[typed, stored] : dates)
                QTest::addRow("%s %s", qPrintable(kind), typed)
                    << kind << QString::fromUtf8(typed) << QString::fromUtf8(stored);
    }

    void typedDates()
    {
        QFETCH(QString, kind);
        QFETCH(QString, typed);
        QFETCH(QString, stored);
        const Kind k = kinds().value(kind);
        // The stocktaking's form has no date field: an empty one is the day it is made.
        if (kind == QLatin1String("stocktaking") && typed.isEmpty())
            stored = QStringLiteral("2024-03-05");
        // Taken after init(), so it already holds the seeded goods row; any difference later comes
        // from the posting.
        const QString before = everything(db());
        const Outcome r = k.post(db(), typed);
        // An empty date for the stocktaking was given an expected value above, so it takes the
        // saving path below, while the other nine kinds must refuse it.
        if (stored.isEmpty()) {
            QVERIFY(!r.saved);
            // For a stocktaking typed as 昨天 the text begins 日期“昨天”. The typed text is quoted
            // unchanged, so an empty date leaves empty quotation marks. The 2024-03-01 in the
            // message is a fixed sample, not taken from the case.
            QCOMPARE(r.message, QStringLiteral("%1“%2”不是有效的日期，请按 2024-03-01 的格式输入。").arg(k.field, typed));
            QCOMPARE(everything(db()), before);
            return;
        }
        QVERIFY2(r.saved, qPrintable(r.message));
        // Table and column names cannot be bound as parameters, so they are put into the text.
        // Comparing with a one-element list checks two things: exactly one header was written, and
        // its date is in normal form, for example "2024/3/1" stored as "2024-03-01".
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select %1 from %2").arg(k.column, k.table)), QStringList{stored});
        // The union removes duplicates across both date columns. However many ledger headers a
        // posting writes, a single value remains only if 制单日期 and 审核日期 agree in all of them.
        const QStringList ledger =
            okvtest::rowTexts(db(), QStringLiteral("select distinct 制单日期 from 出入库单 union select distinct 审核日期 from 出入库单"));
        // For kinds without a ledger the list must be empty, so an order that started to write
        // ledger headers would fail here.
        QCOMPARE(ledger, k.ledger ? QStringList{stored} : QStringList{});
    }
};

// The class with Q_OBJECT is declared in a .cpp, so its moc output has to be included after it in
// the same file.
QTEST_MAIN(TestBillDates)
#include "tst_bill_dates.moc"
