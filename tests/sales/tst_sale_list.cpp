// The sales-bill list where it goes beyond the other lists of posted bills
// (what it shares with them runs in the purchasing lists' table of
// differences): every bill whatever its state, the seven searches, the 合计
// row over exactly the listed rows, red reversed rows, the widths of 导出主表,
// and the print button waiting for the printout it is given.

#include "AppConfig.h"
#include "SalesBillList.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formSaleBillingShow.h"
#include "gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::sales;

namespace {

// One row for addSale, which the tests fill positionally. Trailing fields left out keep the
// defaults below, so {"S-01", "2024-05-01"} is an audited, unreversed bill of 东方商贸 for 10/6/4.
// Reordering the fields would shift the values in every call.
struct Sale {
    QString no;
    // A null QVariant here, or in state, is stored as SQL NULL; that is how S-05 gets no date and
    // S-07 no state.
    QVariant date;
    QString customer = QStringLiteral("KH01.东方商贸");
    QString clerk = QStringLiteral("E01.张三");
    // addSale reads indexes 0 to 2 unchecked, so a list given here needs three amounts.
    QList<double> money = {10, 6, 4}; // 应收款, 实收款, 挂账金额
    QVariant state = QStringLiteral("已审核");
    int reversed = 0;
    QString phone = QStringLiteral("0731-8888");
    QString department = QStringLiteral("BM01.销售一部");
    QString reversalOperator = {};
};

// A sales-bill header; ID "ID-" + the number.
QString addSale(const Sale &s)
{
    // Derived from the number so that tests can predict selectedBillId: S-04 becomes "ID-S-04".
    // Two bills of the same number in one test would share an ID.
    const QString id = QStringLiteral("ID-") + s.no;
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 销售单 (ID, 单据编号, 日期, 购买单位, 经办人, 应收款, 实收款, 挂账金额, 当前状态, "
                           "是否红冲, 联系电话, 销售单位, 红冲操作员, 备注) values (:id, :no, :date, :customer, :clerk, "
                           ":due, :paid, :owed, :state, :rev, :phone, :dept, :revop, :remark)"),
            {{"id", id}, {"no", s.no}, {"date", s.date}, {"customer", s.customer}, {"clerk", s.clerk},
             {"due", s.money.at(0)}, {"paid", s.money.at(1)}, {"owed", s.money.at(2)}, {"state", s.state},
             {"rev", s.reversed}, {"phone", s.phone}, {"dept", s.department}, {"revop", s.reversalOperator},
             {"remark", QStringLiteral("备注") + s.no}});
    return id;
}

// S-01 … S-04 dated, S-05 without a date, S-06 and S-07 in other states.
void addSearchFixture()
{
    // The dates sit on the edges the range searches probe: S-01 on the first of May, S-03 on its
    // last day, S-04 one day later.
    addSale({"S-01", "2024-05-01"});
    // Holds the characters a careless query would trip over: a quote in the customer, an
    // underscore in the clerk, a percent sign in the phone.
    addSale({"S-02", "2024-05-10", QStringLiteral("KH02.O'Brien"), QStringLiteral("E02.a_b"), {10, 6, 4},
             QStringLiteral("已审核"), 0, QStringLiteral("139-100%"), QStringLiteral("BM02.批发部")});
    // The one reversed bill here, and the one with a reversal operator, whose name carries a quote
    // as well.
    addSale({"S-03", "2024-05-31", QStringLiteral("KH03.北方百货"), QStringLiteral("E01.张三"), {10, 6, 4},
             QStringLiteral("已审核"), 1, QStringLiteral("0731-7777"), QStringLiteral("BM01.销售一部"),
             QStringLiteral("E09.王'五")});
    // The clerk axb is the decoy for a_b: if _ worked as a wildcard, the search for a_b would find
    // this bill too.
    addSale({"S-04", "2024-06-01", QStringLiteral("KH01.东方商贸"), QStringLiteral("E03.axb")});
    addSale({"S-05", QVariant()});
    addSale({"S-06", "2024-05-15", QStringLiteral("KH04.西方商店"), QStringLiteral("E01.张三"), {1, 1, 0},
             QStringLiteral("待审核")});
    addSale({"S-07", "2024-05-16", QStringLiteral("KH04.西方商店"), QStringLiteral("E04.赵六"), {1, 1, 0}, QVariant()});
}

TfrmSaleBillingShow *openList()
{
    // The form has no parent; cleanup() deletes it through the global set on the next line, so a
    // test need not.
    auto *f = new TfrmSaleBillingShow;
    frmSaleBillingShow = f;
    f->resize(1600, 700);
    okvtest::showActive(f);
    return f;
}

QStringList billNumbers(const billlist::PostedListModel &m)
{
    QStringList l;
    // dataRowCount() leaves out the 合计 row, so an empty list gives an empty result rather than its
    // label.
    for (int r = 0; r < m.dataRowCount(); ++r)
        l << m.field(r, SlBillNo).toString();
    return l;
}

QStringList prefixed(const QStringList &tails)
{
    QStringList out;
    for (const QString &t : tails)
        out << QStringLiteral("S-") + t;
    return out;
}

// Types both dates, then reads them back, so that a mistyped date shows up here and not as a
// puzzling search result. A failing QCOMPARE returns from this helper only; the calling test is
// marked failed but runs on.
void setRange(TfrmSaleBillingShow *f, const QString &from, const QString &to)
{
    okvtest::typeDate(f->DateTimePicker1, from);
    okvtest::typeDate(f->DateTimePicker2, to);
    QCOMPARE(f->DateTimePicker1->date(), QDate::fromString(from, Qt::ISODate));
    QCOMPARE(f->DateTimePicker2->date(), QDate::fromString(to, Qt::ISODate));
}

QStringList totals(const billlist::PostedListModel &m)
{
    // The 合计 row is there even when no bill is listed, so the last index is valid. The sums are
    // compared as shown text, where an empty sum is "" and not "0".
    const int last = m.rowCount() - 1;
    return {m.data(m.index(last, SlReceivable)).toString(), m.data(m.index(last, SlReceived)).toString(),
            m.data(m.index(last, SlOwed)).toString()};
}

} // namespace

// Each test function, and each row of a data-driven one, runs between init() and cleanup() with
// its own database, so bills added by one cannot show up in the totals of another.
class TestSaleList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        // Skipping in initTestCase skips the whole class, since every test here needs the engine.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Globals outlive a test, so the flags and the printer are put back to a known state
        // before each one.
        privilegeFlags.fill(QString());
        saleBillPrinter = nullptr;
    }

    void cleanup()
    {
        // The form goes first, while the database its list reads from still exists. Deleting null
        // is harmless for the tests that open no form.
        delete frmSaleBillingShow.data();
        // The printer and the opener set by tests capture local variables by reference; dropping
        // both here keeps a later test from calling into variables that are gone.
        saleBillPrinter = nullptr;
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // The mode chosen in the drop-down, the range typed into the pickers, the
    // text typed into the search field (each keystroke searches); bills of
    // every state are found.
    void searches_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected"); // number tails, newest first
        // S-04 falls one day after the range and S-05 has no date, so both stay out although the
        // text is ignored.
        QTest::newRow("显示全部 ignores the text") << "显示全部" << "S-01" << "2024-05-01" << "2024-05-31"
                                                 << QStringList{"03", "07", "06", "02", "01"};
        // S-01 lies on the lower bound and S-04 on the upper. S-05 matches the text too, but a
        // bill without a date is in no range.
        QTest::newRow("both bounds included") << "按照单据编号查询" << "S-0" << "2024-05-01" << "2024-06-01"
                                              << QStringList{"04", "03", "07", "06", "02", "01"};
        QTest::newRow("bill number") << "按照单据编号查询" << "-02" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
        QTest::newRow("outside the range") << "按照单据编号查询" << "-04" << "2024-05-01" << "2024-05-31"
                                           << QStringList{};
        // S-05 has this customer as well and is missing only for want of a date.
        QTest::newRow("customer") << "按照购买单位查询" << "东方" << "2024-01-01" << "2024-12-31"
                                  << QStringList{"04", "01"};
        QTest::newRow("a quote is plain text") << "按照购买单位查询" << "O'Brien" << "2024-01-01" << "2024-12-31"
                                               << QStringList{"02"};
        // Every phone in the fixture contains a 0, so with % as a wildcard all the dated bills
        // would be listed instead of the one holding "0%".
        QTest::newRow("phone, % literal") << "按照联系电话查询" << "0%" << "2024-01-01" << "2024-12-31"
                                          << QStringList{"02"};
        QTest::newRow("phone") << "按照联系电话查询" << "-7777" << "2024-01-01" << "2024-12-31" << QStringList{"03"};
        QTest::newRow("reversal operator, with a quote") << "按照红冲操作员查询" << "王'五" << "2024-01-01"
                                                         << "2024-12-31" << QStringList{"03"};
        // S-06 is 待审核 and still found; S-05, also 张三, is left out as undated.
        QTest::newRow("clerk, other states too") << "按照经办人查询" << "张三" << "2024-01-01" << "2024-12-31"
                                                 << QStringList{"03", "06", "01"};
        QTest::newRow("_ literal") << "按照经办人查询" << "a_b" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
        QTest::newRow("department") << "按照部门查询" << "批发" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
        QTest::newRow("no match") << "按照部门查询" << "无此部门" << "2024-01-01" << "2024-12-31" << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        addSearchFixture();
        TfrmSaleBillingShow *f = openList();
        QCOMPARE(f->ComboBox1->count(), 7);
        // The text has to come last: it is typing that runs the search, with the range and mode
        // set by then.
        setRange(f, from, to);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::F4Keys));
        okvtest::retype(f->EditContent, text);
        QCOMPARE(billNumbers(*f->billList()), prefixed(expected));
        // The 合计 row's index equals the number of bills above it; with no match it is row 0 and no
        // bill is selected.
        const int last = f->billList()->rowCount() - 1;
        QCOMPARE(last, expected.size());
        QCOMPARE(f->billList()->field(last, SlBillNo).toString(), QStringLiteral("合计："));
        QCOMPARE(f->selectedBillId, expected.isEmpty() ? QString() : QStringLiteral("ID-S-") + expected.first());
    }

    // Opening lists every sales bill whatever its state and date, the pickers
    // showing the month so far; 显示全部 with a text present lists the range
    // at once, its first bill current. Reversed bills are drawn red.
    void openingListsEveryBill()
    {
        addSearchFixture();
        TfrmSaleBillingShow *f = openList();
        QCOMPARE(f->windowTitle(), QStringLiteral("销售单"));
        const QDate today = QDate::currentDate();
        QCOMPARE(f->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(f->DateTimePicker2->date(), today);
        // The undated S-05 comes after all dated bills although the order is newest first.
        QCOMPARE(billNumbers(*f->billList()), prefixed({"04", "03", "07", "06", "02", "01", "05"}));
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-S-04"));
        QVERIFY(f->EditContent->hasFocus());
        // Five bills of 10/6/4 and two of 1/1/0: 50 + 2 = 52, 30 + 2 = 32, 20 + 0 = 20.
        QCOMPARE(totals(*f->billList()), (QStringList{"52", "32", "20"}));

        const billlist::PostedListModel *m = f->billList();
        for (int c : {SlId, SlKey, SlReversed})
            QVERIFY(f->DBGrid1->isColumnHidden(c));
        // Three columns spread over the row stand for the whole of it. Row 1 is the reversed S-03;
        // row 0, S-04, and the 合计 row must have no background of their own.
        for (int c : {SlBillNo, SlCustomerDiscount, SlRemark}) {
            QCOMPARE(qvariant_cast<QBrush>(m->data(m->index(1, c), Qt::BackgroundRole)).color(), QColor(Qt::red));
            QVERIFY(!m->data(m->index(0, c), Qt::BackgroundRole).isValid());
            QVERIFY(!m->data(m->index(m->totalsRow(), c), Qt::BackgroundRole).isValid());
        }

        setRange(f, "2024-05-10", "2024-05-31");
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照单据编号查询"), okvtest::Choose::F4Keys));
        QCOMPARE(f->billList()->dataRowCount(), 7); // the pickers and the mode alone run nothing
        // S-02 and S-03 lie on the two bounds and are listed; S-01 and S-04 fall outside.
        okvtest::retype(f->EditContent, QStringLiteral("-0"));
        QCOMPARE(billNumbers(*f->billList()), prefixed({"03", "07", "06", "02"}));
        setRange(f, "2024-05-01", "2024-05-31");
        // Row 2 is S-06. Moving off the first row makes the last check below meaningful: S-03 must
        // become current again through the new search. The text "-0" is still in the field, so
        // choosing 显示全部 searches at once.
        okvtest::clickCell(f->DBGrid1, 2, SlBillNo);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(billNumbers(*f->billList()), prefixed({"03", "07", "06", "02", "01"}));
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-S-03"));
    }

    // The 合计 row is last on both engines, after an undated bill, and sums
    // exactly the rows listed above it, a reversed bill's values included;
    // with no row listed its sums are empty.
    void totalsRow_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("sums"); // 应收款, 实收款, 挂账金额 as shown
        // Mode -1 stands for the opening filter instead of a search. The first sum is 99.5 + 24.5
        // + 0.25 + 12.5 + 1 = 137.75; the amounts are halves and quarters, which a double holds
        // exactly.
        QTest::newRow("opening: every bill, the undated before 合计")
            << -1 << "" << QStringList{"D", "C", "B", "A", "E"} << QStringList{"137.75", "130.5", "7.25"};
        // B is reversed and counts with its plain sign: 24.5 + 0.25 = 24.75, and 19.75 + 0.25 =
        // 20, shown without decimals.
        QTest::newRow("customer, the reversed bill among them")
            << int(SaleSearch::ByCustomer) << "甲" << QStringList{"C", "B"} << QStringList{"24.75", "20", "4.75"};
        QTest::newRow("one bill") << int(SaleSearch::ByBillNo) << "A" << QStringList{"A"}
                                  << QStringList{"12.5", "10", "2.5"};
        QTest::newRow("none") << int(SaleSearch::ByBillNo) << "无此单" << QStringList{} << QStringList{"", "", ""};
    }
    void totalsRow()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, sums);
        addSale({"A", "2024-05-01", QStringLiteral("乙"), "M", {12.5, 10, 2.5}});
        addSale({"B", "2024-05-02", QStringLiteral("甲"), "M", {0.25, 0.25, 0}, QStringLiteral("已审核"), 1});
        addSale({"C", "2024-05-03", QStringLiteral("甲"), "M", {24.5, 19.75, 4.75}});
        addSale({"D", "2024-05-04", QStringLiteral("乙"), "M", {99.5, 99.5, 0}, QStringLiteral("待审核")});
        addSale({"E", QVariant(), QStringLiteral("乙"), "M", {1, 1, 0}});
        // Works on the model directly, without a form, so the filter and the totals are tested
        // apart from the widgets.
        billlist::PostedListModel m(okv::db(), saleListKind());
        // The search range is wide enough to hold every dated bill, which leaves the text alone to
        // decide what is listed.
        m.fill(mode < 0 ? billlist::HeaderFilter::opening()
                        : billlist::postedSearchFilter(saleListKind(), mode, text, QDate(2000, 1, 1),
                                                       QDate(2100, 1, 1)));
        QCOMPARE(billNumbers(m), listed);
        const int last = m.rowCount() - 1;
        QCOMPARE(m.totalsRow(), last);
        QCOMPARE(m.field(last, SlBillNo).toString(), QStringLiteral("合计："));
        QCOMPARE(totals(m), sums);
        // Apart from its label and the three sums, the 合计 row holds nulls, not zeros or empty
        // strings; a failure names the column by its title.
        for (int c = 0; c < SaleListColumnCount; ++c)
            if (c != SlBillNo && c != SlReceivable && c != SlReceived && c != SlOwed)
                QVERIFY2(m.field(last, c).isNull(), qPrintable(m.titles().at(c)));
    }

    // 导出主表 gives its columns the widths of the list: 15 for the sheet's
    // columns 1, 2 and 4, 20 for 6 and 21, the others the default; column 1
    // keeps a bill number as text.
    void masterExportWidths()
    {
        // The leading zeros show whether the number stays text: stored as a number, 0013 would
        // come back as 13.
        addSale({"0012", "2024-05-01"});
        addSale({"0013", "2024-05-02"});
        TfrmSaleBillingShow *f = openList();
        QString path;
        // Takes the place of opening the finished workbook and keeps its path, which both the
        // expected message and the reading back need.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        // Must exist before the click, because the question and the closing message appear while
        // the click is being handled.
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QCOMPARE(rows.size(), 4); // titles, two bills, 合计
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("0013"));
        // Index 20 is the sheet's column 21, the last one; the empty cell after it shows that no
        // further column is exported.
        QCOMPARE(xlsx::cellAt(rows, 0, 20).text, QStringLiteral("备注"));
        QCOMPARE(xlsx::cellAt(rows, 0, 21).type, xlsx::Cell::Empty);
        const QList<double> widths = book.columnWidths(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // The file keeps a width with the writer's padding added.
        auto near = [&widths](int sheetColumn, double width) {
            // Sheet columns count from 1, the list from 0. A width of 15 passes from 15 up to but
            // not including 16; a column missing from the list reads as 0 and fails.
            const double w = widths.value(sheetColumn - 1);
            return w >= width && w < width + 1;
        };
        for (int c : {1, 2, 4})
            QVERIFY2(near(c, 15), qPrintable(QString::number(c)));
        for (int c : {6, 21})
            QVERIFY2(near(c, 20), qPrintable(QString::number(c)));
        // value() also gives 0 for a column with no width of its own, so such a column passes as
        // default.
        for (int c : {3, 5, 7, 12, 20})
            QVERIFY2(widths.value(c - 1) < 10, qPrintable(QString::number(c)));
    }

    // Until the printout is given the print button is disabled and does
    // nothing; given, it prints the current bill (not the highlighted row)
    // and the list then shows every bill again with that bill current.
    void printWaitsForItsPrintout()
    {
        // Newest first these list as A, B, C, so B is neither the first row nor the last. C lies
        // outside the range used further down, which makes its return visible.
        addSale({"A", "2024-05-03"});
        const QString b = addSale({"B", "2024-05-02"});
        addSale({"C", "2024-04-01"});
        TfrmSaleBillingShow *f = openList();
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("销售单"));
        QVERIFY(!f->SpeedButton3->isEnabled());
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        // A disabled button swallows the click, so the handler is called directly too: it must
        // refuse by itself, without a dialog or a message.
        f->SpeedButton3Click();
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(boxes.boxes.isEmpty());
        delete f;

        QStringList printed;
        // Only notes the ID it is asked for. Returning nullopt hands back no report, so the test
        // checks which bill is printed and not the printout.
        saleBillPrinter = [&printed](const QSqlDatabase &, const QString &id) -> std::optional<report::Report> {
            printed << id;
            return std::nullopt;
        };
        f = openList();
        QVERIFY(f->SpeedButton3->isEnabled());
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照单据编号查询"), okvtest::Choose::F4Keys));
        setRange(f, "2024-05-01", "2024-05-31");
        // Leaves B in row 0 and 合计 in row 1.
        okvtest::retype(f->EditContent, QStringLiteral("B"));
        QCOMPARE(billNumbers(*f->billList()), QStringList{"B"});
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown); // the 合计 row highlighted, B current
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        // Equality with a one-element list also proves that the click printed just once.
        QCOMPARE(printed, QStringList{b});
        // C is back although the pickers still exclude April and the search was for B, so the list
        // was refilled without the filter.
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"A", "B", "C"}));
        QCOMPARE(f->selectedBillId, b);
        // B has moved from row 0 to row 1, so the selection was restored by bill and not by row
        // number.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
    }
};

// Supplies main() with the application object the widgets need. The moc include after it is
// required because a Q_OBJECT class is defined in this .cpp.
QTEST_MAIN(TestSaleList)
#include "tst_sale_list.moc"
