// Stocktaking: counts stored and cleared, the posting's goods rows, lines,
// ledger, bill and message, its refusals leaving nothing behind, and two
// workstations posting at once, on both engines.

#include "Clock.h"
#include "GoodsStock.h"
#include "InternalPosting.h"
#include "RedInkReversal.h"
#include "StockNotice.h"
#include "StocktakeLists.h"
#include "Stocktaking.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"
#include "platform/sheets/XlsxReader.h"

#include <QSemaphore>
#include <QtTest>
#include <optional>
#include <time.h>

using namespace okv;
using namespace okv::stocktaking;
using namespace okv::reversal;

using okvtest::readRow;
using okvtest::readRows;

namespace {

// One goods row as a case wants it. Cases use designated initializers and name just the fields
// that matter to them, so changing a default here shifts the expected numbers of many tests: 10 in
// stock at 2.5 is the source of the 25 and the -7.5 below.
struct Goods {
    QString no;
    QString category = QStringLiteral("五金");
    QString location = QStringLiteral("一号仓");
    double stock = 10;
    double auxStock = 1;
    // A QVariant rather than a double, because one posting case needs the ratio to be NULL, which
    // must behave differently in the ledger from a stored 0.
    QVariant ratio = 1.0;
    QVariant price = 2.5;
    // Counts are stored as text. The default null QVariant leaves the column NULL, a row never
    // counted; an empty string is a row whose count was cleared. Neither is posted, but the row
    // texts below tell them apart.
    QVariant count{}; // 盘点库存
};

// Inserts one row and returns its key, the 流水号 that storeCount and the updates by key take. Name,
// ID and 助记码 are built from the number, so expectations can spell them out: HP001 gives 螺丝HP001
// and LSHP001, and the latter comes back as the ledger's 拼音码.
qlonglong addGoods(const QSqlDatabase &db, const Goods &g)
{
    Sql q(db, QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 规格, 单位, 仓位, 类别, 库存, 辅助库存, 换算比率, "
                             "进货价, 助记码, 盘点库存) values (:id, :no, :name, 'M8', '个', :loc, :cat, :stock, "
                             ":aux, :ratio, :price, :m, :count)"));
    q.exec({{"id", QStringLiteral("G-") + g.no}, {"no", g.no}, {"name", QStringLiteral("螺丝") + g.no},
            {"loc", g.location}, {"cat", g.category}, {"stock", g.stock}, {"aux", g.auxStock}, {"ratio", g.ratio}, {"price", g.price},
            {"m", QStringLiteral("LS") + g.no}, {"count", g.count}});
    return lastInsertKey(q);
}

// The tables a posting inserts into. Both init() and snapshot() walk this list, so a table added
// to the posting has to be added here, or rows would leak between tests and leftovers of a refused
// posting would go unseen.
const QStringList takeTables = {QStringLiteral("盘点单"), QStringLiteral("盘点明细"), QStringLiteral("出入库单"),
                                QStringLiteral("出入库明细")};

// Everything a posting could change: row counts and every goods row.
QString snapshot(const QSqlDatabase &db)
{
    // For these tables a row count is enough, as a posting adds rows to them. The goods rows are
    // changed in place, so their values are compared instead.
    QStringList parts;
    for (const QString &t : takeTables)
        parts << t + QLatin1Char('=') + QString::number(okvtest::count(db, QStringLiteral("select count(*) from ") + t));
    // Ordered by key because an update may change the order in which a server returns unsorted
    // rows, and two equal states must give equal texts.
    parts << okvtest::rowTexts(db, QStringLiteral("select 编号, 库存, 辅助库存, 盘点库存 from 货品目录 order by 流水号"));
    return parts.join(QLatin1Char(' '));
}

// The goods numbers a paged list shows, top to bottom.
QStringList numbersOf(const QSqlDatabase &db, const paged::ListQuery &query, int column)
{
    // Fills a real list model and reads one column of its data rows. Duplicates and order are
    // kept, which the searches by goods number rely on. The column need not be a number: callers
    // also pass the bill's ID and the line's location.
    paged::PagedListModel list(db);
    list.fill(query);
    QStringList out;
    for (int r = 0; r < list.dataRowCount(); ++r)
        out << list.field(r, column).toString();
    return out;
}

// A table as written to a workbook and read back, one text per row, cells joined by "|".
QStringList readBack(const workbook::Table &table, const QString &dir)
{
    const QString path = dir + QStringLiteral("/export.xlsx");
    // The same file name serves each export, so the old file goes first; otherwise a write that
    // produced nothing could be hidden by the workbook of an earlier call.
    QFile::remove(path);
    const QString error = workbook::writeXlsx(table, path);
    // Failures come back as a one-element list instead of an exception, so the caller's QCOMPARE
    // fails and prints the error text in place of the rows.
    if (!error.isEmpty())
        return {error};
    xlsx::Workbook book;
    if (!book.open(path))
        return {QStringLiteral("unreadable")};
    QStringList out;
    for (const QList<xlsx::Cell> &row : book.sheet(0)) {
        // Empty cells stay in the list and so show as two bars side by side: a goods row without a
        // count reads "10||2.5".
        QStringList cells;
        for (const xlsx::Cell &c : row)
            cells << c.text;
        out << cells.join(QLatin1Char('|'));
    }
    return out;
}

// Gives the stored count as text. NULL and '' both come out as an empty string here, so a test
// that has to tell them apart uses rowTexts, which writes "null" for NULL.
QString countOf(const QSqlDatabase &db, const QString &no)
{
    return scalar(db, QStringLiteral("select 盘点库存 from 货品目录 where 编号 = :no"), {{"no", no}}).toString();
}

} // namespace

// One database serves the whole run. Qt Test calls initTestCase once, then init before each test
// and before each data row, so a test may rely on empty tables, the fixed clock and a notice count
// of 0, but on nothing an earlier test stored.
class TestStocktaking : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // The calls under test go through db(), while rows are prepared and failures injected through
    // fixture(). Preparation must therefore be committed before the call under test can be
    // expected to see it.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }
    // Raised by the receiver registered in initTestCase and set back by init, so a test reads how
    // many stock notices its own postings sent.
    int m_stockNotices = 0;

    // A posting's input as the window would fill it; an empty category means all goods. The number
    // is worked out from the bills stored at the moment of the call, so input() has to be called
    // anew for each posting, and two inputs taken before either is posted carry the same number.
    TakeInput input(const QString &category = QString()) const
    {
        TakeInput in;
        in.scope.category = category;
        in.manager = QStringLiteral("张三");
        in.billNo = nextTakeNumber(db());
        return in;
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the tests of the class, so none of them runs with m_db
        // still empty.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // East of UTC: numbers carry the UTC day, dates and times the local ones.
        qputenv("TZ", "CST-8");
        // In this POSIX notation the minus sign means east, so local time is UTC+8. tzset makes
        // the C library read the variable again; without it the zone the process started with
        // could stay in use.
        tzset();
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Registered once for the whole run; init resets the counter, not the receiver.
        registerStockMovedReceiver([this] { ++m_stockNotices; });
    }

    void init()
    {
        // The deletes are committed together, before the test body starts, so the connection under
        // test finds the tables empty and no lock of the cleanup in its way.
        Transaction clear(fixture());
        for (const QString &t : takeTables)
            execute(fixture(), QStringLiteral("delete from ") + t);
        execute(fixture(), QStringLiteral("delete from 货品目录"));
        clear.commit();
        // A time chosen on the far side of local midnight: 2024-03-01 23:30:05 UTC is 2024-03-02
        // 07:30:05 at UTC+8. Bill numbers therefore read 240301 while the dates stored read
        // 2024-03-02, and code that mixed up the two days would fail.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(23, 30, 5), Qt::UTC); });
        m_stockNotices = 0;
    }

    void cleanupTestCase()
    {
        setClockForTesting({});
        m_db.reset();
    }

    // Book 10, counted 7, 进货价 2.5, ratio 1: every row the posting writes.
    void postsTheCountedStock()
    {
        // The numbers used throughout: 7 counted against 10 in the book is -3, at 2.5 that is
        // -7.5, and with ratio 1 the auxiliary stock becomes 7 too.
        addGoods(fixture(), {.no = "HP001", .stock = 10, .auxStock = 10, .count = "7"});
        TakeInput in = input();
        QCOMPARE(in.billNo, QStringLiteral("PD-240301-001"));
        // An empty message means the posting may go ahead. The check leaves the data as it was:
        // the posting after it still finds the count and still gets number 001.
        QCOMPARE(checkStocktake(db(), in).message, QString());
        const TakeResult r = postStocktake(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.message, QStringLiteral("库存盘点完毕盈亏数量为:-3盈亏金额为-7.5"));
        QCOMPARE(r.rows, 1);
        QCOMPARE(r.quantityTotal, -3.0);
        QCOMPARE(r.amountTotal, -7.5);
        QCOMPARE(r.billNo, QStringLiteral("PD-240301-001"));
        // The number after the one just stored, ready for the next bill. On a refusal it is
        // instead the number that was not used up.
        QCOMPARE(r.nextNo, QStringLiteral("PD-240301-002"));
        QCOMPARE(r.ledgerNo, QStringLiteral("PD-240301-001"));
        QCOMPARE(r.billId.size(), 24);
        QCOMPARE(m_stockNotices, 1);

        // The last field is empty, not "null": posting sets the count to an empty string. That is
        // what takes the row out of the next posting.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 库存, 辅助库存, 盘点库存 from 货品目录")),
                 QStringList{QStringLiteral("7|7|")});
        const QVariantMap bill = readRow(db(), QStringLiteral("select * from 盘点单"));
        QCOMPARE(bill["单据编号"].toString(), QStringLiteral("PD-240301-001"));
        // The local day, one later than the day inside the bill number.
        QCOMPARE(bill["日期"].toString(), QStringLiteral("2024-03-02"));
        QCOMPARE(bill["时间"].toString(), QStringLiteral("07:30:05"));
        QCOMPARE(bill["负责人"].toString(), QStringLiteral("张三"));
        QCOMPARE(bill["盈亏金额"].toDouble(), -7.5);
        QCOMPARE(bill["盈亏数量"].toDouble(), -3.0);
        QCOMPARE(bill["ID"].toString(), r.billId);
        // The line keeps the state before the posting beside the result: 10 in the book worth 25,
        // 7 counted, difference -3 worth -7.5. 类别 is expected NULL even though the goods row has a
        // category.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select ID, 编号, 名称, 类别, 规格, 仓位, 单位, 数量, 单价, 金额, "
                                                        "实盘数量, 盘盈盘亏, 盘盈亏金额, 辅助数量 from 盘点明细")),
                 QStringList{r.billId + QStringLiteral("|HP001|螺丝HP001|null|M8|一号仓|个|10|2.5|25|7|-3|-7.5|10")});

        const QVariantMap header = readRow(db(), QStringLiteral("select * from 出入库单"));
        // Expected header values by column name. The number appears as the ledger's own and as the
        // bill it refers to; they agree here because both sequences start at 001. Since toString
        // turns NULL into an empty text, the "" entries accept either, which is why 相关部门 has its
        // own check for NULL.
        const QVariantMap expected{{"单据编号", "PD-240301-001"}, {"引用单号", "PD-240301-001"}, {"引用ID", r.billId},
                                   {"引用类别", "盘点"}, {"单据类别", "盘点"}, {"原因", "盘点"}, {"制单日期", "2024-03-02"},
                                   {"制单人", "张三"}, {"当前状态", "已审核"}, {"单据备注", ""}, {"审核人", ""},
                                   {"审核日期", "2024-03-02"}, {"相关单位", "公司内部"}, {"单位编号", "公司内部"},
                                   {"联系人", ""}, {"联系电话", ""}, {"时间", "07:30:05"}};
        // The column name is appended to both sides so that a failing comparison says which column
        // differed.
        for (auto it = expected.begin(); it != expected.end(); ++it)
            QCOMPARE(header[it.key()].toString() + QLatin1Char('@') + it.key(), it.value().toString() + QLatin1Char('@') + it.key());
        QVERIFY(header["相关部门"].isNull());
        QCOMPARE(header["ID"].toString().size(), 24);
        // The ledger document has an ID of its own. It points to the stocktake through 引用ID, and
        // its lines carry the header's ID, not the bill's.
        QVERIFY(header["ID"].toString() != r.billId);
        // A loss is booked as 出库 with a negative quantity and amount, so 原有库存数量 plus 数量 gives 结存:
        // 10 - 3 = 7. The four empty fields before the ID are empty strings, since NULL would read
        // "null".
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号, 名称, 规格, 单位, 仓位, 类型, 数量, 单价, 金额, 辅助数量, "
                                                        "结存, 原有库存数量, 换算比率, 原有辅助数量, 辅助库存结存, 拼音码, "
                                                        "辅助单位, 类别, 供应商, 条码, ID from 出入库明细")),
                 QStringList{QStringLiteral("HP001|螺丝HP001|M8|个|一号仓|出库|-3|2.5|-7.5|10|7|10|1|10|7|LSHP001|||||")
                             + header["ID"].toString()});

        // A second posting the same day takes the next numbers.
        addGoods(fixture(), {.no = "HP002", .count = "11"});
        // HP001's count was cleared by the first posting, so this one has HP002 alone to post.
        const TakeResult second = postStocktake(db(), input());
        QVERIFY2(second.saved, qPrintable(second.message));
        QCOMPARE(second.billNo, QStringLiteral("PD-240301-002"));
        QCOMPARE(second.ledgerNo, QStringLiteral("PD-240301-002"));
        // Looked up by the bill's ID, because two ledger headers exist by now.
        QCOMPARE(scalar(db(), QStringLiteral("select 引用单号 from 出入库单 where 引用ID = :id"), {{"id", second.billId}})
                     .toString(),
                 QStringLiteral("PD-240301-002"));
    }

    // One counted row per case: the goods row and the line's and ledger's
    // numbers that follow from book, count and ratio.
    void postingCases_data()
    {
        QTest::addColumn<double>("book");
        // QVariant, so that a case can pass a NULL ratio.
        QTest::addColumn<QVariant>("ratio");
        QTest::addColumn<QString>("count");
        // Three of the columns hold whole rows as rowTexts writes them, in the field order given
        // beside each, with "null" for NULL and nothing for an empty string.
        QTest::addColumn<QString>("goods");  // 库存|辅助库存|盘点库存 after
        QTest::addColumn<QString>("line");   // 盘点明细: 数量|实盘数量|盘盈盘亏|盘盈亏金额|辅助数量
        QTest::addColumn<QString>("ledger"); // 类型|数量|金额|结存|原有库存数量|辅助数量|换算比率|辅助库存结存

        // A difference of 0 is still posted: the line and the ledger entry are written with type
        // 相同, and the count is cleared.
        QTest::newRow("count equals book") << 10.0 << QVariant(1.0) << "10" << "10|10|" << "10|10|0|0|10"
                                           << "相同|0|0|10|10|10|1|10";
        // "0" is a count like the others and must not be taken for an empty cell: 0 - 10 = -10, at
        // 2.5 that is -25.
        QTest::newRow("count 0") << 10.0 << QVariant(1.0) << "0" << "0|0|" << "10|0|-10|-25|10"
                                 << "出库|-10|-25|0|10|10|1|0";
        // More counted than booked: 12 - 4 = 8, worth 20, and the type turns to 入库.
        QTest::newRow("gain") << 4.0 << QVariant(1.0) << "12" << "12|12|" << "4|12|8|20|4" << "入库|8|20|12|4|4|1|12";
        // Auxiliary figures are the main ones divided by the ratio: 6 / 2 = 3 afterwards and 10 /
        // 2 = 5 before.
        QTest::newRow("ratio 2") << 10.0 << QVariant(2.0) << "6" << "6|3|" << "10|6|-4|-10|5" << "出库|-4|-10|6|10|5|2|3";
        // A ratio of 0 cannot divide, so the auxiliary stock follows the main stock one to one;
        // the ledger still records the ratio as 0.
        QTest::newRow("ratio 0 one-to-one") << 10.0 << QVariant(0.0) << "6" << "6|6|" << "10|6|-4|-10|10"
                                            << "出库|-4|-10|6|10|10|0|6";
        // The same fallback for a NULL ratio, which the ledger keeps as NULL instead of replacing
        // it with 1.
        QTest::newRow("ratio empty one-to-one") << 10.0 << QVariant() << "6" << "6|6|" << "10|6|-4|-10|10"
                                                << "出库|-4|-10|6|10|10|null|6";
        // A stored count may have a decimal point and is posted in full. The point is refused just
        // for the count still being typed on the current row, as the refusal cases show.
        QTest::newRow("count with a point stored earlier") << 10.0 << QVariant(1.0) << "7.5" << "7.5|7.5|"
                                                           << "10|7.5|-2.5|-6.25|10" << "出库|-2.5|-6.25|7.5|10|10|1|7.5";
        // Blanks around a number are ignored, whereas a count made of blanks alone is refused.
        QTest::newRow("blanks around the count") << 10.0 << QVariant(1.0) << " 8 " << "8|8|" << "10|8|-2|-5|10"
                                                 << "出库|-2|-5|8|10|10|1|8";
        // The difference keeps every decimal, so that the book stock plus it is the count.
        QTest::newRow("book with five decimals") << 1.23456 << QVariant(1.0) << "1" << "1|1|"
                                                 << "1.23456|1|-0.23456|-0.5864|1.23456"
                                                 << "出库|-0.23456|-0.5864|1|1.23456|1.23456|1|1";
    }

    void postingCases()
    {
        QFETCH(double, book);
        QFETCH(QVariant, ratio);
        QFETCH(QString, count);
        QFETCH(QString, goods);
        QFETCH(QString, line);
        QFETCH(QString, ledger);
        // auxStock stays at its default of 1 here, yet the lines expect 10, 5 or 4: the auxiliary
        // quantity before the posting is computed from book stock and ratio, not read from the
        // goods row.
        addGoods(fixture(), {.no = "HP001", .stock = book, .ratio = ratio, .count = count});
        const TakeResult r = postStocktake(db(), input());
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 库存, 辅助库存, 盘点库存 from 货品目录")), QStringList{goods});
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 数量, 实盘数量, 盘盈盘亏, 盘盈亏金额, 辅助数量 from 盘点明细")),
                 QStringList{line});
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 类型, 数量, 金额, 结存, 原有库存数量, 辅助数量, 换算比率, "
                                                        "辅助库存结存 from 出入库明细")),
                 QStringList{ledger});
        // With a single line the bill's totals equal that line's difference and its amount, the
        // third and fourth fields of the expected text.
        const QStringList l = line.split(QLatin1Char('|'));
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 盈亏数量, 盈亏金额 from 盘点单")),
                 QStringList{l.at(2) + QLatin1Char('|') + l.at(3)});
    }

    // A category posts the counted rows whose 类别 contains its name; counted
    // rows of other categories keep their counts and stock, even one whose
    // count is no number.
    void categoryScope()
    {
        addGoods(fixture(), {.no = "A", .category = "五金", .count = "5"});
        addGoods(fixture(), {.no = "B", .category = "进口五金件", .count = "6"});
        // 七 is not a number and would stop a posting of all goods. It must not matter here,
        // because 电器 is outside the scope.
        addGoods(fixture(), {.no = "C", .category = "电器", .count = "七"});
        // 五 is part of 五金, not the other way round, so this row stays out: the goods' category has
        // to contain the scope's name.
        addGoods(fixture(), {.no = "D", .category = "五", .count = "8"});
        addGoods(fixture(), {.no = "E", .category = "五金"});
        const TakeResult r = postStocktake(db(), input(QStringLiteral("五金")));
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.rows, 2);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号, 库存, 盘点库存 from 货品目录 order by 编号")),
                 (QStringList{"A|5|", "B|6|", "C|10|七", "D|10|8", "E|10|null"}));
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号 from 盘点明细 order by 编号")), (QStringList{"A", "B"}));
        // Both rows in scope were cleared by the posting, and E never had a count, so nothing is
        // left to post.
        QCOMPARE(checkStocktake(db(), input(QStringLiteral("五金"))).message, noCountText);
        // The shorter name matches A, B, D and E, and D still has its count of 8, so the check
        // passes.
        QCOMPARE(checkStocktake(db(), input(QStringLiteral("五"))).message, QString());
        // A pattern character in the name is matched as itself.
        QCOMPARE(checkStocktake(db(), input(QStringLiteral("%"))).message, noCountText);
    }

    // Refused before anything is written, or failing on the way: nothing
    // stays, and every count waits as it was.
    void refusalsLeaveNoTrace_data()
    {
        QTest::addColumn<QString>("currentCount");
        QTest::addColumn<QString>("badCount");   // a counted row besides HP001's 7, when not empty
        QTest::addColumn<bool>("counted");       // HP001 counted
        QTest::addColumn<QString>("failAt");     // a table whose insert fails, when not empty
        QTest::addColumn<QString>("message");    // empty: a database error

        QTest::newRow("nothing counted") << "" << "" << false << "" << "请输入实际盘点数量";
        // HP001's stored count is 7; what refuses the posting is the 7.5 passed along as the
        // current row's count.
        QTest::newRow("point on the current row") << "7.5" << "" << true << "" << "货品编号为HP001实盘数量有问题操作被取消";
        QTest::newRow("count not a number") << "" << "7a" << true << "" << "货品编号为HP009实盘数量有问题操作被取消";
        QTest::newRow("two points") << "" << "1.2.3" << true << "" << "货品编号为HP009实盘数量有问题操作被取消";
        // Two blanks are not an empty text, so the row is taken as counted and then fails as a
        // number. Treating it as uncounted would pass over it silently.
        QTest::newRow("blank count") << "" << "  " << true << "" << "货品编号为HP009实盘数量有问题操作被取消";
        // In this and the next case the counts are in order and the database itself fails, so an
        // exception is expected and no message.
        QTest::newRow("failure at the bill insert") << "" << "" << true << "盘点单" << "";
        QTest::newRow("failure at the ledger lines") << "" << "" << true << "出入库明细" << "";
    }

    void refusalsLeaveNoTrace()
    {
        QFETCH(QString, currentCount);
        QFETCH(QString, badCount);
        QFETCH(bool, counted);
        QFETCH(QString, failAt);
        QFETCH(QString, message);
        // HP001 gets 7 or NULL, and the 300 rows after it get 3 or an empty string, so "nothing
        // counted" covers both forms of a missing count.
        addGoods(fixture(), {.no = "HP001", .count = counted ? QVariant("7") : QVariant()});
        // With 301 counted rows, a posting that stopped partway and kept what it had done would
        // show in the snapshot as cleared counts or changed stock.
        for (int i = 0; i < 300; ++i)
            addGoods(fixture(), {.no = QStringLiteral("HQ%1").arg(i, 3, 10, QLatin1Char('0')), .count = counted ? "3" : ""});
        if (!badCount.isEmpty())
            addGoods(fixture(), {.no = "HP009", .count = badCount});
        // An optional, because most cases inject nothing, and because the failure has to be lifted
        // at a chosen point and not at the end of the scope.
        std::optional<okvtest::InjectedFailure> failure;
        if (!failAt.isEmpty())
            failure.emplace(fixture(), failAt, QStringLiteral("insert"));
        // Taken after all the preparation, so any later difference comes from the posting.
        const QString before = snapshot(db());
        TakeInput in = input();
        in.currentNo = QStringLiteral("HP001");
        in.currentCount = currentCount;
        TakeResult r;
        QString error;
        // Both ways of failing are caught and judged below: a refusal returns a message, a
        // database error throws. A refusal that threw, or an error that came back as a result,
        // fails the test.
        try {
            r = postStocktake(db(), in);
        } catch (const DbError &e) {
            error = e.message();
        }
        // Lifted before anything is compared, so the checks below run against tables that work
        // normally again.
        failure.reset();
        if (message.isEmpty()) {
            QVERIFY(!error.isEmpty());
        } else {
            QVERIFY2(error.isEmpty(), qPrintable(error));
            QVERIFY(!r.saved);
            QCOMPARE(r.message, message);
            // A refused posting uses up no number: the first of the day is still on offer.
            QCOMPARE(r.nextNo, QStringLiteral("PD-240301-001"));
            // The check before posting must give the same answer when nothing is counted or the
            // current row has a point. For a bad stored count the test asks the posting alone.
            if (badCount.isEmpty())
                QCOMPARE(checkStocktake(db(), in).message, message);
        }
        QCOMPARE(snapshot(db()), before);
        QCOMPARE(m_stockNotices, 0);
    }

    // Far more counted rows than one statement carries: every one posted.
    void thousandRowsPostedWhole()
    {
        {
            // The thousand inserts share one transaction, which spares a commit for each row. The
            // inner block ends it before the posting starts.
            Transaction tx(fixture());
            // Book stock cycles through 0 to 6 and counts through 0 to 4, so losses, gains and
            // equal counts all occur, including a count of 0.
            for (int i = 0; i < 1000; ++i)
                addGoods(fixture(), {.no = QStringLiteral("HP%1").arg(i, 4, 10, QLatin1Char('0')), .stock = double(i % 7),
                                .ratio = 2.0, .count = QString::number(i % 5)});
            tx.commit();
        }
        const TakeResult r = postStocktake(db(), input());
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.rows, 1000);
        // A NULL count would not match this condition, but each row was given a count, so 0 means
        // that all were cleared to an empty string.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 盘点库存 <> ''")), 0);
        // With ratio 2 the main stock must be twice the auxiliary stock: a count of 3 gives 1.5.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 库存 * 1 <> 辅助库存 * 2")), 0);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 盘点明细")), 1000);
        // Numbers are unique here, so the join pairs each ledger line with its own goods row; 1000
        // matches mean that no line holds another row's stock.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细 m join 货品目录 g on g.编号 = m.编号 "
                                                     "where m.结存 = g.库存 and m.辅助库存结存 = g.辅助库存")),
                 1000);
        // The result, the bill and the sum of the lines must agree. The counts add up to 2000 and
        // the book stock to 2997, so the total is -997.
        const double total = scalar(db(), QStringLiteral("select sum(盘盈盘亏) from 盘点明细")).toDouble();
        QCOMPARE(r.quantityTotal, total);
        QCOMPARE(scalar(db(), QStringLiteral("select 盈亏数量 from 盘点单")).toDouble(), total);
    }

    // Two workstations post the same scope at once: the second waits for the
    // first and finds nothing left to post; every counted row posted once.
    void twoWorkstationsPostOneScope()
    {
        for (int i = 0; i < 200; ++i)
            addGoods(fixture(), {.no = QStringLiteral("HP%1").arg(i, 3, 10, QLatin1Char('0')), .count = "4"});
        TakeResult second;
        // Taken before either posting, so both workstations start out with the same bill number,
        // as two open windows would.
        const TakeInput theirs = input();
        // The work is handed over now but starts at go(). It writes to second, which may therefore
        // not be read before join().
        okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &c) { second = postStocktake(c, theirs); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        TakeResult first;
        {
            // The outer transaction keeps the first posting uncommitted and its locks held after
            // postStocktake has returned, which gives the second one something to wait for.
            Transaction held(db());
            first = postStocktake(db(), input());
            other.go();
            // Without this wait the commit could come before the second posting had begun, and the
            // test would pass without the two ever meeting.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QVERIFY2(first.saved, qPrintable(first.message));
        QCOMPARE(first.rows, 200);
        // Once the first has committed, the second must see the cleared counts and not those from
        // before its wait; otherwise it would post the same 200 rows again.
        QVERIFY(!second.saved);
        QCOMPARE(second.message, noCountText);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 盘点单")), 1);
        // The distinct count shows that no goods row is missing, the plain count that none was
        // written twice.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(distinct 编号) from 盘点明细")), 200);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 盘点明细")), 200);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库明细")), 200);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 库存 = 4 and 盘点库存 = ''")), 200);
    }

    // A number taken meanwhile is raised; the ledger names the number stored.
    void takenNumberRaised()
    {
        addGoods(fixture(), {.no = "HP001", .count = "3"});
        const TakeInput in = input();
        // Takes the very number that the input above already holds, as another workstation would
        // between opening the window and posting.
        execute(fixture(), QStringLiteral("insert into 盘点单 (单据编号, ID) values (:no, 'OTHER')"), {{"no", in.billNo}});
        const TakeResult r = postStocktake(db(), in);
        QVERIFY2(r.saved, qPrintable(r.message));
        QCOMPARE(r.billNo, QStringLiteral("PD-240301-002"));
        // The next number follows the one actually stored, 002, not the one asked for.
        QCOMPARE(r.nextNo, QStringLiteral("PD-240301-003"));
        QCOMPARE(scalar(db(), QStringLiteral("select 引用单号 from 出入库单")).toString(), r.billNo);
    }

    // After a posting and its red-ink reversal, a stocktake's ledger line is
    // the last of its goods row and holds the row's stock and auxiliary stock.
    void lastLedgerLineAfterReversal()
    {
        // The auxiliary stock fits the ratio from the start, 10 / 2 = 5, so the issue and its
        // reversal can bring the row back to exactly 10 and 5.
        const qlonglong key = addGoods(fixture(), {.no = "HP001", .stock = 10, .auxStock = 5, .ratio = 2.0});
        // The bill row below gives the name as plain 螺丝, so the goods row is renamed to agree with
        // it.
        execute(fixture(), QStringLiteral("update 货品目录 set 名称 = '螺丝' where 流水号 = :k"), {{"k", key}});
        internal::BillInput bill;
        bill.kind = 1;
        bill.date = QStringLiteral("2024-03-02");
        internal::GridRow row;
        row[internal::ColLineNo] = QStringLiteral("1");
        row[internal::ColNo] = QStringLiteral("HP001");
        row[internal::ColName] = QStringLiteral("螺丝");
        row[internal::ColQuantity] = QStringLiteral("4");
        row[internal::ColAuxQuantity] = QStringLiteral("2");
        row[internal::ColPrice] = QStringLiteral("1");
        row[internal::ColAmount] = QStringLiteral("4");
        row[internal::ColLocation] = QStringLiteral("一号仓");
        // The second, empty row stands for the blank line of an entry grid; the bill must still be
        // saved.
        bill.rows = {row, internal::GridRow{}};
        const internal::PostingResult issued = internal::postInternalBill(db(), bill);
        QVERIFY2(issued.saved, qPrintable(issued.message));
        const ReversalResult reversed =
            reverseBill(db(), {3, 1, issued.billId, QStringLiteral("张三"), QStringLiteral("冲"), QStringLiteral("2024-03-02")});
        QVERIFY2(reversed.done, qPrintable(reversed.message));
        // The reversal has put back the 4 and the 2 that were issued, so the stocktake starts from
        // 10 and 5 again.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录")), QStringList{"10|5"});

        // 9 against 10 is a difference of -1, and the auxiliary stock becomes 9 / 2 = 4.5.
        QVERIFY(storeCount(db(), key, QStringLiteral("9"), CountStore::RowLeft).stored);
        QVERIFY(postStocktake(db(), input()).saved);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 库存, 辅助库存 from 货品目录")), QStringList{"9|4.5"});
        // Sorted by key, the three lines stand in the order written: the issue, its reversal, the
        // stocktake. Code that takes the last line for the row's present stock depends on that
        // order.
        const QStringList ledger = okvtest::rowTexts(
            db(), QStringLiteral("select 类型, 原有库存数量, 结存, 原有辅助数量, 辅助库存结存 from 出入库明细 "
                                 "where 编号 = 'HP001' order by 流水号"));
        QCOMPARE(ledger.size(), 3);
        QCOMPARE(ledger.last(), QStringLiteral("出库|10|9|5|4.5"));
    }

    // A count that the server ends as the victim of a deadlock is stored all
    // the same: the one-row update is run again. The circle: another
    // workstation holds the row, this update waits for it, and then that one
    // asks for the table in a mode that waits for this update. The server
    // ends the waiter whose check finds the circle; on a busy machine that
    // may be the other workstation, when it asks only after this update's
    // check found no circle yet: then the circle is made again.
    void countStoredThroughDeadlock()
    {
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite writers queue for one lock: no circle of waits.");
        const qlonglong a = addGoods(fixture(), {.no = "A"});
        for (int attempt = 1;; ++attempt) {
            // Emptied for each attempt, so the 9 checked at the end was stored by this attempt and
            // not by an earlier one.
            execute(fixture(), QStringLiteral("update 货品目录 set 盘点库存 = '' where 流水号 = :k"), {{"k", a}});
            // Released once the other workstation has updated the row. If the count were stored
            // earlier, it would not have to wait and no circle could form.
            QSemaphore holding;
            bool otherEnded = false;
            okvtest::SecondWorkstation other(m_db->settings(), [&](const QSqlDatabase &odb) {
                Transaction tx(odb);
                // Left uncommitted, so this transaction keeps the row lock that the update of the
                // count will run into.
                execute(odb, QStringLiteral("update 货品目录 set 盘点库存 = '5' where 流水号 = :k"), {{"k", a}});
                holding.release();
                // The table may be asked for only when the count's update is already waiting;
                // otherwise the table lock could be granted at once, with no circle.
                if (!okvtest::waitForLockWaiter(odb))
                    throw DbError(QStringLiteral("the count never waited"));
                // LOCK cannot be prepared: sent as it stands.
                QSqlQuery lock(odb);
                // SHARE mode conflicts with the lock an update takes on its table, so this waits
                // for the count's update while that waits for the row. If the lock is granted, the
                // server has ended the other side, and this transaction can commit its 5.
                if (lock.exec(QStringLiteral("lock table 货品目录 in share mode")))
                    tx.commit();
                else if (lock.lastError().nativeErrorCode() == QLatin1String("40P01"))
                    otherEnded = true;
                else
                    throw DbError(lock.lastError().text());
            });
            other.go();
            // A limit of 60 seconds, so a second workstation that fails before it releases makes
            // the test fail and not hang.
            QVERIFY(holding.tryAcquire(1, 60000));
            const StatementCounts before = statementCounts();
            CountStoreResult stored;
            try {
                // Must return normally even when the server picks this update as the victim; a
                // DbError that gets through means the statement was not run again.
                stored = storeCount(db(), a, QStringLiteral("9"), CountStore::RowLeft);
            } catch (const DbError &e) {
                QFAIL(qPrintable(e.message()));
            }
            other.join();
            QCOMPARE(other.error(), QString());
            QVERIFY(stored.stored);
            // 9 holds whichever side was ended: the other's 5 is either rolled back or committed
            // before this update gets the row.
            QCOMPARE(countOf(db(), "A"), QStringLiteral("9"));
            // The rerun can be asserted only if this side was the victim. If the other one was,
            // the count was stored at the first try and the case under test has not occurred yet,
            // so the loop goes round again.
            if (!otherEnded) {
                QVERIFY(statementCounts().rerun - before.rerun >= 1); // a busy server may end it more than once
                break;
            }
            // Gives up after the fifth attempt instead of looping for ever on a machine where the
            // timing never fits.
            QVERIFY2(attempt < 5, "the server ended the other workstation every time");
        }
    }

    // Counts stored on leaving a row as typed, on leaving the grid with its
    // point check, and cleared per scope by 盘点初始化.
    void countsStoredAndCleared()
    {
        const qlonglong a = addGoods(fixture(), {.no = "A", .category = "五金"});
        addGoods(fixture(), {.no = "B", .category = "进口五金件", .count = "2"});
        addGoods(fixture(), {.no = "C", .category = "电器", .count = "3"});
        addGoods(fixture(), {.no = "D", .category = "it's", .count = "4"});

        // On leaving a row the text is stored as typed; the point check belongs to leaving the
        // grid.
        QVERIFY(storeCount(db(), a, QStringLiteral("12"), CountStore::RowLeft).stored);
        QCOMPARE(countOf(db(), "A"), QStringLiteral("12"));
        // Leaving the grid: an empty cell stores nothing, a point is refused.
        CountStoreResult s = storeCount(db(), a, QString(), CountStore::GridLeft);
        QVERIFY(!s.stored);
        QCOMPARE(s.message, QString());
        s = storeCount(db(), a, QStringLiteral("1.5"), CountStore::GridLeft);
        QVERIFY(!s.stored);
        QCOMPARE(s.message, QStringLiteral("货品实盘数量有问题"));
        // Neither the empty cell nor the refused 1.5 may touch the count stored before.
        QCOMPARE(countOf(db(), "A"), QStringLiteral("12"));
        QVERIFY(storeCount(db(), a, QStringLiteral("15"), CountStore::GridLeft).stored);
        QCOMPARE(countOf(db(), "A"), QStringLiteral("15"));
        // Emptied on leaving the row: no longer counted.
        QVERIFY(storeCount(db(), a, QString(), CountStore::RowLeft).stored);
        QCOMPARE(countOf(db(), "A"), QString());
        // Counted again, so the clearing below has a count to remove from A as well as from B.
        QVERIFY(storeCount(db(), a, QStringLiteral("1"), CountStore::RowLeft).stored);

        // The scope works as in a posting: the category contains the name, so 进口五金件 is cleared
        // along with 五金.
        QCOMPARE(clearCounts(db(), {QStringLiteral("五金")}), 2);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号, 盘点库存 from 货品目录 order by 编号")),
                 (QStringList{"A|", "B|", "C|3", "D|4"}));
        // The quote in the name must reach the comparison as an ordinary character and not end a
        // text in the statement.
        QCOMPARE(clearCounts(db(), {QStringLiteral("it's")}), 1);
        // An empty scope means all goods, yet the result is 1: the rows already emptied are not
        // counted, and C alone still had a count.
        QCOMPARE(clearCounts(db(), TakeScope{}), 1);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 货品目录 where 盘点库存 <> ''")), 0);
    }

    void clearWhilePosting_data()
    {
        QTest::addColumn<bool>("againstKeyOrder");
        // As every posting locks them: 盘点初始化 takes them in the same
        // order, so it only waits.
        QTest::newRow("rows locked by key") << false;
        // As no posting does: the server ends 盘点初始化 for a deadlock
        // (PostgreSQL), and it runs again.
        QTest::newRow("rows locked against key order") << true;
    }

    // 盘点初始化 at one workstation while another posts to two counted rows:
    // it waits for the posting and clears every count.
    void clearWhilePosting()
    {
        // Decides which of the two rows the simulated posting locks first, and so whether the
        // clearing merely waits or ends up in a circle.
        QFETCH(bool, againstKeyOrder);
        // Stored against key order, so that a scan meets B before A.
        addGoods(fixture(), {.no = "B", .count = "2"});
        addGoods(fixture(), {.no = "A", .count = "3"});
        const bool server = okvtest::engine() == Driver::PostgreSQL;
        const qint64 rerunBefore = statementCounts().rerun;
        // Starts at a value that clearCounts would not give for two counted rows, so a call that
        // never ran cannot pass for a result.
        int cleared = -1;
        okvtest::SecondWorkstation other(m_db->settings(),
                                         [&](const QSqlDatabase &c) { cleared = clearCounts(c, TakeScope{}); });
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        {
            // Both simulated batches stay in this one transaction, so the first row remains locked
            // while the second is asked for.
            Transaction held(db());
            // One goods row at a time, as a posting's batches lock them, each taking one unit.
            const auto post = [&](const QString &no) {
                // The order of calls matters: the row is added, load() reads and locks what was
                // added, apply() changes it by -1, and flush() writes it. The lock lasts beyond
                // this object, until held ends.
                GoodsStock goods(db(), true);
                const int row = goods.add({no, QStringLiteral("螺丝") + no, QStringLiteral("一号仓")});
                goods.load();
                goods.apply(row, -1, 0);
                goods.flush();
            };
            post(againstKeyOrder ? QStringLiteral("B") : QStringLiteral("A"));
            other.go();
            // The clearing must already be waiting before the second row is touched. In the
            // reversed case it has taken A by then and waits for B.
            QVERIFY(okvtest::waitForLockWaiter(db()));
            // Of two transactions waiting for each other, the server ends
            // the one that checks first: this side checks late.
            if (server)
                scalar(db(), QStringLiteral("select set_config('deadlock_timeout', '30s', true)"));
            // In key order this row is still free, because the clearing stopped at A. Against key
            // order the clearing holds A, so this call closes the circle, and it goes through once
            // the server has ended the clearing.
            post(againstKeyOrder ? QStringLiteral("A") : QStringLiteral("B"));
            held.commit();
        }
        other.join();
        QVERIFY2(other.error().isEmpty(), qPrintable(other.error()));
        QCOMPARE(cleared, 2);
        // Each row lost its one unit, 10 - 1 = 9, and its count is empty: the clearing overwrote
        // none of the posting's stock, and the posting brought back no count.
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 编号, 库存, 盘点库存 from 货品目录 order by 编号")),
                 (QStringList{"A|9|", "B|9|"}));
        // A rerun is expected in exactly one combination. In the others a rerun would mean that
        // the clearing takes its locks in a different order from the postings.
        QCOMPARE(statementCounts().rerun > rerunBefore, server && againstKeyOrder);
    }

    // The counting window's eight searches; an empty text lists every goods row.
    void goodsSearches_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // In the order inserted; the comparison covers the order of the list as well as its
        // contents.
        const QStringList all{"A1", "B2", "C3"};
        // Mode 0 lists everything and ignores the text, here an x that no row contains.
        QTest::newRow("all") << 0 << "x" << all;
        // A lower-case b has to find B2, so the search ignores case on both engines.
        QTest::newRow("number") << 1 << "b" << QStringList{"B2"};
        QTest::newRow("name") << 2 << "垫" << QStringList{"B2"};
        QTest::newRow("spec") << 3 << "M1" << QStringList{"C3"};
        QTest::newRow("location") << 4 << "二号" << QStringList{"B2", "C3"};
        QTest::newRow("barcode") << 5 << "6903" << QStringList{"C3"};
        // Stock equal to the alert level counts too: A1 has 5 of 5 and C3 has 1 of 5, while B2
        // with 9 stays out. The text is not searched for, but it must not be empty, as the next
        // case shows.
        QTest::newRow("below alert, text unused") << 6 << "zzz" << QStringList{"A1", "C3"};
        QTest::newRow("below alert, empty text") << 6 << "" << all;
        QTest::newRow("remark") << 7 << "进口" << QStringList{"A1"};
        QTest::newRow("empty text") << 2 << "" << all;
        // The percent sign is looked for as a character; used as a pattern it would have listed
        // all three rows.
        QTest::newRow("percent is itself") << 2 << "%" << QStringList{};
        QTest::newRow("quote") << 7 << "it's" << QStringList{"C3"};
    }

    void goodsSearches()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        // Each row differs from the others in the field its search looks at, so a search on the
        // wrong column returns the wrong rows.
        execute(fixture(), QStringLiteral("insert into 货品目录 (编号, 名称, 规格, 仓位, 条码, 备注, 库存, 警戒库存) values "
                                     "('A1', '螺丝', 'M8', '一号仓', '6901', '进口件', 5, 5), "
                                     "('B2', '垫片', 'M6', '二号仓', '6902', '', 9, 5), "
                                     "('C3', '螺母', 'M10', '二号仓', '6903', 'it''s', 1, 5)"));
        QCOMPARE(numbersOf(db(), takeGoodsSearch(db(), mode, text), TakeGoodsNo), expected);
    }

    // The tree's filter matches 类别 as a substring; the export carries the
    // eight visible fields, the counts as stored, and the count row.
    void goodsOfCategoryAndExport()
    {
        // The leading zeros must survive the export: the number has to be written as text, since
        // as a numeric cell it would read back as 7.
        addGoods(fixture(), {.no = "007", .category = "五金", .count = "12"});
        addGoods(fixture(), {.no = "B", .category = "进口五金件"});
        addGoods(fixture(), {.no = "C", .category = "电器"});
        QCOMPARE(numbersOf(db(), takeGoodsOfCategory(db(), QStringLiteral("五金")), TakeGoodsNo),
                 (QStringList{"007", "B"}));
        QCOMPARE(numbersOf(db(), takeGoodsOfCategory(db(), QString()), TakeGoodsNo), (QStringList{"007", "B", "C"}));
        paged::PagedListModel goods(db());
        // An empty category filters nothing, like an empty scope in a posting.
        goods.fill(takeGoodsOfCategory(db(), QString()));
        QCOMPARE(readBack(takeGoodsExport(goods), m_db->dir()),
                 (QStringList{"编号|名称|规格|仓位|单位|库存|实盘数量|进货价", "007|螺丝007|M8|一号仓|个|10|12|2.5",
                              "B|螺丝B|M8|一号仓|个|10||2.5", "C|螺丝C|M8|一号仓|个|10||2.5",
                              "满足条件记录的总数为：3条"}));
    }

    // Three stocktakes; the list's searches, the lines shown, the delete of a
    // header alone, the lines export and the print of one bill.
    void stocktakingList()
    {
        // The first bill: HP001 goes from 10 to 7, which is -3 worth -7.5, and HP002 from 10 to
        // 12, which is 2 worth 5. The export and the print below are checked against these two
        // lines.
        addGoods(fixture(), {.no = "HP001", .count = "7"});
        addGoods(fixture(), {.no = "HP002", .count = "12"});
        TakeInput in = input();
        in.manager = QStringLiteral("张三");
        const TakeResult first = postStocktake(db(), in);
        addGoods(fixture(), {.no = "HP001", .location = "二号仓", .count = "1"});
        // Restricted by location, as HP001 now exists in two places; the new row keeps its count
        // of 1. Both are posted, so the second bill has two lines with the same goods number.
        execute(fixture(), QStringLiteral("update 货品目录 set 盘点库存 = '3' where 编号 = 'HP001' and 仓位 = '一号仓'"));
        addGoods(fixture(), {.no = "HP003", .count = "4"});
        in = input();
        in.manager = QStringLiteral("李四");
        const TakeResult second = postStocktake(db(), in);
        // The third bill gets this single line, which makes 2 + 3 + 1 = 6 lines in all.
        execute(fixture(), QStringLiteral("update 货品目录 set 盘点库存 = '5' where 编号 = 'HP002'"));
        in = input();
        in.manager = QStringLiteral("王五");
        const TakeResult third = postStocktake(db(), in);
        QVERIFY(first.saved && second.saved && third.saved);

        // Stored in this order, so the lists must show the bills oldest first.
        const QStringList all{first.billNo, second.billNo, third.billNo};
        QCOMPARE(numbersOf(db(), takeBills(db(), 0, QStringLiteral("x")), TakeBillNo), all);
        QCOMPARE(numbersOf(db(), takeBills(db(), 1, QStringLiteral("-002")), TakeBillNo), QStringList{second.billNo});
        QCOMPARE(numbersOf(db(), takeBills(db(), 2, QStringLiteral("李")), TakeBillNo), QStringList{second.billNo});
        QCOMPARE(numbersOf(db(), takeBills(db(), 2, QString()), TakeBillNo), all);
        // By goods number: a bill once per matching line; the first bill's matching lines alone.
        QCOMPARE(numbersOf(db(), takeBills(db(), TakeSearchByGoodsNo, QStringLiteral("HP001")), TakeBillNo),
                 (QStringList{first.billNo, second.billNo, second.billNo}));
        QCOMPARE(numbersOf(db(), takeBills(db(), TakeSearchByGoodsNo, QStringLiteral("HP003")), TakeBillId),
                 QStringList{second.billId});
        QCOMPARE(numbersOf(db(), takeLines(db(), second.billId, TakeSearchByGoodsNo, QStringLiteral("HP001")),
                           TakeLineLocation),
                 (QStringList{"一号仓", "二号仓"}));
        // Mode 0 ignores the text, so all three lines of the bill appear although HP001 was
        // passed.
        QCOMPARE(numbersOf(db(), takeLines(db(), second.billId, 0, QStringLiteral("HP001")), TakeLineNo),
                 (QStringList{"HP001", "HP001", "HP003"}));

        paged::PagedListModel lines(db());
        lines.fill(takeLines(db(), first.billId, 0, QString()));
        QCOMPARE(readBack(takeLinesExport(lines), m_db->dir()),
                 (QStringList{"编号|名称|类别|规格|仓位|数量|金额|实盘数量|单价|盘盈盘亏|盘盈亏金额",
                              "HP001|螺丝HP001||M8|一号仓|10|25|7|2.5|-3|-7.5",
                              "HP002|螺丝HP002||M8|一号仓|10|25|12|2.5|2|5", "满足条件记录的总数为：2条"}));

        // The print takes company name, banner and signature setting from these shared variables,
        // so they have to be set before the report is built.
        companyName = QStringLiteral("东方公司");
        bannerLine = QStringLiteral("谢谢惠顾");
        for (int signature : {0, 1}) {
            printSignature = signature;
            const report::Layout l = buildTakeReport(db(), first.billId, QStringLiteral("张三")).layout();
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo1")), QStringList{"东方公司货品盘点单"});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo33")), (QStringList{"HP001", "HP002"}));
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo5")), (QStringList{"7", "12"}));
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo7")), (QStringList{"-7.5", "5"}));
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo22")), (QStringList{"个", "个"}));
            // Sums over both lines: book stock 10 + 10 = 20 and its value 25 + 25 = 50, then the
            // differences -3 + 2 = -1 and -7.5 + 5 = -2.5.
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo26")), QStringList{"20"});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo27")), QStringList{"50"});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo8")), QStringList{"-1"});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo9")), QStringList{"-2.5"});
            // With the signature setting on, the label is printed without the name.
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo28")),
                     QStringList{signature ? QStringLiteral("负责人:") : QStringLiteral("负责人:张三")});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo29")), QStringList{"时间：2024-03-02 07:30:05"});
            QCOMPARE(okvtest::textsOf(l, QStringLiteral("Memo25")), QStringList{"谢谢惠顾"});
        }
        // The setting is shared, so it goes back to 0 before the next report is built.
        printSignature = 0;
        // A bill without lines prints its sums as 0 and no line band.
        const report::Layout empty = buildTakeReport(db(), QStringLiteral("NONE"), QString()).layout();
        QCOMPARE(okvtest::textsOf(empty, QStringLiteral("Memo26")), QStringList{"0"});
        QVERIFY(okvtest::textsOf(empty, QStringLiteral("Memo33")).isEmpty());

        // 删除 takes the header alone.
        const qlonglong key = scalar(db(), QStringLiteral("select 流水号 from 盘点单 where ID = :id"),
                                     {{"id", second.billId}}).toLongLong();
        // The result is the number of headers removed. The key is the bill's 流水号, not its ID.
        QCOMPARE(deleteTakeBill(db(), key), 1);
        QCOMPARE(numbersOf(db(), takeBills(db(), 0, QString()), TakeBillNo), (QStringList{first.billNo, third.billNo}));
        // The three lines of the deleted bill are still there, and so is its ledger document. The
        // goods stock was changed by the posting, and the delete does not undo that.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 盘点明细")), 6);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 3);
    }
};

// Supplies main() with an application object. The moc file included after it is needed because the
// Q_OBJECT class is declared in this source file and not in a header.
QTEST_MAIN(TestStocktaking)
#include "tst_stocktaking.moc"
