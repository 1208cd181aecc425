// The workshop transfer form driven as a clerk drives it: opened from the
// menu; lines picked and scanned, an equal line edited rather than added;
// 删除 in place, the totals, 清空; the staff and department lists and
// pickers; the keys as a table; a save with its notice, print and reset, and
// refusals that keep the lines.

#include "BillFormDialogs.h"
#include "Clock.h"
#include "GoodsLineGrid.h"
#include "LineEditor.h"
#include "TestSupport.h"
#include "TransfersMenu.h"
#include "formDataModule.h"
#include "formHuoDiao.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::lines;
using okvtest::textsOf;

namespace {

// The name goes into the SQL text as it stands, since a table name cannot be a bound value; pass
// only literals such as the ones below. They are read as UTF-8, which the Chinese table names
// need.
int countOf(const QSqlDatabase &db, const char *table)
{
    return okvtest::count(db, QStringLiteral("select count(*) from ") + QString::fromUtf8(table));
}

// What a save may have written.
int storedRows(const QSqlDatabase &db)
{
    // Row counts cannot be negative, so a sum of 0 proves that all eight tables are empty; a
    // refused save that left a header or a single detail line behind would show up here.
    int n = 0;
    for (const char *t : {"调拨单", "调拨明细", "成品入库单", "成品入库明细", "车间领用", "车间领用明细", "出入库单", "出入库明细"})
        n += countOf(db, t);
    return n;
}

} // namespace

// The tests work the form through clicks and keys on its own widgets. A click that opens a dialog
// does not return until the dialog is answered, so the answers are laid down beforehand:
// m_departments for the department picker, m_quantity for the line editor, boxes.answers for
// questions. What happened is then read from the grid, from the database and from the recorders
// m_dialogs, m_previews and m_printed.
class TestHuoDiaoForm : public BillFormDialogs {
    Q_OBJECT

    std::unique_ptr<TfrmHuoDiao> openForm() { return openBillForm(frmHuoDiao); }

    // An empty quantity types nothing into the line editor, and the line keeps the 1 it is offered
    // with, as the "-" rows of linesAsATable show.
    void scan(TfrmHuoDiao *form, const QString &code, const QString &quantity = QString())
    {
        scanInto(form->Edit2, code, quantity);
    }

    // The location is needed beside the number because HP001 is stocked at two of them, and each
    // makes a line of its own.
    void pick(TfrmHuoDiao *form, const QString &no, const QString &location, const QString &quantity)
    {
        pickWith(form->SpeedButton12, db(), no, location, quantity);
    }

    // 负责人 and 发货员 from their lists, 收货员 from the picker (its first
    // employee), 复核员 from its list; 调出单位 from the picker, 调入单位 from
    // the list (each left empty when not `from` or `to`); a remark pasted.
    void fillHeader(TfrmHuoDiao *form, bool from = true, bool to = true)
    {
        // The lists are opened in three different ways here, by F4, by mouse and by Alt+Down, so
        // that a filled header also shows that each of them works. A failed QVERIFY leaves this
        // helper alone: the calling test goes on, already marked as failed.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox1, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        // The picker gives E01.张三 although he is not flagged as 收货员; the list of the same box
        // would offer E03.王五 alone.
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
        QVERIFY(okvtest::chooseFromList(form->ComboBox3, QStringLiteral("E02.李四"), okvtest::Choose::AltDownKeys));
        if (from) {
            // Queued before the click, because the picker is opened and answered inside it.
            // Without `from` nothing is queued, so no answer is left over for a later picker.
            m_departments << QStringLiteral("D01");
            QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
        }
        // Chosen from the list, the department brings no code with it, so Edit4 stays empty;
        // saveAsTheClerkDoes relies on this for the requisition's empty 部门编号.
        if (to)
            QVERIFY(okvtest::chooseFromList(form->ComboBoxRen, QStringLiteral("D02.二车间"), okvtest::Choose::F4Keys));
        // The apostrophe would end a string in badly quoted SQL; the save test expects the remark
        // back unchanged.
        okvtest::pasteInto(form->Edit5, QStringLiteral("急'用"));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips the whole class, so no test runs against a missing
        // database.
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
        // Heads the printed form: with 甲 the title becomes 甲车间调拨单.
        companyName = QStringLiteral("甲");
        // Needed by menuOpensTheForm, which triggers the menu item N20 instead of building the
        // form itself.
        registerTransfersMenu(m_main.get());
    }

    void cleanupTestCase() { tearDownBillForms(); }

    // Runs before every test function and before every data row, so no row sees the goods, bills
    // or globals of another.
    void init()
    {
        // The deletes and inserts below form one transaction, committed before any test opens a
        // form.
        Transaction clear(fixture());
        // The bill tables have to be emptied too: the form takes its next numbers from what is
        // stored, and the tests expect them to start at 001.
        for (const char *t : {"货品目录", "员工目录", "部门资料", "调拨单", "调拨明细", "成品入库单", "成品入库明细", "车间领用",
                              "车间领用明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // The last three values are ratio, price and stock. A line of 6 thus gives 6 / 12 = 0.5 in
        // 辅助数量 and 6 x 2.5 = 15 in 金额. The order of these calls matters, since a code that fits
        // two goods finds the first entered.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5, 50);
        // The same number at a second location, with a barcode of its own, so that tests can tell
        // whether lines are matched by number alone.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5, 50);
        // A ratio of 0 cannot be divided by; the lines count one to one instead.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), QStringLiteral("0"), 1, 50);
        // No ratio at all, and a stock of 0.5, so that a quantity of 1 is already too much while
        // 0.5 still fits.
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), QVariant(), 4, 0.5);
        // A barcode that is the number of goods entered after it.
        addGoods(fixture(), QStringLiteral("HP006"), QStringLiteral("套筒"), QStringLiteral("一号仓"),
                 QStringLiteral("HP005"), 4, 8, 50);
        // Must stay below HP006: scanning HP005 then finds HP006 at 8, while picking HP005 by
        // number still gives this one at 3.
        addGoods(fixture(), QStringLiteral("HP005"), QStringLiteral("卡簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690005"), 4, 3, 50);
        // A ratio that is no number: only SQLite can hold one in its number column.
        if (okvtest::engine() == Driver::SQLite)
            addGoods(fixture(), QStringLiteral("HP007"), QStringLiteral("销钉"), QStringLiteral("一号仓"),
                     QStringLiteral("690007"), QStringLiteral("约十"), 2, 50);
        // The three flags differ so that each filtered list holds one name: E02 for 发货员 and 复核员,
        // E03 for 收货员. E01 has no flag and shows up in the list of 负责人 only.
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 发货员, 收货员, 复核员) values "
                                     "('E01', '张三', 0, 0, 0), ('E02', '李四', 1, 0, 1), ('E03', '王五', 0, 1, 0)"));
        execute(fixture(), QStringLiteral("insert into 部门资料 (部门编号, 部门名称) values ('D01', '一车间'), ('D02', '二车间')"));
        clear.commit();
        // This global carries fitLineCount, the row where the next line goes; a count left by an
        // earlier test would put the first line too far down.
        currentFit = repairFit{};
        // The tests compare the dialogs opened and the previews shown with exact values, so both
        // have to start from nothing.
        resetDialogs();
        printSignature = 0;
        // The bill numbers carry the day, here 240301. The date field does not follow this clock:
        // it shows the system's date, which the tests therefore compute when they compare.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanup()
    {
        // A form from openForm belongs to the test's unique_ptr and is gone by now; this clears
        // the global so that the next test starts without one.
        frmHuoDiao = nullptr;
        // An empty function takes the fixed time away again.
        setClockForTesting({});
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // A total longer than its field shows from its first digit, as do the
    // fields that take it over, in the project's font.
    void totalShowsItsLeadingDigits()
    {
        // Must exist before the form opens anything: the handler stands in for the clerk, and its
        // return value is the dialog's result.
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // Adds HP009, whose price is long enough for the total to outgrow its field; it has to be
        // stored before the pick below looks for it.
        addDearGoods(okvtest::TestDatabase::fixture());
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("1"));
        // This checks the text alone, which would hold the leading digits even if they were
        // scrolled out of sight; the loop below checks what can be seen.
        QVERIFY2(form->Edit1->text().startsWith(QStringLiteral("1003135")), qPrintable(form->Edit1->text()));
        // leadingDigitsMissing gives an empty string when nothing is cut off, and otherwise the
        // words that serve as the failure message.
        for (QLineEdit *field : {form->Edit1})
            QVERIFY2(leadingDigitsMissing(field).isEmpty(), qPrintable(leadingDigitsMissing(field)));
    }

    // 车间调拨 opens the form modally with three fresh numbers, today's date,
    // the focus on 负责人 and the grid of 16 columns; Esc closes and frees it.
    void menuOpensTheForm()
    {
        // Everything is read inside the handler, while the form is open, and compared after the
        // menu item has returned. QCOMPARE cannot stand in the handler: it leaves by a bare
        // return, and the handler has to return an int.
        okvtest::ModalRecorder modal;
        QString panel5, focus;
        QStringList numbers, titles;
        QList<bool> hidden;
        bool closedByEsc = false;
        modal.handler = [&](QDialog *d) {
            // Shown and made active first, because a window that is not active gives no dependable
            // focus or key handling.
            d->show();
            okvtest::showActive(d);
            // Read here because the text belongs to the time the form is open.
            panel5 = m_main->panelText(5);
            // For any other dialog the lists stay empty, and the comparisons below fail instead of
            // a bad cast crashing the test.
            if (auto *f = qobject_cast<TfrmHuoDiao *>(d)) {
                // EditStoreNo1 and EditStoreNo2 are hidden from the clerk but hold the numbers of
                // the receipt and the requisition that the save writes with the transfer.
                numbers = {f->EditStoreNo->text(), f->EditStoreNo1->text(), f->EditStoreNo2->text(),
                           f->Edit1Date->text()};
                // isHidden() tells what was hidden on purpose, whereas !isVisible() would also be
                // true of a child whose window is not shown. Label9 and Label10 are hidden yet
                // kept up to date: other tests read the totals of 数量 and 辅助数量 from them.
                hidden = {f->EditStoreNo1->isHidden(), f->EditStoreNo2->isHidden(), f->Label9->isHidden(),
                          f->Label10->isHidden(), f->StringGrid1->isColumnHidden(ColGoodsId),
                          f->StringGrid1->isColumnHidden(ColRatio)};
                for (int c = 0; c < f->StringGrid1->columnCount(); ++c)
                    titles << f->StringGrid1->horizontalHeaderItem(c)->text();
                focus = f->focusWidget() ? f->focusWidget()->objectName() : QString();
                // Sent to a field and not to the form, so that Esc is shown to work from where the
                // clerk is typing.
                QTest::keyClick(f->Edit5, Qt::Key_Escape);
                // Has to be read before the hide() below, after which the form would be invisible
                // in any case.
                closedByEsc = !d->isVisible();
            }
            d->hide();
            return int(QDialog::Rejected);
        };
        QAction *item = m_main->item(QStringLiteral("N20"));
        QVERIFY(item->isEnabled());
        item->trigger();
        // ModalRecorder lists object names, here frmHuoDiao, while m_dialogs in the other tests
        // lists names such as TfrmMdf.
        QCOMPARE(modal.shown, QStringList{"frmHuoDiao"});
        QCOMPARE(panel5, QStringLiteral("仓库系统-[车间调拨]"));
        // Two clocks meet here: the numbers follow the one set in init(), the date field the
        // system's.
        QCOMPARE(numbers, (QStringList{"HPDB-240301-001", "CPRK-240301-001", "NBLY-240301-001",
                                       QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))}));
        QCOMPARE(hidden, (QList<bool>{true, true, true, true, true, true}));
        // The order is that of the Col constants used to address cells, so a moved column shows up
        // here. The first column has no title; it carries the line number.
        QCOMPARE(titles, (QStringList{"", "编号", "名称", "规格", "单位", "辅助单位", "辅助数量", "数量", "单价", "金额", "ID",
                                      "条码", "仓位", "供应商", "类别", "换算比率"}));
        QCOMPARE(focus, QStringLiteral("ComboBox2"));
        QVERIFY(closedByEsc);
        // The form may be freed only when the event loop runs again, so this waits for it instead
        // of looking once.
        QTRY_VERIFY(frmHuoDiao.isNull()); // freed when closed
    }

    // Lines by picker and barcode: an equal line is edited, not added; the
    // ratio rule; the first goods a code finds; no such goods.
    void linesAsATable_data()
    {
        // An action is three words parted by spaces after its verb is counted: "scan code
        // quantity", where "-" types no quantity; a pick has four, "pick number location
        // quantity".
        QTest::addColumn<QStringList>("actions");
        // A line reads number@location 辅助数量/数量x单价=金额, so "HP001@一号仓 0.5/6x2.5=15" is 6 pieces at
        // 2.5, half a box of 12. A blanked row reads "-".
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("totals"); // 合计金额 数量 辅助数量
        // The dialogs in the order they open: a pick gives the goods picker and then the line
        // editor, a scan the line editor alone.
        QTest::addColumn<QStringList>("dialogs");
        // The texts of the message boxes, joined by "|"; empty means that none came up.
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("barcodeLeft");

        const QString mdf = QStringLiteral("TfrmMdf"), fit = QStringLiteral("TfrmSelectFit");
        // The second quantity replaces the first: 12 / 12 = 1 and 12 x 2.5 = 30. Adding the two
        // would give 18 and 45.
        QTest::newRow("a re-picked goods opens its line")
            << QStringList{"pick HP001 一号仓 6", "pick HP001 一号仓 12"} << QStringList{"HP001@一号仓 1/12x2.5=30"}
            << "30 12 1" << QStringList{fit, mdf, fit, mdf} << "" << "";
        // A line is equal when both number and location agree. Here they do not: 6 x 2.5 = 15 and
        // 3 x 2.5 = 7.5 stand apart and make 22.5 together, with 0.5 + 0.25 = 0.75 in 辅助数量.
        QTest::newRow("another location is another line")
            << QStringList{"pick HP001 一号仓 6", "pick HP001 二号仓 3"}
            << QStringList{"HP001@一号仓 0.5/6x2.5=15", "HP001@二号仓 0.25/3x2.5=7.5"} << "22.5 9 0.75"
            << QStringList{fit, mdf, fit, mdf} << "" << "";
        // With a ratio of 0 there is no division; 辅助数量 simply takes the quantity, 1.
        QTest::newRow("barcode, ratio 0: one to one")
            << QStringList{"scan 690002 -"} << QStringList{"HP002@一号仓 1/1x1=1"} << "1 1 1" << QStringList{mdf}
            << "" << "";
        // A missing ratio gives 1 as well when scanned. The picker treats it differently:
        // deleteInPlace gets 0 for the same goods.
        QTest::newRow("barcode, no ratio: one to one")
            << QStringList{"scan 690003 -"} << QStringList{"HP003@一号仓 1/1x4=4"} << "4 1 1" << QStringList{mdf}
            << "" << "";
        // HP006 is found by its barcode before HP005 by its number, which the figures prove: 1 / 4
        // = 0.25 at a price of 8, where HP005 would cost 3.
        QTest::newRow("a code that is one goods' barcode and another's number: the first entered")
            << QStringList{"scan HP005 -"} << QStringList{"HP006@一号仓 0.25/1x8=8"} << "8 1 0.25" << QStringList{mdf}
            << "" << "";
        // Number and barcode lead to the same goods, so the second scan edits the first line and
        // its 5 replaces the 1. After a scan that adds a line the field is emptied; after one that
        // meets an existing line the code stays in it.
        QTest::newRow("scanned again: one line, the code kept")
            << QStringList{"scan HP002 -", "scan 690002 5"} << QStringList{"HP002@一号仓 5/5x1=5"} << "5 5 5"
            << QStringList{mdf, mdf} << "" << "690002";
        // The apostrophe must reach the search as part of the code and not break the query; the
        // clerk gets the ordinary notice and no line editor opens.
        QTest::newRow("no such goods: the field emptied")
            << QStringList{"scan 999' -"} << QStringList{} << "0 0 0" << QStringList{} << "没有此货品" << "";
        // Tied to the same condition in init(), which stores HP007 on this engine only.
        if (okvtest::engine() == Driver::SQLite)
            QTest::newRow("barcode, a ratio that is no number: one to one")
                << QStringList{"scan 690007 -"} << QStringList{"HP007@一号仓 1/1x2=2"} << "2 1 1" << QStringList{mdf}
                << "" << "";
    }
    void linesAsATable()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QString, totals);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, boxes);
        QFETCH(QString, barcodeLeft);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder shown;
        auto form = openForm();
        for (const QString &a : actions) {
            // Splitting at spaces means that codes, locations and quantities in the table may not
            // contain any, and that a scan needs its third word even when it is only "-".
            const QStringList w = a.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("pick"))
                pick(form.get(), w[1], w[2], w[3]);
            else
                scan(form.get(), w[1], w[2] == QLatin1String("-") ? QString() : w[2]);
        }
        QCOMPARE(gridLines(form->StringGrid1), lines);
        // One empty row is kept below the last line, so a grid without lines still has a row.
        QCOMPARE(form->StringGrid1->rowCount(), lines.size() + 1);
        QCOMPARE(QStringList({form->Edit1->text(), form->Label9->text(), form->Label10->text()}).join(QLatin1Char(' ')),
                 totals);
        QCOMPARE(m_dialogs, dialogs);
        // Where no dialog opened the value is compared with itself and so passes; otherwise the
        // line editor must have been opened in mode 5.
        QCOMPARE(lineEditorMode, dialogs.isEmpty() ? lineEditorMode : 5);
        // The global count has to keep step with the grid, since it decides where the next line is
        // written.
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
        QCOMPARE(shown.texts().join(QLatin1Char('|')), boxes);
        QCOMPARE(form->Edit2->text(), barcodeLeft);
        // The line just added or edited is the current one. Rows count from 0, so with two lines
        // this is row 1.
        if (!lines.isEmpty())
            QCOMPARE(form->StringGrid1->currentRow(), int(lines.size()) - 1);
    }

    // 删除 asks, blanks the line in place and takes it off the totals; the
    // next line goes below the last one, not into the blank row; a row
    // without goods is not deleted.
    void deleteInPlace()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        // Three lines to take one from: 6 x 2.5 + 3 x 1 + 2 x 3 = 24 in money, 6 + 3 + 2 = 11
        // pieces and 0.5 + 3 + 0.5 = 4 in 辅助数量.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("6"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        pick(form.get(), QStringLiteral("HP005"), QStringLiteral("一号仓"), QStringLiteral("2"));
        QCOMPARE(QStringList({form->Edit1->text(), form->Label9->text(), form->Label10->text()}),
                 (QStringList{"24", "11", "4"}));

        // Rows count from 0, so this is the middle line, HP002; a deletion there shows whether the
        // lines below move up.
        clickGridRow(form->StringGrid1, 1);
        // One answer for two clicks: the first question gets No and must leave the line alone, the
        // second finds no answer laid down and the deletion goes ahead.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(gridLines(form->StringGrid1).at(1), QStringLiteral("HP002@一号仓 3/3x1=3"));
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        QCOMPARE(boxes.boxes.last().title, QStringLiteral("系统提示"));
        // HP005 stays in its row and the gap stays open. The totals lose just the blanked line: 24
        // - 3 = 21, 11 - 3 = 8 and 4 - 3 = 1.
        QCOMPARE(gridLines(form->StringGrid1),
                 (QStringList{"HP001@一号仓 0.5/6x2.5=15", "-", "HP005@一号仓 0.5/2x3=6"}));
        QCOMPARE(QStringList({form->Edit1->text(), form->Label9->text(), form->Label10->text()}),
                 (QStringList{"21", "8", "1"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditStoreNo));
        // Still 3, because the count covers the blank row too. If it fell to 2, the next line
        // would be written over HP005.
        QCOMPARE(currentFit.fitLineCount, 3);

        // The blank row and the empty last row are not deleted.
        for (int row : {1, 3}) {
            clickGridRow(form->StringGrid1, row);
            QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        }
        // Still the two questions from before: on a row without goods the button does not even
        // ask.
        QCOMPARE(boxes.texts().size(), 2);

        // Lands in row 3, below HP005, with line number 4, and brings the total to 21 + 4 = 25.
        // The goods have no ratio, and a pick then leaves 辅助数量 at 0.
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("1"));
        QCOMPARE(gridLines(form->StringGrid1),
                 (QStringList{"HP001@一号仓 0.5/6x2.5=15", "-", "HP005@一号仓 0.5/2x3=6", "HP003@一号仓 0/1x4=4"}));
        QCOMPARE(gridCell(form->StringGrid1, 3, ColLineNo), QStringLiteral("4"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("25"));

        // 修改 and a double-click open the line editor on a line with goods only.
        clickGridRow(form->StringGrid1, 0);
        // The quantity the line editor will be given: 2 / 12 shows with 15 decimals, 2 x 2.5 = 5,
        // and the total goes from 25 to 25 - 15 + 5 = 15.
        m_quantity = QStringLiteral("2");
        QTest::mouseClick(form->SpeedButton14, Qt::LeftButton);
        QCOMPARE(gridLines(form->StringGrid1).at(0), QStringLiteral("HP001@一号仓 0.166666666666667/2x2.5=5"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("15"));
        // Forgets the dialogs of the picks and the edit above, so that the check at the end speaks
        // of the blank row alone.
        m_dialogs.clear();
        clickGridRow(form->StringGrid1, 1);
        QTest::mouseClick(form->SpeedButton14, Qt::LeftButton);
        // A table takes its mouse events on the viewport, and visualItemRect gives the cell in the
        // viewport's coordinates; sent to the table itself the double-click would miss the row.
        QTest::mouseDClick(form->StringGrid1->viewport(), Qt::LeftButton, {},
                           form->StringGrid1->visualItemRect(form->StringGrid1->item(1, ColLineNo)).center());
        QVERIFY(m_dialogs.isEmpty());
    }

    // 清空 keeps 日期, 备注 and the two department codes; a number taken
    // meanwhile is not shown again.
    void clearing()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("6"));
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("2"));
        fillHeader(form.get());
        // Replaces the listed 调入单位 by a picked one, so that Edit4 holds a code and clearing has
        // something to keep there.
        m_departments << QStringLiteral("D02");
        QTest::mouseClick(form->SpeedButton7, Qt::LeftButton);
        // Opens the date dialog, which is answered with 2024-02-29; a date other than today's
        // shows that clearing keeps it and does not set it afresh.
        QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        form->Edit2->setFocus();
        // An unfinished code, which clearing must remove along with the lines.
        QTest::keyClicks(form->Edit2, QStringLiteral("6900"));
        // Stands for another clerk saving under the number this form already shows.
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 调拨单 (ID, 单据编号, 当前状态) values ('X', 'HPDB-240301-001', '已审核')"));
        // Makes sure the tick was really set, or the check after clearing would prove nothing.
        QVERIFY(form->CheckBox2->isChecked());

        // Asks for no confirmation box here; the lines, names and totals go at once.
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(gridCell(form->StringGrid1, 0, ColNo).isEmpty());
        QCOMPARE(currentFit.fitLineCount, 0);
        // The department names go while their codes in Edit3 and Edit4 stay, so after clearing the
        // two no longer go together.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox1, form->ComboBox4, form->ComboBox3, form->ComboBox5,
                             form->ComboBoxRen})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QCOMPARE(QStringList({form->Edit1->text(), form->Label9->text(), form->Label10->text()}),
                 (QStringList{"0", "0", "0"}));
        QVERIFY(form->Edit2->text().isEmpty());
        QVERIFY(!form->CheckBox2->isChecked());
        // Each number comes from its own table: 001 is taken among the transfers, so 002 follows,
        // while no receipt has been stored and CPRK stays at 001.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("HPDB-240301-002"));
        QCOMPARE(form->EditStoreNo1->text(), QStringLiteral("CPRK-240301-001"));
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-29"));
        QCOMPARE(form->Edit5->text(), QStringLiteral("急'用"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("D01"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("D02"));

        // The next line starts at the top again.
        scan(form.get(), QStringLiteral("690002"));
        QCOMPARE(gridLines(form->StringGrid1), QStringList{"HP002@一号仓 1/1x1=1"});
        QCOMPARE(gridCell(form->StringGrid1, 0, ColLineNo), QStringLiteral("1"));
    }

    // Each list is read when its box is entered; the picker writes
    // 工号.姓名, and for a department its code beside it, which a choice from
    // the list leaves as it is; typing picks nothing.
    void staffAndDepartments_data()
    {
        QTest::addColumn<QString>("box");
        // What the list must hold after the flags have been applied: 负责人 has no flag and offers
        // everyone.
        QTest::addColumn<QStringList>("items");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("picked");
        QTest::addColumn<QString>("codeField");
        const QStringList all{"E01.张三", "E02.李四", "E03.王五"};
        const QStringList departments{"D01.一车间", "D02.二车间"};
        QTest::newRow("负责人: everyone") << "ComboBox2" << all << "SpeedButton1" << "E01.张三" << "";
        // The picked E01.张三 is not among the listed names: the picker ignores the flags that
        // narrow the list.
        QTest::newRow("发货员") << "ComboBox1" << QStringList{"E02.李四"} << "SpeedButton2" << "E01.张三" << "";
        QTest::newRow("收货员") << "ComboBox4" << QStringList{"E03.王五"} << "SpeedButton3" << "E01.张三" << "";
        QTest::newRow("复核员") << "ComboBox3" << QStringList{"E02.李四"} << "SpeedButton6" << "E01.张三" << "";
        // Departments alone have a code field beside them; for staff the empty name switches those
        // checks off.
        QTest::newRow("调出单位") << "ComboBox5" << departments << "SpeedButton4" << "D02.二车间" << "Edit3";
        QTest::newRow("调入单位") << "ComboBoxRen" << departments << "SpeedButton7" << "D02.二车间" << "Edit4";
    }
    void staffAndDepartments()
    {
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        QFETCH(QString, button);
        QFETCH(QString, picked);
        QFETCH(QString, codeField);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        auto *combo = form->findChild<QComboBox *>(box);
        // Comes before the items are read, because the list is filled when the box is entered, not
        // when the form opens.
        QVERIFY(okvtest::chooseFromList(combo, items.first(), okvtest::Choose::MouseClick));
        QStringList loaded;
        for (int i = 0; i < combo->count(); ++i)
            loaded << combo->itemText(i);
        QCOMPARE(loaded, items);
        // A choice from the list has just been made and still the code must be empty; it is
        // written by the picker only.
        auto *code = codeField.isEmpty() ? nullptr : form->findChild<QLineEdit *>(codeField);
        if (code)
            QVERIFY(code->text().isEmpty());

        m_departments << QStringLiteral("D02");
        QTest::mouseClick(form->findChild<QPushButton *>(button), Qt::LeftButton);
        QCOMPARE(combo->currentText(), picked);
        if (code)
            QCOMPARE(code->text(), QStringLiteral("D02"));
        // Typing changes nothing and moves nowhere.
        combo->setFocus();
        // A plain QComboBox would jump to an entry beginning with "E0" and open its list on the
        // space; here the picked name has to stand.
        QTest::keyClicks(combo, QStringLiteral("E0 d"));
        QCOMPARE(combo->currentText(), picked);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(combo));
        // The list again, read afresh; the code stays the picked one's.
        QVERIFY(okvtest::chooseFromList(combo, items.first(), okvtest::Choose::F4Keys));
        QCOMPARE(combo->currentText(), items.first());
        if (code)
            QCOMPARE(code->text(), QStringLiteral("D02"));
    }

    // The keys as the form's table gives them: the field, the key, the
    // dialogs it opens and where the focus goes.
    void keys_data()
    {
        QTest::addColumn<QString>("field");
        // Held as an int because a data column needs a type known to the meta-type system; the
        // test turns it back into a Qt::Key.
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("focus");
        const QString staff = QStringLiteral("TfrmYuanGongMuLu"), duty = QStringLiteral("TfrmDuty"),
                      goods = QStringLiteral("TfrmSelectFit");
        const int enter = Qt::Key_Return, down = Qt::Key_Down, right = Qt::Key_Right, left = Qt::Key_Left,
                  up = Qt::Key_Up;
        // The pattern of the table: Enter, Down and Right go on to the next field and, where the
        // field has a picker, open it on the way; Up and Left go back and open nothing.
        QTest::newRow("调拨单号 Enter") << "EditStoreNo" << enter << QStringList{} << "ComboBox2";
        // The first field has nowhere to go back to, so the key is swallowed.
        QTest::newRow("调拨单号 Up: stays") << "EditStoreNo" << up << QStringList{} << "EditStoreNo";
        QTest::newRow("负责人 Enter: picker, 发货员") << "ComboBox2" << enter << QStringList{staff} << "ComboBox1";
        QTest::newRow("负责人 Left") << "ComboBox2" << left << QStringList{} << "EditStoreNo";
        QTest::newRow("发货员 Down: picker, 收货员") << "ComboBox1" << down << QStringList{staff} << "ComboBox4";
        QTest::newRow("发货员 Up") << "ComboBox1" << up << QStringList{} << "ComboBox2";
        QTest::newRow("收货员 Right: picker, 调出单位") << "ComboBox4" << right << QStringList{staff} << "ComboBox5";
        QTest::newRow("收货员 Left") << "ComboBox4" << left << QStringList{} << "ComboBox1";
        QTest::newRow("调出单位 Enter: departments, 调入单位") << "ComboBox5" << enter << QStringList{duty} << "ComboBoxRen";
        QTest::newRow("调出单位 Up") << "ComboBox5" << up << QStringList{} << "ComboBox4";
        QTest::newRow("调入单位 Down: departments, 日期") << "ComboBoxRen" << down << QStringList{duty} << "Edit1Date";
        QTest::newRow("调入单位 Left") << "ComboBoxRen" << left << QStringList{} << "ComboBox5";
        // The tab of fields leads from 日期 to 复核员, and only from there to the two department codes.
        QTest::newRow("日期 Enter: date dialog, 复核员") << "Edit1Date" << enter << QStringList{"TfrmTime"} << "ComboBox3";
        QTest::newRow("日期 Up") << "Edit1Date" << up << QStringList{} << "ComboBoxRen";
        QTest::newRow("复核员 Right: picker, 调出单位编号") << "ComboBox3" << right << QStringList{staff} << "Edit3";
        QTest::newRow("复核员 Left") << "ComboBox3" << left << QStringList{} << "Edit1Date";
        // The code fields have no picker of their own; the codes come from the department picker
        // and the keys just pass through.
        QTest::newRow("调出单位编号 Enter") << "Edit3" << enter << QStringList{} << "Edit4";
        QTest::newRow("调出单位编号 Up") << "Edit3" << up << QStringList{} << "ComboBox3";
        QTest::newRow("调入单位编号 Down") << "Edit4" << down << QStringList{} << "Edit5";
        QTest::newRow("调入单位编号 Left") << "Edit4" << left << QStringList{} << "Edit3";
        // The last field of the header leads into the lines: the focus is in the grid once the
        // goods picker has closed.
        QTest::newRow("备注 Enter: goods picker over the grid") << "Edit5" << enter << QStringList{goods} << "StringGrid1";
        QTest::newRow("备注 Right: goods picker over the grid") << "Edit5" << right << QStringList{goods} << "StringGrid1";
        QTest::newRow("备注 Up") << "Edit5" << up << QStringList{} << "Edit4";
        QTest::newRow("grid Enter: goods picker") << "StringGrid1" << enter << QStringList{goods} << "StringGrid1";
        QTest::newRow("grid Down: goods picker") << "StringGrid1" << down << QStringList{goods} << "StringGrid1";
        QTest::newRow("grid Up: 备注") << "StringGrid1" << up << QStringList{} << "Edit5";
        // Enter and Down in the grid open the goods picker, so Tab is the key that leads out of it
        // to the barcode field.
        QTest::newRow("grid Tab: 条码/编号") << "StringGrid1" << int(Qt::Key_Tab) << QStringList{} << "Edit2";
        QTest::newRow("条码/编号 Down") << "Edit2" << down << QStringList{} << "Edit1";
        QTest::newRow("条码/编号 Left: grid") << "Edit2" << left << QStringList{} << "StringGrid1";
        QTest::newRow("合计金额 Enter") << "Edit1" << enter << QStringList{} << "CheckBox2";
        QTest::newRow("合计金额 Up") << "Edit1" << up << QStringList{} << "Edit2";
        // Enter and Down are left out here because on this box they save; keysOnThePrintTickSave
        // covers them.
        QTest::newRow("打印单据 Left") << "CheckBox2" << left << QStringList{} << "Edit1";
    }
    void keys()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, focus);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        QWidget *w = form->findChild<QWidget *>(field);
        w->setFocus();
        // Without real focus the key would still be delivered, and a row could pass without
        // showing what the clerk would see.
        QVERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key(key));
        QCOMPARE(m_dialogs, dialogs);
        QCOMPARE(form->focusWidget()->objectName(), focus);
        QVERIFY(boxes.boxes.isEmpty());
        // The form sets up the goods picker through these globals. They are shared, so each key
        // that opens the picker has to leave the same five values.
        if (dialogs.contains(QStringLiteral("TfrmSelectFit"))) {
            QCOMPARE(fitPickerTarget, 9);
            QCOMPARE(fitPriceBasis, 2);
            QCOMPARE(fitListFilter, 1);
            QCOMPARE(fitHandover, 1);
            QCOMPARE(fitListLayout, 2);
        }
        // A typed character moves nowhere.
        QTest::keyClick(form->focusWidget(), Qt::Key_9);
        QCOMPARE(form->focusWidget()->objectName(), focus);
    }

    // Enter and Down on 打印单据 save as 确定 does; Space only ticks it.
    void keysOnThePrintTickSave()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        form->CheckBox2->setFocus();
        // Ticks the box without saving, which the empty list of boxes confirms.
        QTest::keyClick(form->CheckBox2, Qt::Key_Space);
        QVERIFY(form->CheckBox2->isChecked());
        QVERIFY(boxes.boxes.isEmpty());
        // The header is empty, so a save is refused at its first check, 调出单位. The same notice
        // twice shows that Enter and Down both reached the save, and nothing is stored.
        QTest::keyClick(form->CheckBox2, Qt::Key_Return);
        QTest::keyClick(form->CheckBox2, Qt::Key_Down);
        QCOMPARE(boxes.texts(), (QStringList{"请输入调出车间", "请输入调出车间"}));
        QCOMPARE(storedRows(db()), 0);
    }

    // 确定: the transfer stored as three bills under one ID with no stock
    // moved in the end, "货品调拨成功", the stored lines printed with 单位
    // when ticked, the form reset for the next transfer with 日期, 备注 and
    // the codes kept.
    void saveAsTheClerkDoes()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        // Two lines for the sums below: 4 x 2.5 = 10 and 3 x 1 = 3 give 13 in money, and 4 + 3 = 7
        // pieces.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("3"));
        fillHeader(form.get());
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        // Sorted by 流水号 so that the two readings list the goods in the same order and can be
        // compared as one string.
        const QString stockBefore = okvtest::rowTexts(db(), QStringLiteral("select 库存 from 货品目录 order by 流水号")).join(',');
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品调拨成功"});
        QCOMPARE(boxes.boxes.first().title, appTitle);

        // The form has been reset by now, so what was saved has to be read from the tables;
        // transferBillId alone still holds the ID shared by the three bills.
        const QVariantMap h = okvtest::readRow(db(), QStringLiteral("select * from 调拨单"));
        QCOMPARE(h.value("单据编号").toString(), QStringLiteral("HPDB-240301-001"));
        QCOMPARE(h.value("ID").toString(), form->transferBillId);
        QCOMPARE(h.value("负责人").toString(), QStringLiteral("E01.张三"));
        QCOMPARE(h.value("发货员").toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h.value("收货员").toString(), QStringLiteral("E01.张三"));
        QCOMPARE(h.value("复核员").toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h.value("调出车间").toString(), QStringLiteral("D01.一车间"));
        QCOMPARE(h.value("调入车间").toString(), QStringLiteral("D02.二车间"));
        QCOMPARE(h.value("摘要").toString(), QStringLiteral("急'用"));
        QCOMPARE(h.value("金额合计").toDouble(), 13.0);
        // The receipt from the picked department with its code, the
        // requisition by the listed one without.
        const QVariantMap receipt = okvtest::readRow(db(), QStringLiteral("select * from 成品入库单"));
        QCOMPARE(receipt.value("单据编号").toString(), QStringLiteral("CPRK-240301-001"));
        QCOMPARE(receipt.value("ID").toString(), form->transferBillId);
        // The code comes from Edit3, which the department picker filled; 调入单位 was chosen from the
        // list, so the requisition further down has none.
        QCOMPARE(receipt.value("单位编号").toString(), QStringLiteral("D01"));
        const QVariantMap requisition = okvtest::readRow(db(), QStringLiteral("select * from 车间领用"));
        QCOMPARE(requisition.value("单据编号").toString(), QStringLiteral("NBLY-240301-001"));
        QCOMPARE(requisition.value("ID").toString(), form->transferBillId);
        QVERIFY(requisition.value("部门编号").toString().isEmpty());
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 调拨明细")), 2);
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 库存 from 货品目录 order by 流水号")).join(','), stockBefore);

        // The print: the form's header as saved, the stored lines with 单位.
        QCOMPARE(m_previews, 1);
        // 2 marks a print from the stored lines, 1 one from the grid, as in printFromTheGrid.
        QCOMPARE(form->transferPrintSource, 2);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo1")).value(0), QStringLiteral("甲车间调拨单"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), QStringLiteral("HPDB-240301-001"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo3")).value(0), QStringLiteral("D01.一车间"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), (QStringList{"六角螺栓", "垫片"}));
        // The unit is 个, in which the 7 pieces below are counted; a print from the grid shows 箱
        // for the same goods.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), (QStringList{"个", "个"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo26")).value(0), QStringLiteral("7"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("13"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo30")).value(0), QStringLiteral("收货员:E01.张三"));

        // Reset for the next transfer.
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        // The save used up one number of each kind, so all three move on together.
        QCOMPARE(QStringList({form->EditStoreNo->text(), form->EditStoreNo1->text(), form->EditStoreNo2->text()}),
                 (QStringList{"HPDB-240301-002", "CPRK-240301-002", "NBLY-240301-002"}));
        for (QComboBox *c : {form->ComboBox2, form->ComboBox1, form->ComboBox4, form->ComboBox3, form->ComboBox5,
                             form->ComboBoxRen})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(form->Edit5->text(), QStringLiteral("急'用"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("D01"));
        QCOMPARE(form->Edit1Date->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox2));

        // Unticked, the next save prints nothing.
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("1"));
        fillHeader(form.get());
        // Drops the first notice, so that the comparison sees the second save's alone.
        boxes.boxes.clear();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"货品调拨成功"});
        QCOMPARE(countOf(db(), "调拨单"), 2);
        // Still the one preview of the first save, although two transfers are now stored.
        QCOMPARE(m_previews, 1);
    }

    // A refusal stores nothing, prints nothing and keeps the form as it was.
    void refusalsKeepTheLines_data()
    {
        // The word tells the test what to leave out or to overdo; everything else is filled in
        // properly, so that one reason alone can cause the refusal.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no 调出单位") << "noFrom" << "请输入调出车间" << "ComboBox5";
        QTest::newRow("no 调入单位") << "noTo" << "请输入调入车间" << "ComboBoxRen";
        // An empty focus means that the row does not check where the focus goes.
        QTest::newRow("no goods") << "noGoods" << "请输入货品" << "";
        // The second line asks for 1 of HP003, of which 0.5 is in stock. The message counts lines
        // from 1, and the first line, which has enough, must not be stored either.
        QTest::newRow("stock short at the line's location") << "short" << "第2行库存不足操作被取消" << "";
    }
    void refusalsKeepTheLines()
    {
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        if (setup != QLatin1String("noGoods")) {
            pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
            // Outside the "short" row the quantity equals the stock of 0.5, so the stock gives no
            // cause for a refusal.
            pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"),
                 setup == QLatin1String("short") ? QStringLiteral("1") : QStringLiteral("0.5"));
        }
        fillHeader(form.get(), setup != QLatin1String("noFrom"), setup != QLatin1String("noTo"));
        // Ticked so that the test can show both that a refused save prints nothing and that the
        // tick survives it.
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        // Taken after the header is filled and before the save, so that any change found later
        // comes from the refusal.
        const QStringList before = gridLines(form->StringGrid1);
        const QStringList numbers = {form->EditStoreNo->text(), form->EditStoreNo1->text(), form->EditStoreNo2->text()};
        const QString total = form->Edit1->text();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        if (!focus.isEmpty())
            QCOMPARE(form->focusWidget()->objectName(), focus);
        QCOMPARE(storedRows(db()), 0);
        QCOMPARE(m_previews, 0);
        QCOMPARE(gridLines(form->StringGrid1), before);
        QCOMPARE(QStringList({form->EditStoreNo->text(), form->EditStoreNo1->text(), form->EditStoreNo2->text()}),
                 numbers);
        QCOMPARE(form->Edit1->text(), total);
        QVERIFY(form->CheckBox2->isChecked());
        QCOMPARE(form->Edit5->text(), QStringLiteral("急'用"));
    }

    // 打印单据(&P) prints the grid as it stands, with 辅助单位, and stores nothing.
    void printFromTheGrid()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        // 6 of a box of 12 make 0.5 箱, the figure expected both in the line and in the total of
        // the print.
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("6"));
        fillHeader(form.get());
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(m_previews, 1);
        QCOMPARE(form->transferPrintSource, 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), QStringList{"箱"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo20")), QStringList{"0.5"});
        // The number shown is printed although no bill has been stored under it.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), form->EditStoreNo->text());
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo25")).value(0), QStringLiteral("0.5"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo33")).value(0), QStringLiteral("D02.二车间"));
        QCOMPARE(storedRows(db()), 0);
        QCOMPARE(gridLines(form->StringGrid1).size(), 1);
    }
};

// Makes a main() with a QApplication, which widgets need. The .moc file has to be included after
// the class, because Q_OBJECT stands in a source file and not in a header.
QTEST_MAIN(TestHuoDiaoForm)
#include "tst_huodiao_form.moc"
