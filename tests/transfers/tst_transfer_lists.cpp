// The workshop-transfer list (调拨单) and the warehouse-transfer list
// (仓库调拨单): the opening without a date range, the searches, the 合计 row
// last, the red rows, the selection, the workshop list's tabs of the bills
// saved beside a transfer, the exports read back, the header-only delete
// behind flag 51, the red-ink reversal launch and the opening from the menu.

#include "PostedList.h"
#include "Reversal.h"
#include "TestSupport.h"
#include "TransferLists.h"
#include "TransfersMenu.h"
#include "formDataModule.h"
#include "formDiaoBoList.h"
#include "formHuoPinDiaoBoList.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QBrush>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QtTest>

using namespace okv;
using namespace okv::transfers;
using okv::transfers::TransferListWindow;

namespace {

// Unscoped on purpose: the values turn into int by themselves, so they fit the int "list" column
// of the data tables and the int parameter of the helpers below.
enum List { Workshop, Warehouse };

// An aggregate with defaults, filled by position: {"T-02", "2024-05-02"} takes 张三, 10, not
// reversed and 已审核. Reordering the fields would silently change what the brace lists in the tests
// mean.
struct Transfer {
    QString no;
    // A QVariant rather than a text so that QVariant() can stand for a transfer without a date, as
    // opens() needs.
    QVariant date;
    QString manager = QStringLiteral("E01.张三");
    double total = 10;
    int reversed = 0;
    // The lists are expected to show 已审核 transfers; opens() passes 待审核 and searches() passes 取消 to
    // check that such rows stay out of both the list and the sum.
    QString state = QStringLiteral("已审核");
};

// Returns UTF-8 bytes, so callers wrap the result in QString::fromUtf8 before joining it to SQL.
const char *headerTable(int list)
{
    return list == Workshop ? "调拨单" : "货品调拨单";
}

// A transfer header; ID is "ID-" + the number, 摘要 "摘要'" + the number.
QString addTransfer(int list, const Transfer &t)
{
    // Derived from the number, so a test can write the ID straight out, as in 'ID-T-02', without
    // keeping the returned value.
    const QString id = QStringLiteral("ID-") + t.no;
    // The two header tables differ in their columns: the workshop one has three staff columns more
    // and names workshops where the other names stores. Both statements use the same eight
    // placeholders, so one set of bindings below serves either.
    const QString sql =
        list == Workshop
            ? QStringLiteral("insert into 调拨单 (ID, 单据编号, 负责人, 调出车间, 调入车间, 日期, 摘要, 发货员, 收货员, 复核员, "
                             "金额合计, 当前状态, 是否红冲) values (:id, :no, :manager, 'BM01.一车间', 'BM02.二车间', :date, "
                             ":remark, 'E05.发货', 'E06.收货', 'E07.复核', :total, :state, :rev)")
            : QStringLiteral("insert into 货品调拨单 (ID, 单据编号, 负责人, 调出仓位, 调入仓位, 日期, 摘要, 金额合计, 当前状态, "
                             "是否红冲) values (:id, :no, :manager, '一号仓', '二号仓', :date, :remark, :total, :state, :rev)");
    // The values are bound, not pasted in: the apostrophe in the 摘要 would otherwise end the SQL
    // literal.
    execute(okvtest::TestDatabase::fixture(), sql,
            {{"id", id}, {"no", t.no}, {"manager", t.manager}, {"date", t.date},
             {"remark", QStringLiteral("摘要'") + t.no}, {"total", t.total}, {"state", t.state}, {"rev", t.reversed}});
    return id;
}

// Inserts one detail line and works out the dependent figures from qty and price. With qty 3 and
// price 1.5 the 辅助数量 is 0.3, the 金额 4.5 and the 结存 8, that is 5 in stock before plus 3. The
// exports test reads these back, so changing a formula here changes its numbers.
void addLine(const QString &table, const QString &id, const QString &no, const QString &name, double qty, double price)
{
    // The table name goes in through arg() because an identifier cannot be a bound value; the rest
    // is bound or constant.
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into %1 (编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, ID, 条码, 仓位, 供应商, "
                           "类别, 结存, 原有库存数量, 换算比率) values (:no, :name, 'M8', '个', '盒', :aux, :qty, :price, "
                           ":amount, :id, :barcode, '一号仓', 'DW01.东方五金', '紧固件', :after, 5, 10)")
                .arg(table),
            {{"no", no}, {"name", name}, {"aux", qty / 10}, {"qty", qty}, {"price", price}, {"amount", qty * price},
             {"id", id}, {"barcode", QStringLiteral("0690") + no}, {"after", 5 + qty}});
}

// Picks the detail table that belongs to the list's header table. The id must be the header's ID,
// since that is what ties a line to its transfer.
void addTransferLine(int list, const QString &id, const QString &no, const QString &name, double qty = 1,
                     double price = 1)
{
    addLine(QString::fromUtf8(list == Workshop ? "调拨明细" : "货品调拨明细"), id, no, name, qty, price);
}

// The 成品入库单 and the 车间领用 that a workshop transfer's save writes
// under its ID, each with one line.
void addLinkedBills(const QString &id, const QString &tail)
{
    // The bill shares the transfer's ID and nothing else links the two, so one ID leads to the
    // transfer, the receipt and the issue alike. The 金额合计 of 3 agrees with the single line of 3 at
    // price 1 added below.
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 成品入库单 (ID, 单据编号, 日期, 摘要, 相关单位, 单位编号, 开单员, 送货员, 复核员, 金额合计, "
                           "当前状态) values (:id, :no, '2024-05-01', '入库摘要', '二车间', 'BM02', 'E01.张三', 'E06.收货', "
                           "'E07.复核', 3, '已审核')"),
            {{"id", id}, {"no", QStringLiteral("CPRK-") + tail}});
    execute(okvtest::TestDatabase::fixture(),
            QStringLiteral("insert into 车间领用 (ID, 单据编号, 日期, 摘要, 领用部门, 部门编号, 领用员, 发货员, 复核员, 金额合计, "
                           "当前状态) values (:id, :no, '2024-05-01', '领用摘要', '一车间', 'BM01', 'E06.收货', 'E05.发货', "
                           "'E07.复核', 3, '已审核')"),
            {{"id", id}, {"no", QStringLiteral("NBLY-") + tail}});
    // The tail goes into the numbers and the names, so a line shown under the wrong transfer is
    // recognised at once: tail "2" gives 入库货2 and 领用货2.
    addLine(QStringLiteral("成品入库明细"), id, QStringLiteral("R") + tail, QStringLiteral("入库货") + tail, 3, 1);
    addLine(QStringLiteral("车间领用明细"), id, QStringLiteral("I") + tail, QStringLiteral("领用货") + tail, 3, 1);
}

// Reads model column 2, the 单据编号, from all rows. The 合计 row is one of them, so an expected list
// has to end in "合计：" and a size is one more than the number of transfers.
QStringList billNumbers(const TransferListWindow *f)
{
    const billlist::PostedListModel *m = f->transferList();
    QStringList l;
    for (int r = 0; r < m->rowCount(); ++r)
        l << m->field(r, 2).toString();
    return l;
}

// The text of the sum as displayed. The column is counted from the right because the workshop list
// has more columns than the warehouse list; an empty list is expected to give an empty text, not
// "0".
QString totalShown(const TransferListWindow *f)
{
    const billlist::PostedListModel *m = f->transferList();
    const int column = f->DBGrid1->model()->columnCount() - 2; // 金额合计, before 是否红冲
    return m->data(m->index(m->totalsRow(), column)).toString();
}

// Collects the display texts of one column from top to bottom, hidden or not. A grid without rows
// gives an empty list, which join() turns into "".
QStringList columnOf(const QTableView *grid, int column)
{
    QStringList l;
    for (int r = 0; r < grid->model()->rowCount(); ++r)
        l << grid->model()->index(r, column).data().toString();
    return l;
}

// The names in the lower grid, which holds detail lines without a 合计 row, so a transfer with one
// line gives exactly one name.
QStringList lineNames(const TransferListWindow *f)
{
    return columnOf(f->DBGrid2, billlist::LnName);
}

// Creates the list and stores it in its global form variable, through which cleanup() finds it
// again. A test that opens the list twice must delete the first window beforehand, or the variable
// is overwritten and the first window is left behind.
TransferListWindow *openList(int list)
{
    TransferListWindow *f = nullptr;
    if (list == Workshop)
        f = frmDiao = new TfrmDiao;
    else
        f = frmHuoPinDiaoBoList = new TfrmHuoPinDiaoBoList;
    f->resize(1600, 700);
    okvtest::showActive(f);
    return f;
}

// Declares the column alone. The _data slots add the rows themselves, because some of them need
// further columns first.
void bothLists()
{
    QTest::addColumn<int>("list");
}

} // namespace

// One database serves the whole run. Qt Test calls init() before and cleanup() after each data
// row, so a test may count on seeing just the rows it inserted and on starting without windows or
// hooks from the test before. A slot ending in _data supplies the rows for the slot of the same
// name.
class TestTransferLists : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    // A QSKIP here skips all the tests. cleanupTestCase() still runs then, with m_db null, which
    // reset() accepts.
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // Must be set before the menu test, which expects this title in front of the bracketed
        // list name in the status bar.
        appTitle = QStringLiteral("仓库系统");
        m_db = std::make_unique<okvtest::TestDatabase>();
    }

    // Resets what a test could have left behind: the header and detail tables of both lists and of
    // the linked bills, the privileges and the reversal hook.
    void init()
    {
        Transaction clear(m_db->fixture());
        for (const char *t : {"调拨单", "调拨明细", "货品调拨单", "货品调拨明细", "成品入库单", "成品入库明细", "车间领用",
                              "车间领用明细"})
            execute(m_db->fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        clear.commit();
        // With no flag set the 删除 button stays hidden; a test that needs it sets flag 51 before
        // opening the list.
        privilegeFlags.fill(QString());
        // Without an opener 红字反冲 is disabled when a list opens, so tests that click it must
        // install one first.
        reversalDialogOpener = nullptr;
    }

    // Runs after a failed test too. A failing QCOMPARE returns from the test at once, so closing
    // windows at the end of a test would not be reliable.
    void cleanup()
    {
        // A variable whose window is already gone gives a null pointer here, and deleting null
        // does nothing.
        delete frmDiao.data();
        delete frmHuoPinDiaoBoList.data();
        // The openers installed by the tests capture local variables by reference, which no longer
        // exist once the test has returned. The workbook opener below is dropped for the same
        // reason.
        reversalDialogOpener = nullptr;
        okv::workbook::setOpenerForTesting({});
    }

    void cleanupTestCase()
    {
        m_db.reset();
    }

    // Every posted transfer, whatever its date, newest first with the
    // undated one last and the 合计 row after it; the first transfer current;
    // reversed ones red; no date range on the bar.
    void opens_data()
    {
        bothLists();
        QTest::newRow("workshop") << int(Workshop);
        QTest::newRow("warehouse") << int(Warehouse);
    }
    // Four transfers cover the cases: T-02 is the newest and reversed, T-01 is years older, T-03
    // has no date and T-04 is not yet 已审核 although its date is the latest.
    void opens()
    {
        QFETCH(int, list);
        const QString a = addTransfer(list, {"T-01", "2019-05-01", QStringLiteral("E01.张三"), 12.5});
        addTransfer(list, {"T-02", "2024-05-10", QStringLiteral("E02.李四"), 7.25, 1});
        addTransfer(list, {"T-03", QVariant(), QStringLiteral("E01.张三"), 1});
        addTransfer(list, {"T-04", "2024-05-11", QStringLiteral("E01.张三"), 100, 0, QStringLiteral("待审核")});
        addTransferLine(list, a, "001", "甲");
        // The ID is spelled out as addTransfer() builds it. This line belongs to T-02, the
        // transfer expected to be current on opening.
        addTransferLine(list, QStringLiteral("ID-T-02"), "002", "乙");
        TransferListWindow *f = openList(list);

        QCOMPARE(f->windowTitle(), QString::fromUtf8(list == Workshop ? "调拨单" : "仓库调拨单"));
        // T-04 would come first by date, so its absence shows that the state filters the list.
        QCOMPARE(billNumbers(f), (QStringList{"T-02", "T-01", "T-03", "合计："}));
        // 12.5 + 7.25 + 1 = 20.75; had the unposted T-04 been counted, it would be 120.75.
        QCOMPARE(totalShown(f), QStringLiteral("20.75"));
        QCOMPARE(f->selectedTransferId(), QStringLiteral("ID-T-02"));
        QCOMPARE(lineNames(f), QStringList{"乙"});
        QVERIFY(f->Edit1->hasFocus());
        // Gathers the captions of the visible columns, so both a missing column and an extra one
        // make the comparison fail.
        QStringList shown;
        for (int c = 0; c < f->DBGrid1->model()->columnCount(); ++c)
            if (!f->DBGrid1->isColumnHidden(c))
                shown << f->DBGrid1->model()->headerData(c, Qt::Horizontal).toString();
        // The warehouse list has no 发货员, 收货员 and 复核员 and speaks of 仓库 where the workshop list
        // speaks of 车间.
        const QStringList titles = list == Workshop ? QStringList{"单据编号", "日期", "调出车间", "调入车间", "负责人", "摘要",
                                                                  "发货员", "收货员", "复核员", "金额合计"}
                                                    : QStringList{"单据编号", "日期", "调出仓库", "调入仓库", "负责人", "摘要",
                                                                  "金额合计"};
        QCOMPARE(shown, titles);
        // Column 4 is the place the goods leave: 2 is the number and 3 the date.
        QCOMPARE(f->transferList()->field(0, 4).toString(),
                 QString::fromUtf8(list == Workshop ? "BM01.一车间" : "一号仓"));
        QCOMPARE(f->lineTabs->tabText(0), QStringLiteral("调拨单明细"));

        // The bar: 查询：, the modes and the text; no dates, no 查询 button.
        for (QDateEdit *d : f->findChildren<QDateEdit *>())
            QVERIFY(!d->isVisible());
        // The button must exist under this object name even though it is hidden, since the result
        // of findChild is used without a null check.
        QVERIFY(!f->findChild<QPushButton *>(QStringLiteral("SearchButton"))->isVisible());
        QStringList modes;
        for (int i = 0; i < f->ComboBox1->count(); ++i)
            modes << f->ComboBox1->itemText(i);
        // The last mode is an empty text; choosingAMode() selects it to check that typing then has
        // no effect.
        QCOMPARE(modes, (QStringList{"显示全部", "按单据编号查询", "按负责人查询", ""}));
        QCOMPARE(f->ComboBox1->currentText(), QStringLiteral("显示全部"));
        QStringList bar;
        for (QPushButton *b : {f->SpeedButton5, f->SpeedButton4, f->SpeedButton3})
            bar << b->text();
        QCOMPARE(bar, (QStringList{"红字反冲", "导出主表", "调拨单"}));
        QCOMPARE(f->findChild<QPushButton *>(QStringLiteral("SpeedButton4")), f->SpeedButton4);

        // T-02 is red in every cell, the others and the 合计 row are not.
        const billlist::PostedListModel *m = f->transferList();
        // Starts at 2, the first visible column. Row 0 is T-02, rows 1 and 2 are the other
        // transfers and row 3 is the 合计 row.
        for (int c = 2; c < m->columnCount(); ++c) {
            QCOMPARE(qvariant_cast<QBrush>(m->data(m->index(0, c), Qt::BackgroundRole)).color(), QColor(Qt::red));
            // An invalid variant means the model sets no background at all, which is stricter than
            // testing for a colour other than red.
            for (int r : {1, 2, 3})
                QVERIFY(!m->data(m->index(r, c), Qt::BackgroundRole).isValid());
        }
    }

    // Each keystroke searches; the 合计 row sums what is listed; 显示全部 and
    // an empty text list every transfer.
    void searches_data()
    {
        QTest::addColumn<int>("list");
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("listed");
        QTest::addColumn<QString>("total");
        // Newest first, as listed. T-05 is missing because its state is 取消.
        const QStringList all = {"T-04", "T-03", "T-02", "T-01"};
        for (int list : {int(Workshop), int(Warehouse)}) {
            const char *name = list == Workshop ? "workshop" : "warehouse";
            // The return type is written out because a plain lambda would return by value, and
            // QTestData cannot be copied; the << chain needs the reference. The list name in front
            // keeps the tags of the two rounds apart.
            auto row = [name](const char *c) -> QTestData & {
                return QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(name), QString::fromUtf8(c))));
            };
            // The text alone would match one transfer, so four rows prove that it was ignored. The
            // sum is 1 + 2 + 3 + 4 = 10.
            row("显示全部 ignores the text") << list << "显示全部" << "T-01" << all << "10";
            // "-0" sits in the middle of the numbers, so neither a match from the start nor one
            // from the end would find it.
            row("bill number, any part") << list << "按单据编号查询" << "-0" << all << "10";
            row("bill number") << list << "按单据编号查询" << "02" << QStringList{"T-02"} << "2";
            // The apostrophe must reach the database as data; pasted into the statement it would
            // end the literal and the search would fail.
            row("manager with a quote") << list << "按负责人查询" << "O'B" << QStringList{"T-02"} << "2";
            row("% is literal") << list << "按负责人查询" << "100%" << QStringList{"T-03"} << "3";
            row("_ is literal") << list << "按负责人查询" << "a_b" << QStringList{"T-04"} << "4";
            // With nothing listed the expected sum is an empty text, the same as for an empty
            // table.
            row("no match: the 合计 row alone") << list << "按负责人查询" << "无此人" << QStringList{} << "";
        }
    }
    void searches()
    {
        QFETCH(int, list);
        QFETCH(QString, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, listed);
        QFETCH(QString, total);
        addTransfer(list, {"T-01", "2024-05-01", QStringLiteral("E01.张三"), 1});
        addTransfer(list, {"T-02", "2024-05-02", QStringLiteral("E02.O'Brien"), 2});
        addTransfer(list, {"T-03", "2024-05-03", QStringLiteral("E03.100%甲"), 3});
        addTransfer(list, {"T-04", "2024-05-04", QStringLiteral("E04.a_b"), 4});
        // Cancelled, with a total of 50 that would show at once in the sums: the full list would
        // come to 60 instead of 10.
        addTransfer(list, {"T-05", "2024-05-05", QStringLiteral("E05.axb"), 50, 0, QStringLiteral("取消")});
        TransferListWindow *f = openList(list);
        // The mode is chosen before typing, because the search is set off by the change of the
        // text and uses the mode in force at that moment.
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, mode, okvtest::Choose::F4Keys));
        okvtest::retype(f->Edit1, text);
        QCOMPARE(billNumbers(f), listed + QStringList{"合计："});
        QCOMPARE(totalShown(f), total);
        // The first listed transfer becomes current after a search. When the 合计 row stands alone
        // there is no transfer to select and the ID is empty.
        QCOMPARE(f->selectedTransferId(), listed.isEmpty() ? QString() : QStringLiteral("ID-") + listed.first());
        // Clearing the text lists every transfer again.
        okvtest::retype(f->Edit1, QString());
        // Four posted transfers and the 合计 row, whatever mode the data row has chosen.
        QCOMPARE(billNumbers(f).size(), 5);
    }

    // Choosing a mode searches nothing until the text changes; 显示全部
    // lists every transfer at once; in the empty mode the text changes
    // nothing.
    void choosingAMode()
    {
        // Both transfers have the default manager E01.张三, whose code also contains "01"; the check
        // after the change of mode makes use of that.
        addTransfer(Warehouse, {"T-01", "2024-05-01"});
        addTransfer(Warehouse, {"T-02", "2024-05-02"});
        TransferListWindow *f = openList(Warehouse);
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按单据编号查询"), okvtest::Choose::MouseClick));
        okvtest::retype(f->Edit1, QStringLiteral("01"));
        QCOMPARE(billNumbers(f), (QStringList{"T-01", "合计："}));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("按负责人查询"), okvtest::Choose::AltDownKeys));
        // A search for "01" by manager would list both transfers, as both have E01. That T-02 is
        // still missing shows that the change of mode alone searched nothing.
        QCOMPARE(billNumbers(f), (QStringList{"T-01", "合计："}));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QString(), okvtest::Choose::F4Keys));
        okvtest::retype(f->Edit1, QStringLiteral("02"));
        okvtest::retype(f->Edit1, QString());
        // Neither typing "02" nor clearing the text touched the list, although an empty text lists
        // all transfers in the search modes.
        QCOMPARE(billNumbers(f), (QStringList{"T-01", "合计："}));
        QVERIFY(okvtest::chooseFromList(f->ComboBox1, QStringLiteral("显示全部"), okvtest::Choose::F4Keys));
        // No key was pressed after choosing 显示全部, so the choice itself must have reloaded the
        // list.
        QCOMPARE(billNumbers(f), (QStringList{"T-02", "T-01", "合计："}));
    }

    // An empty table: the 合计 row alone with an empty sum; nothing to
    // delete, reverse or export.
    void emptyList_data()
    {
        bothLists();
        QTest::newRow("workshop") << int(Workshop);
        QTest::newRow("warehouse") << int(Warehouse);
    }
    void emptyList()
    {
        QFETCH(int, list);
        // Flag 51 and an opener are set before the list opens so that 删除 and 红字反冲 can really be
        // clicked. On a hidden or disabled button the clicks below would prove nothing.
        privilegeFlags[51] = QStringLiteral("True");
        int opened = 0;
        reversalDialogOpener = [&opened] { ++opened; };
        TransferListWindow *f = openList(list);
        QCOMPARE(billNumbers(f), QStringList{"合计："});
        QCOMPARE(totalShown(f), QString());
        QVERIFY(f->selectedTransferId().isEmpty());
        QString path;
        // The opener receives the path of a finished workbook, so a path that stays empty means
        // nothing was exported.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        // In order: delete, reversal, export of the list and export of the lines. Not even a
        // question may appear, since the recorder must stay empty.
        for (QPushButton *b : {f->SpeedButton1, f->SpeedButton5, f->SpeedButton4, f->SpeedButton2})
            QTest::mouseClick(b, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(path.isEmpty());
        QCOMPARE(opened, 0);
    }

    // Click, Up and Down take a transfer; the wheel onto the 合计 row
    // empties the lines and, in the workshop list, both side tabs. The side
    // tabs show the 成品入库单 and the 车间领用 saved under the transfer's ID,
    // read afresh when shown.
    void selectionAndSideTabs()
    {
        // T-01 is the older one and therefore row 1; T-02 is row 0 and current on opening.
        const QString a = addTransfer(Workshop, {"T-01", "2024-05-01"});
        const QString b = addTransfer(Workshop, {"T-02", "2024-05-02"});
        addTransferLine(Workshop, a, "001", "甲");
        addTransferLine(Workshop, b, "002", "乙");
        addLinkedBills(a, QStringLiteral("1"));
        addLinkedBills(b, QStringLiteral("2"));
        // The side tabs and their grids are reached through TfrmDiao. The cast holds because
        // openList(Workshop) creates that very class.
        auto *f = static_cast<TfrmDiao *>(openList(Workshop));
        QCOMPARE(f->lineTabs->objectName(), QStringLiteral("ming"));
        QCOMPARE(f->lineTabs->count(), 3);
        QCOMPARE(f->lineTabs->tabText(1), QStringLiteral("成品入库明细"));
        QCOMPARE(f->lineTabs->tabText(2), QStringLiteral("车间领用明细"));
        // Four texts in fixed order: receipt number, receipt line names, issue number, issue line
        // names. Joining makes an empty grid "" and a surplus row visible as a comma.
        auto sideTabs = [f] {
            return QStringList{columnOf(f->DBGrid5, 2).join(','), columnOf(f->DBGrid3, billlist::LnName).join(','),
                               columnOf(f->DBGrid6, 2).join(','), columnOf(f->DBGrid4, billlist::LnName).join(',')};
        };
        QCOMPARE(lineNames(f), QStringList{"乙"});
        QCOMPARE(sideTabs(), (QStringList{"CPRK-2", "入库货2", "NBLY-2", "领用货2"}));
        QStringList receiptShown;
        for (int c = 0; c < f->DBGrid5->model()->columnCount(); ++c)
            if (!f->DBGrid5->isColumnHidden(c))
                receiptShown << f->DBGrid5->model()->headerData(c, Qt::Horizontal).toString();
        QCOMPARE(receiptShown, (QStringList{"单据编号", "日期", "摘要", "相关单位", "单位编号", "开单员", "送货员", "复核员",
                                            "金额合计"}));
        // Column 5 follows 单据编号, 日期 and 摘要 and holds the 领用部门 that addLinkedBills() wrote.
        QCOMPARE(columnOf(f->DBGrid6, 5), QStringList{"一车间"});

        // Row 1 is T-01. The lines and both side tabs must follow the click without any tab being
        // shown first.
        okvtest::clickCell(f->DBGrid1, 1, 2);
        QCOMPARE(f->selectedTransferId(), a);
        QCOMPARE(lineNames(f), QStringList{"甲"});
        QCOMPARE(sideTabs(), (QStringList{"CPRK-1", "入库货1", "NBLY-1", "领用货1"}));
        QTest::keyClick(f->DBGrid1, Qt::Key_Up);
        QCOMPARE(f->selectedTransferId(), b);
        QCOMPARE(sideTabs(), (QStringList{"CPRK-2", "入库货2", "NBLY-2", "领用货2"}));

        // Changed elsewhere: the tab shows it when it is shown.
        execute(m_db->fixture(), QStringLiteral("update 成品入库单 set 单据编号 = 'CPRK-9' where ID = :id"), {{"id", b}});
        // T-02 is still selected, so the changed number can reach the grid only by a fresh read
        // when the tab is shown.
        f->lineTabs->setCurrentWidget(f->TabSheet2);
        QCOMPARE(columnOf(f->DBGrid5, 2), QStringList{"CPRK-9"});

        // The grid takes the focus back from the tabs before the wheel is used. A notch of -120
        // moves one row down: from T-02 to T-01, then from T-01 to the 合计 row.
        f->DBGrid1->setFocus();
        okvtest::wheelOver(f->DBGrid1, -120);
        QCOMPARE(f->selectedTransferId(), a);
        okvtest::wheelOver(f->DBGrid1, -120); // onto 合计
        QVERIFY(f->selectedTransferId().isEmpty());
        QCOMPARE(lineNames(f), QStringList{});
        // Four empty texts: leaving the transfers must clear the headers of the linked bills as
        // well as their lines.
        QCOMPARE(sideTabs(), (QStringList{"", "", "", ""}));
    }

    // 打印 prints the chosen transfer as stored, its lines in order, and
    // leaves the list as it was; a transfer deleted meanwhile prints nothing.
    void printsChosenTransfer_data()
    {
        bothLists();
        QTest::newRow("workshop") << int(Workshop);
        QTest::newRow("warehouse") << int(Warehouse);
    }
    void printsChosenTransfer()
    {
        QFETCH(int, list);
        // The printed title begins with the company name, hence 甲车间调拨单 or 甲仓库调拨单 below.
        companyName = QStringLiteral("甲");
        const QString a = addTransfer(list, {"T-01", "2024-05-01"});
        const QString b = addTransfer(list, {"T-02", "2024-05-02"});
        addTransferLine(list, a, "001", "甲货", 2, 3);
        addTransferLine(list, a, "002", "乙货", 4, 1);
        // A line of the other transfer; 丙货 must not turn up among the printed names.
        addTransferLine(list, b, "003", "丙货");
        TransferListWindow *f = openList(list);
        // Selects the second row, so that printing whichever transfer comes first would be
        // noticed.
        okvtest::clickCell(f->DBGrid1, 1, 2);
        QCOMPARE(f->selectedTransferId(), a);
        {
            // The block ends this recorder before the second one is created further down, so that
            // the two are never active together.
            okvtest::PreviewRecorder preview;
            QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
            QCOMPARE(preview.printed.size(), 1);
            const report::Layout &l = preview.printed.first();
            QCOMPARE(okvtest::textsOf(l, "Memo1"),
                     QStringList{list == Workshop ? QStringLiteral("甲车间调拨单") : QStringLiteral("甲仓库调拨单")});
            QCOMPARE(okvtest::textsOf(l, "Memo9"), QStringList{"T-01"});
            QCOMPARE(preview.documents, QStringList{"T-01"});
            QCOMPARE(okvtest::textsOf(l, "Memo18"), (QStringList{"甲货", "乙货"}));
            // The sum of the quantities, 2 + 4 = 6; the amounts would give 2 × 3 + 4 × 1 = 10.
            QCOMPARE(okvtest::textsOf(l, "Memo26"), QStringList{"6"});
        }
        QCOMPARE(billNumbers(f), (QStringList{"T-02", "T-01", "合计："}));
        QCOMPARE(f->selectedTransferId(), a);

        // Deletes the header behind the list's back. The row is still displayed and selected, so
        // printing has to notice by reading the database that the transfer is gone.
        execute(m_db->fixture(), QStringLiteral("delete from ") + QString::fromUtf8(headerTable(list)) + " where ID = :id",
                {{"id", a}});
        okvtest::PreviewRecorder none;
        QTest::mouseClick(f->SpeedButton3, Qt::LeftButton);
        QVERIFY(none.printed.isEmpty());
    }

    // 导出主表: the list's columns and every row, the 合计 row last, no count
    // row; the lines export: 16 columns and the count row.
    void exports_data()
    {
        bothLists();
        // Both lists end in an empty text, one cell beyond the last column, so a surplus exported
        // column such as 是否红冲 would fail the comparison.
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QStringList>("first");
        QTest::newRow("workshop") << int(Workshop)
                                  << QStringList{"单据编号", "日期", "调出车间", "调入车间", "负责人", "摘要", "发货员",
                                                 "收货员", "复核员", "金额合计", ""}
                                  << QStringList{"0012", "2024-05-02", "BM01.一车间", "BM02.二车间", "E01.张三", "摘要'0012",
                                                 "E05.发货", "E06.收货", "E07.复核", "12.5", ""};
        QTest::newRow("warehouse") << int(Warehouse)
                                   << QStringList{"单据编号", "日期", "调出仓库", "调入仓库", "负责人", "摘要", "金额合计", ""}
                                   << QStringList{"0012", "2024-05-02", "一号仓", "二号仓", "E01.张三", "摘要'0012", "12.5", ""};
    }
    void exports()
    {
        QFETCH(int, list);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, first);
        // The number has leading zeros on purpose: written as a number, 0012 would come back as
        // 12.
        const QString a = addTransfer(list, {"0012", "2024-05-02", QStringLiteral("E01.张三"), 12.5});
        addTransfer(list, {"0013", "2024-05-01", QStringLiteral("E02.李四"), 7.5});
        // Three lines with quantities 1 to 3 at 1.5, numbered 001 to 003; the checks on the last
        // line below follow from this.
        for (int i = 1; i <= 3; ++i)
            addTransferLine(list, a, QStringLiteral("00%1").arg(i), QStringLiteral("货品%1").arg(i), i, 1.5);
        TransferListWindow *f = openList(list);
        QString path;
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;

        QTest::mouseClick(f->SpeedButton4, Qt::LeftButton);
        // The path is filled in by the opener during the click, so the closing message can be
        // compared with the file really written.
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        xlsx::Rows rows = okvtest::readWorkbook(path);
        // Counts the empty cell at the end, so the amount is at n - 2: column 9 of 11 for the
        // workshop list, column 6 of 8 for the warehouse list.
        const int n = int(captions.size());
        QCOMPARE(rows.size(), 4); // captions, two transfers, 合计
        QCOMPARE(okvtest::sheetRow(rows, 0, n), captions);
        QCOMPARE(okvtest::sheetRow(rows, 1, n), first);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, n - 2).type, xlsx::Cell::Number);
        QCOMPARE(xlsx::cellAt(rows, 2, 0).text, QStringLiteral("0013"));
        QCOMPARE(xlsx::cellAt(rows, 3, 0).text, QStringLiteral("合计："));
        QCOMPARE(xlsx::cellAt(rows, 3, 1).type, xlsx::Cell::Empty);
        // 12.5 + 7.5 = 20, stored as a number and not as the displayed text.
        QCOMPARE(xlsx::cellAt(rows, 3, n - 2).number, 20.0);

        // Both are cleared so that the second export is judged by its own messages and its own
        // file.
        boxes.boxes.clear();
        path.clear();
        QTest::mouseClick(f->SpeedButton2, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        rows = okvtest::readWorkbook(path);
        // Asks for 17 cells although there are 16 captions; the last must be empty.
        QCOMPARE(okvtest::sheetRow(rows, 0, 17), (QStringList{"编号", "名称", "规格", "单位", "数量", "单价", "金额", "辅助数量",
                                                     "辅助单位", "供应商", "条码", "仓位", "类别", "结存", "原有库存数量",
                                                     "换算比率", ""}));
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("001"));
        QCOMPARE(xlsx::cellAt(rows, 3, 1).text, QStringLiteral("货品3"));
        // Row 3 is the third line: quantity 3, amount 3 × 1.5 = 4.5 and 结存 5 + 3 = 8.
        QCOMPARE(xlsx::cellAt(rows, 3, 4).number, 3.0);
        QCOMPARE(xlsx::cellAt(rows, 3, 6).number, 4.5);
        QCOMPARE(xlsx::cellAt(rows, 3, 13).number, 8.0);
        QCOMPARE(xlsx::cellAt(rows, 4, 0).text, QStringLiteral("满足条件记录的总数为：3条"));
        // The captions, three lines and the count row.
        QCOMPARE(rows.size(), 5);
    }

    // 删除 (flag 51) asks, then deletes the selected transfer's header alone:
    // its lines and the bills saved beside it stay; the list shows every
    // transfer again with the 合计 row.
    void deleteHeaderOnly_data()
    {
        bothLists();
        QTest::newRow("workshop") << int(Workshop);
        QTest::newRow("warehouse") << int(Warehouse);
    }
    void deleteHeaderOnly()
    {
        QFETCH(int, list);
        const QString table = QString::fromUtf8(headerTable(list));
        addTransfer(list, {"T-01", "2024-05-01"});
        const QString b = addTransfer(list, {"T-02", "2024-05-02"});
        addTransferLine(list, b, "002", "乙");
        // The linked bills exist for the workshop transfer alone, as does the check further down
        // that they survive.
        if (list == Workshop)
            addLinkedBills(b, QStringLiteral("2"));
        TransferListWindow *f = openList(list);
        QVERIFY(!f->SpeedButton1->isVisible());
        // The list is opened anew after the privilege is granted. Deleting the first window
        // beforehand keeps it from being lost when openList() sets the form variable again.
        delete f;
        privilegeFlags[51] = QStringLiteral("True");
        f = openList(list);
        QVERIFY(f->SpeedButton1->isVisible());
        QCOMPARE(f->SpeedButton1->text(), QStringLiteral("删除"));
        // The mode is still 显示全部, so this text filters nothing; T-02 is current because it is the
        // newest.
        okvtest::retype(f->Edit1, QStringLiteral("T-02"));
        QCOMPARE(f->selectedTransferId(), b);

        okvtest::BoxRecorder boxes;
        // One No is queued, for the first click. The second click finds no queued answer and is
        // expected to go through with the delete.
        boxes.answers << QMessageBox::No;
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        // After No both headers must still be there.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from ") + table), 2);
        QTest::mouseClick(f->SpeedButton1, Qt::LeftButton);
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes.at(1).title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.at(1).text, QStringLiteral("您确定要删除吗?"));
        QCOMPARE(boxes.boxes.at(1).icon, okv::msg::Icon::Question);
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from ") + table), 1);
        // The detail line outlives its header, so it is counted by the ID written out.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from %1 where ID = 'ID-T-02'")
                                               .arg(QString::fromUtf8(list == Workshop ? "调拨明细" : "货品调拨明细"))),
                 1);
        if (list == Workshop) {
            for (const char *t : {"成品入库单", "车间领用", "成品入库明细", "车间领用明细"})
                QCOMPARE(okvtest::count(okv::db(),
                                        QStringLiteral("select count(*) from %1 where ID = 'ID-T-02'").arg(QString::fromUtf8(t))),
                         1);
        }
        // The text "T-02" still stands in the search box, yet the remaining transfer is listed and
        // becomes current.
        QCOMPARE(billNumbers(f), (QStringList{"T-01", "合计："}));
        QCOMPARE(f->selectedTransferId(), QStringLiteral("ID-T-01"));
    }

    // 红字反冲 hands the selected transfer over with its kind and 摘要; one
    // reversed (as stored, even when the row still shows it otherwise) is
    // refused; the 合计 row does nothing.
    void reversalLaunch_data()
    {
        bothLists();
        QTest::addColumn<int>("kind");
        // The kind tells the reversal which sort of bill it receives: 6 for a workshop transfer, 7
        // for a warehouse transfer.
        QTest::newRow("workshop") << int(Workshop) << 6;
        QTest::newRow("warehouse") << int(Warehouse) << 7;
    }
    void reversalLaunch()
    {
        QFETCH(int, list);
        QFETCH(int, kind);
        const QString table = QString::fromUtf8(headerTable(list));
        const QString a = addTransfer(list, {"T-01", "2024-05-01"});
        // Reversed and newer than T-01, so it is row 0 and current when the list opens.
        addTransfer(list, {"T-02", "2024-05-02", QStringLiteral("E01.张三"), 1, 1});
        TransferListWindow *f = openList(list);
        QVERIFY(!f->SpeedButton5->isEnabled()); // until the reversal dialog exists
        delete f;
        int opened = 0;
        // Plays the part of the dialog: it counts the call and marks the bill in currentBillId as
        // reversed in the table. It does not reload the list, so the row on screen goes on showing
        // the transfer as not reversed.
        reversalDialogOpener = [&] {
            ++opened;
            execute(m_db->fixture(), QStringLiteral("update %1 set 是否红冲 = 1 where ID = :id").arg(table),
                    {{"id", currentBillId}});
        };
        f = openList(list);
        okvtest::BoxRecorder boxes;
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton); // T-02, reversed
        QCOMPARE(boxes.texts(), QStringList{"此项单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 0);

        okvtest::clickCell(f->DBGrid1, 1, 2);
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(opened, 1);
        // The ID, the 摘要 and the kind are handed over in globals, so they must be set for the
        // chosen transfer. The 摘要 arrives with its apostrophe intact.
        QCOMPARE(currentBillId, a);
        QCOMPARE(reversalRemark, QStringLiteral("摘要'T-01"));
        QCOMPARE(reversalKind, kind);
        boxes.boxes.clear();
        // Same row, second click: the refusal can come only from the stored flag that the opener
        // has just set, and the count must stay at 1.
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"此项单据已经红字反冲操作被取消"});
        QCOMPARE(opened, 1);

        f->DBGrid1->setFocus();
        // T-01 is the last transfer, so one notch is enough to reach the 合计 row.
        okvtest::wheelOver(f->DBGrid1, -120); // onto 合计
        QVERIFY(f->selectedTransferId().isEmpty());
        boxes.boxes.clear();
        QTest::mouseClick(f->SpeedButton5, Qt::LeftButton);
        QVERIFY(boxes.boxes.isEmpty());
        QCOMPARE(opened, 1);
    }

    // From the menu: one maximised list, the other children closed, the
    // status bar naming it; the form variable is cleared when it closes.
    void openFromMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::newRow("车间调拨单") << "N27" << "调拨单";
        QTest::newRow("仓库调拨单") << "N60" << "仓库调拨单";
    }
    // Runs the menu item against a real main window whose MDI area is taken out and shown by
    // itself.
    void openFromMenu()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        // Both tables get a T-01, so the selected ID is the same whichever list the item opens.
        addTransfer(Workshop, {"T-01", "2024-05-01"});
        addTransfer(Warehouse, {"T-01", "2024-05-01"});
        TfrmMain main;
        frmMain = &main;
        // takeCentralWidget() hands the area over to the caller, hence the unique_ptr. Being
        // declared after main, the area is destroyed before it.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(main.takeCentralWidget()));
        area->show();
        registerTransfersMenu(&main);
        QAction *action = main.item(item);
        QVERIFY(action->isEnabled());
        // A foreign child window that opening the list has to close. It deletes itself on closing,
        // so the count of windows below can show that it is gone.
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();
        // Triggered twice, because a second call must not leave two lists open.
        action->trigger();
        action->trigger();
        // No event loop is running here, so objects waiting for deleteLater() would linger;
        // delivering the deferred deletes by hand lets the count below see the final state.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QVERIFY(subs[0]->isMaximized());
        auto *f = qobject_cast<TransferListWindow *>(subs[0]->widget());
        QVERIFY(f);
        // The casts give both branches one type, as the two form classes are not otherwise
        // convertible into each other. The comparison shows that the form variable points to the
        // window in the area.
        QCOMPARE(f, item == QLatin1String("N27") ? static_cast<TransferListWindow *>(frmDiao.data())
                                                 : static_cast<TransferListWindow *>(frmHuoPinDiaoBoList.data()));
        QCOMPARE(f->windowTitle(), caption);
        QCOMPARE(main.panelText(0), QStringLiteral("登陆时间"));
        QCOMPARE(main.panelText(5), QStringLiteral("仓库系统-[") + caption + QStringLiteral("]"));
        QCOMPARE(f->selectedTransferId(), QStringLiteral("ID-T-01"));
        subs[0]->close();
        // The window goes through a deferred delete as well, so the form variable can be checked
        // only after this call.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QVERIFY(frmDiao.isNull() && frmHuoPinDiaoBoList.isNull());
        reversalDialogOpener = nullptr;
        // main is a local variable, so the global must not keep pointing to it after the return.
        frmMain = nullptr;
    }
};

// Supplies main() with an application object. The moc include after it is required because the
// Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestTransferLists)
#include "tst_transfer_lists.moc"
