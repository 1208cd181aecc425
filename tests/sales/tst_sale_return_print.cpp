// The printouts of stored sales returns and sales bills from their windows:
// 销售退货单 of the sales-return window (tongyong2, no 主项头2, the lines'
// 金额 and their sum) and 销售单 of the sales-bill list, which the sales menu
// gives its printout at start-up (tongyong1 with 主项头2, 折后金额, 折扣 and
// their sum); with 0, 1 and 3 lines in order; the window showing the printed
// bill alone during the preview and every bill afterwards with it current; a
// missing template named.

#include "AppConfig.h"
#include "SalesMenu.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formSaleBillingShow.h"
#include "formTuiAud.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace okv;
using okvtest::textsOf;

namespace {

// A header of `table` with ID "ID-" + number and the columns given.
QString addHeader(const QString &table, const QString &no, const QString &date, const QVariantMap &columns)
{
    // Names and values grow in step, so the order in which the map yields its keys does not
    // matter. A key in columns must not repeat one of these four, or the insert would name a
    // column twice.
    QStringList names{QStringLiteral("ID"), QStringLiteral("单据编号"), QStringLiteral("日期"), QStringLiteral("当前状态")};
    QVariantList values{QStringLiteral("ID-") + no, no, date, QStringLiteral("已审核")};
    for (auto it = columns.cbegin(); it != columns.cend(); ++it) {
        names << it.key();
        values << it.value();
    }
    // Markers are numbered by position, so four columns give :v0, :v1, :v2, :v3 and the column
    // names never have to serve as bind names.
    QStringList marks;
    for (int i = 0; i < names.size(); ++i)
        marks << QStringLiteral(":v%1").arg(i);
    Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 (%2) values (%3)").arg(table, names.join(", "), marks.join(", ")));
    for (int i = 0; i < names.size(); ++i)
        q.bind(QByteArray("v" + QByteArray::number(i)).constData(), values.at(i));
    q.exec();
    // The same text that was bound to ID above; callers use it to attach lines and to compare the
    // selection.
    return QStringLiteral("ID-") + no;
}

// Line i: 货品i, 规格i, 数量 i, 辅助数量 i/10, 单价 10, 金额 10i, 折扣 0.5,
// 折后金额 5i, 单位 "个i".
void addLines(const QString &table, const QString &id, int count)
{
    // With count 3 the last line has 数量 3, 辅助数量 0.3, 金额 30 and 折后金额 15; a count of 0 inserts
    // nothing and leaves a bill without lines.
    for (int i = 1; i <= count; ++i)
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("insert into %1 (ID, 编号, 名称, 规格, 单位, 数量, 辅助数量, 单价, 金额, 折扣, 折后金额, 仓位) "
                               "values (:id, :no, :name, :spec, :unit, :qty, :aux, 10, :amount, 0.5, :net, '一号仓')")
                    .arg(table),
                {{"id", id}, {"no", QStringLiteral("HP%1").arg(i)}, {"name", QStringLiteral("货品%1").arg(i)},
                 {"spec", QStringLiteral("规格%1").arg(i)}, {"unit", QStringLiteral("个%1").arg(i)}, {"qty", i},
                 {"aux", i / 10.0}, {"amount", 10 * i}, {"net", 5 * i}});
}

// A band counts as shown only when at least one text item on some page belongs to it.
bool showsBand(const report::Layout &l, const QString &band)
{
    for (const report::Page &p : l.pages)
        for (const report::TextItem &t : p.items)
            if (t.band == band)
                return true;
    return false;
}

// Numbering starts at 1 to match addLines; a count of 0 gives an empty list, which is what a
// printout without line bands must yield.
QStringList expectedTexts(const QString &pattern, int count)
{
    QStringList l;
    for (int i = 1; i <= count; ++i)
        l << pattern.arg(i);
    return l;
}

// Column 2 carries the bill number, and 合计： on the total row, so one list shows both which bills
// are listed and whether the total row is there.
QStringList listed(const QTableView *grid)
{
    return okvtest::columnTexts(grid, 2);
}

} // namespace

class TestSaleReturnPrint : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

    // Rows shared by both printouts. A signature of 0 prints the names behind their labels and 1
    // leaves the labels alone, so both settings are met with lines present.
    static void lineCounts()
    {
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("signature");
        QTest::newRow("no lines") << 0 << 0;
        QTest::newRow("one line") << 1 << 1;
        QTest::newRow("three lines") << 3 << 0;
    }

private slots:
    void initTestCase()
    {
        // A skip here skips every test of the class, since each of them needs the database.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // The templates are looked up from this directory. The values below are globals that come
        // back in the expected texts, such as 甲 in front of 销售退货单 in Memo1.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
        companyName = QStringLiteral("甲");
        companyAddress = QStringLiteral("北京路1号");
        companyPhone = QStringLiteral("010-1");
        companyFax = QStringLiteral("010-2");
        mainBusiness = QStringLiteral("五金");
        bannerLine = QStringLiteral("Oskavel 进销存");
    }

    // Runs before each data row, so the bills of one row are never listed in the next.
    void init() { m_db = std::make_unique<okvtest::TestDatabase>(); }

    // Runs after a failed check too, which leaves the test function early; that is why the windows
    // are deleted here and not at the end of each test. They go before the database is dropped,
    // and the directory is set back after the missing-template test.
    void cleanup()
    {
        delete frmTuiAud.data();
        delete frmSaleBillingShow.data();
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        m_db.reset();
    }

    // 销售退货单 prints the selected return: every header object, the
    // signatures by the printSignature rule, one band per line in order
    // with 金额, Memo27 the sum of the lines' 金额 (not 应退款), no 主项头2.
    void returnPrintout_data() { lineCounts(); }
    void returnPrintout()
    {
        QFETCH(int, lines);
        QFETCH(int, signature);
        printSignature = signature;
        addHeader(QStringLiteral("销售退货单"), "A", "2024-05-03", {});
        // 应退款 999 can equal none of the line sums 0, 10 and 60, so a Memo27 taken from the header
        // would be noticed. The quote in 退回单位 must reach the paper unchanged.
        const QString b = addHeader(QStringLiteral("销售退货单"), "B", "2024-05-02",
                                    {{"退回单位", "KH01.东方'商行"}, {"应退款", 999}, {"实退款", 24}, {"挂账金额", 6},
                                     {"备注", "破损"}, {"负责人", "E01.张三"}, {"发货员", "E02.发货"},
                                     {"复核员", "E03.复核"}, {"送货员", "E04.送货"}, {"销售单位", "B01.门市部"}});
        // With A and C around it, B is neither the first nor the last return, so a print of the
        // wrong row cannot pass by luck.
        addHeader(QStringLiteral("销售退货单"), "C", "2024-05-01", {});
        addLines(QStringLiteral("销售退货明细"), b, lines);
        // Mode 2 lists audited returns, the state addHeader writes; it is set before the window is
        // built.
        auditListMode = 2;
        auto *f = new TfrmTuiAud;
        // Held in the global pointer so that cleanup can delete the window after an early exit.
        frmTuiAud = f;
        f->resize(1500, 700);
        okvtest::showActive(f);
        QVERIFY(f->SpeedButton4->isEnabled());
        // Row 1 is B. The page-down then moves the highlight to the total row, and the print must
        // still take the selected return.
        okvtest::clickCell(f->DBGridsalequote, 1, 2);
        QTest::keyClick(f->DBGridsalequote, Qt::Key_PageDown); // the highlight on 合计, B selected

        // The recorder has to exist before the click, because the callback reads the grid while
        // the preview is up.
        okvtest::PreviewRecorder preview([f] { return listed(f->DBGridsalequote); });
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(preview.duringPreview, (QStringList{"B", "合计："}));
        const report::Layout &l = preview.printed.first();
        // Three lines give Memo25 12 / 20.0 = 0.6, Memo26 12 / 2 = 6 and Memo27 60. The divisor
        // 20.0 keeps the first from being cut to a whole number.
        const QList<std::pair<const char *, QString>> texts{
            {"Memo1", "甲销售退货单"}, {"Memo2", "退回单位:"},   {"Memo3", "KH01.东方'商行"},
            {"Memo4", "Oskavel 进销存"}, {"Memo5", "2024-05-02"}, {"Memo6", "实退款:"},
            {"Memo7", "破损"},           {"Memo8", "24"},         {"Memo9", "B"},
            {"Memo11", "6"},             {"Memo25", QString::number(lines * (lines + 1) / 20.0)},
            {"Memo26", QString::number(lines * (lines + 1) / 2)},
            {"Memo27", QString::number(10 * lines * (lines + 1) / 2)}};
        for (const auto &[object, text] : texts)
            QCOMPARE(textsOf(l, object), QStringList{text});
        const QStringList names = signature ? QStringList{"", "", "", ""}
                                            : QStringList{"E01.张三", "E02.发货", "E03.复核", "E04.送货"};
        // value(0) yields an empty text for an absent object, so a missing signature fails the
        // comparison instead of reading past the list.
        QCOMPARE((QStringList{textsOf(l, "Memo28").value(0), textsOf(l, "Memo29").value(0),
                              textsOf(l, "Memo30").value(0), textsOf(l, "Memo31").value(0)}),
                 (QStringList{"负责人:" + names[0], "发货员:" + names[1], "复核员:" + names[2], "送货员:" + names[3]}));
        QVERIFY(!showsBand(l, QStringLiteral("主项头2")));
        QVERIFY(showsBand(l, QStringLiteral("主项头3")) && showsBand(l, QStringLiteral("页脚1")));
        QCOMPARE(textsOf(l, "Memo18"), expectedTexts(QStringLiteral("货品%1"), lines));
        QCOMPARE(textsOf(l, "Memo22"), expectedTexts(QStringLiteral("个%1"), lines));
        QStringList amounts, aux;
        for (int i = 1; i <= lines; ++i) {
            amounts << QString::number(10 * i);
            aux << QString::number(i / 10.0);
        }
        QCOMPARE(textsOf(l, "Memo24"), amounts);
        QCOMPARE(textsOf(l, "Memo20"), aux);
        QVERIFY(textsOf(l, "Memo35").isEmpty());
        // Afterwards every audited return again, B selected.
        QCOMPARE(listed(f->DBGridsalequote), (QStringList{"A", "B", "C", "合计："}));
        QCOMPARE(f->selectedReturnId(), b);
        // The current row is back on B, not on the total row where the page-down had left it.
        QCOMPARE(f->DBGridsalequote->currentIndex().row(), 1);
    }

    // 销售单 of the sales-bill list, enabled by the sales menu at start-up,
    // prints the current bill: its header objects, 主项头2, 折后金额 and 折扣
    // per line in order, Memo27 the sum of the lines' 折后金额.
    void saleBillPrintout_data() { lineCounts(); }
    void saleBillPrintout()
    {
        QFETCH(int, lines);
        QFETCH(int, signature);
        printSignature = signature;
        // Cleared so that the check below proves this registration and not one left by an earlier
        // data row.
        saleBillPrinter = nullptr;
        {
            // The main window is gone before anything is printed, so the registered printer must
            // work without it.
            TfrmMain main;
            registerSalesMenu(&main);
        }
        QVERIFY(bool(saleBillPrinter));
        addHeader(QStringLiteral("销售单"), "S1", "2024-05-03", {});
        // 999 again differs from every line sum, here 0, 5 and 30.
        const QString s2 = addHeader(QStringLiteral("销售单"), "S2", "2024-05-02",
                                     {{"购买单位", "KH02.南方商行"}, {"销售单位", "B01.门市部"}, {"应收款", 999},
                                      {"实收款", 20}, {"挂账金额", 5}, {"备注", "加急"}, {"开票员", "E05.开票"},
                                      {"送货员", "E04.送货"}, {"发货员", "E02.发货"}, {"复核员", "E03.复核"}});
        addLines(QStringLiteral("销售明细"), s2, lines);
        auto *f = new TfrmSaleBillingShow;
        frmSaleBillingShow = f;
        f->resize(1600, 700);
        okvtest::showActive(f);
        QVERIFY(f->SpeedButton3->isEnabled());
        okvtest::clickCell(f->DBGrid1, 1, 2);

        okvtest::PreviewRecorder preview([f] { return listed(f->DBGrid1); });
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(preview.duringPreview, (QStringList{"S2", "合计："}));
        QCOMPARE(preview.documents, QStringList{"S2"});
        const report::Layout &l = preview.printed.first();
        // Three lines give Memo27 5 * 12 / 2 = 30; summing 金额 instead of 折后金额 would give 60. Memo6
        // is put together from the address, phone and fax set in initTestCase.
        const QList<std::pair<const char *, QString>> texts{
            {"Memo1", "甲货品销售单"},
            {"Memo2", "销售单位:"},
            {"Memo3", "B01.门市部"},
            {"Memo5", "2024-05-02"},
            {"Memo6", "地址：北京路1号  电话：010-1   传真:010-2"},
            {"Memo7", "加急"},
            {"Memo8", "五金"},
            {"Memo9", "S2"},
            {"Memo10", "购买单位:"},
            {"Memo11", "Oskavel 进销存"},
            {"Memo12", "实收款:"},
            {"Memo13", "20"},
            {"Memo15", "5"},
            {"Memo33", "KH02.南方商行"},
            {"Memo26", QString::number(lines * (lines + 1) / 2)},
            {"Memo27", QString::number(5 * lines * (lines + 1) / 2)}};
        for (const auto &[object, text] : texts)
            QCOMPARE(textsOf(l, object), QStringList{text});
        // The signers stand in another order than on the return, with 开票员 in the first place.
        const QStringList names = signature ? QStringList{"", "", "", ""}
                                            : QStringList{"E05.开票", "E04.送货", "E02.发货", "E03.复核"};
        QCOMPARE((QStringList{textsOf(l, "Memo28").value(0), textsOf(l, "Memo29").value(0),
                              textsOf(l, "Memo30").value(0), textsOf(l, "Memo31").value(0)}),
                 (QStringList{"开票员:" + names[0], "送货员:" + names[1], "发货员:" + names[2], "复核员:" + names[3]}));
        QVERIFY(showsBand(l, QStringLiteral("主项头2")));
        QCOMPARE(textsOf(l, "Memo18"), expectedTexts(QStringLiteral("货品%1"), lines));
        QStringList net;
        for (int i = 1; i <= lines; ++i)
            net << QString::number(5 * i);
        QCOMPARE(textsOf(l, "Memo24"), net);
        // One 0.5 per line; with no lines the expected list is empty.
        QCOMPARE(textsOf(l, "Memo35"), QStringList(lines, QStringLiteral("0.5")));
        QCOMPARE(listed(f->DBGrid1), (QStringList{"S1", "S2", "合计："}));
        QCOMPARE(f->selectedBillId, s2);
    }

    // Without the template the print says which file is missing and the
    // window keeps its list.
    void missingTemplateNamesTheFile()
    {
        addHeader(QStringLiteral("销售退货单"), "A", "2024-05-03", {});
        QTemporaryDir empty;
        config::setExecutableDir(empty.path());
        auditListMode = 1;
        // addHeader stores 已审核, so the return is set to 待审核 to appear in the list of mode 1.
        execute(m_db->fixture(), QStringLiteral("update 销售退货单 set 当前状态 = '待审核'"));
        auto *f = new TfrmTuiAud;
        frmTuiAud = f;
        okvtest::showActive(f);
        okvtest::BoxRecorder boxes;
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QVERIFY(preview.printed.isEmpty());
        // Exactly one message, and no preview before or after it.
        QCOMPARE(boxes.boxes.size(), 1);
        QVERIFY2(boxes.boxes.first().text.contains(QStringLiteral("tongyong2.json")), qPrintable(boxes.boxes.first().text));
        QCOMPARE(listed(f->DBGridsalequote), QStringList{"A"});
        QCOMPARE(f->selectedReturnId(), QStringLiteral("ID-A"));
    }
};

QTEST_MAIN(TestSaleReturnPrint)
#include "tst_sale_return_print.moc"
