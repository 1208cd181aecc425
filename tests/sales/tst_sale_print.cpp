// Printing sales bills: an order or a sale through tongyong1 (with 主项头2
// and the discount), a return through tongyong2; from the form's grid and as
// stored, with one line and with many; the signature rule; a missing template.

#include "AppConfig.h"
#include "SalesBills.h"
#include "SalesPrint.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QtTest>

using namespace okv;
using namespace okv::sales;
using okvtest::bandsOf;
using okvtest::textsOf;

namespace {

// Checks what a sales report prints by laying it out and comparing its text objects and bands with
// expected values. formHeader and gridLine supply one fixed set of data. The grid route hands that
// data straight to buildSaleReport, while the stored route has storeBill insert it through the
// fixture connection and reads it back with buildStoredSalePrint. A few values differ on purpose
// between the routes, so a result taken from the wrong source shows up. The tests share one
// database and several globals: init empties the bill tables before each data row, and cleanup
// resets the globals that a test changes.
QString first(const report::Layout &l, const QString &object)
{
    // value(0) yields an empty string when the object printed nothing, so a missing object fails
    // as a text mismatch instead of indexing past the end of the list.
    return textsOf(l, object).value(0);
}

// Line i of a bill: "货品i", 规格i, 辅助数量 i/2, 数量 i, 单价 10, 金额 10i,
// 折扣 0.5, 折后金额 5i.
SaleRow gridLine(int i)
{
    SaleRow r;
    r[SaleLineNo] = QString::number(i);
    r[SaleNo] = QStringLiteral("HP%1").arg(i, 3, 10, QLatin1Char('0'));
    r[SaleName] = QStringLiteral("货品%1").arg(i);
    r[SaleSpec] = QStringLiteral("规格%1").arg(i);
    // storeBill writes 件 instead, so the printed unit tells which source the line came from.
    r[SaleUnit] = QStringLiteral("个");
    r[SaleAuxUnit] = QStringLiteral("箱");
    r[SaleDiscount] = QStringLiteral("0.5");
    r[SaleAuxQuantity] = QString::number(i / 2.0);
    r[SaleQuantity] = QString::number(i);
    r[SalePrice] = QStringLiteral("10");
    r[SaleAmount] = QString::number(10 * i);
    r[SaleNetAmount] = QString::number(5 * i);
    r[SaleLocation] = QStringLiteral("一号仓");
    return r;
}

SalePrintHeader formHeader(int mode)
{
    SalePrintHeader h;
    h.mode = mode;
    h.billNo = QStringLiteral("XSCK-261214-004");
    h.date = QStringLiteral("2026-12-14");
    h.remark = QStringLiteral("加急");
    // The quote must survive both the insert in storeBill and the printing unchanged;
    // headerObjects compares the whole text.
    h.customer = QStringLiteral("KH001.东方'商行");
    h.department = QStringLiteral("D01.销售一部");
    h.receivable = QStringLiteral("15");
    h.received = QStringLiteral("12");
    h.owed = QStringLiteral("3");
    h.clerk = QStringLiteral("E01.张三");
    h.deliverer = QStringLiteral("E02.李四");
    h.shipper = QStringLiteral("E03.王五");
    h.checker = QStringLiteral("E04.赵六");
    h.invoicer = QStringLiteral("E05.钱七");
    // Quantities 1 + 2 of the first two grid lines, and 0.5 + 1 for the auxiliary total below.
    // Three stored lines add up to other figures, which keeps the two sources apart.
    h.totalQuantity = QStringLiteral("3");
    h.totalAuxQuantity = QStringLiteral("1.5");
    return h;
}

} // namespace

// Qt Test runs the private slots. A slot ending in _data fills the table for the slot of the same
// name, which then runs once per row, with init before and cleanup after each run.
class TestSalePrint : public QObject {
    Q_OBJECT

    std::unique_ptr<okvtest::TestDatabase> m_db;
    // The connection handed to the code under test; the tests arrange their rows through fixture()
    // instead.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The bill of formHeader stored in the mode's tables with `lines` lines
    // of gridLine; its header amounts as the form had them.
    void storeBill(int mode, const QString &id, int lines)
    {
        const SalePrintHeader h = formHeader(mode);
        // The return table names several columns differently (退回单位, 应退款, 实退款, 负责人) and its insert
        // has no 开票员, so it needs a statement of its own.
        const bool isReturn = mode == SaleReturn;
        // Both statements use the same placeholder names, so one bind list below serves either;
        // keep the names in step when changing one.
        const QString header = isReturn
            ? QStringLiteral("insert into 销售退货单 (单据编号, 日期, 备注, 退回单位, 销售单位, 应退款, 实退款, 挂账金额, 负责人, "
                             "送货员, 发货员, 复核员, ID, 当前状态) values (:no, :date, :remark, :customer, :dept, :total, "
                             ":paid, :owed, :clerk, :deliverer, :shipper, :checker, :id, '已审核')")
            : QStringLiteral("insert into %1 (单据编号, 日期, 备注, 购买单位, 销售单位, 应收款, 实收款, 挂账金额, 经办人, 送货员, "
                             "发货员, 复核员, 开票员, ID, 当前状态) values (:no, :date, :remark, :customer, :dept, :total, "
                             ":paid, :owed, :clerk, :deliverer, :shipper, :checker, :invoicer, :id, '已审核')")
                  .arg(saleHeaderTable(mode));
        Sql q(fixture(), header);
        q.bind({{"no", h.billNo}, {"date", h.date}, {"remark", h.remark}, {"customer", h.customer},
                {"dept", h.department}, {"total", 15.0}, {"paid", 12.0}, {"owed", 3.0}, {"clerk", h.clerk},
                {"deliverer", h.deliverer}, {"shipper", h.shipper}, {"checker", h.checker}, {"id", id}});
        // Only the statement for an order or a sale has the :invoicer placeholder.
        if (!isReturn)
            q.bind("invoicer", h.invoicer);
        q.exec();
        // With lines at 0 only the header is stored, which storedWithoutLinesOrBill relies on. The
        // shared ID ties the lines to their header.
        for (int i = 1; i <= lines; ++i) {
            const SaleRow r = gridLine(i);
            execute(fixture(),
                    QStringLiteral("insert into %1 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 折扣, 折后金额) "
                                   "values (:id, :no, :name, :spec, '件', '箱', :aux, :q, 10, :a, 0.5, :net)")
                        .arg(saleLineTable(mode)),
                    {{"id", id}, {"no", r[SaleNo]}, {"name", r[SaleName]}, {"spec", r[SaleSpec]},
                     {"aux", i / 2.0}, {"q", double(i)}, {"a", 10.0 * i}, {"net", 5.0 * i}});
        }
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test reaches m_db while it is still
        // null.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Report templates are looked up from this directory; missingTemplateNamesTheFile points
        // it elsewhere for one run.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        // Becomes the prefix of the printed title, as in 甲销售退货单.
        companyName = QStringLiteral("甲");
        companyAddress = QStringLiteral("河坊街1号");
        companyPhone = QStringLiteral("0571-1");
        companyFax = QStringLiteral("0571-2");
        mainBusiness = QStringLiteral("五金");
    }

    // The data rows reuse the same bill IDs. Without this, three lines left over under B1 would
    // double the expected quantity from 6 to 12.
    void init()
    {
        for (int mode : {SaleOrder, SaleReturn, DirectSale}) {
            execute(fixture(), QStringLiteral("delete from ") + saleHeaderTable(mode));
            execute(fixture(), QStringLiteral("delete from ") + saleLineTable(mode));
        }
    }

    // Runs even when a failed check has left the test early, so neither the signature setting nor
    // a redirected template directory leaks into the next run.
    void cleanup()
    {
        printSignature = 0;
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // Every header object and signature of each mode, from the grid and as
    // stored, with names and with captions alone.
    void headerObjects_data()
    {
        // Three modes, two sources and two signature settings make 12 rows.
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<int>("signatureOnly");
        for (int mode : {SaleOrder, SaleReturn, DirectSale})
            for (bool stored : {false, true})
                for (int sign : {0, 1})
                    QTest::newRow(qPrintable(QStringLiteral("mode %1, %2, %3")
                                                 .arg(mode)
                                                 .arg(stored ? QStringLiteral("stored") : QStringLiteral("grid"))
                                                 .arg(sign ? QStringLiteral("captions") : QStringLiteral("names"))))
                        << mode << stored << sign;
    }
    void headerObjects()
    {
        QFETCH(int, mode);
        QFETCH(bool, stored);
        QFETCH(int, signatureOnly);
        printSignature = signatureOnly;
        report::Layout l;
        if (stored) {
            storeBill(mode, QStringLiteral("B1"), 3);
            const std::optional<StoredSalePrint> p = buildStoredSalePrint(db(), mode, QStringLiteral("B1"));
            // Must come before the optional is dereferenced below.
            QVERIFY(p);
            QCOMPARE(p->lineCount, 3);
            l = p->report.layout();
        } else {
            l = buildSaleReport(formHeader(mode), gridSaleLines({gridLine(1), gridLine(2)})).layout();
        }
        // Stored: the sums of the stored lines (1 + 2 + 3); from the grid the form's.
        const QString quantity = stored ? QStringLiteral("6") : QStringLiteral("3");
        const QString auxQuantity = stored ? QStringLiteral("3") : QStringLiteral("1.5");
        // Memo27 is 15 from either source. The three stored lines come to 30 after discount, so a
        // stored bill must print the amount of its header there and not a sum of lines.
        QList<std::pair<QString, QString>> header;
        QStringList captions, names;
        // The two templates give the same object names different contents: Memo3 is the customer
        // on a return but the department otherwise, and Memo11 is the owed amount or the banner
        // line.
        if (mode == SaleReturn) {
            header = {{"Memo1", "甲销售退货单"}, {"Memo2", "退回单位:"}, {"Memo3", "KH001.东方'商行"},
                      {"Memo4", bannerLine},   {"Memo5", "2026-12-14"}, {"Memo6", "实退款:"},
                      {"Memo7", "加急"},       {"Memo8", "12"},         {"Memo9", "XSCK-261214-004"},
                      {"Memo11", "3"},         {"Memo25", auxQuantity}, {"Memo26", quantity},
                      {"Memo27", "15"}};
            // Order matters: entry i belongs to Memo28 + i. A return starts with the clerk and
            // ends with the deliverer; the other modes start with the invoicer.
            captions = {"负责人:", "发货员:", "复核员:", "送货员:"};
            names = {"E01.张三", "E03.王五", "E04.赵六", "E02.李四"};
        } else {
            header = {{"Memo1", mode == SaleOrder ? "甲货品销售订单" : "甲货品销售单"},
                      {"Memo2", "销售单位:"},
                      {"Memo3", "D01.销售一部"},
                      {"Memo5", "2026-12-14"},
                      {"Memo6", "地址：河坊街1号  电话：0571-1   传真:0571-2"},
                      {"Memo7", "加急"},
                      {"Memo8", "五金"},
                      {"Memo9", "XSCK-261214-004"},
                      {"Memo10", "购买单位:"},
                      {"Memo11", bannerLine},
                      {"Memo12", "实收款:"},
                      {"Memo13", "12"},
                      {"Memo15", "3"},
                      {"Memo33", "KH001.东方'商行"},
                      {"Memo25", auxQuantity},
                      {"Memo26", quantity},
                      {"Memo27", "15"}};
            captions = {"开票员:", "送货员:", "发货员:", "复核员:"};
            names = {"E05.钱七", "E02.李四", "E03.王五", "E04.赵六"};
        }
        for (const auto &[object, text] : header)
            QVERIFY2(first(l, object) == text, qPrintable(object + QStringLiteral(": ") + first(l, object)));
        // On a sale, i = 1 checks Memo29 for "送货员:E02.李四", or for "送货员:" alone when only captions
        // are wanted.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(first(l, QStringLiteral("Memo%1").arg(28 + i)),
                     captions.at(i) + (signatureOnly ? QString() : names.at(i)));

        // 主项头2 for an order or a sale only, between 主项头1 and 主项头3.
        const QStringList bands = bandsOf(l);
        QCOMPARE(bands.contains(QStringLiteral("主项头2")), mode != SaleReturn);
        const QStringList heads = mode == SaleReturn
            ? QStringList{"报表标题1", "主项头1", "主项头3"}
            : QStringList{"报表标题1", "主项头1", "主项头2", "主项头3"};
        // Only the leading bands and the last two are pinned; the line bands between them depend
        // on the number of lines.
        QCOMPARE(bands.mid(0, heads.size()), heads);
        QCOMPARE(bands.last(), QStringLiteral("页脚1"));
        QCOMPARE(bands.at(bands.size() - 2), QStringLiteral("主项脚1"));
    }

    // The line objects: each band its own line, in order; the unit, the
    // amount after discount (a stored return: 金额) and the discount (not
    // in a return); a blanked row prints nothing.
    void lineObjects_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("stored");
        // One line is the smallest bill; 60 are enough to run past the first page, which the end
        // of lineObjects checks.
        QTest::addColumn<int>("lines");
        for (int mode : {SaleOrder, SaleReturn, DirectSale})
            for (bool stored : {false, true})
                for (int lines : {1, 60})
                    QTest::newRow(qPrintable(QStringLiteral("mode %1, %2, %3 lines")
                                                 .arg(mode)
                                                 .arg(stored ? QStringLiteral("stored") : QStringLiteral("grid"))
                                                 .arg(lines)))
                        << mode << stored << lines;
    }
    void lineObjects()
    {
        QFETCH(int, mode);
        QFETCH(bool, stored);
        QFETCH(int, lines);
        report::Layout l;
        if (stored) {
            storeBill(mode, QStringLiteral("B2"), lines);
            l = buildStoredSalePrint(db(), mode, QStringLiteral("B2"))->report.layout();
        } else {
            QList<SaleRow> rows;
            for (int i = 1; i <= lines; ++i) {
                rows << gridLine(i);
                if (i == 1)
                    rows << SaleRow{}; // a line deleted after the first
            }
            // For 60 lines the grid list now holds 62 rows, of which gridSaleLines must pass on
            // 60. With one line, both blank rows follow it directly.
            rows << SaleRow{}; // the empty row at the end
            l = buildSaleReport(formHeader(mode), gridSaleLines(rows)).layout();
        }
        QStringList names, specs, aux, quantities, units, prices, amounts, discounts;
        for (int i = 1; i <= lines; ++i) {
            names << QStringLiteral("货品%1").arg(i);
            specs << QStringLiteral("规格%1").arg(i);
            aux << QString::number(i / 2.0);
            quantities << QString::number(i);
            units << (stored ? QStringLiteral("件") : QStringLiteral("个"));
            prices << QStringLiteral("10");
            amounts << QString::number(stored && mode == SaleReturn ? 10 * i : 5 * i);
            discounts << QStringLiteral("0.5");
        }
        // Comparing whole lists catches a wrong order, a repeated line and a blank row that was
        // printed, not just wrong text.
        QCOMPARE(textsOf(l, QStringLiteral("Memo18")), names);
        QCOMPARE(textsOf(l, QStringLiteral("Memo19")), specs);
        QCOMPARE(textsOf(l, QStringLiteral("Memo20")), aux);
        QCOMPARE(textsOf(l, QStringLiteral("Memo21")), quantities);
        QCOMPARE(textsOf(l, QStringLiteral("Memo22")), units);
        QCOMPARE(textsOf(l, QStringLiteral("Memo23")), prices);
        QCOMPARE(textsOf(l, QStringLiteral("Memo24")), amounts);
        QCOMPARE(textsOf(l, QStringLiteral("Memo35")), mode == SaleReturn ? QStringList{} : discounts);
        if (lines > 1)
            QVERIFY(l.pages.size() > 1);
    }

    // A stored bill without lines prints "0" sums; an unknown or empty ID, or
    // a bill of another mode's table, prints nothing.
    void storedWithoutLinesOrBill()
    {
        storeBill(DirectSale, QStringLiteral("NOLINES"), 0);
        const std::optional<StoredSalePrint> p = buildStoredSalePrint(db(), DirectSale, QStringLiteral("NOLINES"));
        QVERIFY(p);
        // A bill without lines still gives a report; an empty optional means that no bill was
        // found.
        QCOMPARE(p->lineCount, 0);
        const report::Layout l = p->report.layout();
        QCOMPARE(first(l, QStringLiteral("Memo25")), QStringLiteral("0"));
        QCOMPARE(first(l, QStringLiteral("Memo26")), QStringLiteral("0"));
        QVERIFY(textsOf(l, QStringLiteral("Memo18")).isEmpty());
        // The ID exists, but only in the table of direct sales, so the mode must decide where to
        // look.
        QVERIFY(!buildStoredSalePrint(db(), SaleOrder, QStringLiteral("NOLINES")));
        QVERIFY(!buildStoredSalePrint(db(), DirectSale, QStringLiteral("NO-SUCH-ID")));
        QVERIFY(!buildStoredSalePrint(db(), DirectSale, QString()));
    }

    // A missing template stops the print with a message naming the file.
    void missingTemplateNamesTheFile_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("file");
        // The casts make the streamed type match the int column, because Qt Test compares the
        // types of row data with the declared column.
        QTest::newRow("order") << int(SaleOrder) << "tongyong1";
        QTest::newRow("return") << int(SaleReturn) << "tongyong2";
        QTest::newRow("sale") << int(DirectSale) << "tongyong1";
    }
    void missingTemplateNamesTheFile()
    {
        QFETCH(int, mode);
        QFETCH(QString, file);
        // A new, empty directory, so no template can be found; it is removed when the test
        // returns.
        QTemporaryDir dir;
        config::setExecutableDir(dir.path());
        try {
            // No lines are needed, since the absent template alone must raise the error. An
            // exception of another type is not caught here and fails the test.
            buildSaleReport(formHeader(mode), {});
            QFAIL("no error");
        } catch (const report::ReportError &e) {
            QVERIFY2(e.message().contains(file), qPrintable(e.message()));
        }
    }
};

// Supplies main() with the application object that initTestCase needs for its directory path. The
// moc include after it is required because the Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSalePrint)
#include "tst_sale_print.moc"
