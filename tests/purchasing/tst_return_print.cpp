// Printing purchase returns: the entry form's bill with its grid lines and
// with its lines as just saved, and the audit window's stored bill (sums by
// the database, full-width colons); the signature rule and the banner.

#include "AppConfig.h"
#include "GoodsLineGrid.h"
#include "ReturnBills.h"
#include "ReturnPrint.h"
#include "SampleLines.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::purchasing;
using enum okv::lines::GridColumn;
using okvtest::textsOf;

namespace {

// An object that does not occur gives an empty string, because value(0) is out of range, so
// comparing with an empty text cannot tell "absent" from "blank". Use texts() where that
// difference matters.
QString first(const report::Layout &l, const char *object)
{
    return textsOf(l, QString::fromLatin1(object)).value(0);
}

// Keeps one entry per printed occurrence, so a test can check the number and order of repeated
// objects as well as their text.
QStringList texts(const report::Layout &l, const char *object)
{
    return textsOf(l, QString::fromLatin1(object));
}

// The figures agree with formRows(): 7.5 + 25 = 32.5 in total, 32.5 - 30 = 2.5 owed, 5 + 10 = 15
// pieces and 0.5 + 2 = 2.5 auxiliary units. The audit print sums the lines itself and must reach
// the same texts, so change both functions together.
ReturnPrintHeader formHeader()
{
    ReturnPrintHeader h;
    h.billNo = QStringLiteral("CGTH-261214-004");
    h.date = QStringLiteral("2026-12-14");
    // The apostrophe travels through the save and back out of the database for the audit print,
    // where Memo3 must show it unchanged.
    h.supplier = QStringLiteral("DW001.东方'五金");
    h.remark = QStringLiteral("质量问题");
    h.total = QStringLiteral("32.5");
    h.paid = QStringLiteral("30");
    h.owed = QStringLiteral("2.5");
    h.clerk = QStringLiteral("E01.张三");
    h.shipper = QStringLiteral("E02.李四");
    h.checker = QStringLiteral("E03.王五");
    h.deliverer = QStringLiteral("E04.赵六");
    h.totalQuantity = QStringLiteral("15");
    h.totalAuxQuantity = QStringLiteral("2.5");
    return h;
}


// Two lines and a blanked one between them, as the form holds them.
QList<okv::lines::GridRow> formRows()
{
    // HP002 stands before HP001 on purpose: a print sorted by goods code instead of line order
    // would fail the line checks.
    return {sampleLine(QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("片"), QStringLiteral("0.5"),
                 QStringLiteral("5"), QStringLiteral("1.5"), QStringLiteral("7.5")),
            okv::lines::GridRow{},
            sampleLine(QStringLiteral("HP001"), QStringLiteral("螺栓"), QStringLiteral("个"), QStringLiteral("2"),
                 QStringLiteral("10"), QStringLiteral("2.5"), QStringLiteral("25")),
            okv::lines::GridRow{}};
}

// Takes its values from formHeader() so that the saved bill and the form's header cannot drift
// apart. No bill number is set here; the tests read the stored one back.
ReturnInput formBill()
{
    const ReturnPrintHeader h = formHeader();
    ReturnInput in;
    in.date = h.date;
    in.clerk = h.clerk;
    in.supplier = h.supplier;
    in.supplierCode = QStringLiteral("DW001");
    in.remark = h.remark;
    in.shipper = h.shipper;
    in.checker = h.checker;
    in.deliverer = h.deliverer;
    in.total = h.total;
    in.paid = h.paid;
    in.owed = h.owed;
    in.rows = formRows();
    return in;
}

// The grid is set up and its rows are counted before any cell is written, since a QTableWidget
// holds no cell outside its row and column counts.
void fillGrid(QTableWidget *grid, const QList<okv::lines::GridRow> &rows)
{
    okv::lines::setupGoodsGrid(grid, false);
    grid->setRowCount(int(rows.size()));
    for (int r = 0; r < rows.size(); ++r)
        for (int c = 0; c < okv::lines::GridColumnCount; ++c)
            okv::lines::setGridCell(grid, r, c, rows.at(r)[c]);
}

} // namespace

class TestReturnPrint : public QObject {
    Q_OBJECT

    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Valid only once initTestCase() has created m_db. One database serves the whole run and
    // cleanup() deletes no rows, so tests must find their bill by ID.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // Logs the reason and returns an empty ID when the save fails; callers check for that before
    // they use the ID.
    QString saveBill()
    {
        const ReturnResult saved = saveReturnBill(db(), formBill());
        if (!saved.saved)
            qWarning() << saved.message;
        return saved.saved ? saved.billId : QString();
    }

private slots:
    void initTestCase()
    {
        // A skip here makes QtTest pass over the test functions, so the null m_db is never
        // dereferenced.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // Both are program-wide values that the prints read: bannerLine is expected in Memo4, and
        // companyName begins the title in Memo1.
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        companyName = QStringLiteral("甲");
    }

    // Runs after each test function and each data row, failed ones included. Without it,
    // captions-only printing or a deleted temporary directory would carry over into the next test.
    void cleanup()
    {
        printSignature = 0;
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // The three prints: which header, which lines, which colon, by the signature rule.
    void printedObjects_data()
    {
        QTest::addColumn<QString>("source");
        QTest::addColumn<int>("signatureOnly");
        for (const char *source : {"grid", "saved", "audit"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, names").arg(QLatin1String(source)))) << source << 0;
            QTest::newRow(qPrintable(QStringLiteral("%1, captions alone").arg(QLatin1String(source)))) << source << 1;
        }
    }
    void printedObjects()
    {
        QFETCH(QString, source);
        QFETCH(int, signatureOnly);
        const QString id = saveBill();
        QVERIFY(!id.isEmpty());
        // The audit print shows the number the save gave the bill, not the one in formHeader(), so
        // the expected Memo9 has to be read from the database.
        const QString storedNo = okv::scalar(db(), QStringLiteral("select 单据编号 from 采购退货单 where ID = :id"),
                                             {{"id", id}}).toString();
        // The stored total differs from its lines: the audit's 合计 comes from the lines.
        execute(fixture(), QStringLiteral("update 采购退货单 set 合计应收 = 99 where ID = :id"), {{"id", id}});
        // Has to be set before the reports below are built.
        printSignature = signatureOnly;

        report::Layout l;
        const bool audit = source == QStringLiteral("audit");
        if (source == QStringLiteral("grid")) {
            QTableWidget grid;
            fillGrid(&grid, formRows());
            l = buildReturnReport(formHeader(), okv::billprint::gridPrintLines(&grid)).layout();
        } else if (source == QStringLiteral("saved")) {
            // Only the lines come from the database here; the header is still the form's,
            // including its bill number.
            l = buildReturnReport(formHeader(), storedReturnLines(db(), id)).layout();
        } else {
            // The form has four rows, but the two blank ones must not count as lines.
            const std::optional<StoredReturnPrint> p = buildStoredReturnPrint(db(), id);
            QVERIFY(p);
            QCOMPARE(p->lineCount, 2);
            l = p->report.layout();
        }

        // Only the signature captions change their colon; Memo2 and Memo6 keep the ASCII one in
        // all three prints.
        const QString colon = audit ? QStringLiteral("：") : QStringLiteral(":");
        // The audit title puts 公司 after the company name, and the form's title does not. For the
        // audit, Memo27 must be 32.5 from the lines although the stored total was just set to 99.
        const QList<std::pair<const char *, QString>> header = {
            {"Memo1", audit ? QStringLiteral("甲公司进货退货单") : QStringLiteral("甲进货退货单")},
            {"Memo2", QStringLiteral("退回单位:")},
            {"Memo3", QStringLiteral("DW001.东方'五金")},
            {"Memo4", bannerLine},
            {"Memo5", QStringLiteral("2026-12-14")},
            {"Memo6", QStringLiteral("实收款:")},
            {"Memo7", QStringLiteral("质量问题")},
            {"Memo8", QStringLiteral("30")},
            {"Memo9", audit ? storedNo : QStringLiteral("CGTH-261214-004")},
            {"Memo11", QStringLiteral("2.5")},
            {"Memo25", QStringLiteral("2.5")},
            {"Memo26", QStringLiteral("15")},
            {"Memo27", QStringLiteral("32.5")}};
        for (const auto &[object, text] : header)
            QCOMPARE(first(l, object), text);
        const QStringList names = {QStringLiteral("E01.张三"), QStringLiteral("E02.李四"), QStringLiteral("E03.王五"),
                                   QStringLiteral("E04.赵六")};
        const QStringList words = {QStringLiteral("负责人"), QStringLiteral("发货员"), QStringLiteral("复核员"),
                                   QStringLiteral("送货员")};
        // Memo28 to Memo31 follow the order of both lists. For i = 2, Memo30 reads 复核员:E03.王五 from
        // the form, or just 复核员: when signatureOnly is 1.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(first(l, qPrintable(QStringLiteral("Memo%1").arg(28 + i))),
                     words.at(i) + colon + (signatureOnly ? QString() : names.at(i)));

        // Each line band holds its own line, in line order; the blanked row prints nothing.
        QCOMPARE(texts(l, "Memo18"), (QStringList{QStringLiteral("垫片"), QStringLiteral("螺栓")}));
        // The extra parentheses keep the commas inside the braces from splitting the macro's
        // arguments.
        QCOMPARE(texts(l, "Memo19"), (QStringList{QStringLiteral("规格HP002"), QStringLiteral("规格HP001")}));
        QCOMPARE(texts(l, "Memo20"), (QStringList{QStringLiteral("0.5"), QStringLiteral("2")}));
        QCOMPARE(texts(l, "Memo21"), (QStringList{QStringLiteral("5"), QStringLiteral("10")}));
        // The grid's lines print 箱 for both goods, while lines read back from the database print
        // the units given in formRows().
        QCOMPARE(texts(l, "Memo22"), source == QStringLiteral("grid")
                                         ? (QStringList{QStringLiteral("箱"), QStringLiteral("箱")})
                                         : (QStringList{QStringLiteral("片"), QStringLiteral("个")}));
        QCOMPARE(texts(l, "Memo23"), (QStringList{QStringLiteral("1.5"), QStringLiteral("2.5")}));
        QCOMPARE(texts(l, "Memo24"), (QStringList{QStringLiteral("7.5"), QStringLiteral("25")}));
    }

    // An empty form prints its header and totals and no line band.
    void emptyFormPrintsNoLines()
    {
        QTableWidget grid;
        okv::lines::setupGoodsGrid(&grid, false);
        // The clerk stays empty, so Memo28 ends at its colon even though printSignature is 0.
        ReturnPrintHeader h;
        h.total = h.paid = h.owed = h.totalQuantity = h.totalAuxQuantity = QStringLiteral("0");
        const report::Layout l = buildReturnReport(h, okv::billprint::gridPrintLines(&grid)).layout();
        QVERIFY(texts(l, "Memo18").isEmpty());
        QCOMPARE(texts(l, "Memo1").size(), 1);
        QCOMPARE(first(l, "Memo27"), QStringLiteral("0"));
        QCOMPARE(first(l, "Memo28"), QStringLiteral("负责人:"));
    }

    // A stored bill without lines prints "0" sums; an unknown or empty ID prints nothing.
    void storedBillWithoutLinesOrHeader()
    {
        execute(fixture(), QStringLiteral("insert into 采购退货单 (单据编号, ID, 当前状态, 合计应收, 实际收款, 挂账金额) "
                                     "values ('CGTH-261214-090', 'NOLINES', '待审核', 5, 5, 0)"));
        const std::optional<StoredReturnPrint> p = buildStoredReturnPrint(db(), QStringLiteral("NOLINES"));
        QVERIFY(p);
        QCOMPARE(p->lineCount, 0);
        const report::Layout l = p->report.layout();
        QCOMPARE(first(l, "Memo9"), QStringLiteral("CGTH-261214-090"));
        // The sums come from the lines, so Memo27 is "0" although the row stores 5 as its total.
        // An SQL sum over no rows is null, yet the print must show a zero, not a blank.
        for (const char *sum : {"Memo25", "Memo26", "Memo27"})
            QCOMPARE(first(l, sum), QStringLiteral("0"));
        // The amount received is taken from the bill's own row, unlike the sums.
        QCOMPARE(first(l, "Memo8"), QStringLiteral("5"));
        QVERIFY(texts(l, "Memo18").isEmpty());

        // No header row means no report at all, which differs from a bill with a lineCount of 0.
        QVERIFY(!buildStoredReturnPrint(db(), QStringLiteral("NO-SUCH-ID")));
        QVERIFY(!buildStoredReturnPrint(db(), QString()));
    }

    // Whatever the template's Memo4 holds, the program's banner line prints, from either print.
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
        const QString id = saveBill();
        QVERIFY(!id.isEmpty());
        // Must outlive both builds below, because the directory and the template copy in it are
        // removed with this object.
        QTemporaryDir dir;
        QVERIFY(okvtest::writeTemplateCopy(dir.path(), QStringLiteral("tongyong2.json"), QStringLiteral("Memo4"),
                                           designText));
        config::setExecutableDir(dir.path());
        // Comparing the whole list also proves that the banner prints exactly once.
        QCOMPARE(texts(buildReturnReport(formHeader(), {}).layout(), "Memo4"), QStringList{bannerLine});
        QCOMPARE(texts(buildStoredReturnPrint(db(), id)->report.layout(), "Memo4"), QStringList{bannerLine});
    }

    // A missing template stops the print with the report's error.
    void missingTemplate()
    {
        QTemporaryDir dir;
        config::setExecutableDir(dir.path());
        // The exception must come from building the report, before any layout is asked for.
        QVERIFY_THROWS_EXCEPTION(report::ReportError, buildReturnReport(formHeader(), {}));
    }
};

// Supplies the application object that QTableWidget needs. The moc file is included below because
// the Q_OBJECT class is defined in this source file.
QTEST_MAIN(TestReturnPrint)
#include "tst_return_print.moc"
