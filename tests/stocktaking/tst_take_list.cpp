// The stocktaking list 盘点单 driven as a clerk does: its four searches (the
// fourth by goods number within the lines), the selected bill following a
// click, Up, Down and the wheel but not the page keys, the header-only
// delete, the print and the lines export of the bill whose lines are shown.

#include "StocktakeLists.h"
#include "TestSupport.h"
#include "StocktakingMenu.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formTakeList.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::stocktaking;

namespace {

// One counted position of a bill. The fixture fills it by position, so the order matters: {"HP1",
// 10, 7, 2.5} means 10 on the books, 7 counted, at a price of 2.5.
struct Line {
    QString no;
    double book, counted, price;
};

// Stores a bill as rows in two tables that share only the ID: first its lines in 盘点明细, then one
// header in 盘点单. The header totals are summed from the same lines, so header and lines agree. An
// empty list writes a header with zero totals and no lines.
void addBill(const QString &number, const QString &manager, const QString &id, const QList<Line> &lines)
{
    double quantity = 0, amount = 0;
    for (const Line &l : lines) {
        execute(okvtest::TestDatabase::fixture(),
                QStringLiteral("insert into 盘点明细 (ID, 编号, 名称, 规格, 仓位, 单位, 数量, 单价, 金额, 实盘数量, 盘盈盘亏, "
                               "盘盈亏金额, 辅助数量) values (:id, :no, :name, '规格', '一号库', '个', :b, :p, :amount, :c, :d, "
                               ":da, :b)"),
                {{"id", id}, {"no", l.no}, {"name", QStringLiteral("货品") + l.no}, {"b", l.book}, {"p", l.price},
                 {"amount", l.book * l.price}, {"c", l.counted}, {"d", l.counted - l.book},
                 {"da", (l.counted - l.book) * l.price}});
        // Differences are counted minus book, so a shortage is negative. For bill A the quantity
        // is (7-10)+(6-5)+(3-3) = -2 and the amount -3*2.5 + 1*4 + 0 = -3.5.
        quantity += l.counted - l.book;
        amount += (l.counted - l.book) * l.price;
    }
    // Date and time are the same for all bills, so neither can tell them apart or order them; the
    // tests rely on the order of the addBill calls.
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 盘点单 (单据编号, 日期, 负责人, 盈亏金额, 盈亏数量, ID, 时间) values (:no, '2024-05-01', "
                           ":m, :a, :q, :id, '10:00:00')"),
            {{"no", number}, {"m", manager}, {"a", amount}, {"q", quantity}, {"id", id}});
}

// A: HP1 twice and HP2; B: HP3 and HP10; C without lines.
void addFixture()
{
    // The values overlap on purpose of the searches: HP1 is also the start of HP10, 张三 the start
    // of 张三丰, and 0502 occurs in two bill numbers. Changing one of them changes the expected rows
    // of several tests.
    addBill("PD-240501-001", "张三", "IDA", {{"HP1", 10, 7, 2.5}, {"HP2", 5, 6, 4}, {"HP1", 3, 3, 2.5}});
    addBill("PD-240502-001", "李四", "IDB", {{"HP3", 8, 8, 1}, {"HP10", 2, 0, 10}});
    addBill("PD-240502-002", "张三丰", "IDC", {});
}

// The form is kept in the global frmTakeList, through which cleanup() deletes it; callers must not
// delete the returned pointer. The size matters to the page key tests, since a page is as long as
// the visible part of the grid and they expect one press to cross all the bills.
TfrmTakeList *openList()
{
    frmTakeList = new TfrmTakeList;
    frmTakeList->resize(1000, 600);
    okvtest::showActive(frmTakeList);
    return frmTakeList;
}

QStringList billNumbers(const TfrmTakeList *f)
{
    return okvtest::columnTexts(f->DBGrid1, TakeBillNo);
}

QStringList lineNumbers(const TfrmTakeList *f)
{
    return okvtest::columnTexts(f->DBGrid2, TakeLineNo);
}

} // namespace

// Each test, and each data row of a test, runs between init() and cleanup() with its own database
// and the same three bills, so a deletion or a changed flag in one cannot reach the next.
class TestTakeList : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so without a server no test reaches the
        // database setup in init().
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // These globals come back in expected results: the title in the main window's panel text,
        // the company name in the heading of the print and the banner in its Memo25.
        appTitle = QStringLiteral("仓库系统");
        companyName = QStringLiteral("甲公司");
        bannerLine = QStringLiteral("横幅");
    }

    void init()
    {
        // The database must exist before addFixture(), which writes through
        // TestDatabase::fixture(). The flag and the signature setting are put back here because
        // opening() and print() change them.
        m_db = std::make_unique<okvtest::TestDatabase>();
        privilegeFlags[51] = QStringLiteral("True");
        printSignature = 0;
        addFixture();
    }

    void cleanup()
    {
        // The form goes before the database it was opened on. When openFromMenu() has already
        // closed the list, data() is null and the delete does nothing.
        delete frmTakeList.data();
        // The opener set by exportReadBack() holds a reference to a local variable of that test,
        // so it must not outlive it into the next one.
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    void opening_data()
    {
        QTest::addColumn<QString>("flag51");
        QTest::addColumn<bool>("deleteShown");
        QTest::newRow("with flag 51") << "True" << true;
        QTest::newRow("without") << "False" << false;
    }
    // Every bill in entry order, the first selected with its lines, the search text focused.
    void opening()
    {
        QFETCH(QString, flag51);
        QFETCH(bool, deleteShown);
        privilegeFlags[51] = flag51;
        TfrmTakeList *f = openList();
        QCOMPARE(f->windowTitle(), QStringLiteral("盘点单"));
        QCOMPARE(f->SpeedButton1->isVisible(), deleteShown);
        QCOMPARE(f->SpeedButton4->text(), QStringLiteral("盘点单"));
        QVERIFY(f->SpeedButton2->text().isEmpty());
        QCOMPARE(f->PageControl1->tabText(0), QStringLiteral("盘点明细"));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        QCOMPARE(f->ComboBox1->itemText(3), QStringLiteral("按照货品编号查询"));
        // Focus may arrive only once the event loop has run, hence the retrying check.
        QTRY_VERIFY(f->Edit1->hasFocus());
        QCOMPARE(billNumbers(f), (QStringList{"PD-240501-001", "PD-240502-001", "PD-240502-002"}));
        QCOMPARE(f->selectedBillId, QStringLiteral("IDA"));
        QCOMPARE(lineNumbers(f), (QStringList{"HP1", "HP2", "HP1"}));
        // Only visible columns are gathered, so the model may hold more columns than the clerk
        // sees without failing the comparison.
        QStringList shown;
        for (int c = 0; c < f->billList()->columnCount(); ++c)
            if (!f->DBGrid1->isColumnHidden(c))
                shown << f->billList()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, (QStringList{"单据编号", "日期", "负责人", "盈亏金额", "盈亏数量"}));
        shown.clear();
        for (int c = 0; c < f->billLines()->columnCount(); ++c)
            if (!f->DBGrid2->isColumnHidden(c))
                shown << f->billLines()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(shown, (QStringList{"编号", "名称", "类别", "规格", "仓位", "数量", "金额", "实盘数量", "单价", "盘盈盘亏",
                                     "盘盈亏金额"}));
        QCOMPARE(okvtest::columnTexts(f->DBGrid1, TakeBillQuantity).first(), QStringLiteral("-2"));
    }

    void searchModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bills");
        QTest::addColumn<QStringList>("lines");
        const QStringList all = {"PD-240501-001", "PD-240502-001", "PD-240502-002"};
        const QStringList linesOfA = {"HP1", "HP2", "HP1"};
        QTest::newRow("show all ignores the text") << "显示全部" << "0502" << all << linesOfA;
        // The text may stand anywhere in the number: 0502 is found in the middle of PD-240502-001
        // and PD-240502-002.
        QTest::newRow("bill number") << "按照单据编号查询" << "0502" << QStringList{all[1], all[2]}
                                      << QStringList{"HP3", "HP10"};
        QTest::newRow("bill number, none") << "按照单据编号查询" << "PD-9" << QStringList{} << QStringList{};
        QTest::newRow("manager") << "按照经办人查询" << "张三" << QStringList{all[0], all[2]} << linesOfA;
        // A bill once per matching line; only the first bill's matching lines.
        QTest::newRow("goods number") << "按照货品编号查询" << "HP1" << QStringList{all[0], all[0], all[1]}
                                      << QStringList{"HP1", "HP1"};
        // Bill B also has HP10, but only the matching HP3 line is expected in the lower grid.
        QTest::newRow("goods number in a later bill") << "按照货品编号查询" << "HP3" << QStringList{all[1]}
                                                      << QStringList{"HP3"};
        // With no text the goods search falls back to each bill once, including C, which has no
        // lines to match, and to all the lines of the first bill.
        QTest::newRow("goods number, empty text") << "按照货品编号查询" << "" << all << linesOfA;
    }
    void searchModes()
    {
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, bills);
        QFETCH(QStringList, lines);
        TfrmTakeList *f = openList();
        // Right after opening, A's lines are already on display, so cases that end on A would pass
        // even if the search never moved the selection.
        okvtest::clickCell(f->DBGrid1, 1, TakeBillNo); // another bill shown first
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::MouseClick));
        // An empty text leaves nothing to type, so the search is started with the button instead.
        if (text.isEmpty())
            QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        else
            okvtest::typeText(f->Edit1, text);
        QCOMPARE(billNumbers(f), bills);
        QCOMPARE(lineNumbers(f), lines);
        // With no bills found the current index is invalid, and its row is -1.
        QCOMPARE(f->DBGrid1->currentIndex().row(), bills.isEmpty() ? -1 : 0);
    }

    // A mode typed into the box that is none of its entries searches nothing.
    void unknownModeSearchesNothing()
    {
        TfrmTakeList *f = openList();
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照单据编号查询"), okvtest::Choose::F4Keys));
        okvtest::typeText(f->Edit1, QStringLiteral("0502"));
        QCOMPARE(billNumbers(f).size(), 2);
        okvtest::typeText(f->ComboBox1->lineEdit(), QStringLiteral("按照"));
        okvtest::typeText(f->Edit1, QStringLiteral("0501"));
        // Had the bill number mode still been in force, 0501 would have left only bill A. Two
        // bills with B selected show that the earlier result stayed untouched.
        QCOMPARE(billNumbers(f).size(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
    }

    // Click, Down, Up and the wheel select; the page keys move the cursor only.
    void selection()
    {
        TfrmTakeList *f = openList();
        okvtest::clickCell(f->DBGrid1, 1, TakeBillNo);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
        QCOMPARE(lineNumbers(f), (QStringList{"HP3", "HP10"}));
        QTest::keyClick(f->DBGrid1, Qt::Key_Down);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDC"));
        // Bill C has no lines, so the lower grid must be emptied rather than keep those of B.
        QCOMPARE(lineNumbers(f), QStringList{});
        QTest::keyClick(f->DBGrid1, Qt::Key_Down); // the last bill: nothing changes
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDC"));
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
        QTest::keyClick(f->DBGrid1, Qt::Key_PageUp);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 0);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
        f->DBGrid1->setFocus();
        // The wheel steps from the cursor, not from the selected bill: the cursor is on row 2 and
        // goes to row 1. B was selected already, so only the second step, to A, proves that the
        // wheel selects.
        okvtest::wheelOver(f->DBGrid1, 120);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
        okvtest::wheelOver(f->DBGrid1, 120);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDA"));
        QCOMPARE(lineNumbers(f), (QStringList{"HP1", "HP2", "HP1"}));
    }

    // 删除 takes the header of the shown bill only; lines, stock and ledger stay.
    void deleteHeaderOnly()
    {
        TfrmTakeList *f = openList();
        okvtest::clickCell(f->DBGrid1, 1, TakeBillNo);
        QTest::keyClick(f->DBGrid1, Qt::Key_PageUp); // the cursor alone moves to A
        okvtest::BoxRecorder boxes;
        // The one answer serves the first click, which must leave all three headers in place. The
        // second click is expected to delete without a further answer being set.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"您确实要删除吗?"});
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("系统提示"));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点单"), 3);

        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        // B is gone although the cursor stood on A, so the shown bill decides what is deleted, not
        // the cursor's row.
        QCOMPARE(okvtest::rowTexts(okv::db(), "select 单据编号 from 盘点单 order by 流水号"),
                 (QStringList{"PD-240501-001", "PD-240502-002"}));
        QCOMPARE(okvtest::count(okv::db(), "select count(*) from 盘点明细 where ID = 'IDB'"), 2);
        QCOMPARE(billNumbers(f), (QStringList{"PD-240501-001", "PD-240502-002"}));
        // After the deletion the list is read again and its first bill becomes the selected one,
        // with its lines.
        QCOMPARE(f->selectedBillId, QStringLiteral("IDA"));
        QCOMPARE(lineNumbers(f), (QStringList{"HP1", "HP2", "HP1"}));
    }

    void print_data()
    {
        QTest::addColumn<int>("signature");
        QTest::addColumn<QString>("manager");
        QTest::newRow("with the name") << 0 << "负责人:李四";
        QTest::newRow("caption alone") << 1 << "负责人:";
    }
    // The print shows the bill whose lines are shown, even when the cursor stands on another.
    void print()
    {
        QFETCH(int, signature);
        QFETCH(QString, manager);
        printSignature = signature;
        TfrmTakeList *f = openList();
        // The search leaves B on row 0 and C on row 1. Page Down then puts the cursor on C while
        // B's lines stay shown, so a print that followed the cursor would have no lines.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按照单据编号查询"), okvtest::Choose::F4Keys));
        okvtest::typeText(f->Edit1, QStringLiteral("0502"));
        f->DBGrid1->setFocus();
        QTest::keyClick(f->DBGrid1, Qt::Key_PageDown);
        QCOMPARE(f->DBGrid1->currentIndex().row(), 1);
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        QCOMPARE(preview.printed.size(), 1);
        const report::Layout &l = preview.printed.first();
        QCOMPARE(okvtest::textsOf(l, "Memo1"), QStringList{"甲公司货品盘点单"});
        QCOMPARE(okvtest::textsOf(l, "Memo28"), QStringList{manager});
        QCOMPARE(okvtest::textsOf(l, "Memo25"), QStringList{"横幅"});
        QVERIFY(okvtest::textsOf(l, "Memo29").value(0).startsWith(QStringLiteral("时间：")));
        QCOMPARE(okvtest::textsOf(l, "Memo33"), (QStringList{"HP3", "HP10"}));
        // Differences per line, 8-8 = 0 and 0-2 = -2. The totals checked next follow from the same
        // two lines: book quantity 8+2 = 10, book amount 8*1+2*10 = 28, difference -2 and its
        // amount -2*10 = -20.
        QCOMPARE(okvtest::textsOf(l, "Memo6"), (QStringList{"0", "-2"}));
        QCOMPARE(okvtest::textsOf(l, "Memo26"), QStringList{"10"});
        QCOMPARE(okvtest::textsOf(l, "Memo27"), QStringList{"28"});
        QCOMPARE(okvtest::textsOf(l, "Memo8"), QStringList{"-2"});
        QCOMPARE(okvtest::textsOf(l, "Memo9"), QStringList{"-20"});
        QCOMPARE(preview.documents, QStringList{"PD-240502-001"});
        // The list stays as it was.
        QCOMPARE(billNumbers(f).size(), 2);
        QCOMPARE(f->selectedBillId, QStringLiteral("IDB"));
    }

    // The lines export of the shown bill, closed by the count row; nothing for a bill without lines.
    void exportReadBack()
    {
        TfrmTakeList *f = openList();
        QString path;
        // The opener receives the path of the exported file, which the test needs to read it back.
        // The path is filled during the click, so it may be used only afterwards.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // One caption row, the three lines of bill A and the closing count row.
        QCOMPARE(rows.size(), 5);
        QStringList captions;
        for (int c = 0; c < 11; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "类别", "规格", "仓位", "数量", "金额", "实盘数量", "单价", "盘盈盘亏",
                                        "盘盈亏金额"}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("HP1"));
        // Column 5 is the book quantity of the first HP1 line and column 10 its difference in
        // money, (7-10)*2.5 = -7.5.
        QCOMPARE(xlsx::cellAt(rows, 1, 5).number, 10.0);
        QCOMPARE(xlsx::cellAt(rows, 1, 10).number, -7.5);
        QCOMPARE(xlsx::cellAt(rows, 4, 0).text, QStringLiteral("满足条件记录的总数为：3条"));

        // Earlier boxes are dropped so that the empty list below proves that a bill without lines
        // does not even raise the question.
        boxes.boxes.clear();
        okvtest::clickCell(f->DBGrid1, 2, TakeBillNo);
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{});
    }

    // 货品盘点单 in the menu: the list maximised alone; closing clears frmTakeList.
    void openFromMenu()
    {
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget() hands ownership to the caller, so the area is held here; declared
        // after main, it is destroyed before it.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerStocktakingMenu(&main);
        QAction *item = main.item(QStringLiteral("N30"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("货品盘点单"));
        main.item(QStringLiteral("N23"))->trigger(); // the counting window, closed by this one
        item->trigger();
        // A second trigger must not add a second window; the count below expects one.
        item->trigger();
        // Windows closed with deleteLater() remain until their deferred deletion is handled, and
        // no event loop is running here to do it. Without this call they could still be counted
        // among the subwindows.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(subs[0]->widget(), frmTakeList.data());
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[盘点单]"));
        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmTakeList.isNull());
        // main is a local object, so the global must not keep pointing at it once the test
        // returns.
        frmMain = nullptr;
    }
};

QTEST_MAIN(TestTakeList)
#include "tst_take_list.moc"
