// The lists of audited purchase orders and of purchase bills (one window, two
// configurations): searches, the 合计 row, the current bill, delete behind
// flag 51, the exports read back, the menu; and the four stored purchase
// prints (audit, approval, both lists).

#include "AppConfig.h"
#include "PurchaseAudit.h"
#include "PurchaseLists.h"
#include "PurchasingMenu.h"
#include "TestSupport.h"
#include "formALPuch.h"
#include "formAlPuchList.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuchAud.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialog>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QtTest>

using namespace okv;
using namespace okv::purchasing;

namespace {

// The numbers matter: tests store them in an int column and write 1 - list to reach the other
// table, so Orders (0) gives 1 and Bills (1) gives 0. A third value would break that.
enum List { Orders = 0, Bills = 1 };

// The kind supplies headerTable and lineTable, so one test body serves both lists. Whatever is not
// Orders is taken as bills.
const PurchaseListKind &kindOf(int list)
{
    return list == Orders ? orderListKind() : billListKind();
}

// A header in the list's table; ID is "ID-" + the number.
QString addHeader(int list, const QString &no, const QVariant &date, const QString &supplier, const QString &manager,
                  const QVariant &total, const QString &state = QStringLiteral("已审核"))
{
    // The ID depends on the number alone, so the same number put in both tables gives two rows
    // sharing one ID. The delete and print tests use this to pair an order with its bill.
    const QString id = QStringLiteral("ID-") + no;
    // The table name goes in through arg() because SQL cannot bind an identifier; the values are
    // bound. Rows are written through the fixture connection, while the models and forms read
    // through okv::db().
    Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人) "
                                    "values (:no, :date, :manager, :supplier, :total, :id, :remark, :state, 'E07.开票', "
                                    "'E08.申请')").arg(kindOf(list).headerTable));
    // The remark carries a single quote, as in 备注'0012, so the export and print tests also show
    // that a quote comes through unchanged.
    q.exec({{"no", no}, {"date", date}, {"manager", manager}, {"supplier", supplier}, {"total", total}, {"id", id},
            {"remark", QStringLiteral("备注'") + no}, {"state", state}});
    return id;
}

// The derived columns agree with each other: 辅助数量 is the quantity over the fixed 换算比率 of 10, and
// 金额 is quantity times price. Quantity 2 at price 3 gives 0.2 and 6; number 003 gets the barcode
// 0690003.
void addLine(const QString &table, const QString &id, const QString &no, const QString &name, double qty, double price)
{
    Sql q(okvtest::TestDatabase::fixture(), QStringLiteral("insert into %1 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, "
                                    "仓位, 供应商, 类别, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, "
                                    ":amount, :id, :barcode, '一号仓', 'DW001.东方五金', '紧固件', 10)").arg(table));
    q.exec({{"no", no}, {"name", name}, {"aux", qty / 10}, {"qty", qty}, {"price", price}, {"amount", qty * price},
            {"id", id}, {"barcode", QStringLiteral("0690") + no}});
}

// X-01 … X-04 listed by date; X-05 pending, never listed; X-06 without a date.
void addSearchFixture(int list)
{
    // The prefixes must match those in withPrefix(), which rebuilds the expected numbers from
    // their tails.
    const QString p = list == Orders ? QStringLiteral("CGDH-") : QStringLiteral("CG-");
    // 01 and 03 lie exactly on the first and last day of May, which tests that both bounds count;
    // 04 falls one day after.
    addHeader(list, p + "01", "2024-05-01", QStringLiteral("DW01.东方五金"), QStringLiteral("E01.张三"), 10);
    addHeader(list, p + "02", "2024-05-10", QStringLiteral("DW02.O'Brien"), QStringLiteral("E02.a_b"), 20);
    addHeader(list, p + "03", "2024-05-31", QStringLiteral("DW03.100%五金"), QStringLiteral("E01.张三"), 30);
    addHeader(list, p + "04", "2024-06-01", QStringLiteral("DW01.东方五金"), QStringLiteral("E03.axb"), 40);
    // Date, supplier and manager would all match the May searches, so only the state can keep this
    // one out of a result.
    addHeader(list, p + "05", "2024-05-15", QStringLiteral("DW01.东方五金"), QStringLiteral("E01.张三"), 50,
              QStringLiteral("待审核"));
    // With no date it can appear only where no range is applied, which is the opening list.
    addHeader(list, p + "06", QVariant(), QStringLiteral("DW01.东方五金"), QStringLiteral("E01.张三"), 60);
}

// Loops to dataRowCount(), not rowCount(), so the closing 合计 row is not taken for a bill.
QStringList billNumbers(const PurchaseListModel &m)
{
    QStringList l;
    for (int r = 0; r < m.dataRowCount(); ++r)
        l << m.field(r, PlBillNo).toString();
    return l;
}

// Unlike the bill list, the lines model has no closing row here: rowCount() is the number of
// lines, and 0 when no bill is current.
QStringList lineNames(const PurchaseLinesModel &m)
{
    QStringList l;
    for (int r = 0; r < m.rowCount(); ++r)
        l << m.field(r, PnName).toString();
    return l;
}

// Turns tails into full numbers in the given order: for Orders, 04 and 02 become CGDH-04 and
// CGDH-02; for Bills, CG-04 and CG-02.
QStringList withPrefix(int list, const QStringList &tails)
{
    QStringList out;
    for (const QString &t : tails)
        out << (list == Orders ? QStringLiteral("CGDH-") : QStringLiteral("CG-")) + t;
    return out;
}

// Key presses and focus checks need an active window, so this waits for activation after showing.
// qFail() marks the test as failed but does not leave it, so the caller runs on.
void showActive(QWidget *w)
{
    w->resize(1600, 700);
    w->show();
    w->activateWindow();
    if (!QTest::qWaitForWindowActive(w))
        QTest::qFail("the window did not become active", __FILE__, __LINE__);
}

// The new form is stored in its global pointer before it is shown. cleanup() deletes through that
// pointer, so a test that stops halfway still gets its window removed.
PurchaseListForm *openList(int list)
{
    PurchaseListForm *f = nullptr;
    if (list == Orders)
        f = frmAlPuchList = new TfrmAlPuchList;
    else
        f = frmALPuch = new TfrmALPuch;
    showActive(f);
    return f;
}

void clickRow(QTableView *grid, int row, int column)
{
    okvtest::clickCell(grid, row, column);
}

// dy uses Qt's wheel units, where 120 is one notch. In these tests -120 moves one row down and 120
// one row up.
void wheel(QTableView *grid, int dy)
{
    okvtest::wheelOver(grid, dy);
}

// The date pickers as a person sets them: the day typed over each field.
void setRange(PurchaseListForm *f, const QString &from, const QString &to)
{
    okvtest::typeDate(f->DateTimePicker1, from);
    okvtest::typeDate(f->DateTimePicker2, to);
    // Reading both dates back catches typing that one of the fields did not accept. A failing
    // QCOMPARE returns from this helper only, not from the test that called it.
    QCOMPARE(f->DateTimePicker1->date(), QDate::fromString(from, Qt::ISODate));
    QCOMPARE(f->DateTimePicker2->date(), QDate::fromString(to, Qt::ISODate));
}

using okvtest::textsOf;

// Bands are recognised by the text items printed in them, on any page; a band that printed no text
// counts as absent.
bool hasBand(const report::Layout &layout, const QString &band)
{
    for (const report::Page &p : layout.pages)
        for (const report::TextItem &t : p.items)
            if (t.band == band)
                return true;
    return false;
}

} // namespace

// Qt Test calls init() and cleanup() around each data row as well as each plain test, so no row
// sees bills, flags or windows left by the one before. Tests may therefore reuse the same numbers
// and IDs.
class TestPurchaseLists : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Layouts in the order their previews opened. Its size is the number of prints made, which is
    // how tests show that a click printed nothing.
    QList<report::Layout> m_printed;

    // Records every preview's pages; other dialogs are closed.
    void recordPreviews(okvtest::ModalRecorder &modal)
    {
        // The layout is copied while the dialog still exists, from a property the preview carries.
        // Returning 0 goes for previews and other dialogs alike, so a test is not held up waiting
        // for a person.
        modal.handler = [this](QDialog *d) {
            if (d->objectName() == QLatin1String("ReportPreview"))
                m_printed << qvariant_cast<report::Layout>(d->property("reportLayout"));
            return 0;
        };
    }

private slots:
    void initTestCase()
    {
        // A skip raised in initTestCase() skips the whole class, so the tests below need no check
        // of their own.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel 进销存");
        // Differs on purpose from the 甲公司 that prints() stores in 基本信息, so a printed title shows
        // which of the two sources it was built from.
        companyName = QStringLiteral("乙公司");
    }

    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Empty flags mean nothing is granted: with flag 51 unset the delete button stays hidden.
        // Tests that delete must set it before opening the window.
        privilegeFlags.fill(QString());
        printSignature = 0;
        m_printed.clear();
    }

    void cleanup()
    {
        // The windows go before the database reset below, since their models read from it.
        // Deleting a null pointer does nothing, so tests that opened no window pass through here
        // too.
        delete frmAlPuchList.data();
        delete frmALPuch.data();
        delete frmPuchAud.data();
        // exports() installs a lambda that refers to one of its local variables; it must not stay
        // installed once that test has returned.
        okv::workbook::setOpenerForTesting({});
        // Undoes failedApprovalPrintKeepsTheApproval(), which points this at an empty folder;
        // later prints would otherwise fail as well.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        m_db.reset();
    }

    void searches_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<int>("mode"); // -1: the opening
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QStringList>("expected"); // number tails, newest first
        // The mode column is an int so that it can also hold -1, hence the cast from ListSearch
        // here and back again in searches().
        const auto M = [](ListSearch m) { return int(m); };
        for (int list : {int(Orders), int(Bills)}) {
            const char *l = list == Orders ? "orders: " : "bills: ";
            // Puts the list's name before the row name, as in "orders: supplier", so a failure
            // report tells which of the two configurations broke.
            const auto row = [l](const char *name) -> QTestData & {
                return QTest::newRow(qPrintable(QString::fromUtf8(l) + QString::fromUtf8(name)));
            };
            // 06 comes last although the order is newest first: a bill without a date sorts after
            // the dated ones. 05 is missing because of its state.
            row("opening ignores the dates") << list << -1 << "" << "" << "" << QStringList{"04", "03", "02", "01", "06"};
            row("both bounds included") << list << M(ListSearch::All) << "" << "2024-05-01" << "2024-05-31"
                                        << QStringList{"03", "02", "01"};
            row("range inside") << list << M(ListSearch::All) << "" << "2024-05-02" << "2024-05-30" << QStringList{"02"};
            // Were the text used here, 01 alone would be left; the expected three bills show it is
            // not.
            row("显示全部 ignores the text") << list << M(ListSearch::All) << "01" << "2024-05-01" << "2024-05-31"
                                            << QStringList{"03", "02", "01"};
            row("empty text is the range alone") << list << M(ListSearch::BySupplier) << "" << "2024-05-10" << "2024-06-01"
                                                 << QStringList{"04", "03", "02"};
            row("bill number") << list << M(ListSearch::ByBillNo) << "-02" << "2024-01-01" << "2024-12-31" << QStringList{"02"};
            // The number does match 04, but that bill is dated one day past the upper bound, so
            // text and range must both hold.
            row("bill number within the range") << list << M(ListSearch::ByBillNo) << "-04" << "2024-05-01" << "2024-05-31"
                                                << QStringList{};
            row("supplier") << list << M(ListSearch::BySupplier) << "东方" << "2024-01-01" << "2024-12-31"
                            << QStringList{"04", "01"};
            row("a quote is plain text") << list << M(ListSearch::BySupplier) << "O'Brien" << "2024-01-01" << "2024-12-31"
                                         << QStringList{"02"};
            // Taken as a wildcard, 0%五 would also match DW01.东方五金, which has a 0 and later 五, and
            // so bring in 01 and 04. Read literally it fits only 100%五金.
            row("% is literal") << list << M(ListSearch::BySupplier) << "0%五" << "2024-01-01" << "2024-12-31"
                                << QStringList{"03"};
            row("manager") << list << M(ListSearch::ByManager) << "张三" << "2024-01-01" << "2024-12-31"
                           << QStringList{"03", "01"};
            // As a one-character wildcard the underscore would also match E03.axb and bring in 04.
            row("_ is literal") << list << M(ListSearch::ByManager) << "a_b" << "2024-01-01" << "2024-12-31"
                                << QStringList{"02"};
        }
    }
    void searches()
    {
        QFETCH(int, list);
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QStringList, expected);
        addSearchFixture(list);
        // The other table holds a bill that must never show here.
        addHeader(1 - list, QStringLiteral("OTHER-01"), "2024-05-10", QStringLiteral("DW01.东方五金"),
                  QStringLiteral("E01.张三"), 1);
        PurchaseListModel m(okv::db(), kindOf(list));
        // Only the chosen branch is evaluated, so the empty dates of the opening row are never
        // parsed.
        m.fill(mode < 0 ? billlist::HeaderFilter::opening()
                        : listSearchFilter(ListSearch(mode), text, QDate::fromString(from, Qt::ISODate),
                                           QDate::fromString(to, Qt::ISODate)));
        QCOMPARE(billNumbers(m), withPrefix(list, expected));
        // The extra row is 合计, and it is there even when no bill matches: the row "bill number
        // within the range" expects 0 + 1 = 1.
        QCOMPARE(m.rowCount(), expected.size() + 1);
        QCOMPARE(m.field(expected.size(), PlBillNo).toString(), QStringLiteral("合计:"));
    }

    void searchTriggersInWindow_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("orders") << int(Orders);
        QTest::newRow("bills") << int(Bills);
    }
    void searchTriggersInWindow()
    {
        QFETCH(int, list);
        addSearchFixture(list);
        PurchaseListForm *f = openList(list);
        // Opening: every approved bill, although the pickers show this month.
        const QDate today = QDate::currentDate();
        QCOMPARE(f->DateTimePicker1->date(), QDate(today.year(), today.month(), 1));
        QCOMPARE(f->DateTimePicker2->date(), today);
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"04", "03", "02", "01", "06"}));
        // Opening makes the top row current, here the newest bill, without any click.
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-") + withPrefix(list, {"04"}).first());
        QVERIFY(f->EditContent->hasFocus());

        setRange(f, "2024-05-01", "2024-05-31");
        // Typed while the mode is 显示全部: the range alone.
        f->EditContent->setFocus();
        QTest::keyClicks(f->EditContent, QStringLiteral("-02"));
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"03", "02", "01"}));
        // Choosing another mode runs nothing until 查询.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按单据编号查询"), okvtest::Choose::F4Keys));
        // Still the three bills of the earlier search: by number, -02 would have left one.
        QCOMPARE(f->billList()->dataRowCount(), 3);
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"02"}));
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-") + withPrefix(list, {"02"}).first());
        // Each change of the text searches, and Enter does.
        f->EditContent->setFocus();
        // Backspace leaves "-0", which 01, 02 and 03 all contain; 04 contains it too but lies
        // outside May.
        QTest::keyClick(f->EditContent, Qt::Key_Backspace);
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"03", "02", "01"}));
        // Moving the start to 2 May drops 01, so the next result proves that Enter searched again
        // with the new dates.
        setRange(f, "2024-05-02", "2024-05-31");
        f->EditContent->setFocus();
        QTest::keyClick(f->EditContent, Qt::Key_Return);
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"03", "02"}));
        // 显示全部 chosen runs the range at once, whatever the text.
        setRange(f, "2024-05-01", "2024-06-30");
        // The end is now 30 June, so 04 comes back. 06 stays out because a range is still applied,
        // unlike at opening.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::MouseClick));
        QCOMPARE(billNumbers(*f->billList()), withPrefix(list, {"04", "03", "02", "01"}));
        // No match: the 合计 row alone, empty; no current bill, no lines.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照负责人查询"), okvtest::Choose::F4Keys));
        f->EditContent->setFocus();
        // No manager in the fixture contains zz, so this reaches the empty result in a mode that
        // does use the text.
        QTest::keyClicks(f->EditContent, QStringLiteral("zz"));
        QCOMPARE(f->billList()->rowCount(), 1);
        // With nothing to add up the total is shown as empty text, not as 0.
        QCOMPARE(f->billList()->data(f->billList()->index(0, PlTotal)).toString(), QString());
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);
    }

    void totalsRow_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("bills");
        QTest::addColumn<QString>("shown");
        for (int list : {int(Orders), int(Bills)}) {
            const QString l = list == Orders ? QStringLiteral("orders: ") : QStringLiteral("bills: ");
            QTest::newRow(qPrintable(l + "all, the undated bill before the 合计 row")) << list << "" << 3 << "36.75";
            QTest::newRow(qPrintable(l + "none: the sum is empty")) << list << "无此单" << 0 << "";
        }
    }
    void totalsRow()
    {
        QFETCH(int, list);
        QFETCH(QString, text);
        QFETCH(int, bills);
        QFETCH(QString, shown);
        // A and C give 12.5 + 24.25 = 36.75. B's null total adds nothing but B still counts as a
        // bill, so three are listed. D is cancelled, and its 99 would show in the sum if it were
        // let in.
        addHeader(list, "A", "2024-05-01", "S", "M", 12.5);
        addHeader(list, "B", QVariant(), "S", "M", QVariant());
        addHeader(list, "C", "2024-05-03", "S", "M", 24.25);
        addHeader(list, "D", "2024-05-02", "S", "M", 99, QStringLiteral("取消"));
        PurchaseListModel m(okv::db(), kindOf(list));
        // The range from 2000 to 2100 covers the dated bills, so in the "none" row it is the text
        // that empties the list.
        m.fill(text.isEmpty() ? billlist::HeaderFilter::opening()
                              : listSearchFilter(ListSearch::ByBillNo, text, QDate(2000, 1, 1), QDate(2100, 1, 1)));
        QCOMPARE(m.dataRowCount(), bills);
        const int last = m.rowCount() - 1;
        QCOMPARE(m.totalsRow(), last);
        QCOMPARE(m.field(last, PlBillNo).toString(), QStringLiteral("合计:"));
        QCOMPARE(m.data(m.index(last, PlTotal)).toString(), shown);
        // The closing row carries only its label and the sum. A null ID is what marks it as no
        // bill.
        for (int c : {PlId, PlKey, PlDate, PlManager, PlSupplier, PlRemark})
            QVERIFY(m.field(last, c).isNull());
        // PostgreSQL puts nulls first in a plain descending sort, so having B last depends on the
        // query's own ordering. This check guards it.
        if (bills)
            QCOMPARE(m.field(last - 1, PlBillNo).toString(), QStringLiteral("B"));
    }

    // Click, Up and Down take a bill row; the wheel takes any row, the 合计 row emptying the lines.
    void currentBillFollowsTheUser()
    {
        // A is newer than B, so the grid shows A in row 0, B in row 1 and 合计 in row 2; the row
        // numbers below rely on that.
        const QString a = addHeader(Bills, "CG-A", "2024-05-03", "S", "M", 1);
        const QString b = addHeader(Bills, "CG-B", "2024-05-02", "S", "M", 2);
        addLine(QStringLiteral("采购明细"), a, "001", "甲", 1, 1);
        addLine(QStringLiteral("采购明细"), b, "002", "乙", 1, 1);
        addLine(QStringLiteral("采购明细"), b, "003", "丙", 1, 1);
        PurchaseListForm *f = openList(Bills);
        // The ID and key columns stay in the models, where the form needs them, but a person does
        // not see them in either grid.
        QVERIFY(f->DBGrid1->isColumnHidden(PlId));
        QVERIFY(f->DBGrid1->isColumnHidden(PlKey));
        QVERIFY(f->DBGrid2->isColumnHidden(PnKey));
        QVERIFY(f->DBGrid2->isColumnHidden(PnId));
        QCOMPARE(f->PageControl1->tabText(0), QStringLiteral("采购明细"));
        QCOMPARE(f->SpeedButton3->text(), QStringLiteral("采购单"));
        QCOMPARE(lineNames(*f->billLines()), QStringList{"甲"});

        clickRow(f->DBGrid1, 1, PlBillNo);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
        // A click on the 合计 row leaves the bill current.
        clickRow(f->DBGrid1, 2, PlBillNo);
        QCOMPARE(f->selectedBillId, b);
        // The click on 合计 moved the highlight to row 2 though B stayed current, so it takes two
        // Ups to reach A in row 0.
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QCOMPARE(f->selectedBillId, a);
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->selectedBillId, b);
        // Down onto the 合计 row: highlighted, B stays current.
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, b);
        // Ctrl+Home moves only the highlight. Highlighted row and current bill can therefore
        // differ, and code that acts on a bill must go by selectedBillId.
        QTest::keyClick(f->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(f->selectedBillId, b);
        // The wheel over the focused list takes every row it reaches: towards
        // the user one row down, away one row up; the 合计 row empties the lines.
        f->DBGrid1->setFocus();
        // The highlight was left on row 0, so the first notch reaches B in row 1 and the second
        // reaches 合计 in row 2.
        wheel(f->DBGrid1, -120);
        QCOMPARE(f->selectedBillId, b);
        wheel(f->DBGrid1, -120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QVERIFY(f->selectedBillId.isEmpty());
        QCOMPARE(f->billLines()->rowCount(), 0);
        wheel(f->DBGrid1, 120);
        QCOMPARE(f->selectedBillId, b);
        QCOMPARE(lineNames(*f->billLines()), (QStringList{"乙", "丙"}));
    }

    void deleteNeedsFlag51_data()
    {
        QTest::addColumn<QString>("flag");
        QTest::addColumn<bool>("visible");
        QTest::newRow("granted") << "True" << true;
        QTest::newRow("refused") << "False" << false;
        QTest::newRow("unset") << "" << false;
    }
    void deleteNeedsFlag51()
    {
        QFETCH(QString, flag);
        QFETCH(bool, visible);
        addHeader(Orders, "CGDH-A", "2024-05-03", "S", "M", 1);
        // Set before the window opens, because the button's visibility is checked straight after
        // opening.
        privilegeFlags[51] = flag;
        PurchaseListForm *f = openList(Orders);
        QCOMPARE(f->SpeedButton1->isVisible(), visible);
        okvtest::BoxRecorder boxes;
        // Calls the handler directly, since a hidden button takes no mouse click. Without the flag
        // the handler itself must do nothing: no question box and no deletion.
        f->SpeedButton1Click();
        QCOMPARE(boxes.boxes.size(), visible ? 1 : 0);
        // No answer was queued, yet the granted case deletes the order: the box recorder's default
        // answer confirms the question.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购订单"), visible ? 0 : 1);
    }

    // 删除 takes the bill whose lines are shown, not another highlighted row;
    // only its header goes: its lines and the other table's row stay.
    void deleteActsOnShownBill_data()
    {
        QTest::addColumn<int>("list");
        QTest::newRow("audited order") << int(Orders);
        QTest::newRow("purchase bill") << int(Bills);
    }
    void deleteActsOnShownBill()
    {
        QFETCH(int, list);
        const QString lineTable = kindOf(list).lineTable;
        const QString header = kindOf(list).headerTable;
        // Sorted by date the rows are X-A, X-B, X-C and 合计, so row 1 is the bill that has a line
        // and a counterpart in the other table.
        const QString a = addHeader(list, "X-A", "2024-05-03", "S", QStringLiteral("E01.张三"), 1);
        const QString b = addHeader(list, "X-B", "2024-05-02", "S", QStringLiteral("E01.张三"), 2);
        addHeader(list, "X-C", "2024-05-01", "S", QStringLiteral("E02.李四"), 3);
        addLine(lineTable, b, "002", "乙", 1, 1);
        // The other half of the business case: the order's bill or the bill's order.
        addHeader(1 - list, "X-B", "2024-05-02", "S", QStringLiteral("E01.张三"), 2);
        addLine(kindOf(1 - list).lineTable, b, "002", "乙", 1, 1);
        privilegeFlags[51] = QStringLiteral("True");
        PurchaseListForm *f = openList(list);
        clickRow(f->DBGrid1, 1, PlBillNo);
        QCOMPARE(f->selectedBillId, b);
        QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier); // highlights the 合计 row, B stays current
        // PageUp brings the highlight to X-A while X-B is still the bill shown. If deletion went
        // by the highlight, X-A would go and the checks on ID-X-B below would fail.
        QTest::keyClick(f->DBGrid1, Qt::Key_PageUp);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);

        okvtest::BoxRecorder boxes;
        // One No is queued for the first click, which must leave all three headers. The second
        // click finds the queue empty and gets the default answer, which confirms.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from " + header), 3);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes.at(1).buttons, okv::msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes.at(1).icon, okv::msg::Icon::Question);

        QCOMPARE(okvtest::readRows(okv::db(), "select ID from " + header + " order by 流水号").size(), 2);
        // The header is gone but its line row remains, counted by the same ID in the next check.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from " + header + " where ID = 'ID-X-B'"), 0);
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from " + lineTable + " where ID = 'ID-X-B'"), 1);
        QCOMPARE(okvtest::readRow(okv::db(), "select 当前状态 from " + kindOf(1 - list).headerTable).value("当前状态").toString(),
                 QStringLiteral("已审核"));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from " + kindOf(1 - list).lineTable), 1);
        // Back to every bill after a search; the first is current.
        QCOMPARE(billNumbers(*f->billList()), (QStringList{"X-A", "X-C"}));
        QCOMPARE(f->selectedBillId, a);
    }

    void exports_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QStringList>("lineCaptions");
        // The order is part of the check and fixes the column indexes used in exports(): 4 is 数量,
        // 6 金额, 10 条码, 11 仓位 and 12 类别.
        const QStringList common = {"编号", "名称", "规格", "单位", "数量", "单价", "金额", "辅助数量", "辅助单位",
                                    "供应商", "条码", "仓位", "类别"};
        QTest::newRow("orders, with 换算比率") << int(Orders) << (common + QStringList{"换算比率"});
        QTest::newRow("bills, without") << int(Bills) << common;
    }
    void exports()
    {
        QFETCH(int, list);
        QFETCH(QStringList, lineCaptions);
        // The number starts with zeros so that a cell written as a number would show up: 0012
        // would come back as 12.
        const QString a = addHeader(list, "0012", "2024-05-01", QStringLiteral("DW01.甲厂"), QStringLiteral("E01.张三"), 12.5);
        addHeader(list, "0013", "2024-05-02", QStringLiteral("DW02.乙厂"), QStringLiteral("E02.李四"), 7.5);
        for (int i = 1; i <= 3; ++i)
            addLine(kindOf(list).lineTable, a, QStringLiteral("00%1").arg(i), QStringLiteral("货品%1").arg(i), i, 1.5);
        PurchaseListForm *f = openList(list);
        QString path;
        // Takes the place of opening the finished workbook and keeps its path, so the test can
        // read the file back and build the expected message.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;

        // Nothing while the 合计 row is highlighted.
        QTest::keyClick(f->DBGrid1, Qt::Key_End, Qt::ControlModifier);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QTest::keyClick(f->DBGrid1, Qt::Key_Home, Qt::ControlModifier);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        // The export leaves the highlight on the last row, 合计, which is why a bill must be clicked
        // again before the lines are exported.
        QCOMPARE(f->DBGrid1->currentIndex().row(), f->billList()->totalsRow());
        {
            xlsx::Workbook book;
            QString error;
            QVERIFY2(book.open(path, &error), qPrintable(error));
            const xlsx::Rows rows = book.sheet(0, &error);
            // Rows follow the grid, newest first: captions in 0, bill 0013 in 1, bill 0012 in 2
            // and 合计 in 3 with 12.5 + 7.5 = 20.
            QCOMPARE(rows.size(), 4); // captions, two bills, 合计; no count row
            QStringList captions;
            for (int c = 0; c < 6; ++c)
                captions << xlsx::cellAt(rows, 0, c).text;
            QCOMPARE(captions, (QStringList{"单据编号", "日期", "负责人", "供应商", "金额合计", "备注"}));
            // Nothing follows 备注, so the hidden ID and key columns are not exported.
            QCOMPARE(xlsx::cellAt(rows, 0, 6).type, xlsx::Cell::Empty);
            QCOMPARE(xlsx::cellAt(rows, 2, 0).type, xlsx::Cell::Text);
            QCOMPARE(xlsx::cellAt(rows, 2, 0).text, QStringLiteral("0012"));
            QCOMPARE(xlsx::cellAt(rows, 2, 3).text, QStringLiteral("DW01.甲厂"));
            QCOMPARE(xlsx::cellAt(rows, 2, 4).number, 12.5);
            QCOMPARE(xlsx::cellAt(rows, 2, 5).text, QStringLiteral("备注'0012"));
            QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计:"));
            QCOMPARE(xlsx::cellAt(rows, 3, 1).type, xlsx::Cell::Empty);
            QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 20.0);
        }
        // The lines of the current bill (0013 is first; take 0012).
        clickRow(f->DBGrid1, 1, PlBillNo);
        // Drops the two messages of the first export, so that the next comparison sees only those
        // of the second.
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QCOMPARE(f->DBGrid2->currentIndex().row(), 2);
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QStringList captions;
        // Reads one cell past the expected captions; it must be empty. For bills that cell is
        // where 换算比率 would appear if it were exported by mistake.
        for (int c = 0; c < lineCaptions.size() + 1; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, lineCaptions + QStringList{QString()});
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("001"));
        // Row 3 is the third line: quantity 3 at price 1.5 makes the 4.5 checked below.
        QCOMPARE(xlsx::cellAt(rows, 3, 1).text, QStringLiteral("货品3"));
        QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 3.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 4.5);
        QCOMPARE(xlsx::cellAt(rows, 3, 10).text, QStringLiteral("0690003"));
        QCOMPARE(xlsx::cellAt(rows, 3, 11).text, QStringLiteral("一号仓"));
        QCOMPARE(xlsx::cellAt(rows, 3, 12).text, QStringLiteral("紧固件"));
        // The lines sheet ends with a count row in place of a 合计 row, so three lines make 1 + 3 +
        // 1 = 5 rows.
        QCOMPARE(xlsx::cellAt(rows, 4, 0).text, QStringLiteral("满足条件记录的总数为：3条"));
        QCOMPARE(rows.size(), 5);
    }

    // The four prints: who starts them, the title's source, Memo27, the signature words.
    void prints_data()
    {
        QTest::addColumn<int>("print");
        QTest::addColumn<int>("signature");
        QTest::addColumn<bool>("withLines");
        QTest::addColumn<QString>("memo1");
        QTest::addColumn<QString>("memo27");
        QTest::addColumn<QString>("memo28");
        const int audit = int(PurchasePrint::AuditOrder), approval = int(PurchasePrint::Approval),
                  orders = int(PurchasePrint::OrderList), bills = int(PurchasePrint::BillList);
        // Lines 2 × 3 and 4 × 5: 数量 6, 辅助数量 0.6, 金额 26; stored totals 99 (order) and 88 (bill).
        QTest::newRow("audit") << audit << 0 << true << "甲公司采购订单" << "26" << "开票员:E07.开票";
        QTest::newRow("audit, signature words") << audit << 1 << true << "甲公司采购订单" << "26" << "开票员:";
        QTest::newRow("audit, no lines") << audit << 0 << false << "甲公司采购订单" << "0" << "开票员:E07.开票";
        QTest::newRow("approval") << approval << 0 << true << "甲公司采购单" << "26" << "开票员:E07.开票";
        QTest::newRow("approval, signature words") << approval << 1 << true << "甲公司采购单" << "26" << "开票员:";
        QTest::newRow("approval, no lines") << approval << 0 << false << "甲公司采购单" << "0" << "开票员:E07.开票";
        QTest::newRow("order list") << orders << 0 << true << "乙公司采购订单" << "99" << "开票员:E07.开票";
        // With signature words on, the names are left out so that people can sign. The order list
        // also drops the colon, which the other three prints keep.
        QTest::newRow("order list, words without colon") << orders << 1 << true << "乙公司采购订单" << "99" << "开票员";
        QTest::newRow("order list, no lines") << orders << 0 << false << "乙公司采购订单" << "99" << "开票员:E07.开票";
        QTest::newRow("bill list") << bills << 0 << true << "乙公司采购单" << "88" << "开票员:E07.开票";
        QTest::newRow("bill list, signature words") << bills << 1 << true << "乙公司采购单" << "88" << "开票员:";
        QTest::newRow("bill list, no lines") << bills << 0 << false << "乙公司采购单" << "88" << "开票员:E07.开票";
    }
    void prints()
    {
        QFETCH(int, print);
        QFETCH(int, signature);
        QFETCH(bool, withLines);
        QFETCH(QString, memo1);
        QFETCH(QString, memo27);
        QFETCH(QString, memo28);
        // The audit prints take their title from this stored name, the list prints from the global
        // companyName, 乙公司.
        execute(m_db->fixture(), QStringLiteral("insert into 基本信息 (公司名称) values ('甲公司')"));
        printSignature = signature;
        const auto kind = PurchasePrint(print);
        const bool fromAudit = kind == PurchasePrint::AuditOrder || kind == PurchasePrint::Approval;
        // The audit's order is pending; the lists' order and bill are approved.
        const QString id = addHeader(Orders, "X-1", "2024-05-01", QStringLiteral("DW01.甲厂"), QStringLiteral("E01.张三"),
                                     99, fromAudit ? QStringLiteral("待审核") : QStringLiteral("已审核"));
        // The audit cases add no bill, because approving the order creates it.
        if (!fromAudit)
            addHeader(Bills, "X-1", "2024-05-02", QStringLiteral("DW01.甲厂"), QStringLiteral("E01.张三"), 88);
        // List cases fill both line tables. Audit cases fill only the order's lines: lines already
        // in 采购明细 would mix with those the approval writes there.
        if (withLines)
            for (const QString &table : {QStringLiteral("采购订单明细"), QStringLiteral("采购明细")})
                if (fromAudit ? table == QStringLiteral("采购订单明细") : true) {
                    addLine(table, id, "001", "螺栓", 2, 3);
                    addLine(table, id, "002", "垫片", 4, 5);
                }

        // Both recorders must exist before the click, since the preview and the message boxes open
        // while the click is still being handled.
        okvtest::ModalRecorder modal;
        recordPreviews(modal);
        okvtest::BoxRecorder boxes;
        if (fromAudit) {
            auto *f = new TfrmPuchAud;
            frmPuchAud = f;
            showActive(f);
            QCOMPARE(f->currentOrder(), id);
            if (kind == PurchasePrint::AuditOrder) {
                QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
                // Printing alone changes nothing: the order is still pending and still current.
                QCOMPARE(f->currentOrder(), id);
            } else {
                // The box is ticked before approving, so that the approval is followed by a print.
                QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
                QVERIFY(f->CheckBox1->isChecked());
                QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
                // After a good print this is the only message; a failed print puts its error
                // message ahead of it.
                QCOMPARE(boxes.texts(), QStringList{orderApprovedText});
                // Reloaded after the print: the approved order has left the list.
                QVERIFY(f->currentOrder().isEmpty());
            }
        } else {
            PurchaseListForm *f = openList(kind == PurchasePrint::OrderList ? Orders : Bills);
            QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
            // The only bill became current on opening, so the print needed no click in the grid,
            // and it stays current afterwards.
            QCOMPARE(f->selectedBillId, id);
        }
        QCOMPARE(m_printed.size(), 1);
        const report::Layout &l = m_printed.first();
        QCOMPARE(textsOf(l, "Memo1"), QStringList{memo1});
        QCOMPARE(textsOf(l, "Memo2"), QStringList{"供应商单位:"});
        // The approval prints the new purchase bill, whose number starts with CG-; the other three
        // keep X-1. Only the start is compared, as the rest of the new number is made during the
        // approval.
        QCOMPARE(textsOf(l, "Memo9").first().startsWith(kind == PurchasePrint::Approval ? "CG-" : "X-1"), true);
        QCOMPARE(textsOf(l, "Memo3"), QStringList{"DW01.甲厂"});
        QCOMPARE(textsOf(l, "Memo7"), QStringList{"备注'X-1"});
        QCOMPARE(textsOf(l, "Memo27"), QStringList{memo27});
        // From the two lines: the amounts give 2 × 3 + 4 × 5 = 26 for the audit prints, the
        // quantities 2 + 4 = 6, and the auxiliary quantities 0.2 + 0.4 = 0.6.
        QCOMPARE(textsOf(l, "Memo26"), QStringList{withLines ? "6" : "0"});
        QCOMPARE(textsOf(l, "Memo25"), QStringList{withLines ? "0.6" : "0"});
        QCOMPARE(textsOf(l, "Memo28"), QStringList{memo28});
        // Derives the expected text from memo28: 开票员:E07.开票 becomes 申请人:E08.申请. Where only the
        // signature word is printed the second replacement finds nothing, so the colon rule
        // carries over as well. The copy is needed because replace() changes the string in place.
        QCOMPARE(textsOf(l, "Memo30"), QStringList{QString(memo28).replace("开票员", "申请人").replace("E07.开票", "E08.申请")});
        QCOMPARE(textsOf(l, "Memo31"), QStringList{QString(memo28).replace("开票员", "负责人").replace("E07.开票", "E01.张三")});
        QCOMPARE(textsOf(l, "Memo4"), QStringList{bannerLine});
        const QStringList names = withLines ? QStringList{"螺栓", "垫片"} : QStringList{};
        const QStringList units = withLines ? QStringList{"个", "个"} : QStringList{};
        QCOMPARE(textsOf(l, "Memo18"), names);
        QCOMPARE(textsOf(l, "Memo22"), units);
        // Checked without lines too: an empty bill must still print its title, header, footer and
        // page footer.
        for (const char *band : {"报表标题1", "主项头1", "主项脚1", "页脚1"})
            QVERIFY2(hasBand(l, QString::fromUtf8(band)), band);
    }

    // A print that fails after an approval: the error shown, the approval kept, the list reloaded.
    void failedApprovalPrintKeepsTheApproval()
    {
        const QString id = addHeader(Orders, "X-1", "2024-05-01", "S", "M", 5, QStringLiteral("待审核"));
        addLine(QStringLiteral("采购订单明细"), id, "001", "螺栓", 1, 5);
        QTemporaryDir empty;
        // The empty folder holds no report file, so the print fails after the approval has been
        // made. cleanup() sets the real folder again.
        config::setExecutableDir(empty.path());
        okvtest::ModalRecorder modal;
        recordPreviews(modal);
        okvtest::BoxRecorder boxes;
        auto *f = new TfrmPuchAud;
        frmPuchAud = f;
        showActive(f);
        QTest::mouseClick(f->CheckBox1, Qt::LeftButton);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(m_printed.isEmpty());
        // Two messages in a fixed order: first the print error, which names tongyong, then the
        // notice that the order was approved.
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY2(boxes.boxes.at(0).text.contains(QStringLiteral("tongyong")), qPrintable(boxes.boxes.at(0).text));
        QCOMPARE(boxes.boxes.at(1).text, orderApprovedText);
        QCOMPARE(okvtest::readRow(okv::db(), "select 当前状态 from 采购订单").value("当前状态").toString(),
                 QStringLiteral("已审核"));
        // The approval copied the order's single line into the bill's lines, and the failed print
        // did not take it back.
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 采购明细"), 1);
        QCOMPARE(f->orderList()->orderCount(), 0);
        QVERIFY(f->currentOrder().isEmpty());
    }

    // A list print shows all bills again afterwards, the printed one current.
    void listPrintReloadsUnfiltered()
    {
        addSearchFixture(Orders);
        PurchaseListForm *f = openList(Orders);
        setRange(f, "2024-05-02", "2024-05-30");
        f->EditContent->setFocus();
        QTest::keyClick(f->EditContent, Qt::Key_Return);
        QCOMPARE(billNumbers(*f->billList()), QStringList{"CGDH-02"});
        okvtest::ModalRecorder modal;
        QStringList duringPreview;
        // Used instead of recordPreviews() because it must also note which bills are listed while
        // the preview is still open.
        modal.handler = [&](QDialog *d) {
            m_printed << qvariant_cast<report::Layout>(d->property("reportLayout"));
            duringPreview = billNumbers(*f->billList());
            return 0;
        };
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(m_printed.size(), 1);
        // The filtered list stays in place during the preview; the reload of every bill comes only
        // after it closes.
        QCOMPARE(duringPreview, QStringList{"CGDH-02"});
        QCOMPARE(billNumbers(*f->billList()), withPrefix(Orders, {"04", "03", "02", "01", "06"}));
        // Row 2 because the reloaded list runs 04, 03, 02. The printed bill is found again by its
        // ID rather than by its old row, which was 0.
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-CGDH-02"));
        // Nothing while the 合计 row is current.
        clickRow(f->DBGrid1, 4, PlBillNo);
        QCOMPARE(f->selectedBillId, QStringLiteral("ID-CGDH-06"));
        // The wheel is used because a click on 合计 would leave 06 current, and the button would
        // then still have a bill to print.
        wheel(f->DBGrid1, -120);
        QVERIFY(f->selectedBillId.isEmpty());
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QCOMPARE(m_printed.size(), 1);
    }

    void openFromMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::newRow("采购订单") << "WindowArrangeItem" << "采购订货单";
        QTest::newRow("采购单") << "N15" << "采购单";
    }
    void openFromMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget() hands the area over to the caller, so it is owned here. Declared
        // after main, it is destroyed before it.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerPurchasingMenu(&main);
        QVERIFY(main.item(item)->isEnabled());
        main.item(QStringLiteral("WindowTileItem"))->trigger(); // another child, closed by the list
        main.item(item)->trigger();
        // The second trigger must not open a second window; the count of one sub-window below
        // covers this.
        main.item(item)->trigger();
        // Closed windows are removed through deleteLater(), and no event loop runs here to do it.
        // Without this call the closed child would still be in the list.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget()->windowTitle(), caption);
        // The panel joins appTitle, set in initTestCase(), and the window's caption, as in
        // 仓库系统-[采购单].
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[") + caption + "]");
        // Only the form of the chosen item may exist: the two configurations have separate classes
        // and separate global pointers.
        QCOMPARE(bool(frmAlPuchList), item == QStringLiteral("WindowArrangeItem"));
        QCOMPARE(bool(frmALPuch), item == QStringLiteral("N15"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Closing the sub-window destroys the form, not merely hides it, and the guarded pointers
        // turn null by themselves.
        QVERIFY(frmAlPuchList.isNull() && frmALPuch.isNull());
        delete frmPuchAud.data();
        // main is a local object, so the global must stop pointing at it before the function
        // returns.
        frmMain = nullptr;
    }
};

// Creates the QApplication the widgets need and runs the slots. The moc file is included below
// because the Q_OBJECT class is defined in this source file, not in a header.
QTEST_MAIN(TestPurchaseLists)
#include "tst_purchase_lists.moc"
