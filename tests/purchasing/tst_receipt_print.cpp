// Printing goods receipts: the objects filled from the form's fields and grid
// and from a stored receipt, the signature rule, the banner, and the lines
// (empty grid, a deleted row skipped, stored lines in the order entered).

#include "AppConfig.h"
#include "GoodsLineGrid.h"
#include "GoodsReceipt.h"
#include "ReceiptPrint.h"
#include "SampleLines.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::purchasing;
using enum okv::lines::GridColumn;

namespace {

using okvtest::textsOf;

// Takes the first text printed for the object, or a null QString if nothing by that name was laid
// out, so a missing object fails against any non-empty expectation instead of indexing out of
// range.
QString first(const report::Layout &l, const char *object)
{
    return textsOf(l, QString::fromLatin1(object)).value(0);
}

// Header as the form would hand it over. The totals 2.5 and 25 are plain text and not sums:
// headerObjects passes no lines at all and still expects them in Memo25 and Memo26.
ReceiptPrintHeader sampleHeader()
{
    ReceiptPrintHeader h;
    h.billNo = QStringLiteral("CGJH-261214-003");
    h.date = QStringLiteral("2026-12-14");
    // The apostrophe matters where the same text is stored through SQL and read back in
    // storedReceipt: it must come out of Memo3 unchanged.
    h.supplier = QStringLiteral("DW001.东方'五金");
    h.remark = QStringLiteral("月底结");
    h.payable = QStringLiteral("100");
    h.paid = QStringLiteral("80");
    h.owed = QStringLiteral("20");
    h.deliverer = QStringLiteral("E01.张三");
    h.inspector = QStringLiteral("E02.李四");
    h.receiver = QStringLiteral("E03.王五");
    h.checker = QStringLiteral("E04.赵六");
    h.totalAuxQuantity = QStringLiteral("2.5");
    h.totalQuantity = QStringLiteral("25");
    return h;
}

// Builds one grid line with a fixed price of 2. The amount is not computed here, so callers pass a
// matching pair, such as quantity 10 with amount 20 or 3 with 6.
repairFit fit(int row, const QString &no, const QString &name, const QString &quantity, const QString &amount)
{
    repairFit f;
    f.fitLineCount = row;
    f.fitNo = no;
    f.fitName = name;
    f.fitSpec = QStringLiteral("M8");
    // This differs from the 盒 set just below, so a print that picked the wrong unit column would
    // show up in Memo22.
    f.fitUnit = QStringLiteral("个");
    f.fitAuxUnit = QStringLiteral("盒");
    f.fitAuxQuantity = QStringLiteral("1");
    f.fitQuantity = quantity;
    f.fitUnitPrice = QStringLiteral("2");
    f.fitAmount = amount;
    f.fitLocation = QStringLiteral("一号仓");
    return f;
}


} // namespace

// The slots share one test database, created in initTestCase, and rows written by one test stay
// there for the following ones. The signature switch and the executable directory are
// process-wide, so cleanup puts both back.
class TestReceiptPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Connection given to the code under test, while fixture() is used for rows inserted directly.
    // Both dereference m_db, so they need initTestCase to have created it.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

private slots:
    void initTestCase()
    {
        // A skip here makes Qt Test skip the remaining test functions as well, so none of them
        // reaches db() while m_db is still null.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        // With two company rows present, the heading expected in Memo1 is 甲公司采购入库单, which pins
        // down that 甲公司 is the name used and 乙公司 does not appear in it.
        execute(fixture(), QStringLiteral("insert into 基本信息 (公司名称) values ('甲公司'), ('乙公司')"));
    }

    // Qt Test calls this after each test function and each data row, even when a failed check left
    // the test early, so a changed setting cannot leak into the next run.
    void cleanup()
    {
        printSignature = 0;
        // bannerReplacesOtherText points the directory at a QTemporaryDir that is deleted when the
        // test returns; without this reset, later reports would look in a folder that is gone.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    void headerObjects_data()
    {
        QTest::addColumn<int>("signatureOnly");
        QTest::addColumn<QStringList>("signatures");
        // Value 0 prints the caption followed by the name. The row below uses 1, where the same
        // header must give the captions alone although its names are still filled in.
        QTest::newRow("with names") << 0
                                    << QStringList{QStringLiteral("送货员:E01.张三"), QStringLiteral("验收员:E02.李四"),
                                                   QStringLiteral("收货员:E03.王五"), QStringLiteral("复核员:E04.赵六")};
        QTest::newRow("captions for handwriting")
            << 1 << QStringList{QStringLiteral("送货员:"), QStringLiteral("验收员:"), QStringLiteral("收货员:"),
                                QStringLiteral("复核员:")};
    }
    void headerObjects()
    {
        QFETCH(int, signatureOnly);
        QFETCH(QStringList, signatures);
        // Set before the report is built, since the switch is a global and not an argument of
        // buildReceiptReport.
        printSignature = signatureOnly;
        const report::Layout l = buildReceiptReport(db(), sampleHeader(), {}).layout();
        const QList<std::pair<const char *, QString>> expected = {
            {"Memo1", QStringLiteral("甲公司采购入库单")}, {"Memo2", QStringLiteral("供应商单位:")},
            {"Memo3", QStringLiteral("DW001.东方'五金")},  {"Memo4", bannerLine},
            {"Memo5", QStringLiteral("2026-12-14")},       {"Memo6", QStringLiteral("实付款:")},
            {"Memo7", QStringLiteral("月底结")},           {"Memo8", QStringLiteral("80")},
            {"Memo9", QStringLiteral("CGJH-261214-003")},  {"Memo11", QStringLiteral("20")},
            {"Memo25", QStringLiteral("2.5")},             {"Memo26", QStringLiteral("25")},
            {"Memo27", QStringLiteral("100")}};
        for (const auto &[object, text] : expected)
            QCOMPARE(first(l, object), text);
        // The signatures follow in object order: i = 0 is Memo28 with 送货员, and i = 3 is Memo31
        // with 复核员.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(textsOf(l, QStringLiteral("Memo%1").arg(28 + i)).value(0), signatures.at(i));
        // An empty grid prints the header bands and no line band.
        QVERIFY(textsOf(l, QStringLiteral("Memo18")).isEmpty());
        // Checks the count as well as the text: the heading must appear exactly once even when
        // there are no lines.
        QCOMPARE(textsOf(l, QStringLiteral("Memo1")).size(), 1);
    }

    // Whatever the template's Memo4 holds, the program's banner line prints.
    void bannerReplacesOtherText_data()
    {
        QTest::addColumn<QString>("designText");
        QTest::newRow("empty") << QString();
        QTest::newRow("another line") << QStringLiteral("别家的横幅");
        QTest::newRow("the banner already") << QStringLiteral("Oskavel商业进销存-标准版");
    }
    void bannerReplacesOtherText()
    {
        QFETCH(QString, designText);
        QTemporaryDir dir;
        // The altered template has to exist before the executable directory is switched to its
        // folder and the report is built; a failed write ends the test here.
        QVERIFY(okvtest::writeTemplateCopy(dir.path(), QStringLiteral("tongyong2.json"), QStringLiteral("Memo4"),
                                           designText));
        config::setExecutableDir(dir.path());

        const report::Report r = buildReceiptReport(db(), sampleHeader(), {});
        // Compares the whole list, so the banner must print exactly once; in the row where the
        // template already holds it, a second copy would fail.
        QCOMPARE(textsOf(r.layout(), QStringLiteral("Memo4")), QStringList{bannerLine});
    }

    // The grid as the form holds it: the unit printed is 辅助单位, a deleted
    // (blanked) row and the trailing empty row print nothing.
    void linesFromTheGrid()
    {
        QTableWidget grid;
        okv::lines::setupGoodsGrid(&grid, false);
        okv::lines::placeFitLine(&grid, fit(1, QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("10"),
                                            QStringLiteral("20")));
        okv::lines::placeFitLine(&grid, fit(2, QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("5"),
                                            QStringLiteral("10")));
        okv::lines::placeFitLine(&grid, fit(3, QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("3"),
                                            QStringLiteral("6")));
        // Rows count from 0, so index 1 is the second line placed, HP002.
        okv::lines::blankGridLine(&grid, 1);
        // Three placed lines and the trailing empty row make 4. Blanking clears a row without
        // removing it, so the printing code has to skip the gap itself.
        QCOMPARE(grid.rowCount(), 4);

        const report::Layout l =
            buildReceiptReport(db(), sampleHeader(), okv::billprint::gridPrintLines(&grid)).layout();
        // Name, quantity and amount tell the two remaining lines apart; the other columns hold
        // equal values in both and mainly prove that two lines were printed.
        QCOMPARE(textsOf(l, QStringLiteral("Memo18")), (QStringList{QStringLiteral("螺栓"), QStringLiteral("弹簧")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo19")), (QStringList{QStringLiteral("M8"), QStringLiteral("M8")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo20")), (QStringList{QStringLiteral("1"), QStringLiteral("1")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo21")), (QStringList{QStringLiteral("10"), QStringLiteral("3")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo22")), (QStringList{QStringLiteral("盒"), QStringLiteral("盒")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo23")), (QStringList{QStringLiteral("2"), QStringLiteral("2")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo24")), (QStringList{QStringLiteral("20"), QStringLiteral("6")}));
    }

    // A saved receipt prints from its header and its stored lines, each once,
    // in the order entered, with 单位; the sums come from the lines.
    void storedReceipt()
    {
        ReceiptInput in;
        in.date = QStringLiteral("2026-12-14");
        in.clerk = QStringLiteral("E01.张三");
        in.supplier = QStringLiteral("DW001.东方'五金");
        in.supplierCode = QStringLiteral("DW001");
        in.remark = QStringLiteral("月底结");
        in.deliverer = QStringLiteral("E01.张三");
        in.inspector = QStringLiteral("E02.李四");
        in.receiver = QStringLiteral("E03.王五");
        in.checker = QStringLiteral("E04.赵六");
        in.payable = QStringLiteral("32.5");
        in.paid = QStringLiteral("30");
        in.owed = QStringLiteral("2.5");
        okv::lines::GridRow blank;
        // HP002 is entered before HP001, so sorting by code would reverse the expected lists. The
        // blank rows, one in the middle and one at the end, must not be stored: four rows go in
        // and lineCount is 2.
        in.rows = {sampleLine(QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("片"), QStringLiteral("0.5"),
                        QStringLiteral("5"), QStringLiteral("1.5"), QStringLiteral("7.5")),
                   blank,
                   sampleLine(QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("个"), QStringLiteral("2"),
                        QStringLiteral("10"), QStringLiteral("2.5"), QStringLiteral("25")),
                   blank};
        const ReceiptResult saved = postGoodsReceipt(db(), in);
        // Everything below depends on the new billId, so a refused posting stops the test here and
        // shows its message.
        QVERIFY2(saved.saved, qPrintable(saved.message));

        printSignature = 0;
        const std::optional<StoredReceiptPrint> p = buildStoredReceiptPrint(db(), saved.billId);
        // Ends the test on an empty optional, before p is dereferenced.
        QVERIFY(p);
        QCOMPARE(p->lineCount, 2);
        const report::Layout l = p->report.layout();
        // The quantity totals are not set in the input and have to be added up from the lines: 0.5
        // + 2 gives 2.5 in Memo25, and 5 + 10 gives 15 in Memo26. The 32.5 in Memo27 equals both
        // the payable entered and 7.5 + 25. The bill number is known only after posting, hence
        // saved.billNo.
        const QList<std::pair<const char *, QString>> expected = {
            {"Memo1", QStringLiteral("甲公司采购入库单")}, {"Memo3", QStringLiteral("DW001.东方'五金")},
            {"Memo4", bannerLine},                         {"Memo5", QStringLiteral("2026-12-14")},
            {"Memo7", QStringLiteral("月底结")},           {"Memo8", QStringLiteral("30")},
            {"Memo9", saved.billNo},                       {"Memo11", QStringLiteral("2.5")},
            {"Memo25", QStringLiteral("2.5")},             {"Memo26", QStringLiteral("15")},
            {"Memo27", QStringLiteral("32.5")},            {"Memo28", QStringLiteral("送货员:E01.张三")},
            {"Memo29", QStringLiteral("验收员:E02.李四")}, {"Memo30", QStringLiteral("收货员:E03.王五")},
            {"Memo31", QStringLiteral("复核员:E04.赵六")}};
        for (const auto &[object, text] : expected)
            QCOMPARE(first(l, object), text);
        QVERIFY(saved.billNo.startsWith(QStringLiteral("CGJH-")));
        // In each of these columns the two lines have different values, so a swapped order or a
        // value printed on the wrong line fails.
        QCOMPARE(textsOf(l, QStringLiteral("Memo18")), (QStringList{QStringLiteral("垫片"), QStringLiteral("螺栓")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo19")), (QStringList{QStringLiteral("规格HP002"), QStringLiteral("规格HP001")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo20")), (QStringList{QStringLiteral("0.5"), QStringLiteral("2")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo21")), (QStringList{QStringLiteral("5"), QStringLiteral("10")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo22")), (QStringList{QStringLiteral("片"), QStringLiteral("个")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo23")), (QStringList{QStringLiteral("1.5"), QStringLiteral("2.5")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo24")), (QStringList{QStringLiteral("7.5"), QStringLiteral("25")}));

        // Builds the same stored receipt again with the switch on: the saved names must disappear
        // from the print, leaving the captions. The first and last signature objects stand for the
        // four.
        printSignature = 1;
        const report::Layout signing = buildStoredReceiptPrint(db(), saved.billId)->report.layout();
        QCOMPARE(first(signing, "Memo28"), QStringLiteral("送货员:"));
        QCOMPARE(first(signing, "Memo31"), QStringLiteral("复核员:"));
    }

    // Separates two cases: a header without lines still yields a report, whereas an id with no
    // header yields an empty optional.
    void storedReceiptWithoutLinesOrHeader()
    {
        // The header row is inserted directly, with no line rows, under an id that the lookup
        // below uses.
        execute(fixture(), QStringLiteral("insert into 采购入库单 (单据编号, ID, 当前状态, 合计应付, 实际付款, 挂账金额) "
                                     "values ('CGJH-261214-090', 'NOLINES', '已入库', 0, 0, 0)"));
        const std::optional<StoredReceiptPrint> p = buildStoredReceiptPrint(db(), QStringLiteral("NOLINES"));
        QVERIFY(p);
        QCOMPARE(p->lineCount, 0);
        const report::Layout l = p->report.layout();
        QCOMPARE(first(l, "Memo9"), QStringLiteral("CGJH-261214-090"));
        // Totals over no lines must print as 0 and not as empty text.
        QCOMPARE(first(l, "Memo25"), QStringLiteral("0"));
        QCOMPARE(first(l, "Memo26"), QStringLiteral("0"));
        QVERIFY(textsOf(l, QStringLiteral("Memo18")).isEmpty());

        QVERIFY(!buildStoredReceiptPrint(db(), QStringLiteral("NO-SUCH-ID")));
        // A null id is treated like an unknown one and gives no report.
        QVERIFY(!buildStoredReceiptPrint(db(), QString()));
    }
};

// Supplies main() with the application object that QTableWidget needs. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestReceiptPrint)
#include "tst_receipt_print.moc"
