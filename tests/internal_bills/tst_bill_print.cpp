// Printing internal bills: the header objects per kind, the signature rule,
// the forced banner, and the lines from the grid or from the stored bill.

#include "AppConfig.h"
#include "DiaoboPrinting.h"
#include "InternalPosting.h"
#include "frmDiaobo.h"
#include "InternalBillPrint.h"
#include "TestSupport.h"
#include "gUnitVemtrix.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::internal;

namespace {

using okvtest::textsOf;

// The people are keyed by entry form field name, and each value differs from the others, so a
// signature taken from the wrong field shows up. There are no entries for ComboBox8 or ComboBox11;
// a caption that depends on either prints with nothing after it, as the gift row expects.
PrintHeader sampleHeader()
{
    PrintHeader h;
    h.billNo = QStringLiteral("NBLY-261214-001");
    h.date = QStringLiteral("2026-12-14");
    h.partner = QStringLiteral("01.装配车间");
    // The apostrophe has to reach Memo7 unchanged.
    h.remark = QStringLiteral("备注'一");
    h.totalQuantity = QStringLiteral("5");
    h.totalAuxQuantity = QStringLiteral("1");
    h.totalAmount = QStringLiteral("50");
    h.people = {{QStringLiteral("Edit4"), QStringLiteral("王经理")}, {QStringLiteral("ComboBox6"), QStringLiteral("01.张三")},
                {QStringLiteral("ComboBox7"), QStringLiteral("02.李四")}, {QStringLiteral("ComboBox10"), QStringLiteral("03.赵六")},
                {QStringLiteral("ComboBox5"), QStringLiteral("01.装配车间")}, {QStringLiteral("ComboBox9"), QStringLiteral("04.钱七")},
                {QStringLiteral("ComboBox2"), QStringLiteral("05.孙八")}};
    return h;
}

} // namespace

// The tests share program globals: the company name, the banner line, printSignature, printSource
// and the directory where templates are looked up. A test that changes the signature switch or the
// directory puts it back before its checks, because a failing check leaves the function at once.
class TestBillPrint : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The templates are copied beside the test executables by the build.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // Every expected title starts with this name: 甲公司 followed by 内部领用单 gives the
        // requisition's heading.
        companyName = QStringLiteral("甲公司");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
    }

    // The four signatures of a row are listed in the order of Memo28 to Memo31. The two
    // requisition rows differ only in signatureOnly: with 1 the names are dropped and the captions
    // remain.
    void headerAndSignatures_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("signatureOnly");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("partnerCaption");
        QTest::addColumn<QStringList>("signatures");
        QTest::newRow("requisition") << 1 << 0 << QStringLiteral("甲公司内部领用单") << QStringLiteral("领用单位:")
                                     << QStringList{QStringLiteral("部门经理:王经理"), QStringLiteral("领用员:01.张三"),
                                                    QStringLiteral("发货员:02.李四"), QStringLiteral("复核员:03.赵六")};
        QTest::newRow("requisition, captions only") << 1 << 1 << QStringLiteral("甲公司内部领用单") << QStringLiteral("领用单位:")
                                     << QStringList{QStringLiteral("部门经理:"), QStringLiteral("领用员:"),
                                                    QStringLiteral("发货员:"), QStringLiteral("复核员:")};
        // The loss report keeps the template's own second signature text.
        QTest::newRow("loss report") << 4 << 0 << QStringLiteral("甲公司货品报损单") << QStringLiteral("报损部门:")
                                     << QStringList{QStringLiteral("报损部门:01.装配车间"), QStringLiteral("经手人:"),
                                                    QStringLiteral("财务:04.钱七"), QStringLiteral("负责人:05.孙八")};
        QTest::newRow("gift") << 7 << 0 << QStringLiteral("甲公司公司赠送单") << QStringLiteral("赠送单位:")
                              << QStringList{QStringLiteral("开票员:"), QStringLiteral("发货员:02.李四"),
                                             QStringLiteral("复核员:03.赵六"), QStringLiteral("送货员:")};
    }
    void headerAndSignatures()
    {
        QFETCH(int, kind);
        QFETCH(int, signatureOnly);
        QFETCH(QString, title);
        QFETCH(QString, partnerCaption);
        QFETCH(QStringList, signatures);
        // The switch is a global read while the report is built, so it is set just before and
        // reset right after. If the reset came after the comparisons, a failed row would leave it
        // on for the rows that follow.
        printSignature = signatureOnly;
        // The line list is empty on purpose: the header, total and signature objects must print
        // even for a bill without lines.
        const report::Layout l = buildInternalBillReport(kind, sampleHeader(), {}).layout();
        printSignature = 0;
        QCOMPARE(textsOf(l, QStringLiteral("Memo1")).value(0), title);
        QCOMPARE(textsOf(l, QStringLiteral("Memo2")).value(0), partnerCaption);
        QCOMPARE(textsOf(l, QStringLiteral("Memo9")).value(0), QStringLiteral("NBLY-261214-001"));
        QCOMPARE(textsOf(l, QStringLiteral("Memo7")).value(0), QStringLiteral("备注'一"));
        QCOMPARE(textsOf(l, QStringLiteral("Memo27")).value(0), QStringLiteral("50"));
        // Index 0 reads Memo28 and index 3 reads Memo31.
        for (int i = 0; i < 4; ++i)
            QCOMPARE(textsOf(l, QStringLiteral("Memo%1").arg(28 + i)).value(0), signatures.at(i));
        // The banner prints the program's line whatever the template holds.
        QVERIFY(!textsOf(l, QStringLiteral("Memo4")).isEmpty());
        // The loop alone would pass if Memo4 were missing, since it would have nothing to compare;
        // the check for a non-empty list above rules that out.
        for (const QString &b : textsOf(l, QStringLiteral("Memo4")))
            QCOMPARE(b, bannerLine);
    }

    // Each line must give one Memo18 and one Memo21, in the order of the list, without sorting or
    // merging.
    void oneBandPerLineInOrder()
    {
        QList<PrintLine> lines;
        for (int i = 1; i <= 3; ++i)
            lines.append({QStringLiteral("货品%1").arg(i), QStringLiteral("规格%1").arg(i), QString::number(i),
                          QString::number(i * 10), QStringLiteral("个"), QStringLiteral("2"), QString::number(i * 20)});
        const report::Layout l = buildInternalBillReport(1, sampleHeader(), lines).layout();
        QCOMPARE(textsOf(l, QStringLiteral("Memo18")),
                 (QStringList{QStringLiteral("货品1"), QStringLiteral("货品2"), QStringLiteral("货品3")}));
        QCOMPARE(textsOf(l, QStringLiteral("Memo21")), (QStringList{QStringLiteral("10"), QStringLiteral("20"), QStringLiteral("30")}));
    }

    // Rows for bills A, B and A are stored in turn. Reading A must skip 乙 and return 甲 before 丙,
    // the order in which they were inserted.
    void storedLinesOfTheBill()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        okvtest::TestDatabase db;
        for (const auto &[id, name] : {std::pair{"A", "甲"}, std::pair{"B", "乙"}, std::pair{"A", "丙"}})
            execute(db.fixture(), QStringLiteral("insert into 车间领用明细 (ID, 编号, 名称, 规格, 单位, 辅助数量, 数量, 单价, 金额) "
                                            "values (:id, 'x', :n, 'g', '箱', 1, 2.5, 3, 7.5)"),
                    {{"id", QString::fromUtf8(id)}, {"n", QString::fromUtf8(name)}});
        const QList<PrintLine> lines = storedPrintLines(db.db(), 1, QStringLiteral("A"));
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).name, QStringLiteral("甲"));
        QCOMPARE(lines.at(1).name, QStringLiteral("丙"));
        QCOMPARE(lines.at(0).unit, QStringLiteral("箱"));
        QCOMPARE(lines.at(0).quantity, QStringLiteral("2.5"));

        // Large and inexact stored numbers print as the lists show them.
        execute(db.fixture(), QStringLiteral("insert into 车间领用明细 (ID, 编号, 名称, 数量, 金额) values ('C', 'x', '丁', 1000000, :a)"),
                {{"a", 0.1 + 0.2}});
        // The sum 0.1 + 0.2 is stored as a double slightly above 0.3, and a million could come out
        // in exponent form. Both must print as plain short numbers.
        const QList<PrintLine> big = storedPrintLines(db.db(), 1, QStringLiteral("C"));
        QCOMPARE(big.at(0).quantity, QStringLiteral("1000000"));
        QCOMPARE(big.at(0).amount, QStringLiteral("0.3"));
    }

    void entryFormPrintsItsGrid()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        okvtest::TestDatabase db;
        // The printer is registered before the form is built, and the print button is then
        // expected to be enabled.
        registerDiaoboPrinter();
        billKind = 1;
        TfrmDiaobo form;
        frmDiaobo = &form;
        QVERIFY(form.SpeedButton18->isEnabled());
        QTableWidget *g = form.StringGrid1;
        // Inserting at rowCount() appends a row. The row must exist before setItem() is called, as
        // the table ignores items for rows it does not have.
        const int row = g->rowCount();
        g->insertRow(row);
        const std::pair<int, const char *> cells[] = {{ColNo, "HP001"}, {ColName, "六角螺栓"}, {ColAuxUnit, "箱"},
                                                      {ColAuxQuantity, "1"}, {ColQuantity, "12"}, {ColPrice, "2.5"},
                                                      {ColAmount, "30"}};
        // The table takes ownership of the items, so they are not deleted here.
        for (const auto &[col, text] : cells)
            g->setItem(row, col, new QTableWidgetItem(QString::fromUtf8(text)));

        okvtest::ModalRecorder modal;
        QWidget *shown = nullptr;
        modal.handler = [&](QDialog *d) {
            shown = d;
            return 0;
        };
        form.SpeedButton18Click();
        QCOMPARE(modal.shown, QStringList{QStringLiteral("ReportPreview")});
        QVERIFY(shown);
        // Printing from the grid leaves 1 here; the entry form's tests expect 2 after a save.
        QCOMPARE(printSource, 1);
        // The form lives on the stack, so the global must not go on pointing to it after this
        // function.
        frmDiaobo = nullptr;
    }

    // An empty directory stands in for an installation without templates. Building must throw a
    // ReportError whose message names the template, not return an empty report.
    void missingTemplateIsAnError()
    {
        QTemporaryDir empty;
        config::setExecutableDir(empty.path());
        bool thrown = false;
        try {
            buildInternalBillReport(1, sampleHeader(), {});
        } catch (const report::ReportError &e) {
            thrown = e.message().contains(QStringLiteral("tongyong"));
        }
        // The directory is restored before the check, so a failure here cannot take the templates
        // away from a later test.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        QVERIFY(thrown);
    }
};

QTEST_MAIN(TestBillPrint)
#include "tst_bill_print.moc"
