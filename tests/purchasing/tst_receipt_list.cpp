// The goods-receipt list: the five searches and the opening, the 合计 row
// last, the current receipt, the header-only delete behind flag 51, the
// exports read back, the red rows and the red-ink reversal launch, the print
// of the current receipt, an empty list, and the opening from the menu.

#include "AppConfig.h"
#include "PurchasingMenu.h"
#include "ReceiptList.h"
#include "Reversal.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuchList.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::purchasing;

namespace {

// Built by position in the tests: {"C", "2024-05-03", "S", "M", 24.75, 20, 4.75} sets payable,
// paid and owed as its last three values. A new field belongs at the end, since one in the middle
// would shift the values of the calls below. Fields left out keep the defaults, which describe a
// posted receipt that is not reversed.
struct Receipt {
    QString no;
    // An invalid QVariant goes into the table as null and gives an undated receipt.
    QVariant date;
    QString supplier = QStringLiteral("DW01.东方五金");
    QString clerk = QStringLiteral("E01.张三");
    QVariant payable = 10, paid = 6, owed = 4;
    // The one state the list shows; the fixtures use 待入库 and 取消 for receipts that must stay out of
    // it.
    QString state = QStringLiteral("已入库");
    int reversed = 0;
    QString reversalOperator{};
};

// A receipt header; ID is "ID-" + the number, 备注 "备注'" + the number.
QString addReceipt(const Receipt &r)
{
    // The returned ID is what addLine() needs to attach lines, and what the tests compare with
    // selectedBillId; "R-01" gives "ID-R-01".
    const QString id = QStringLiteral("ID-") + r.no;
    // The four staff names are fixed in the statement, and printCurrentReceipt() expects E05.送货
    // and E08.复核 in the printed text. The quote in 备注 is bound as a parameter, so it reaches the
    // table unchanged.
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 采购入库单 (单据编号, 开单日期, 开单人, ID, 当前状态, 备注, 供应商, 合计应付, 实际付款, "
                           "挂账金额, 送货员, 验收员, 收货员, 复核员, 原始编号, 是否红冲, 红冲操作员) values (:no, :date, "
                           ":clerk, :id, :state, :remark, :supplier, :payable, :paid, :owed, 'E05.送货', 'E06.验收', "
                           "'E07.收货', 'E08.复核', :orig, :rev, :revop)"),
            {{"no", r.no}, {"date", r.date}, {"clerk", r.clerk}, {"id", id}, {"state", r.state},
             {"remark", QStringLiteral("备注'") + r.no}, {"supplier", r.supplier}, {"payable", r.payable},
             {"paid", r.paid}, {"owed", r.owed}, {"orig", QStringLiteral("CG-") + r.no}, {"rev", r.reversed},
             {"revop", r.reversalOperator}});
    return id;
}

// Derives the dependent columns from quantity and price. For "003" with 3 at 1.5: 辅助数量 0.3, 金额
// 4.5, 条码 0690003 and 结存 5 + 3 = 8. It writes the line alone; stock and ledger rows have to be
// inserted by the test that wants them.
void addLine(const QString &id, const QString &no, const QString &name, double qty, double price)
{
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 采购入库明细 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, "
                           "供应商, 类别, 结存, 原有库存数量, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, "
                           ":price, :amount, :id, :barcode, '一号仓', 'DW01.东方五金', '紧固件', :after, 5, 10)"),
            {{"no", no}, {"name", name}, {"aux", qty / 10}, {"qty", qty}, {"price", price}, {"amount", qty * price},
             {"id", id}, {"barcode", QStringLiteral("0690") + no}, {"after", 5 + qty}});
}

// R-01 … R-04 dated; R-05 without a date; R-06 pending and R-07 cancelled, never listed.
void addSearchFixture()
{
    // The dates fall on the edges of the ranges used in searches_data(): 05-01 and 06-01 are both
    // bounds of one range, and 05-01 and 05-31 lie one day outside another.
    addReceipt({"R-01", "2024-05-01"});
    // The clerk a_b is paired with axb on R-04. If _ acted as a LIKE wildcard, a search for a_b
    // would return both receipts instead of R-02 alone.
    addReceipt({"R-02", "2024-05-10", QStringLiteral("DW02.O'Brien"), QStringLiteral("E02.a_b")});
    // With % as a wildcard, the search 0%五 would also hit DW01.东方五金, which has a 0 and later a 五.
    // Only this supplier contains the three characters side by side.
    addReceipt({"R-03", "2024-05-31", QStringLiteral("DW03.100%五金"), QStringLiteral("E01.张三"), 10, 6, 4,
                QStringLiteral("已入库"), 1, QStringLiteral("E09.王'五")});
    addReceipt({"R-04", "2024-06-01", QStringLiteral("DW01.东方五金"), QStringLiteral("E03.axb")});
    addReceipt({"R-05", QVariant()});
    // R-06 and R-07 are dated inside the searched ranges and share supplier and clerk with R-01,
    // so the state alone keeps them out of the results.
    addReceipt({"R-06", "2024-05-15", QStringLiteral("DW01.东方五金"), QStringLiteral("E01.张三"), 1, 1, 0,
                QStringLiteral("待入库")});
    addReceipt({"R-07", "2024-05-16", QStringLiteral("DW01.东方五金"), QStringLiteral("E01.张三"), 1, 1, 0,
                QStringLiteral("取消")});
}

// Loops to dataRowCount(), not rowCount(), because rowCount() includes the 合计 row: five receipts
// make six rows.
QStringList billNumbers(const billlist::PostedListModel &m)
{
    QStringList l;
    for (int r = 0; r < m.dataRowCount(); ++r)
        l << m.field(r, RcBillNo).toString();
    return l;
}

// The lines model has no 合计 row, so here rowCount() is the number of goods lines.
QStringList lineNames(const billlist::PostedLinesModel &m)
{
    QStringList l;
    for (int r = 0; r < m.rowCount(); ++r)
        l << m.field(r, billlist::LnName).toString();
    return l;
}

// Turns number tails into full receipt numbers, keeping their order: {"03", "02"} becomes {"R-03",
// "R-02"}. The order matters because the results are compared as lists.
QStringList prefixed(const QStringList &tails)
{
    QStringList out;
    for (const QString &t : tails)
        out << QStringLiteral("R-") + t;
    return out;
}

// Fixtures, privilege flags and the reversal opener have to be in place before this call, since
// the form lists the receipts as it opens and the tests check its buttons without setting them up
// again. The form is also stored in frmPuchList, through which cleanup() deletes it, even when a
// test stops halfway.
TfrmPuchList *openList()
{
    auto *f = new TfrmPuchList;
    frmPuchList = f;
    f->resize(1600, 700);
    f->show();
    f->activateWindow();
    // Key presses and focus checks depend on an active window. qFail() records the failure but
    // does not leave the function, so the form is still returned to the caller.
    if (!QTest::qWaitForWindowActive(f))
        QTest::qFail("the window did not become active", __FILE__, __LINE__);
    return f;
}

// Reads the pickers back, so that a date the widget did not accept is reported here and not later
// as a wrong list. A failing QCOMPARE returns from this helper only; the calling test goes on.
void setRange(TfrmPuchList *f, const QString &from, const QString &to)
{
    okvtest::typeDate(f->DateTimePicker1, from);
    okvtest::typeDate(f->DateTimePicker2, to);
    QCOMPARE(f->DateTimePicker1->date(), QDate::fromString(from, Qt::ISODate));
    QCOMPARE(f->DateTimePicker2->date(), QDate::fromString(to, Qt::ISODate));
}

// Replaces whatever text is in the field; an empty string clears it.
void typeSearch(TfrmPuchList *f, const QString &text)
{
    okvtest::retype(f->EditContent, text);
}

// Looks at text items only, so a band that put no text on any page counts as absent.
bool hasBand(const report::Layout &layout, const QString &band)
{
    for (const report::Page &p : layout.pages)
        for (const report::TextItem &t : p.items)
            if (t.band == band)
                return true;
    return false;
}

} // namespace

// Qt Test runs initTestCase() once, and init() and cleanup() around each test and each row of its
// _data slot. Every row therefore starts with a database and a form of its own and adds the
// receipts it needs.
class TestReceiptList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        // QSKIP in initTestCase() skips all the tests of the class, so without a server the run
        // ends without failures.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // These two texts are checked later: the title in the main window's panel in
        // openFromMenu(), the banner in Memo4 of the printed receipt.
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel 进销存");
    }

    void init()
    {
        // A new database for each test keeps row counts exact. The globals below are reset because
        // tests change them and a later test would otherwise inherit a granted flag, a signature
        // mode or an opener.
        m_db = std::make_unique<okvtest::TestDatabase>();
        privilegeFlags.fill(QString());
        printSignature = 0;
        reversalDialogOpener = nullptr;
    }

    void cleanup()
    {
        // The form goes before the database, because its models were filled from it. Deleting a
        // null pointer does nothing, which covers the tests that open no form or have already
        // closed it.
        delete frmPuchList.data();
        reversalDialogOpener = nullptr;
        // The openers set by the tests capture local variables by reference. They are removed here
        // because those variables are gone once the test has returned, also when a failed check
        // ended it early.
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    // The mode chosen in the drop-down, the range typed into the pickers, the
    // text typed into the search field (each keystroke searches).
    void searches_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected"); // number tails, newest first
        // The text matches R-01 alone, yet three receipts are expected: in this mode only the
        // range counts.
        QTest::newRow("显示全部 ignores the text") << "显示全部" << "R-01" << "2024-05-01" << "2024-05-31"
                                                 << QStringList{"03", "02", "01"};
        QTest::newRow("both bounds included") << "按单据编号查询" << "R-0" << "2024-05-01" << "2024-06-01"
                                              << QStringList{"04", "03", "02", "01"};
        // Every number contains R, so the dates decide: R-01 and R-03 lie one day outside on
        // either side. The undated R-05 matches by number but falls in no range.
        QTest::newRow("range inside") << "按单据编号查询" << "R" << "2024-05-02" << "2024-05-30" << QStringList{"02"};
        QTest::newRow("bill number") << "按单据编号查询" << "-02" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
        QTest::newRow("bill number outside the range") << "按单据编号查询" << "-04" << "2024-05-01" << "2024-05-31"
                                                       << QStringList{};
        // R-05, R-06 and R-07 have this supplier too; the first is left out for its missing date,
        // the other two for their state.
        QTest::newRow("supplier") << "按照供应商查询" << "东方" << "2024-01-01" << "2024-12-31" << QStringList{"04", "01"};
        QTest::newRow("a quote is plain text") << "按照供应商查询" << "O'Brien" << "2024-01-01" << "2024-12-31"
                                               << QStringList{"02"};
        QTest::newRow("% is literal") << "按照供应商查询" << "0%五" << "2024-01-01" << "2024-12-31" << QStringList{"03"};
        QTest::newRow("clerk") << "按照开单人查询" << "张三" << "2024-01-01" << "2024-12-31"
                               << QStringList{"03", "01"};
        QTest::newRow("_ is literal") << "按照开单人查询" << "a_b" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
        QTest::newRow("reversal operator, with a quote") << "按照红冲操作员查询" << "王'五" << "2024-01-01" << "2024-12-31"
                                                         << QStringList{"03"};
        QTest::newRow("no match") << "按照红冲操作员查询" << "无此人" << "2024-01-01" << "2024-12-31" << QStringList{};
    }
    void searches()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        addSearchFixture();
        TfrmPuchList *f = openList();
        setRange(f, from, to);
        // The range is typed before the mode is chosen, because choosing 显示全部 runs the search at
        // once with the dates then shown.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::F4Keys));
        typeSearch(f, text);
        QCOMPARE(billNumbers(*f->billList()), prefixed(expected));
        // The 合计 row follows the receipts, so its index equals the number of receipts found; with
        // no match it is row 0.
        const int last = f->billList()->rowCount() - 1;
        QCOMPARE(last, expected.size());
        QCOMPARE(f->billList()->field(last, RcBillNo).toString(), QStringLiteral("合计:"));
        // A search makes its first receipt current: tails {"03", "02"} give ID-R-03. Without a
        // match no receipt is current.
        QCOMPARE(f->selectedBillId, expected.isEmpty() ? QString() : QStringLiteral("ID-R-") + expected.first());
        // Clearing the text gives the range alone, in every mode.
        typeSearch(f, QString());
        // A second model filled straight from the date filter serves as the reference, so the data
        // rows need no second list of expected numbers.
        billlist::PostedListModel range(okv::db(), receiptListKind());
        range.fill(billlist::HeaderFilter::dates(QDate::fromString(from, Qt::ISODate), QDate::fromString(to, Qt::ISODate)));
        QCOMPARE(billNumbers(*f->billList()), billNumbers(range));
        // Two empty lists would compare equal, so this makes sure that every range in the table
        // holds at least one receipt.
        QVERIFY(range.dataRowCount() > 0);
    }

    // Opening lists every posted receipt whatever the pickers show; choosing
    // 显示全部 runs the range at once, another mode waits for the text or 查询.
    void searchTriggers()
    {
        addSearchFixture();
        TfrmPuchList *f = openList();
        const QDate today = QDate::currentDate();
        QCOMPARE(f->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(f->DateTimePicker2->date(), today);
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        // The newest date comes first and the undated R-05 last. PostgreSQL puts nulls first in a
        // descending sort unless told otherwise, so this place has to be arranged.
        QCOMPARE(billNumbers(*f->billList()), prefixed({"04", "03", "02", "01", "05"}));
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-R-04"));
        QVERIFY(f->EditContent->hasFocus());

        setRange(f, "2024-05-01", "2024-05-31");
        // A date picker alone runs nothing.
        QCOMPARE(f->billList()->dataRowCount(), 5);
        // Choosing this mode leaves the five rows of the opening list as they are; the click on
        // SpeedButton4 then applies the range, and with the search field empty nothing else
        // narrows it.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按单据编号查询"), okvtest::Choose::MouseClick));
        QCOMPARE(f->billList()->dataRowCount(), 5);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(billNumbers(*f->billList()), prefixed({"03", "02", "01"}));
        f->EditContent->setFocus();
        // "-0" occurs in every number, so the results from here on differ by date alone.
        QTest::keyClicks(f->EditContent, QStringLiteral("-0"));
        setRange(f, "2024-05-02", "2024-05-31");
        f->EditContent->setFocus();
        // Return repeats the search with the text unchanged and the pickers moved: the start is
        // now 05-02, and R-01 of 05-01 drops out.
        QTest::keyClick(f->EditContent, Qt::Key_Return);
        QCOMPARE(billNumbers(*f->billList()), prefixed({"03", "02"}));
        setRange(f, "2024-05-01", "2024-06-30");
        // The field still holds "-0" here. The later end date adds R-04, and R-05 stays out
        // because a range is in force.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        QCOMPARE(billNumbers(*f->billList()), prefixed({"04", "03", "02", "01"}));
    }

    // The 合计 row is last on both engines and sums exactly the rows above it,
    // reversed receipts included; without rows its sums are empty.
    void totalsRow_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QStringList>("sums"); // 合计应付, 实际付款, 挂账金额 as shown
        // Sums of A, B and C: 12.5 + 0 + 24.75 = 37.25, 10 + 0 + 20 = 30 and 2.5 + 0 + 4.75 =
        // 7.25. D is pending, and its 99 would show at once if it were counted.
        QTest::newRow("all, the undated receipt before 合计") << "" << QStringList{"C", "A", "B"}
                                                           << QStringList{"37.25", "30", "7.25"};
        QTest::newRow("one by its number") << "A" << QStringList{"A"} << QStringList{"12.5", "10", "2.5"};
        QTest::newRow("none") << "无此单" << QStringList{} << QStringList{"", "", ""};
    }
    void totalsRow()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        QFETCH(QStringList, sums);
        addReceipt({"A", "2024-05-01", "S", "M", 12.5, 10, 2.5});
        addReceipt({"B", QVariant(), "S", "M", 0, 0, 0, QStringLiteral("已入库"), 1});
        addReceipt({"C", "2024-05-03", "S", "M", 24.75, 20, 4.75});
        addReceipt({"D", "2024-05-02", "S", "M", 99, 99, 0, QStringLiteral("待入库")});
        billlist::PostedListModel m(okv::db(), receiptListKind());
        // The empty text takes the opening filter, which has no dates and so includes the undated
        // B. The other rows use the number search over a range wide enough for every dated
        // receipt.
        m.fill(text.isEmpty() ? billlist::HeaderFilter::opening()
                              : billlist::postedSearchFilter(receiptListKind(), int(ReceiptSearch::ByBillNo), text,
                                                           QDate(2000, 1, 1), QDate(2100, 1, 1)));
        QCOMPARE(billNumbers(m), listed);
        const int last = m.rowCount() - 1;
        QCOMPARE(m.totalsRow(), last);
        QCOMPARE(m.field(last, RcBillNo).toString(), QStringLiteral("合计:"));
        QCOMPARE((QStringList{m.data(m.index(last, RcPayable)).toString(), m.data(m.index(last, RcPaid)).toString(),
                              m.data(m.index(last, RcOwed)).toString()}),
                 sums);
        // Apart from the caption and the three sums, these columns are null in the 合计 row, so
        // nothing of a receipt can be read from it.
        for (int c : {RcId, RcKey, RcDate, RcClerk, RcSupplier, RcRemark, RcDeliverer, RcOriginalNo, RcReversed})
            QVERIFY(m.field(last, c).isNull());
        // An empty ID and key 0 mark the row as no receipt. The form's selectedBillId is likewise
        // empty when this row is taken.
        QVERIFY(m.billId(last).isEmpty());
        QCOMPARE(m.billKey(last), 0);
    }

    // Reversed receipts are drawn red, others not; the 合计 row never.
    void reversedRowsRed()
    {
        // A is the newer one, so the rows are A at 0, B (reversed) at 1 and 合计 at 2.
        addReceipt({"A", "2024-05-02"});
        addReceipt({"B", "2024-05-01", "S", "M", 0, 0, 0, QStringLiteral("已入库"), 1});
        TfrmPuchList *f = openList();
        const billlist::PostedListModel *m = f->billList();
        // The column is hidden from the user but stays in the model, where the flag reads as the
        // text True or False.
        QVERIFY(f->DBGrid1->isColumnHidden(RcReversed));
        QCOMPARE(m->data(m->index(1, RcReversed)).toString(), QStringLiteral("True"));
        QCOMPARE(m->data(m->index(0, RcReversed)).toString(), QStringLiteral("False"));
        // Three columns from across the row are sampled, to show that the whole row is coloured
        // and not just one cell. A row without colour returns an invalid variant, which leaves the
        // view's own background in place.
        for (int c : {RcBillNo, RcPaid, RcChecker}) {
            QCOMPARE(qvariant_cast<QBrush>(m->data(m->index(1, c), Qt::BackgroundRole)).color(), QColor(Qt::red));
            QVERIFY(!m->data(m->index(0, c), Qt::BackgroundRole).isValid());
            QVERIFY(!m->data(m->index(2, c), Qt::BackgroundRole).isValid());
        }
    }

    // Click, Up and Down take a receipt row; the wheel takes any row, the
    // 合计 row emptying the lines; page keys, Home and End take none.
    void currentBillFollowsTheUser()
    {
        const QString a = addReceipt({"A", "2024-05-03"});
        const QString b = addReceipt({"B", "2024-05-02"});
        addLine(a, "001", "甲", 1, 1);
        addLine(b, "002", "乙", 1, 1);
        addLine(b, "003", "丙", 1, 1);
        TfrmPuchList *f = openList();
        QCOMPARE(f->PageControl1->tabText(0), QStringLiteral("入库明细"));
        for (int c : {RcId, RcKey, RcReversed})
            QVERIFY(f->DBGrid1->isColumnHidden(c));
        QVERIFY(f->DBGrid2->isColumnHidden(billlist::LnKey));
        QVERIFY(f->DBGrid2->isColumnHidden(billlist::LnId));
        // The 16 columns that exports() reads back, plus the hidden key and ID.
        QCOMPARE(f->DBGrid2->model()->columnCount(), 18);
        QCOMPARE(lineNames(*f->billLines()), QStringList{"甲"});

        okvtest::clickCell(f->DBGrid1, 1, RcSupplier);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
        // The 合计 row can be clicked, but the click does not take it: B stays current and its lines
        // stay on show.
        okvtest::clickCell(f->DBGrid1, 2, RcBillNo); // 合计
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QCOMPARE(f->selectedBillId, a);
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->selectedBillId, b);
        QTest::keyClick(f->DBGrid1, Qt::Key_Down); // onto 合计: highlighted only
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, b);
        // The highlight starts on row 2, and the keys are ordered so that each one has to move it,
        // to 0, 2, 0 and 2. Home and End need Ctrl, because without it a QTableView moves within
        // the row.
        for (auto [key, row] : {std::pair{Qt::Key_PageUp, 0}, std::pair{Qt::Key_End, 2}, std::pair{Qt::Key_Home, 0},
                                std::pair{Qt::Key_PageDown, 2}}) {
            QTest::keyClick(f->DBGrid1, key, key == Qt::Key_End || key == Qt::Key_Home ? Qt::ControlModifier
                                                                                       : Qt::NoModifier);
            QCOMPARE(f->DBGrid1->currentIndex().row(), row);
            QCOMPARE(f->selectedBillId, b);
        }
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
        // This puts the highlight on row 0 while B on row 1 is still current. The next notch gives
        // B and not the 合计 row, so the wheel counts from the highlight.
        QTest::keyClick(f->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        f->DBGrid1->setFocus();
        // 120 is one notch of the wheel in Qt, and a negative value turns it down by one row.
        okvtest::wheelOver(f->DBGrid1, -120);
        QCOMPARE(f->selectedBillId, b);
        okvtest::wheelOver(f->DBGrid1, -120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);
        // Two notches up, from row 2 over B to A; a current receipt is back and its lines are
        // loaded again.
        okvtest::wheelOver(f->DBGrid1, 120);
        okvtest::wheelOver(f->DBGrid1, 120);
        QCOMPARE(f->selectedBillId, a);
        QCOMPARE(lineNames(*f->billLines()), QStringList{"甲"});
        // The wheel over the focused lines moves among the lines only.
        okvtest::clickCell(f->DBGrid1, 1, RcBillNo);
        okvtest::clickCell(f->DBGrid2, 0, billlist::LnName);
        // B has two lines, so the second notch down stays on row 1. At the end of the lines the
        // wheel must not pass on to the receipts above, which would change the current receipt.
        for (auto [dy, row] : {std::pair{-120, 1}, std::pair{-120, 1}, std::pair{120, 0}}) {
            okvtest::wheelOver(f->DBGrid2, dy);
            QCOMPARE(f->DBGrid2->currentIndex().row(), row);
            QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
            QCOMPARE(f->selectedBillId, b);
        }
    }

    void deleteNeedsFlag51_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("visible");
        QTest::newRow("granted") << "True" << true;
        // Only the text True grants the right; a flag that was never set counts as refused.
        QTest::newRow("refused") << "False" << false;
        QTest::newRow("unset") << "" << false;
    }
    void deleteNeedsFlag51()
    {
        QFETCH(QString, flag);
        QFETCH(bool, visible);
        addReceipt({"A", "2024-05-03"});
        privilegeFlags[51] = flag;
        TfrmPuchList *f = openList();
        QCOMPARE(f->SpeedButton1->isVisible(), visible);
        QCOMPARE(f->SpeedButton1->text(), QStringLiteral("删除"));
        // A place of its own on the bar, apart from 红字反冲.
        if (visible)
            QVERIFY(!f->SpeedButton1->geometry().intersects(f->SpeedButton5->geometry()));
        okvtest::BoxRecorder boxes;
        // The handler is called directly because a hidden button cannot be clicked. Without the
        // flag it must refuse by itself, before any question is asked.
        f->SpeedButton1Click();
        // No answer is queued, and the recorder then lets the question through as a yes. With the
        // flag granted that means one box and no receipt left.
        QCOMPARE(boxes.boxes.size(), visible ? 1 : 0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单"), visible ? 0 : 1);
    }

    // 删除 takes the receipt whose lines are shown, not another highlighted
    // row; only its header goes: its lines, the goods row's stock and the
    // ledger stay. The list shows every receipt again, the first current.
    void deleteHeaderOnly()
    {
        const QString a = addReceipt({"A", "2024-05-03"});
        // The only supplier with a quote, so the search for ' below finds B alone.
        const QString b = addReceipt({"B", "2024-05-02", QStringLiteral("O'Brien")});
        addReceipt({"C", "2024-05-01"});
        addLine(b, "002", "乙", 3, 1);
        // Stock 8 is the 5 on hand before plus the 3 received. It must still read 8 after the
        // delete; 5 would mean that the receipt had been taken back out of stock.
        execute(m_db->fixture(), QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存) "
                                          "values ('G-002', '002', '乙', '一号仓', 8, 0)"));
        // The ledger entry points to B through 引用ID, so a delete that followed this link would
        // show in the counts below.
        execute(m_db->fixture(), QStringLiteral("insert into 出入库单 (ID, 引用ID, 单据编号, 制单日期, 单据类别) "
                                          "values ('L1', 'ID-B', 'RK-240502-001', '2024-05-02', '入库')"));
        execute(m_db->fixture(), QStringLiteral("insert into 出入库明细 (ID, 编号, 名称, 仓位, 数量, 结存, 原有库存数量, 类型) "
                                          "values ('L1', '002', '乙', '一号仓', 3, 8, 5, '入库')"));
        privilegeFlags[51] = QStringLiteral("True");
        TfrmPuchList *f = openList();
        // A search first: the delete lists every receipt afterwards.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照供应商查询"), okvtest::Choose::F4Keys));
        setRange(f, "2024-05-02", "2024-05-03");
        typeSearch(f, QStringLiteral("'"));
        QCOMPARE(billNumbers(*f->billList()), QStringList{"B"});
        QCOMPARE(f->selectedBillId, b);
        QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier); // the 合计 row highlighted, B current

        okvtest::BoxRecorder boxes;
        // The one queued answer refuses the first question, and all three receipts remain. The
        // second question has no queued answer and is taken as a yes.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单"), 3);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes.at(1).buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes.at(1).icon, okv::msg::Icon::Question);

        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单 where ID = 'ID-B'"), 0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单"), 2);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库明细 where ID = 'ID-B'"), 1);
        QCOMPARE(okvtest::readRow(okv::db(), "select 库存 from 货品目录").value("库存").toDouble(), 8.0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 出入库单"), 1);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 出入库明细"), 1);
        // A and C are listed although the bar still holds the supplier search for ', which matches
        // neither. The reload after a delete does not use the bar.
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"A", "C"}));
        QCOMPARE(f->selectedBillId, a);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
        // The bar keeps what the user left there.
        QCOMPARE(f->EditContent->text(), QStringLiteral("'"));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("按照供应商查询"));
    }

    void exports()
    {
        // The leading zeros show whether the number is exported as text; as a numeric cell it
        // would read 12.
        const QString a = addReceipt({"0012", "2024-05-01", QStringLiteral("DW01.甲厂"), QStringLiteral("E01.张三"), 12.5,
                                      10, 2.5});
        addReceipt({"0013", "2024-05-02", QStringLiteral("DW02.乙厂"), QStringLiteral("E02.李四"), 7.5, 7.5, 0});
        for (int i = 1; i <= 3; ++i)
            addLine(a, QStringLiteral("00%1").arg(i), QStringLiteral("货品%1").arg(i), i, 1.5);
        TfrmPuchList *f = openList();
        QString path;
        // Catches the path of the written file in place of opening it. An empty path therefore
        // means that nothing was exported.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;

        // Nothing while the 合计 row is highlighted.
        QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        // This export looks at the highlighted row: 0013 is still current here, yet nothing
        // happens. Delete, print and reversal go by the current receipt.
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(path.isEmpty());
        QTest::keyClick(f->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        // Cancel at the confirmation has to end the export before a file is written.
        boxes.answers << QMessageBox::Cancel;
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QVERIFY(path.isEmpty());
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton6, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        {
            xlsx::Workbook book;
            QString error;
            QVERIFY2(book.open(path, &error), qPrintable(error));
            const xlsx::Rows rows = book.sheet(0, &error);
            QCOMPARE(rows.size(), 4); // captions, two receipts, 合计; no count row
            QStringList captions;
            // Thirteen captions and one cell beyond them. The empty fourteenth shows that the
            // hidden ID, key and reversal columns are not exported.
            for (int c = 0; c < 14; ++c)
                captions << xlsx::cellAt(rows, 0, c).text;
            QCOMPARE(captions, (QStringList{"单据编号", "开单日期", "开单人", "供应商", "合计应付", "实际付款", "挂账金额",
                                            "备注", "送货员", "验收员", "收货员", "复核员", "原始编号", ""}));
            // Row 0 holds the captions and row 1 the newer 0013, so 0012 is in row 2.
            QCOMPARE(xlsx::cellAt(rows, 2, 0).type, xlsx::Cell::Text);
            QCOMPARE(xlsx::cellAt(rows, 2, 0).text, QStringLiteral("0012"));
            QCOMPARE(xlsx::cellAt(rows, 2, 1).text, QStringLiteral("2024-05-01"));
            QCOMPARE(xlsx::cellAt(rows, 2, 3).text, QStringLiteral("DW01.甲厂"));
            QCOMPARE(xlsx::cellAt(rows, 2, 4).number, 12.5);
            QCOMPARE(xlsx::cellAt(rows, 2, 6).number, 2.5);
            QCOMPARE(xlsx::cellAt(rows, 2, 7).text, QStringLiteral("备注'0012"));
            QCOMPARE(xlsx::cellAt(rows, 2, 12).text, QStringLiteral("CG-0012"));
            QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计:"));
            QCOMPARE(xlsx::cellAt(rows, 3, 1).type, xlsx::Cell::Empty);
            // 12.5 + 7.5 = 20 payable, 10 + 7.5 = 17.5 paid and 2.5 + 0 = 2.5 owed, stored as
            // numbers and not as text.
            QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 20.0);
            QCOMPARE(xlsx::cellAt(rows, 3, 5).number, 17.5);
            QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 2.5);
        }
        // The lines of the current receipt (0013 is first; take 0012).
        okvtest::clickCell(f->DBGrid1, 1, RcBillNo);
        boxes.boxes.clear();
        path.clear();
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QStringList captions;
        // Sixteen captions and an empty seventeenth cell, so the hidden key and ID of the lines
        // stay out as well.
        for (int c = 0; c < 17; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "辅助数量", "辅助单位", "供应商",
                                        "条码", "仓位", "类别", "结存", "原有库存数量", "换算比率", ""}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("001"));
        QCOMPARE(xlsx::cellAt(rows, 3, 1).text, QStringLiteral("货品3"));
        // Third line, quantity 3 at 1.5: amount 4.5 and balance 5 + 3 = 8.
        QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 3.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 4.5);
        QCOMPARE(xlsx::cellAt(rows, 3, 10).text, QStringLiteral("0690003"));
        QCOMPARE(xlsx::cellAt(rows, 3, 11).text, QStringLiteral("一号仓"));
        QCOMPARE(xlsx::cellAt(rows, 3, 12).text, QStringLiteral("紧固件"));
        QCOMPARE(xlsx::cellAt(rows, 3, 13).number, 8.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 14).number, 5.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 15).number, 10.0);
        // Unlike the receipt export, this one ends with a count row: captions, three lines and the
        // count make five rows.
        QCOMPARE(xlsx::cellAt(rows, 4, 0).text, QStringLiteral("满足条件记录的总数为：3条"));
        QCOMPARE(rows.size(), 5);
    }

    // Without the reversal dialog the button stays disabled and does nothing.
    void reversalDisabledWithoutOpener()
    {
        addReceipt({"A", "2024-05-03"});
        TfrmPuchList *f = openList();
        QCOMPARE(f->SpeedButton5->text(), QStringLiteral("红字反冲"));
        QVERIFY(!f->SpeedButton5->isEnabled());
        okvtest::BoxRecorder boxes;
        // A click on a disabled button has no effect, so the handler is also called directly to
        // show that it checks for the opener itself.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        f->SpeedButton5Click();
        QVERIFY(boxes.boxes.isEmpty());
        // init() does not set these two, and reversalLaunch() leaves them filled. Qt Test runs the
        // slots in the order of their declaration, which puts this test first.
        QCOMPARE(reversalKind, 0);
        QVERIFY(currentBillId.isEmpty());
    }

    // The launch hands over the shown receipt; the flag is read from the
    // database, so a receipt reversed since the list was read is refused.
    void reversalLaunch()
    {
        const QString a = addReceipt({"A", "2024-05-03"});
        const QString b = addReceipt({"B", "2024-05-02", "S", "M", 0, 0, 0, QStringLiteral("已入库"), 1});
        addReceipt({"C", "2024-05-01"});
        int opened = 0;
        // The dialog as the reversal will run it: it marks the receipt reversed.
        reversalDialogOpener = [&opened] {
            // Uses currentBillId, so the launch has to set it before it calls the opener.
            ++opened;
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 采购入库单 set 是否红冲 = 1 where ID = :id"), {{"id", currentBillId}});
        };
        // Any value other than the launch's own would do; the check after the launch shows that
        // billKind is left alone.
        billKind = 4;
        TfrmPuchList *f = openList();
        QVERIFY(f->SpeedButton5->isEnabled());
        okvtest::BoxRecorder boxes;

        // B was stored as reversed, so the launch is refused with a message and the dialog is not
        // opened.
        okvtest::clickCell(f->DBGrid1, 1, RcBillNo);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"此项采购单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 0);

        okvtest::clickCell(f->DBGrid1, 0, RcBillNo);
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown); // highlight moves, A stays current
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(opened, 1);
        QCOMPARE(currentBillId, a);
        // The remark is handed over together with the ID, its quote intact.
        QCOMPARE(reversalRemark, QStringLiteral("备注'A"));
        QCOMPARE(reversalKind, 1);
        QCOMPARE(billKind, 4);
        // Not reloaded: the row still reads as not reversed, the launch refuses.
        QVERIFY(!f->billList()->isReversed(0));
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"此项采购单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 1);

        // On the 合计 row (taken by the wheel) nothing happens.
        f->DBGrid1->setFocus();
        // With A, B and C above it, 合计 is row 3. Three notches reach it from any row, and further
        // notches stay on the last one.
        okvtest::wheelOver(f->DBGrid1, -120);
        okvtest::wheelOver(f->DBGrid1, -120);
        okvtest::wheelOver(f->DBGrid1, -120);
        QVERIFY(f->selectedBillId.isEmpty());
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(opened, 1);
        // Two reversed receipts: B from the fixture and A, marked by the opener. The refused
        // launches changed nothing.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单 where 是否红冲 = 1"), 2);
        QCOMPARE(okvtest::readRow(okv::db(), "select ID from 采购入库单 where 单据编号 = 'B'").value("ID").toString(), b);
    }

    // 入库单 prints the current receipt, not the highlighted row; the list
    // shows that receipt alone during the preview and every receipt after it.
    void printCurrentReceipt_data()
    {
        QTest::addColumn<int>("signature");
        QTest::addColumn<QString>("memo28");
        QTest::newRow("with names") << 0 << "送货员:E05.送货";
        // With signature 1 only the caption is printed and the name is left out.
        QTest::newRow("signature words") << 1 << "送货员:";
    }
    void printCurrentReceipt()
    {
        QFETCH(int, signature);
        QFETCH(QString, memo28);
        // The company name is printed in front of the report title: 甲公司 gives 甲公司采购入库单.
        execute(m_db->fixture(), QStringLiteral("insert into 基本信息 (公司名称) values ('甲公司')"));
        printSignature = signature;
        addReceipt({"A", "2024-05-03"});
        const QString b = addReceipt({"B", "2024-05-02", QStringLiteral("DW02.乙厂"), "M", 26, 20, 6});
        addReceipt({"C", "2024-05-01"});
        // Amounts 2 × 3 = 6 and 4 × 5 = 20 add up to the 26 payable in the header. The auxiliary
        // quantities 0.2 and 0.4 give the 0.6 expected in Memo25.
        addLine(b, "001", "螺栓", 2, 3);
        addLine(b, "002", "垫片", 4, 5);
        TfrmPuchList *f = openList();
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按单据编号查询"), okvtest::Choose::F4Keys));
        // The range leaves out A of 05-03, so the list after the preview can be told apart from
        // the one the bar asks for.
        setRange(f, "2024-05-01", "2024-05-02");
        typeSearch(f, QStringLiteral("B"));
        QCOMPARE(billNumbers(*f->billList()), QStringList{"B"});
        typeSearch(f, QString());
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"B", "C"}));
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown); // highlight on 合计, B current

        // The callback reads the list while the preview is open, the only moment when it holds the
        // single receipt.
        okvtest::PreviewRecorder preview([&] { return billNumbers(*f->billList()); });
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("入库单"));
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(preview.modal.shown, QStringList{"ReportPreview"});
        QCOMPARE(preview.printed.size(), 1);
        QCOMPARE(preview.duringPreview, QStringList{"B"});
        const report::Layout &l = preview.printed.first();
        QCOMPARE(okvtest::textsOf(l, "Memo1"), QStringList{"甲公司采购入库单"});
        QCOMPARE(okvtest::textsOf(l, "Memo2"), QStringList{"供应商单位:"});
        QCOMPARE(okvtest::textsOf(l, "Memo9"), QStringList{"B"});
        QCOMPARE(preview.documents, QStringList{"B"});
        QCOMPARE(okvtest::textsOf(l, "Memo5"), QStringList{"2024-05-02"});
        QCOMPARE(okvtest::textsOf(l, "Memo3"), QStringList{"DW02.乙厂"});
        QCOMPARE(okvtest::textsOf(l, "Memo7"), QStringList{"备注'B"});
        QCOMPARE(okvtest::textsOf(l, "Memo8"), QStringList{"20"});
        QCOMPARE(okvtest::textsOf(l, "Memo11"), QStringList{"6"});
        QCOMPARE(okvtest::textsOf(l, "Memo27"), QStringList{"26"});
        QCOMPARE(okvtest::textsOf(l, "Memo26"), QStringList{"6"});
        QCOMPARE(okvtest::textsOf(l, "Memo25"), QStringList{"0.6"});
        QCOMPARE(okvtest::textsOf(l, "Memo28"), QStringList{memo28});
        // Builds the checker's text from the deliverer's: 送货员:E05.送货 becomes 复核员:E08.复核, and the
        // bare caption becomes 复核员:. The replacements work on a copy, since replace() changes the
        // string it is called on.
        QCOMPARE(okvtest::textsOf(l, "Memo31"), QStringList{QString(memo28).replace("送货", "复核").replace("E05", "E08")});
        QCOMPARE(okvtest::textsOf(l, "Memo4"), QStringList{bannerLine});
        QCOMPARE(okvtest::textsOf(l, "Memo18"), (QStringList{"螺栓", "垫片"}));
        QCOMPARE(okvtest::textsOf(l, "Memo21"), (QStringList{"2", "4"}));
        QCOMPARE(okvtest::textsOf(l, "Memo22"), (QStringList{"个", "个"}));
        QCOMPARE(okvtest::textsOf(l, "Memo24"), (QStringList{"6", "20"}));
        for (const char *band : {"报表标题1", "主项头1", "主项脚1", "页脚1"})
            QVERIFY2(hasBand(l, QString::fromUtf8(band)), band);
        // Afterwards every receipt again, whatever the bar shows, B current.
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"A", "B", "C"}));
        // B was on row 0 before printing and is on row 1 now that A is listed again, so it is
        // found by its ID and not by its old row.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"螺栓", "垫片"}));
    }

    // No posted receipt: the 合计 row alone with empty sums; print, delete,
    // reversal and both exports do nothing.
    void emptyList()
    {
        addReceipt({"P", "2024-05-01", "S", "M", 5, 5, 0, QStringLiteral("待入库")});
        // With the flag granted and an opener set, the delete and reversal buttons are ready for
        // use. Only the lack of a receipt can stop them.
        privilegeFlags[51] = QStringLiteral("True");
        int opened = 0;
        reversalDialogOpener = [&opened] { ++opened; };
        TfrmPuchList *f = openList();
        const billlist::PostedListModel *m = f->billList();
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->field(0, RcBillNo).toString(), QStringLiteral("合计:"));
        // The sums read as empty text and not as 0 when there is nothing to add up.
        for (int c : {RcPayable, RcPaid, RcOwed})
            QCOMPARE(m->data(m->index(0, c)).toString(), QString());
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);

        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::ModalRecorder modal;
        okvtest::BoxRecorder boxes;
        for (QPushButton *b : {f->SpeedButton3, f->SpeedButton1, f->SpeedButton5, f->SpeedButton6, f->SpeedButton2})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(modal.shown.isEmpty());
        QVERIFY(path.isEmpty());
        QCOMPARE(opened, 0);
        // The pending receipt, though not listed, is still in the table after the click on delete.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购入库单"), 1);
    }

    // From the menu: one maximised list, the other children closed; the form
    // variable is cleared when it closes.
    void openFromMenu()
    {
        addReceipt({"A", "2024-05-03"});
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget() passes ownership to the caller, so the test holds the area in a
        // unique_ptr. It is declared after main and is therefore destroyed before it.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerPurchasingMenu(&main);
        QAction *item = main.item(QStringLiteral("N16"));
        QVERIFY(item->isEnabled());
        main.item(QStringLiteral("N15"))->trigger(); // another list, closed by this one
        item->trigger();
        // The second trigger must not leave a second list; one child window is expected below.
        item->trigger();
        // Windows released with deleteLater() wait for an event loop, which does not run inside a
        // test. Without this call closed children could still be counted.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), frmPuchList.data());
        QCOMPARE(frmPuchList->windowTitle(), QStringLiteral("采购入库单"));
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[采购入库单]"));
        QCOMPARE(frmPuchList->selectedBillId, QStringLiteral("ID-A"));
        subs[0]->close();
        // The form is deleted by a deferred event too, and the guarded pointer turns null only
        // when that has run.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmPuchList.isNull());
        // main is a local variable, so the global pointer is cleared before it goes out of scope.
        frmMain = nullptr;
    }
};

// QTEST_MAIN creates the application object and runs the class. The moc output is included after
// it because the Q_OBJECT class is declared in a .cpp file and not in a header.
QTEST_MAIN(TestReceiptList)
#include "tst_receipt_list.moc"
