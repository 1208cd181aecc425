// The stock view: its search modes and trees, the totals row, paging, red
// rows, deletes, the export read back, the window messages, the keys, and the
// hand-over to the modify-goods dialog.

#include "Clock.h"
#include "FormMessages.h"
#include "StockView.h"
#include "TestSupport.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmCangKu.h"
#include "gUnitVemtrix.h"
#include "platform/sheets/WorkbookExport.h"
#include "platform/sheets/XlsxReader.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTreeWidget>
#include <QtTest>

using namespace okv;
using namespace okv::stock;

namespace {

// Inserts a goods row; a null value is stored as NULL. Returns its 流水号.
qlonglong addGoods(const QVariantMap &values)
{
    // Column names and placeholders are collected in map order, which QVariantMap keeps sorted by
    // key. The second loop walks the same map, so value i meets :p<i> again. With {库存, 编号} the
    // text becomes "(库存,编号) values (:p0,:p1)" in whatever order the keys sort. The names are
    // pasted into the SQL, the values are bound, so a quote as in O'Neil needs no escaping.
    QStringList columns, holders;
    int i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i) {
        columns << it.key();
        holders << QStringLiteral(":p%1").arg(i);
    }
    const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
    Sql q(fixture, QStringLiteral("insert into 货品目录 (%1) values (%2)").arg(columns.join(','), holders.join(',')));
    i = 0;
    for (auto it = values.cbegin(); it != values.cend(); ++it, ++i)
        q.bind(QStringLiteral("p%1").arg(i).toUtf8().constData(), it.value());
    q.exec();
    // The highest 流水号 is taken as the new row's key. That holds as long as keys ascend and nothing
    // else inserts between the two statements.
    return scalar(fixture, QStringLiteral("select max(流水号) from 货品目录")).toLongLong();
}

// `n` goods rows HP0000 … in one transaction; 库存 = index, 辅助库存 = 1.
QList<qlonglong> addMany(int n)
{
    // keys[i] belongs to the row with code HP<i>, so tests can turn a list position into a 流水号 and
    // back while no filter is set.
    QList<qlonglong> keys;
    const QSqlDatabase fixture = okvtest::TestDatabase::fixture();
    Transaction tx(fixture);
    Sql q(fixture, QStringLiteral("insert into 货品目录 (编号, 名称, 仓位, 库存, 辅助库存, 警戒库存) "
                                  "values (:c, :n, '一号库', :s, 1, 0)"));
    for (int i = 0; i < n; ++i) {
        // The index is padded to four digits: 7 gives HP0007, 449 gives HP0449. Prefix searches
        // such as "HP03" depend on this width.
        q.bind({{"c", QStringLiteral("HP%1").arg(i, 4, 10, QLatin1Char('0'))},
                {"n", QStringLiteral("货品%1").arg(i)},
                {"s", i}});
        q.exec();
        keys << lastInsertKey(q);
    }
    tx.commit();
    return keys;
}

// Counts the table itself, whatever filter the list has, so a test can tell a deleted row from one
// that is merely not listed.
int goodsCount()
{
    return okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录"));
}

// The codes of the goods rows in list order, without the totals row. Going through field() for
// each row makes the model fetch the pages it still lacks, so calling this changes
// statementsRun().
QStringList codes(const GoodsListModel *m)
{
    QStringList l;
    for (int r = 0; r < m->goodsRowCount(); ++r)
        l << m->field(r, ColCode).toString();
    return l;
}

// The text a cell displays, as against field(), which gives the stored value. A null or invalid
// value comes back as an empty string.
QString shown(const GoodsListModel *m, int row, int column)
{
    return m->data(m->index(row, column)).toString();
}

// Four goods for the search modes.
void addSearchFixture()
{
    // The values are picked so that each search has a near miss. 库存 against 警戒库存 is 1/5, 10/5, 3/3
    // and NULL/1, so a strict comparison that leaves out NULL finds HP001 alone. "a_b" stands
    // beside "aXb" and "100%" beside empty remarks, so an unescaped LIKE wildcard would bring in
    // extra rows.
    addGoods({{"编号", "HP001"}, {"名称", "螺丝刀"}, {"助记码", "LSD"}, {"规格", "10mm"}, {"仓位", "一号库"},
              {"条码", "690001"}, {"备注", "常用"}, {"库存", 1}, {"辅助库存", 2}, {"警戒库存", 5}});
    addGoods({{"编号", "HP002"}, {"名称", "螺母"}, {"助记码", "LM"}, {"规格", "M8"}, {"仓位", "二号库"},
              {"条码", "690002"}, {"备注", "100% 纯铜"}, {"库存", 10}, {"辅助库存", 3}, {"警戒库存", 5}});
    addGoods({{"编号", "O'Neil"}, {"名称", "扳手"}, {"助记码", "BS"}, {"规格", "a_b"}, {"仓位", "一号库"},
              {"条码", ""}, {"备注", ""}, {"库存", 3}, {"辅助库存", QVariant()}, {"警戒库存", 3}});
    addGoods({{"编号", "HPX01"}, {"名称", "钳子"}, {"助记码", "QZ"}, {"规格", "aXb"}, {"仓位", "二号库"},
              {"条码", "790003"}, {"备注", ""}, {"库存", QVariant()}, {"辅助库存", 4}, {"警戒库存", 1}});
}

// Creates the form in the global frmCangKu, where the window messages and cleanup() look for it.
// The goods have to be inserted beforehand if the first list is to show them.
TfrmCangKu *openForm()
{
    frmCangKu = new TfrmCangKu;
    frmCangKu->resize(1200, 700);
    frmCangKu->show();
    frmCangKu->activateWindow();
    // Key events and the focusWidget() checks need an active window. qFail() records the failure
    // but does not leave the calling test, so the form is returned either way.
    if (!QTest::qWaitForWindowActive(frmCangKu))
        QTest::qFail("stock view did not become active", __FILE__, __LINE__);
    return frmCangKu;
}

QList<int> selected(TfrmCangKu *f)
{
    return f->selectedRows();
}

// Clicks the middle of the row's code cell with real mouse events, so the form's own click
// handling runs. visualRect() is in viewport coordinates, so the row has to be scrolled into view
// or the click misses it. With Ctrl the row is added to the selection.
void clickRow(TfrmCangKu *f, int row, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    const QRect r = f->DBGrid1->visualRect(f->goodsList()->index(row, ColCode));
    QTest::mouseClick(f->DBGrid1->viewport(), Qt::LeftButton, mods, r.center());
}

} // namespace

class TestStockView : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips all the tests of the class.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        // The message box and panel tests compare titles with appTitle, so it is set once before
        // them.
        appTitle = QStringLiteral("Oskavel商业进销存-标准版");
    }

    // Runs before each test and before each data row, so every case starts with its own database
    // and keys, goods and ledger lines never carry over.
    void init()
    {
        m_db = std::make_unique<okvtest::TestDatabase>();
        // currentFit is global. Resetting it keeps a goodsRowKey set by one test from steering the
        // next one.
        currentFit = repairFit();
    }

    void cleanup()
    {
        // The form goes first, while the database it reads from still exists. Many tests open no
        // form; deleting a null pointer does nothing then.
        delete frmCangKu.data();
        // Tests install lambdas here, and for the workbook opener below, that capture their local
        // variables by reference. They must be dropped once the test function has returned, or a
        // later call would write to dead variables.
        stockViewOpeners = StockViewOpeners();
        okv::workbook::setOpenerForTesting({});
        m_db.reset();
    }

    void searchModes_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("expected");
        // Lists are expected in insertion order, which is 流水号 order.
        const QStringList all = {"HP001", "HP002", "O'Neil", "HPX01"};
        // The mnemonics are stored in capitals, LSD and LM, so a lower-case "l" finds them only if
        // case is ignored.
        QTest::newRow("mnemonic, any case") << int(SearchMode::Mnemonic) << "l" << QStringList{"HP001", "HP002"};
        QTest::newRow("code") << int(SearchMode::Code) << "HP0" << QStringList{"HP001", "HP002"};
        // The quote stands in the middle of O'Neil, so this row checks two things: the text
        // matches anywhere in the field, and a quote does not break the SQL.
        QTest::newRow("code with a quote") << int(SearchMode::Code) << "'" << QStringList{"O'Neil"};
        QTest::newRow("name") << int(SearchMode::Name) << "螺" << QStringList{"HP001", "HP002"};
        // As a wildcard "_" would match any non-empty 规格 and return all four goods; taken
        // literally it is found in "a_b" alone.
        QTest::newRow("spec, _ literal") << int(SearchMode::Spec) << "_" << QStringList{"O'Neil"};
        QTest::newRow("location") << int(SearchMode::Location) << "一号" << QStringList{"HP001", "O'Neil"};
        QTest::newRow("barcode") << int(SearchMode::Barcode) << "69" << QStringList{"HP001", "HP002"};
        QTest::newRow("remark, % literal") << int(SearchMode::Remark) << "%" << QStringList{"HP002"};
        QTest::newRow("remark, nothing") << int(SearchMode::Remark) << "无此备注" << QStringList{};
        // This mode ignores what the text says, but an empty text lists all goods, as the next row
        // shows. HPX01 has no stock and an alert of 1 and is not expected here, although redRows()
        // expects a missing stock to count as 0 for the colour.
        QTest::newRow("below alert, any text") << int(SearchMode::BelowAlert) << "x" << QStringList{"HP001"};
        QTest::newRow("below alert, empty text") << int(SearchMode::BelowAlert) << "" << all;
        QTest::newRow("code, empty text") << int(SearchMode::Code) << "" << all;
        // With 螺 as a name search this would give two goods, so four show that the text plays no
        // part.
        QTest::newRow("show all ignores text") << int(SearchMode::ShowAll) << "螺" << all;
    }
    void searchModes()
    {
        QFETCH(int, mode);
        QFETCH(QString, text);
        QFETCH(QStringList, expected);
        addSearchFixture();
        GoodsListModel m(okv::db());
        m.fill(searchFilter(SearchMode(mode), text));
        QCOMPARE(codes(&m), expected);
        // The list always has one row more than it has goods, even when nothing is found: the
        // totals row.
        QCOMPARE(m.rowCount(), expected.size() + 1);
        QCOMPARE(m.field(m.totalsRow(), ColCode).toString(), labelSearch);
    }

    // Typing searches at once; a new mode waits for the text or 查询, except 显示全部.
    void liveSearchInForm()
    {
        addSearchFixture();
        TfrmCangKu *f = openForm();
        // setCurrentIndex() does not emit activated(), which QComboBox sends for a user's choice.
        // That is why the test emits it by hand after later mode changes.
        f->ComboBox1->setCurrentIndex(int(SearchMode::Code));
        QTest::keyClicks(f->EditContent, "HP0");
        QCOMPARE(codes(f->goodsList()), (QStringList{"HP001", "HP002"}));

        // The field still holds "HP0", which no name contains. The list staying at two rows
        // therefore proves that the new mode has not searched yet.
        f->ComboBox1->setCurrentIndex(int(SearchMode::Name));
        emit f->ComboBox1->activated(int(SearchMode::Name));
        QCOMPARE(codes(f->goodsList()).size(), 2);
        f->EditContent->setText(QStringLiteral("钳"));
        QCOMPARE(codes(f->goodsList()), QStringList{"HPX01"});

        // 显示全部 is the exception: all four goods appear at once, though 钳 is still in the field.
        f->ComboBox1->setCurrentIndex(int(SearchMode::ShowAll));
        emit f->ComboBox1->activated(int(SearchMode::ShowAll));
        QCOMPARE(codes(f->goodsList()).size(), 4);

        // Now the mode is Code and the text still 钳. No code contains it, so the empty list can
        // come only from the button having run the search.
        f->ComboBox1->setCurrentIndex(int(SearchMode::Code));
        f->btnQuery->click();
        QCOMPARE(codes(f->goodsList()), QStringList{});
    }

    void totalsRow_data()
    {
        QTest::addColumn<bool>("withGoods");
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("rows");
        QTest::addColumn<QString>("stock");
        QTest::addColumn<QString>("auxStock");
        // 库存 1, 10, 3, NULL; 辅助库存 2, 3, NULL, 4.
        QTest::newRow("all goods, nulls left out") << true << "" << 4 << "14" << "9";
        // HP finds HP001, HP002 and HPX01: 1 + 10 = 11 with the NULL left out, and 2 + 3 + 4 = 9.
        // O'Neil drops out, but its auxiliary stock is NULL, so that sum equals the one for all
        // goods.
        QTest::newRow("filtered") << true << "HP" << 3 << "11" << "9";
        // A sum over nothing but NULL stays blank rather than 0, the same as the sum of an empty
        // list.
        QTest::newRow("only a null stock") << true << "HPX" << 1 << "" << "4";
        QTest::newRow("filtered to nothing") << true << "无" << 0 << "" << "";
        QTest::newRow("empty table") << false << "" << 0 << "" << "";
    }
    // The totals row is the last row, of the filtered rows only, on either engine.
    void totalsRow()
    {
        QFETCH(bool, withGoods);
        QFETCH(QString, code);
        QFETCH(int, rows);
        QFETCH(QString, stock);
        QFETCH(QString, auxStock);
        if (withGoods)
            addSearchFixture();
        GoodsListModel m(okv::db());
        m.fill(searchFilter(SearchMode::Code, code));
        QCOMPARE(m.rowCount(), rows + 1);
        const int last = m.rowCount() - 1;
        QVERIFY(!m.isGoodsRow(last));
        // No totals row may slip in among the goods: each row before the last has a 流水号. The last
        // has none, which the check of its ColKey below confirms.
        for (int r = 0; r < last; ++r)
            QVERIFY(!m.field(r, ColKey).isNull());
        QCOMPARE(shown(&m, last, ColCode), labelSearch);
        QCOMPARE(shown(&m, last, ColStock), stock);
        QCOMPARE(shown(&m, last, ColAuxStock), auxStock);
        QCOMPARE(shown(&m, last, ColKey), QString());
        QCOMPARE(shown(&m, last, ColId), QString());
        QCOMPARE(shown(&m, last, ColName), QString());
    }

    // The first screen costs one statement; the rest is read a page, never a
    // row, at a time, in 流水号 order, whether scrolled to or jumped to.
    void pagesAreReadOnDemand()
    {
        // 450 rows are more than the first page holds, and three page reads cover them. A
        // different page size would change the statement counts expected below.
        const QList<qlonglong> keys = addMany(450);
        GoodsListModel m(okv::db());
        m.fill(searchFilter(SearchMode::Code, QStringLiteral("HP")));
        // That single statement has to bring the first page together with the row count and the
        // sums, since the next checks read rowCount() and the totals without a second one.
        QCOMPARE(m.statementsRun(), 1);
        QCOMPARE(m.rowCount(), 451);
        // 库存 equals the index, so the sum is 0 + 1 + … + 449 = 449 * 450 / 2 = 101025, and it
        // covers rows that have not been read yet. Row 450 is the totals row.
        QCOMPARE(shown(&m, 450, ColStock), QString::number(449 * 450 / 2));
        QCOMPARE(m.statementsRun(), 1);

        // A jump to the end reads the last page by its offset.
        QCOMPARE(m.field(449, ColCode).toString(), QStringLiteral("HP0449"));
        QCOMPARE(m.statementsRun(), 2);
        // Reading everything from the top reads the pages it lacks.
        QStringList expected;
        for (int i = 0; i < 450; ++i)
            expected << QStringLiteral("HP%1").arg(i, 4, 10, QLatin1Char('0'));
        QCOMPARE(codes(&m), expected);
        // The first and last pages are kept, so walking all 450 rows costs just one more
        // statement, for the part between them.
        QCOMPARE(m.statementsRun(), 3);
        QCOMPARE(m.rowKey(300), keys.at(300));

        // rowOfKey() gives the position within the current filter, or -1 if the key is not in the
        // list.
        QCOMPARE(m.rowOfKey(keys.at(350)), 350);
        QCOMPARE(m.rowOfKey(-5), -1);
        // "HP03" leaves HP0300 to HP0399, so the goods of index 350 moves to row 350 - 300 = 50,
        // and HP0010 is no longer listed.
        m.fill(searchFilter(SearchMode::Code, QStringLiteral("HP03")));
        QCOMPARE(m.rowOfKey(keys.at(350)), 50);
        QCOMPARE(m.rowOfKey(keys.at(10)), -1);
    }

    void redRows_data()
    {
        QTest::addColumn<QVariant>("stock");
        QTest::addColumn<QVariant>("alert");
        QTest::addColumn<bool>("red");
        // Both numbers are rounded to whole ones, halves to the even neighbour, and the row is red
        // if stock is then strictly less than alert. Here 4.6 becomes 5, and 5 < 5 is false.
        QTest::newRow("4.6 rounds up to 5") << QVariant(4.6) << QVariant(5) << false;
        QTest::newRow("4.4 below 5") << QVariant(4.4) << QVariant(5) << true;
        // Rounding halves up would turn 4.5 into 5 and leave the row white; to even it becomes 4,
        // and 4 < 5 is red.
        QTest::newRow("4.5 rounds to even 4") << QVariant(4.5) << QVariant(5) << true;
        QTest::newRow("5.5 rounds to even 6") << QVariant(5.5) << QVariant(6) << false;
        QTest::newRow("equal") << QVariant(5) << QVariant(5) << false;
        // The alert is rounded the same way: 4.5 becomes 4, and 4 < 4 is false. Comparing the raw
        // values would give red.
        QTest::newRow("alert rounds down") << QVariant(4) << QVariant(4.5) << false;
        QTest::newRow("no stock counts as 0") << QVariant() << QVariant(1) << true;
        // A missing alert counts as 0, so -2 < 0 is red.
        QTest::newRow("negative stock, no alert") << QVariant(-2) << QVariant() << true;
    }
    void redRows()
    {
        QFETCH(QVariant, stock);
        QFETCH(QVariant, alert);
        QFETCH(bool, red);
        addGoods({{"编号", "HP1"}, {"名称", "甲"}, {"库存", stock}, {"警戒库存", alert}});
        GoodsListModel m(okv::db());
        m.fill(GoodsFilter::all(labelSearch));
        // The role is asked on the name column and the colour on the stock column; both must give
        // the same answer for the row.
        QCOMPARE(m.data(m.index(0, ColName), GoodsListModel::BelowAlertRole).toBool(), red);
        QCOMPARE(m.data(m.index(0, ColStock), Qt::BackgroundRole).value<QColor>() == QColor(Qt::red), red);
        // Row 1 is the totals row. It carries no background, whatever its sum.
        QVERIFY(!m.data(m.index(1, ColStock), Qt::BackgroundRole).isValid());
    }

    void deleteOneRow()
    {
        // Two rows share code and name and differ in location, so a delete by code would take
        // both. The check on a1 further down shows that the 流水号 decides.
        const qlonglong a1 = addGoods({{"编号", "HP1"}, {"名称", "甲"}, {"仓位", "一号库"}, {"库存", 1}});
        addGoods({{"编号", "HP1"}, {"名称", "甲"}, {"仓位", "二号库"}, {"库存", 2}});
        addGoods({{"编号", "HP2"}, {"名称", "乙"}, {"仓位", "一号库"}, {"库存", 4}});
        TfrmCangKu *f = openForm();
        f->EditContent->setText(QStringLiteral("甲")); // mode 0 searches 助记码: nothing
        f->ComboBox1->setCurrentIndex(int(SearchMode::Name));
        f->btnQuery->click();
        QCOMPARE(f->goodsList()->goodsRowCount(), 2);

        okvtest::BoxRecorder boxes;
        // The one queued answer is used up by the first question. The second click finds the queue
        // empty, and the recorder's default lets the delete go through.
        boxes.answers << QMessageBox::No;
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(0, ColCode));
        f->btnDelete->click();
        QCOMPARE(goodsCount(), 3);

        f->btnDelete->click();
        // Three boxes so far: the question answered No, the question again, and the success
        // message.
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确实要删除吗?"));
        QCOMPARE(boxes.boxes[1].buttons, msg::Buttons::YesNo);
        QCOMPARE(boxes.boxes[2].title, appTitle);
        QCOMPARE(boxes.boxes[2].text, QStringLiteral("删除成功"));
        // Only that row; the other location of the same goods stays.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 货品目录 where 流水号 = %1").arg(a1)), 0);
        QCOMPARE(goodsCount(), 2);
        // The filter is dropped.
        QCOMPARE(f->goodsList()->goodsRowCount(), 2);
        // The label shows which kind of filter is active: labelReload after the list was read
        // afresh, labelSearch for a search. The stock sum is 2 + 4 = 6 over the two rows left.
        QCOMPARE(shown(f->goodsList(), 2, ColCode), labelReload);
        QCOMPARE(shown(f->goodsList(), 2, ColStock), QStringLiteral("6"));

        // Nothing on the totals row.
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(2, ColCode));
        f->btnDelete->click();
        // Still three boxes: on the totals row not even the question is asked.
        QCOMPARE(boxes.boxes.size(), 3);
        QCOMPARE(goodsCount(), 2);
    }

    // The row shown was deleted at another workstation: no success is claimed.
    void deleteRowGoneMeanwhile()
    {
        const qlonglong a1 = addGoods({{"编号", "HP1"}, {"名称", "甲"}, {"仓位", "一号库"}, {"库存", 1}});
        addGoods({{"编号", "HP2"}, {"名称", "乙"}, {"仓位", "一号库"}, {"库存", 4}});
        TfrmCangKu *f = openForm();
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(0, ColCode));
        // The row goes through the fixture connection, without a message to the form, so the list
        // still shows it when the button is pressed.
        okv::execute(m_db->fixture(), QStringLiteral("delete from 货品目录 where 流水号 = :k"), {{"k", a1}});

        okvtest::BoxRecorder boxes;
        f->btnDelete->click();
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "该货品已不存在，可能已被其他用户删除"}));
        QCOMPARE(goodsCount(), 1);
        // The list is read again after the refusal too, so the vanished row does not stay on
        // screen.
        QCOMPARE(f->goodsList()->goodsRowCount(), 1);
    }

    // The red hint's way: Down adds the next row to the selection; then
    // 删除多个货品 removes them all, in one go.
    void deleteSeveralRows()
    {
        addMany(5);
        TfrmCangKu *f = openForm();
        QCOMPARE(selected(f), QList<int>{0}); // selected right after opening
        // The keys go to the search field, not the grid. The form passes them on to the list, and
        // the focus check below makes sure the field keeps the focus.
        QTest::keyClick(f->EditContent, Qt::Key_Down);
        QTest::keyClick(f->EditContent, Qt::Key_Down);
        QCOMPARE(selected(f), (QList<int>{0, 1, 2}));
        QCOMPARE(QApplication::focusWidget(), f->EditContent);

        okvtest::BoxRecorder boxes;
        f->btnDeleteMany->click();
        // One box, the question. Unlike the single delete, a successful delete of several rows
        // shows no message afterwards.
        QCOMPARE(boxes.boxes.size(), 1);
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("删除多条记录"));
        QCOMPARE(boxes.boxes[0].text, QStringLiteral("真的要删除这些记录吗?"));
        QCOMPARE(boxes.boxes[0].icon, msg::Icon::Information);
        QCOMPARE(goodsCount(), 2);
        GoodsListModel *m = f->goodsList();
        QCOMPARE(codes(m), (QStringList{"HP0003", "HP0004"}));
        // The totals follow the rows that are left.
        QCOMPARE(shown(m, 2, ColStock), QStringLiteral("7"));
        QCOMPARE(shown(m, 2, ColAuxStock), QStringLiteral("2"));

        // The totals row alone deletes nothing.
        f->DBGrid1->clearSelection();
        // The row is selected through the selection model, because the case needs the totals row
        // selected and no goods row with it.
        f->DBGrid1->selectionModel()->select(m->index(2, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        f->btnDeleteMany->click();
        QCOMPARE(goodsCount(), 2);
        QCOMPARE(m->rowCount(), 3);

        f->DBGrid1->clearSelection();
        f->btnDeleteMany->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("按住Ctrl键进行选择"));
        // One box from the real delete and two from the last two clicks together.
        QCOMPARE(boxes.boxes.size(), 3);
    }

    // A goods row deleted while it holds stock (or auxiliary stock) leaves a
    // ledger line down to nothing, dated the day of the delete; an empty one
    // leaves none. One row and several alike.
    void deletedStockIsLedgered()
    {
        // The four goods cover the cases: both stocks held, none, auxiliary stock only, and a
        // negative stock. 0.3 is a fraction that binary floating point cannot hold exactly, yet it
        // has to read back as 0.3, -0.3 and 0.
        addGoods({{"编号", "HP1"}, {"名称", "甲"}, {"仓位", "一号库"}, {"规格", "M8"}, {"单位", "个"}, {"进货价", 2},
                  {"库存", 3}, {"辅助库存", 0.3}});
        addGoods({{"编号", "HP2"}, {"名称", "乙"}, {"仓位", "一号库"}, {"库存", 0}, {"辅助库存", 0}});
        addGoods({{"编号", "HP3"}, {"名称", "丙"}, {"仓位", "二号库"}, {"库存", QVariant()}, {"辅助库存", 4}});
        addGoods({{"编号", "HP4"}, {"名称", "丁"}, {"仓位", "二号库"}, {"库存", -2}, {"辅助库存", 0}});
        TfrmCangKu *f = openForm();
        okvtest::BoxRecorder boxes;
        clickRow(f, 0);
        f->btnDelete->click();
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "删除成功"}));
        // HP1 is gone, so rows 0 to 2 are now HP2, HP3 and HP4. Each click reads the list again,
        // and the Ctrl clicks rely on the selection surviving that.
        clickRow(f, 0);
        clickRow(f, 1, Qt::ControlModifier);
        clickRow(f, 2, Qt::ControlModifier);
        f->btnDeleteMany->click();
        QCOMPARE(goodsCount(), 0);
        // Taken from the application's clock in local time, because the expected date is that of
        // the local day.
        const QString today = okv::utcNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd"));
        QStringList lines;
        // Each ledger line is joined with its header and flattened to one string. The parts that
        // vary between runs are cut down: the document number to its prefix of three characters,
        // and the date to the word "today" if it matches.
        for (const QVariantMap &l : okvtest::readRows(
                 okv::db(), QStringLiteral("select 出入库单.单据编号, 出入库单.引用类别, 出入库单.单据类别, 出入库单.制单日期, "
                                           "出入库单.是否红冲, 出入库明细.编号, 出入库明细.类型, 出入库明细.原有库存数量, "
                                           "出入库明细.数量, 出入库明细.结存, 出入库明细.原有辅助数量, 出入库明细.辅助数量, "
                                           "出入库明细.辅助库存结存, 出入库明细.金额 from 出入库明细 join 出入库单 on "
                                           "出入库单.ID = 出入库明细.ID order by 出入库明细.流水号")))
            lines << QStringList{l["单据编号"].toString().left(3), l["引用类别"].toString(), l["单据类别"].toString(),
                                 l["制单日期"].toString() == today ? QStringLiteral("today") : l["制单日期"].toString(),
                                 l["是否红冲"].toString(), l["编号"].toString(), l["类型"].toString(),
                                 numberText(l["原有库存数量"]), numberText(l["数量"]), numberText(l["结存"]),
                                 numberText(l["原有辅助数量"]), numberText(l["辅助数量"]), numberText(l["辅助库存结存"]),
                                 numberText(l["金额"])}
                         .join(' ');
        // Each movement is the old quantity negated, so the balance ends at 0. HP1 goes 3, -3, 0
        // with an amount of -3 * 2 = -6. HP3 has a NULL stock that counts as 0, so its type is 相同
        // while the auxiliary stock goes from 4 to 0. HP4 stood at -2 and needs +2, hence 入库. HP2
        // held nothing and has no line.
        QCOMPARE(lines, (QStringList{"TZ- 删除货品 盘点 today 0 HP1 出库 3 -3 0 0.3 -0.3 0 -6",
                                     "TZ- 删除货品 盘点 today 0 HP3 相同 0 0 0 4 -4 0 0",
                                     "TZ- 删除货品 盘点 today 0 HP4 入库 -2 2 0 0 0 0 0"}));
        // One header per delete.
        QCOMPARE(okvtest::count(okv::db(), QStringLiteral("select count(*) from 出入库单")), 2);
    }

    // A refused delete in the middle takes back the ones before it.
    void deleteSeveralIsAllOrNothing()
    {
        // A trigger makes the database refuse one row. It fires on delete alone, so it can be set
        // up before the goods are inserted.
        QSqlQuery q(m_db->fixture());
        if (okvtest::engine() == Driver::SQLite) {
            QVERIFY(q.exec(QStringLiteral("create trigger keep_me before delete on 货品目录 when old.编号 = 'HP0002' "
                                          "begin select raise(abort, 'refused'); end")));
        } else {
            // PostgreSQL needs a function for the trigger. "return old" matters: a row trigger
            // before delete that returned null would silently skip the other rows instead of
            // letting them go.
            QVERIFY(q.exec(QStringLiteral("create function keep_me() returns trigger language plpgsql as $$ begin "
                                          "if old.编号 = 'HP0002' then raise exception 'refused'; end if; "
                                          "return old; end $$")));
            QVERIFY(q.exec(QStringLiteral("create trigger keep_me before delete on 货品目录 "
                                          "for each row execute function keep_me()")));
        }
        addMany(4);
        TfrmCangKu *f = openForm();
        // selectAll() also takes in the totals row, so this checks as well that a mixed selection
        // still reaches the goods.
        f->DBGrid1->selectAll();
        okvtest::BoxRecorder boxes;
        f->btnDeleteMany->click();
        // The question, then the failure message.
        QCOMPARE(boxes.boxes.size(), 2);
        // Our text, not the database's.
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("删除货品目录中的记录失败：数据库未能执行此操作。"));
        // All four are still there, including those deleted before HP0002 was refused.
        QCOMPARE(goodsCount(), 4);
        QCOMPARE(f->goodsList()->goodsRowCount(), 4);
    }

    void exportReadBack_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<int>("goodsRows");
        QTest::addColumn<double>("stock");
        QTest::addColumn<QString>("closing");
        // The closing amount is stock times purchase price: 2 * 1.5 + 1 * 10 = 13, with HP30
        // adding nothing because its price is NULL. The stock sum is 2 + 1 + 4 = 7.
        QTest::newRow("three rows") << "" << 3 << 7.0 << "满足条件记录的总数为：3条, 仓库中总的库存金额: 13";
        // "0" is found in 007 and HP30 but not in HP2: stock 2 + 4 = 6, amount 2 * 1.5 = 3.
        QTest::newRow("filtered") << "0" << 2 << 6.0 << "满足条件记录的总数为：2条, 仓库中总的库存金额: 3";
    }
    void exportReadBack()
    {
        QFETCH(QString, code);
        QFETCH(int, goodsRows);
        QFETCH(double, stock);
        QFETCH(QString, closing);
        addGoods({{"编号", "007"}, {"名称", "甲"}, {"库存", 2}, {"辅助库存", 1}, {"进货价", 1.5}, {"出货价", 2},
                  {"供应商", "0012.甲公司"}, {"仓位", "一号库"}, {"条码", "0690"}, {"ID", "000123"}});
        addGoods({{"编号", "HP2"}, {"名称", "乙"}, {"库存", 1}, {"辅助库存", 1}, {"进货价", 10}});
        addGoods({{"编号", "HP30"}, {"名称", "丙"}, {"库存", 4}, {"辅助库存", 1}, {"进货价", QVariant()}});
        TfrmCangKu *f = openForm();
        if (!code.isEmpty()) {
            f->ComboBox1->setCurrentIndex(int(SearchMode::Code));
            f->EditContent->setText(code);
        }
        QString path;
        // The opener receives the path of the finished workbook instead of the file being opened
        // on the desktop. It is the test's one source for the path, used for the message text and
        // for reading the file back.
        okv::workbook::setOpenerForTesting([&path](const QString &p) { path = p; });
        okvtest::BoxRecorder boxes;
        // The export needs a goods row as the current one, as exportNeedsGoodsRow() shows.
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(0, ColCode));
        f->btnExport->click();
        QCOMPARE(boxes.texts(), (QStringList{"确认导出excel表吗？", okvtest::exportDone(path)}));
        QVERIFY(!path.isEmpty());

        xlsx::Workbook book;
        QString error;
        QVERIFY2(book.open(path, &error), qPrintable(error));
        const xlsx::Rows rows = book.sheet(0, &error);
        QVERIFY2(error.isEmpty(), qPrintable(error));
        // One caption row, the goods, the totals row and the closing line.
        QCOMPARE(rows.size(), 1 + goodsRows + 1 + 1);
        QStringList captions;
        for (int c = 0; c < 14; ++c)
            captions << xlsx::cellAt(rows, 0, c).text;
        QCOMPARE(captions, (QStringList{"编号", "名称", "规格", "辅助单位", "单位", "辅助库存", "库存", "警戒库存",
                                        "进货价", "出货价", "供应商", "仓位", "条码", "ID"}));
        // Codes keep their leading zeros as text; quantities and prices are numbers.
        QCOMPARE(xlsx::cellAt(rows, 1, 0).type, xlsx::Cell::Text);
        QCOMPARE(xlsx::cellAt(rows, 1, 0).text, QStringLiteral("007"));
        QCOMPARE(xlsx::cellAt(rows, 1, 6).type, xlsx::Cell::Number);
        QCOMPARE(xlsx::cellAt(rows, 1, 6).number, 2.0);
        QCOMPARE(xlsx::cellAt(rows, 1, 8).number, 1.5);
        QCOMPARE(xlsx::cellAt(rows, 1, 10).text, QStringLiteral("0012.甲公司"));
        QCOMPARE(xlsx::cellAt(rows, 1, 12).text, QStringLiteral("0690"));
        QCOMPARE(xlsx::cellAt(rows, 1, 13).text, QStringLiteral("000123"));
        // The totals row: label, then its two sums in columns 6 and 7.
        const int totals = 1 + goodsRows;
        QCOMPARE(xlsx::cellAt(rows, totals, 0).text, labelSearch);
        // Each goods has an auxiliary stock of 1, so that sum equals the number of goods rows.
        QCOMPARE(xlsx::cellAt(rows, totals, 5).number, double(goodsRows));
        QCOMPARE(xlsx::cellAt(rows, totals, 6).number, stock);
        QCOMPARE(xlsx::cellAt(rows, totals, 8).type, xlsx::Cell::Empty);
        QCOMPARE(xlsx::cellAt(rows, totals + 1, 0).text, closing);
    }

    // Only on a goods row: the totals row and an empty list export nothing.
    void exportNeedsGoodsRow()
    {
        addGoods({{"编号", "HP1"}, {"名称", "甲"}});
        TfrmCangKu *f = openForm();
        bool opened = false;
        okv::workbook::setOpenerForTesting([&opened](const QString &) { opened = true; });
        okvtest::BoxRecorder boxes;
        // With a single goods, row 1 is the totals row.
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(1, ColCode));
        f->btnExport->click();
        // This search finds nothing, so the totals row is the only one left and there is no goods
        // row to be current.
        f->EditContent->setText(QStringLiteral("无此货品"));
        f->btnExport->click();
        // Neither click gets as far as the confirmation question.
        QVERIFY(boxes.boxes.isEmpty());
        QVERIFY(!opened);
    }

    void reloadMessages_data()
    {
        QTest::addColumn<int>("message");
        QTest::newRow("goods added") << int(WM_GOODS_ADDED);
        QTest::newRow("prices changed") << int(WM_PRICES_CHANGED);
    }
    // Both drop the filter and list all goods under "合计:".
    void reloadMessages()
    {
        QFETCH(int, message);
        addSearchFixture();
        TfrmCangKu *f = openForm();
        // The form opens in mode 0, the mnemonic search, so LSD leaves HP001 alone. The list is
        // narrowed on purpose, to show that the message widens it again.
        f->EditContent->setText(QStringLiteral("LSD"));
        QCOMPARE(f->goodsList()->goodsRowCount(), 1);
        addGoods({{"编号", "NEW"}, {"名称", "新货"}});
        QVERIFY(sendFormMessage(frmCangKu, message));
        // Four goods from the fixture and the new one, which has the highest 流水号 and so comes
        // last. The totals row is therefore row 5.
        QCOMPARE(f->goodsList()->goodsRowCount(), 5);
        QCOMPARE(codes(f->goodsList()).last(), QStringLiteral("NEW"));
        QCOMPARE(shown(f->goodsList(), 5, ColCode), labelReload);
    }

    // The list keeps its filter, shows the new values and makes the row of
    // goodsRowKey current, wherever it is in the list.
    void goodsChangedLocatesRow()
    {
        const QList<qlonglong> keys = addMany(450);
        TfrmCangKu *f = openForm();
        f->ComboBox1->setCurrentIndex(int(SearchMode::Code));
        // All codes from HP0000 to HP0449 contain "HP0", so the filter hides nothing and list
        // positions still equal the indexes in keys.
        f->EditContent->setText(QStringLiteral("HP0"));
        QCOMPARE(f->goodsList()->goodsRowCount(), 450);
        // The change goes in behind the form's back, so 9999 can appear only if the list is read
        // again.
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 库存 = 9999 where 流水号 = :k"), {{"k", keys.at(420)}});
        // goodsRowKey holds the 流水号 as text, and it has to be set before the message is sent,
        // because the form looks there for the row to go to.
        currentFit.goodsRowKey = QString::number(keys.at(420));
        QVERIFY(sendFormMessage(frmCangKu, WM_GOODS_CHANGED));
        QCOMPARE(f->currentRow(), 420);
        QCOMPARE(shown(f->goodsList(), 420, ColStock), QStringLiteral("9999"));
        // The label of a search, where a dropped filter would show labelReload.
        QCOMPARE(shown(f->goodsList(), 450, ColCode), labelSearch);
    }

    void modifyHandOver_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("modal");
        // The flag is the argument passed to modifyGoods: false from the button, true from a
        // double-click or Enter.
        QTest::newRow("修改") << "button" << false;
        QTest::newRow("double-click") << "double" << true;
        QTest::newRow("Enter") << "enter" << true;
    }
    // The row's 流水号 goes into goodsRowKey, the dialog opens, and the list
    // is read again with that row current.
    void modifyHandOver()
    {
        QFETCH(QString, how);
        QFETCH(bool, modal);
        const QList<qlonglong> keys = addMany(4);
        QList<bool> calls;
        QString keySeen;
        // Takes the place of the dialog. It notes the flag and the key as they stand at the moment
        // of the call, then changes the stock to 77, so the test can see that the list is read
        // after the dialog and not before.
        stockViewOpeners.modifyGoods = [&](bool m) {
            calls << m;
            keySeen = currentFit.goodsRowKey;
            execute(m_db->fixture(), QStringLiteral("update 货品目录 set 库存 = 77 where 流水号 = :k"),
                    {{"k", currentFit.goodsRowKey}});
        };
        TfrmCangKu *f = openForm();
        QVERIFY(f->btnModify->isEnabled());
        QVERIFY(!f->btnNew->isEnabled());
        const QModelIndex row2 = f->goodsList()->index(2, ColCode);
        f->DBGrid1->setCurrentIndex(row2);
        if (how == "button")
            f->btnModify->click();
        else if (how == "double") {
            // A real double-click starts with a click, which re-reads the list.
            clickRow(f, 2);
            QTest::mouseDClick(f->DBGrid1->viewport(), Qt::LeftButton, {}, f->DBGrid1->visualRect(row2).center());
        }
        else
            QTest::keyClick(f->DBGrid1, Qt::Key_Return);
        // Exactly one call. In the double-click case neither the first click nor the double-click
        // may open the dialog a second time.
        QCOMPARE(calls, QList<bool>{modal});
        QCOMPARE(keySeen, QString::number(keys.at(2)));
        QCOMPARE(f->currentRow(), 2);
        QCOMPARE(shown(f->goodsList(), 2, ColStock), QStringLiteral("77"));

        // Nothing on the totals row.
        f->DBGrid1->setCurrentIndex(f->goodsList()->index(4, ColCode));
        f->btnModify->click();
        QCOMPARE(calls.size(), 1);
    }

    // A click re-reads the list and keeps the clicked row and the selection.
    void clickReReadsList()
    {
        const QList<qlonglong> keys = addMany(4);
        // addMany() leaves ID empty, and a clicked goods is found again by its ID, so each row is
        // given a distinct one first.
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set ID = 'ID-' || 编号"));
        TfrmCangKu *f = openForm();
        execute(m_db->fixture(), QStringLiteral("update 货品目录 set 库存 = 55 where 流水号 = :k"), {{"k", keys.at(3)}});
        clickRow(f, 3, Qt::ControlModifier);
        QCOMPARE(shown(f->goodsList(), 3, ColStock), QStringLiteral("55"));
        QCOMPARE(f->currentRow(), 3);
        // Row 0 is selected on opening and the Ctrl click adds row 3. Both have to outlive the
        // list being read again.
        QCOMPARE(selected(f), (QList<int>{0, 3}));
    }

    void clickFindsTheGoodsAgain_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("all goods") << "";
        QTest::newRow("a search") << "货品";
    }
    // The clicked goods is found again by its ID where it stands in the list
    // read again: another workstation deleted a row above it.
    void clickFindsTheGoodsAgain()
    {
        QFETCH(QString, name);
        const QList<qlonglong> keys = addMany(4);
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 货品目录 set ID = 'ID-' || 编号"));
        TfrmCangKu *f = openForm();
        // Both data rows expect the same result. 货品 is part of all four names, so the search lists
        // the same rows but goes through a filter.
        if (!name.isEmpty()) {
            f->ComboBox1->setCurrentIndex(int(SearchMode::Name));
            okvtest::typeText(f->EditContent, name);
            QCOMPARE(f->goodsList()->goodsRowCount(), 4);
        }
        // The form is not told, so it still shows four goods, and row 3 on screen is HP0003.
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 货品目录 where 流水号 = :k"), {{"k", keys.at(0)}});
        clickRow(f, 3);
        // After the new read HP0003 stands in row 2. Going by position would have landed on row 3,
        // now the totals row.
        QCOMPARE(f->currentRow(), 2);
        QCOMPARE(shown(f->goodsList(), 2, ColCode), QStringLiteral("HP0003"));
        QCOMPARE(selected(f), QList<int>{2});
    }

    // The wheel moves one row and adds it to the selection; Up adds the row above.
    void wheelAndUp()
    {
        addMany(5);
        TfrmCangKu *f = openForm();
        f->DBGrid1->setFocus();
        const QPoint at = f->DBGrid1->viewport()->rect().center();
        // An angle delta of -120 is one notch of a common wheel, turned towards the user. Two such
        // events move the current row from 0 to 2.
        QWheelEvent down(at, f->DBGrid1->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                         Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(f->DBGrid1->viewport(), &down);
        QApplication::sendEvent(f->DBGrid1->viewport(), &down);
        QCOMPARE(f->currentRow(), 2);
        QCOMPARE(selected(f), (QList<int>{0, 1, 2}));

        // clearSelection() leaves the current row at 2, so Up goes to row 1 and that row alone is
        // selected.
        f->DBGrid1->clearSelection();
        QTest::keyClick(f->EditContent, Qt::Key_Up);
        QCOMPARE(f->currentRow(), 1);
        QCOMPARE(selected(f), QList<int>{1});
        QCOMPARE(QApplication::focusWidget(), f->DBGrid1); // back to the grid when Up is released
    }

    void trees()
    {
        // 螺丝 is a child of 五金 through its 父项, while 五金工具 is a sibling that merely contains the
        // same word. The category filter below tells the two apart.
        execute(m_db->fixture(), QStringLiteral("insert into 类别目录 (流水号, 类别, 父项, 级别) values "
                                          "('0001', '五金', '全部', '1'), ('0002', '螺丝', '五金', '2'), "
                                          "('0003', '五金工具', '全部', '1')"));
        // 乙公司 is not marked as 采购供应商, so the supplier tree must leave it out although G2 names it.
        execute(m_db->fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称, 采购供应商) values "
                                          "('DW1', '甲公司', 1), ('DW2', '乙公司', 0)"));
        execute(m_db->fixture(), QStringLiteral("insert into 仓位目录 (仓位) values ('一号库'), ('二号库')"));
        addGoods({{"编号", "G1"}, {"名称", "锤"}, {"类别", "五金"}, {"供应商", "DW1.甲公司"}, {"仓位", "一号库"}});
        addGoods({{"编号", "G2"}, {"名称", "钳"}, {"类别", "五金工具"}, {"供应商", "DW2.乙公司"}, {"仓位", "二号库"}});
        addGoods({{"编号", "G3"}, {"名称", "钉"}, {"类别", "螺丝"}, {"供应商", "DW1.甲公司"}, {"仓位", "二号库"}});
        TfrmCangKu *f = openForm();

        QTreeWidgetItem *catRoot = f->TreeView1->topLevelItem(0);
        QCOMPARE(catRoot->text(0), QStringLiteral("0000\\全部"));
        QCOMPARE(catRoot->child(0)->text(0), QStringLiteral("0001\\五金"));
        QCOMPARE(catRoot->child(0)->child(0)->text(0), QStringLiteral("0002\\螺丝"));
        QTreeWidgetItem *supRoot = f->TreeView2->topLevelItem(0);
        QCOMPARE(supRoot->childCount(), 1);
        QCOMPARE(supRoot->child(0)->text(0), QStringLiteral("甲公司"));
        QTreeWidgetItem *locRoot = f->TreeView3->topLevelItem(0);
        QCOMPARE(locRoot->childCount(), 2);

        GoodsListModel *m = f->goodsList();
        // The node matches by text, not by descent: G2 in 五金工具 is found, while G3 in the child
        // category 螺丝 is not.
        f->TreeView1->setCurrentItem(catRoot->child(0)); // 五金 also finds 五金工具
        QCOMPARE(codes(m), (QStringList{"G1", "G2"}));
        QCOMPARE(shown(m, 2, ColCode), labelReload);
        f->TreeView2->setCurrentItem(supRoot->child(0));
        QCOMPARE(codes(m), (QStringList{"G1", "G3"}));
        QCOMPARE(shown(m, 2, ColCode), labelReload);
        // The second location, 二号库. This tree labels its totals like a search, where the other two
        // use labelReload.
        f->TreeView3->setCurrentItem(locRoot->child(1));
        QCOMPARE(codes(m), (QStringList{"G2", "G3"}));
        QCOMPARE(shown(m, 2, ColCode), labelSearch);
        f->TreeView1->setCurrentItem(catRoot);
        QCOMPARE(codes(m).size(), 3);
        QCOMPARE(shown(m, 3, ColCode), labelReload);

        // A click on the node already selected fills its list again.
        f->EditContent->setText(QStringLiteral("无"));
        QCOMPARE(m->goodsRowCount(), 0);
        // The tree has to be on the visible page for the click to reach it. setCurrentItem() would
        // not do here, since nothing changes when the node is already current.
        f->PageControl1->setCurrentWidget(f->TreeView1);
        const QRect r = f->TreeView1->visualItemRect(catRoot);
        QTest::mouseClick(f->TreeView1->viewport(), Qt::LeftButton, {}, r.center());
        QCOMPARE(m->goodsRowCount(), 3);
    }

    // From the menu: one borderless, maximised stock view, the others closed.
    // Beside the tool buttons the search field keeps room to show what is
    // typed, in a window as wide as a 1280-pixel screen gives it.
    void searchFieldHasRoom()
    {
        TfrmCangKu *f = openForm();
        f->resize(1260, 700);
        // If the minimum width were larger, the window could not shrink to 1260 and the check
        // below would measure a wider one.
        QVERIFY(f->minimumSizeHint().width() <= 1260);
        // Retried for a while, because the layout may settle only after some events have been
        // handled.
        QTRY_VERIFY(f->EditContent->width() >= f->EditContent->fontMetrics().horizontalAdvance(QStringLiteral("DW261214001")));
    }

    void openFromMenu()
    {
        frmMain = new TfrmMain;
        // takeCentralWidget() hands ownership to the caller, so the test frees the area itself. It
        // can then be shown alone, without the main window.
        std::unique_ptr<QMdiArea> area(static_cast<QMdiArea *>(frmMain->takeCentralWidget()));
        area->show();
        auto *other = new QWidget;
        other->setAttribute(Qt::WA_DeleteOnClose);
        area->addSubWindow(other)->show();

        openStockView();
        // The second call must replace or reuse the first view, not add another.
        openStockView();
        // Closed windows are deleted through posted events, and no event loop runs here to deliver
        // them. Without this line they could still be counted in the list below.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const QList<QMdiSubWindow *> subs = area->subWindowList();
        QCOMPARE(subs.size(), 1);
        QCOMPARE(subs[0]->widget(), frmCangKu.data());
        QVERIFY(subs[0]->windowFlags() & Qt::FramelessWindowHint);
        QVERIFY(subs[0]->isMaximized());
        QCOMPARE(frmMain->panelText(5), appTitle + QStringLiteral("-[货品库存]"));

        subs[0]->close();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // The global pointer clears itself when the form is destroyed, so null here means that
        // closing the sub-window really deleted the form.
        QVERIFY(frmCangKu.isNull());
        area.reset();
        delete frmMain.data();
    }
};

// Supplies main() with a QApplication, which the widgets need. The .moc file is included because
// the Q_OBJECT class is defined in a source file, not in a header.
QTEST_MAIN(TestStockView)
#include "tst_stockview.moc"
