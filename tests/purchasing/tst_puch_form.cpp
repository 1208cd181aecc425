// The purchase-order entry form driven as a clerk drives it: lines from the
// goods picker and the barcode field, merged and blanked rows, cell edits,
// pickers for staff, supplier and date, keys, saving with its question and
// clearing, and the printouts from the grid and from the stored order.

#include "AppConfig.h"
#include "Clock.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "Numeric.h"
#include "GoodsPicker.h"
#include "LineEditor.h"
#include "PurchasingMenu.h"
#include "BillFormDialogs.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "formPuch.h"
#include "frmChooseGYS.h"
#include "frmMdf.h"
#include "frmPushTime.h"
#include "frmSelectFit.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableView>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::lines;

namespace {

// The form joins a supplier's ID and 单位名称 with a point, so this text must match the 往来单位 row that
// init() inserts. It is compared with the box, the stored order and the printout.
const QString supplierText = QStringLiteral("DW001.东方五金");

using okvtest::textsOf;

// Flattens the detail table into one string, fields joined by a bar and rows by a space, so that a
// single comparison covers values, row count and order. This works as long as no fixture value
// holds a space or a bar. The query has no filter on the order, so it relies on init() having
// emptied the table. An empty 换算比率 shows as a trailing bar.
QString storedLines(const QSqlDatabase &db)
{
    // SQL promises no row order by itself; sorting by 流水号 gives the order in which the lines were
    // stored.
    Sql q(db, QStringLiteral("select 编号, 仓位, 数量, 辅助数量, 单价, 金额, 供应商, 换算比率 from 采购订单明细 order by 流水号"));
    q.exec();
    QStringList out;
    while (q.next())
        out << QStringList{q.text(0), q.text(1), numberText(q.value(2)), numberText(q.value(3)),
                           numberText(q.value(4)), numberText(q.value(5)), q.text(6), numberText(q.value(7))}
                   .join(QLatin1Char('|'));
    return out.join(QLatin1Char(' '));
}

} // namespace

// Drives the real form against a test database. Dialogs open modally inside the simulated click or
// key, so a test installs a ModalRecorder handler first, usually one that passes the dialog to
// answer(), and sets m_picks or m_quantity before the action that will need them. Results are then
// read from the widgets, from the database through db(), or from m_printed and m_previews after a
// print.
class TestPuchForm : public BillFormDialogs {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Usable only once initTestCase() has created m_db. The tests read results through db() and
    // write their rows through fixture().
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The caller owns the form through the returned pointer, so it is destroyed when the test
    // function returns, before cleanup() resets frmPuch.
    std::unique_ptr<TfrmPuch> openForm() { return openBillForm(frmPuch); }

    // A code not yet in the grid adds a line; one already there reopens its line instead, as
    // barcodeEntry() checks. Both open the line editor, so a modal handler must be in place.
    void scan(TfrmPuch *form, const QString &code, const QString &quantity = QStringLiteral("1"))
    {
        scanInto(form->Edit1, code, quantity);
    }

    // The picker opens within this call, so a modal handler must be installed before it. Picking
    // goods and location already in the grid replaces that line's quantity.
    void pick(TfrmPuch *form, const QString &no, const QString &location, const QString &quantity)
    {
        pickWith(form->SpeedButton4, db(), no, location, quantity);
    }

    // Clicks a cell of the grid and types into it, as in place editing takes it.
    void typeIntoCell(TfrmPuch *form, int row, int column, const QString &text)
    {
        QTableWidget *g = form->StringGrid1;
        form->activateWindow();
        // A failed check leaves only this helper; the calling test records the failure and carries
        // on with its next statement.
        QVERIFY(QTest::qWaitForWindowActive(form));
        const QRect r = g->visualItemRect(g->item(row, column));
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, r.center());
        // The first key opens the cell's editor, which takes the rest.
        QTest::keyClicks(g, text.left(1));
        // The editor exists only after the first key has opened it, so it is looked up by object
        // name here and not before.
        auto *editor = g->findChild<QLineEdit *>(QStringLiteral("CellEditor"));
        QVERIFY(editor);
        QTest::keyClicks(editor, text.mid(1));
        // Characters the editor refuses would be missing here, so this helper suits only text the
        // cell accepts in full.
        QCOMPARE(editor->text(), text);
        QTest::keyClick(editor, Qt::Key_Return);
        // After Return the editor may be gone already or still be waiting, hidden, for its
        // deletion; both count as closed.
        QVERIFY(!g->findChild<QLineEdit *>(QStringLiteral("CellEditor")) || !g->findChild<QLineEdit *>(QStringLiteral("CellEditor"))->isVisible());
    }

    // The click opens the supplier picker and returns after the installed handler has answered it,
    // so the box can be checked right away.
    void chooseSupplier(TfrmPuch *form)
    {
        QTest::mouseClick(form->SpeedButton3, Qt::LeftButton);
    }

    // 确定 with the question answered Yes (or `answers`).
    void save(TfrmPuch *form, okvtest::BoxRecorder &boxes, QList<QMessageBox::StandardButton> answers = {})
    {
        // Assigned even when empty, which drops any answers left over from an earlier save in the
        // same test.
        boxes.answers = answers;
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
    }

private slots:
    void initTestCase()
    {
        // A skip here skips the whole run. m_db then stays null, which the reset() in
        // cleanupTestCase() accepts.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // Printing looks for its report templates below this directory;
        // failedPrintAfterSaveClears() points it elsewhere for a moment to make a print fail.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        appTitle = QStringLiteral("仓库系统");
        bannerLine = QStringLiteral("Oskavel商业进销存-标准版");
        registerLineEditor();
        okv::picker::registerAuditPicking();
    }

    void init()
    {
        // The deletes and inserts form one transaction, so other connections see the new fixture
        // only after the commit below, and never half of it.
        Transaction clear(fixture());
        // The orders of the previous test go too, which lets numbering start again at 001 for each
        // data row of savesAsATable().
        for (const char *t : {"货品目录", "员工目录", "往来单位", "采购订单", "采购订单明细", "基本信息"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // HP001 stands at two locations with different barcodes, at ratio 12 and price 2.5. A scan
        // of the number has to choose between the rows, while a barcode names just one of them.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5);
        // Ratio 0 here and an empty ratio for HP003 are the two cases in which the auxiliary
        // quantity cannot be found by division.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), 0, 1);
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), QVariant(), 4);
        // Only 李四 has the 开票员 flag, so ComboBox4 must offer one name while the other staff boxes
        // can take either person.
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 开票员) values ('E01', '张三', 0), ('E02', '李四', 1)"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW001', '东方五金')"));
        execute(fixture(), QStringLiteral("insert into 基本信息 (公司名称) values ('甲公司')"));
        clear.commit();
        // The current line and the print switch are globals that outlive a form, so they are reset
        // here or the result of one test would depend on the one before.
        currentFit = repairFit{};
        resetDialogs();
        printSignature = 0;
    }

    void cleanup()
    {
        frmPuch = nullptr;
        // Runs after a failed test as well, so a clock fixed at 2024-03-01 does not reach the next
        // test.
        setClockForTesting({});
    }

    void cleanupTestCase()
    {
        m_db.reset();
    }

    void menuOpensTheForm()
    {
        TfrmMain main;
        frmMain = &main;
        registerPurchasingMenu(&main);
        okvtest::ModalRecorder modal;
        QString panel5, number;
        // The handler runs while the form is open, inside trigger(). The panel text and the order
        // number are therefore copied out here and checked after the menu action has returned.
        modal.handler = [&](QDialog *d) {
            d->show();
            panel5 = main.panelText(5);
            if (auto *f = qobject_cast<TfrmPuch *>(d))
                number = f->EditNo->text();
            d->hide();
            return int(QDialog::Rejected);
        };
        // Fixes the date part of the order number: 2024-03-01 gives 240301, and with no stored
        // orders the counter gives 001.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        QVERIFY(main.item(QStringLiteral("WindowCascadeItem"))->isEnabled());
        main.item(QStringLiteral("WindowCascadeItem"))->trigger();
        QCOMPARE(modal.shown, QStringList{"frmPuch"});
        QCOMPARE(panel5, QStringLiteral("仓库系统-[采购订货]"));
        QCOMPARE(number, QStringLiteral("CGDH-240301-001"));
        // The form is still alive after the menu action and has no owner in this test, so it is
        // deleted here while the main window still exists. frmMain must then be cleared because it
        // points to a local object.
        delete frmPuch.data();
        frmMain = nullptr;
    }

    // Actions: "pick NO LOCATION QTY", "scan CODE QTY", "delete ROW", "cell ROW COLUMN TEXT".
    void savesAsATable_data()
    {
        // Each action is split at single spaces, so none of its arguments may contain one.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QString>("lines"); // 编号|仓位|数量|辅助数量|单价|金额|供应商|换算比率, stored order
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("gridRows"); // before saving, the empty row included

        // The second pick replaces the quantity and does not add to it: 6, not 10. The auxiliary
        // quantity is 6 / 12 = 0.5 and the amount 6 * 2.5 = 15. Two grid rows are the line and the
        // empty row.
        QTest::newRow("re-picked goods merge") << QStringList{"pick HP001 一号仓 4", "pick HP001 一号仓 6"}
                                               << "HP001|一号仓|6|0.5|2.5|15|DW001.东方五金|12" << "15" << 2;
        // Lines merge by goods and location together, so 二号仓 gets its own line. 4 / 12 and 2 / 12
        // appear with 15 significant digits, and the amounts 10 and 5 add up to 15.
        QTest::newRow("another location is another line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 二号仓 2"}
            << "HP001|一号仓|4|0.333333333333333|2.5|10|DW001.东方五金|12 HP001|二号仓|2|0.166666666666667|2.5|5|DW001.东方五金|12"
            << "15" << 3;
        // Deleting row 0 blanks it without moving the others, and the next scan goes behind HP002,
        // not into the gap. That makes four rows: blank, HP002, HP003 and the empty one. The save
        // passes over the blank row, and the total is 3 * 1 + 1 * 4 = 7.
        QTest::newRow("deleted line left blank")
            << QStringList{"scan 690001 2", "scan HP002 3", "delete 0", "scan 690003 1"}
            << "HP002|一号仓|3|3|1|3|DW001.东方五金|0 HP003|一号仓|1|1|4|4|DW001.东方五金|" << "7" << 4;
        // Columns 7 and 8 are quantity and price, so the amount becomes 5 * 3.5 = 17.5. The
        // auxiliary quantity stays at 1 / 12 from the scan, because typing a quantity into the
        // cell does not work it out again.
        QTest::newRow("cells typed in place")
            << QStringList{"scan 690001 1", "cell 0 7 5", "cell 0 8 3.5"}
            << "HP001|一号仓|5|0.0833333333333333|3.5|17.5|DW001.东方五金|12" << "17.5" << 2;
    }

    void savesAsATable()
    {
        QFETCH(QStringList, actions);
        QFETCH(QString, lines);
        QFETCH(QString, total);
        QFETCH(int, gridRows);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        // Set before the form opens, so that the order number is drawn from the fixed date and not
        // from today.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        auto form = openForm();
        for (const QString &a : actions) {
            const QStringList w = a.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("pick")) {
                pick(form.get(), w[1], w[2], w[3]);
            } else if (w[0] == QLatin1String("scan")) {
                scan(form.get(), w[1], w[2]);
            } else if (w[0] == QLatin1String("delete")) {
                form->StringGrid1->setFocus();
                // The click makes the row current, and SpeedButton11 acts on the current row.
                QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {},
                                  form->StringGrid1->visualItemRect(form->StringGrid1->item(w[1].toInt(), ColName)).center());
                QTest::mouseClick(form->SpeedButton11, Qt::LeftButton);
            } else {
                // Any first word other than the three above is taken as a cell action.
                typeIntoCell(form.get(), w[1].toInt(), w[2].toInt(), w[3]);
            }
        }
        QCOMPARE(form->StringGrid1->rowCount(), gridRows);
        QCOMPARE(form->Label4->text(), total);
        // The three staff boxes are opened in three different ways, by F4, by mouse and by
        // Alt+Down, so each way is covered once per data row.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox3, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        QVERIFY(okvtest::chooseFromList(form->ComboBox4, QStringLiteral("E02.李四"), okvtest::Choose::AltDownKeys));
        QCOMPARE(form->ComboBox4->count(), 1); // only the 开票员
        chooseSupplier(form.get());
        QCOMPARE(form->ComboBox1->currentText(), supplierText);
        // The apostrophe would break a statement built by plain joining of text; it must come back
        // unchanged from 备注 below.
        okvtest::pasteInto(form->EditMemo, QStringLiteral("急'用"));
        // Taken from the form, so the checks on the stored date and on the date after clearing
        // hold whatever day it shows.
        const QString date = form->EditDate->text();

        // Drops any boxes recorded while the lines were entered, leaving the question and the
        // result of the save.
        boxes.boxes.clear();
        save(form.get(), boxes);
        // The success text depends on 打印单据: without the tick it is 采购单保存成功, with it 采购订单保存成功, as
        // the printing tests expect.
        QCOMPARE(boxes.texts(), (QStringList{"您确实开单吗?", "采购单保存成功"}));
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("系统提示"));
        QCOMPARE(storedLines(db()), lines);
        Sql h(db(), QStringLiteral("select 单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人, 原始编号, 审核人 "
                                   "from 采购订单"));
        h.exec();
        QVERIFY(h.next());
        QCOMPARE(h.text(0), QStringLiteral("CGDH-240301-001"));
        QCOMPARE(h.text(1), date);
        QCOMPARE(h.text(2), QStringLiteral("E01.张三"));
        QCOMPARE(h.text(3), supplierText);
        QCOMPARE(numberText(h.value(4)), total);
        // Only the length of the ID is fixed here; that the lines carry the same ID is checked by
        // the count further down.
        QCOMPARE(h.text(5).size(), 24);
        QCOMPARE(h.text(6), QStringLiteral("急'用"));
        QCOMPARE(h.text(7), QStringLiteral("待审核"));
        QCOMPARE(h.text(8), QStringLiteral("E02.李四"));
        QCOMPARE(h.text(9), QStringLiteral("E02.李四"));
        QCOMPARE(h.text(10), QString());
        // A new order waits as 待审核, so its 审核人 must still be null and not merely blank.
        QVERIFY(h.value(11).isNull());
        QVERIFY(!h.next());
        // The subquery may return one row at most, which the check above on a single order
        // guarantees. The expected count comes from the expected text: two lines joined by one
        // space split into 2.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细 where ID = (select ID from 采购订单)")),
                 lines.split(QLatin1Char(' ')).size());

        // Cleared for the next order; 制单日期, 申请人 and 开票员 stay.
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(gridCell(form->StringGrid1, 0, ColNo).isEmpty());
        for (QLabel *l : {form->Label4, form->Label7, form->Label12})
            QCOMPARE(l->text(), QStringLiteral("0"));
        QVERIFY(form->ComboBox1->currentText().isEmpty());
        QVERIFY(form->ComboBox2->currentText().isEmpty());
        QVERIFY(form->EditMemo->text().isEmpty());
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("E02.李四"));
        QCOMPARE(form->ComboBox4->currentText(), QStringLiteral("E02.李四"));
        QCOMPARE(form->EditDate->text(), date);
        // The number just used is now stored, so the cleared form already offers the next one,
        // 002.
        QCOMPARE(form->EditNo->text(), QStringLiteral("CGDH-240301-002"));
        QCOMPARE(currentFit.fitLineCount, 0);
        // 打印单据 was not ticked, so the save must not have printed.
        QCOMPARE(m_previews, 0);
    }

    void barcodeEntry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("auxQuantity");
        // One piece at ratio 12 gives 1 / 12 as the auxiliary quantity. In the next two cases,
        // ratio 0 and no ratio, the quantity itself is used, giving 1.
        QTest::newRow("barcode, ratio 12") << "690001" << "HP001" << "0.0833333333333333";
        QTest::newRow("number, ratio 0") << "HP002" << "HP002" << "1";
        QTest::newRow("ratio empty") << "690003" << "HP003" << "1";
        // At several locations the first entered row is taken.
        QTest::newRow("number at two locations") << "HP001" << "HP001" << "0.0833333333333333";
    }
    void barcodeEntry()
    {
        QFETCH(QString, code);
        QFETCH(QString, no);
        QFETCH(QString, auxQuantity);
        okvtest::ModalRecorder modal;
        // The line editor is turned down, yet the checks below still find the line: refusing the
        // editor does not take back what the scan entered.
        modal.handler = [](QDialog *) { return int(QDialog::Rejected); };
        auto form = openForm();
        scan(form.get(), code);
        QCOMPARE(modal.shown, QStringList{"frmMdf"});
        QCOMPARE(lineEditorMode, 1);
        QCOMPARE(gridCell(form->StringGrid1, 0, ColLineNo), QStringLiteral("1"));
        QCOMPARE(gridCell(form->StringGrid1, 0, ColNo), no);
        QCOMPARE(gridCell(form->StringGrid1, 0, ColLocation), QStringLiteral("一号仓"));
        QCOMPARE(gridCell(form->StringGrid1, 0, ColAuxQuantity), auxQuantity);
        QCOMPARE(gridCell(form->StringGrid1, 0, ColQuantity), QStringLiteral("1"));
        // A line in the grid shows the supplier that came with the goods. The stored line carries
        // the supplier of the order's header instead, as savesAsATable() shows.
        QCOMPARE(gridCell(form->StringGrid1, 0, ColSupplier), QStringLiteral("DW009.别家"));
        QVERIFY(form->Edit1->text().isEmpty());

        // The same goods again reopens its line and keeps the code in the field; unknown goods are named.
        okvtest::BoxRecorder boxes;
        scan(form.get(), code);
        QCOMPARE(modal.shown.size(), 2);
        // Still one line and the empty row. fitLineCount leaves out the empty row, hence 1 beside
        // a row count of 2.
        QCOMPARE(form->StringGrid1->rowCount(), 2);
        QCOMPARE(currentFit.fitLineCount, 1);
        QCOMPARE(form->Edit1->text(), code);
        // The apostrophe has to reach the lookup as plain text and end in the message for unknown
        // goods, not in an SQL error.
        scan(form.get(), QStringLiteral("HP9'9"));
        QCOMPARE(boxes.texts(), QStringList{"没有此货品"});
        QCOMPARE(form->StringGrid1->rowCount(), 2);
        QCOMPARE(form->Edit1->text(), QStringLiteral("HP9'9"));
    }

    // The key table: Enter walks the header, opening each field's picker on the way.
    // The header shows a supplier's code with a four-character name and the
    // staff whole, in the project's font; the wider supplier box keeps its
    // picker beside it and pushes the rest of its row along.
    void headerShowsWhatItHolds_data()
    {
        // The names are object names, looked up by findChild(), and each must belong to a combo
        // box of the form.
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("text");
        QTest::newRow("供应商") << "ComboBox1" << "DW261215001.上海紧固";
        QTest::newRow("负责人") << "ComboBox2" << "E001.欧阳晓明";
        QTest::newRow("开票员, after 供应商") << "ComboBox4" << "E001.欧阳晓明";
    }
    void headerShowsWhatItHolds()
    {
        QFETCH(QString, field);
        QFETCH(QString, text);
        // Replaces the supplier from init(), so that the picker has just the long one to offer.
        // The staff row is added beside the two that are already there.
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("delete from 往来单位"));
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW261215001', '上海紧固')"));
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 开票员) values ('E001', '欧阳晓明', 1)"));
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        auto *box = form->findChild<QComboBox *>(field);
        if (box == form->ComboBox1)
            chooseSupplier(form.get());
        else
            QVERIFY(okvtest::chooseFromList(box, text, okvtest::Choose::F4Keys));
        QCOMPARE(okvtest::shownText(box), text);
        const QRect supplier = form->ComboBox1->geometry();
        // QRect::right() is the last pixel inside the rectangle, so one more is the first pixel
        // after it: the button touches the box without a gap or overlap.
        QCOMPARE(form->SpeedButton3->geometry().left(), supplier.right() + 1);
        QVERIFY(form->findChild<QLabel *>(QStringLiteral("lblComboBox4"))->geometry().left()
                > form->SpeedButton3->geometry().right());
    }

    // Each key is followed by a check of where the focus went, so the steps build on each other
    // and cannot be reordered. The list of shown dialogs at the end proves which keys opened a
    // picker.
    void keysWalkThePickers()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox2));
        QTest::keyClicks(form->ComboBox2, QStringLiteral("abc")); // typing is refused
        QVERIFY(form->ComboBox2->currentText().isEmpty());
        QTest::keyClick(form->ComboBox2, Qt::Key_Return);
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditDate));
        // Down in the date field opens the date picker, takes its answer and moves on, as Enter
        // does in the staff box.
        QTest::keyClick(form->EditDate, Qt::Key_Down);
        QCOMPARE(form->EditDate->text(), QStringLiteral("2024-02-29"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox3));
        QTest::keyClick(form->ComboBox3, Qt::Key_Right);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox1));
        QTest::keyClick(form->ComboBox1, Qt::Key_Return);
        QCOMPARE(form->ComboBox1->currentText(), supplierText);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox4));
        // Up goes back one field without opening a picker, so ComboBox4 adds nothing to the four
        // dialogs listed below.
        QTest::keyClick(form->ComboBox4, Qt::Key_Up);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox1));
        QCOMPARE(modal.shown, (QStringList{"frmYuanGongMuLu", "frmPushTime", "frmYuanGongMuLu", "frmChooseGYS"}));
        // These globals keep the value of the latest picker: 2 was left by the staff picker opened
        // from ComboBox3, the second of the two.
        QCOMPARE(staffPickerTarget, 2);
        QCOMPARE(supplierPickerTarget, 0);

        // From 备注 Enter goes to the grid and opens the goods picker; a pick there adds a line.
        form->EditMemo->setFocus();
        // The pick and its quantity must be ready before the key is sent, because the goods picker
        // opens and is answered inside keyClick().
        m_picks << goodsRowKey(db(), QStringLiteral("HP002"), QStringLiteral("一号仓"));
        m_quantity = QStringLiteral("2");
        QTest::keyClick(form->EditMemo, Qt::Key_Return);
        QCOMPARE(fitPickerTarget, 1);
        QCOMPARE(fitListFilter, 1);
        QCOMPARE(gridCell(form->StringGrid1, 0, ColNo), QStringLiteral("HP002"));
        QCOMPARE(form->Label4->text(), QStringLiteral("2"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QTest::keyClick(form->StringGrid1, Qt::Key_Left);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditMemo));
        // The alert-stock button lists the goods below their alert stock.
        QTest::mouseClick(form->SpeedButton5, Qt::LeftButton);
        // The same goods picker serves both ways in; the filter is 1 when it is opened from 备注 and
        // 2 from the alert-stock button.
        QCOMPARE(fitListFilter, 2);
        // Esc closes the form.
        QTest::keyClick(form->EditMemo, Qt::Key_Escape);
        QVERIFY(!form->isVisible());
    }

    // Tab follows the form's order; the barcode field's arrows lead to 打印单据
    // and back to the grid; a double-click or 修改 reopens a line in the editor.
    void tabOrderAndLineKeys()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("2"));
        form->activateWindow();
        // QApplication::focusWidget() is null until the window is active, and the Tab walk below
        // depends on it.
        QVERIFY(QTest::qWaitForWindowActive(form.get()));
        // Starts from the field before ComboBox2, so that the first Tab lands on the first entry
        // of the list.
        form->EditNo->setFocus();
        const QList<QWidget *> order{form->ComboBox2, form->EditDate, form->ComboBox3, form->ComboBox1, form->ComboBox4,
                                     form->EditMemo,  form->Edit1,    form->StringGrid1, form->CheckBox1};
        for (QWidget *next : order) {
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
            QCOMPARE(QApplication::focusWidget(), next);
        }
        QTest::keyClick(form->Edit1, Qt::Key_Right);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->CheckBox1));
        // The key goes straight to Edit1, whichever widget holds the focus at that moment.
        QTest::keyClick(form->Edit1, Qt::Key_Up);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));

        // Forgets the editor that the scan opened, so that the counts below cover only the
        // reopened line.
        modal.shown.clear();
        m_quantity = QStringLiteral("5");
        QTableWidget *g = form->StringGrid1;
        // The name column is not edited in place, so a double-click there can only mean the line
        // editor.
        const QPoint name = g->visualItemRect(g->item(0, ColName)).center();
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, name);
        QTest::mouseDClick(g->viewport(), Qt::LeftButton, {}, name);
        QCOMPARE(modal.shown, QStringList{"frmMdf"});
        QCOMPARE(gridCell(g, 0, ColQuantity), QStringLiteral("5"));
        QCOMPARE(form->Label4->text(), QStringLiteral("5"));
        m_quantity = QStringLiteral("7");
        QTest::mouseClick(form->SpeedButton10, Qt::LeftButton);
        QCOMPARE(modal.shown.size(), 2);
        QCOMPARE(form->Label4->text(), QStringLiteral("7"));
        // Not on the empty row.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualRect(g->model()->index(1, ColName)).center());
        QCOMPARE(g->currentRow(), 1);
        QTest::mouseClick(form->SpeedButton10, Qt::LeftButton);
        // The count is still 2, so 修改 opened no editor for the empty row.
        QCOMPARE(modal.shown.size(), 2);
    }

    // A refusal keeps the lines; No to the question clears without saving.
    void refusalsAndNo()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        save(form.get(), boxes);
        // An empty order is refused before the question is asked. A missing supplier or a bad
        // quantity is found only after it has been answered Yes, so those refusals show two boxes.
        QCOMPARE(boxes.texts(), QStringList{"请输入货品"});

        scan(form.get(), QStringLiteral("690001"), QStringLiteral("3"));
        boxes.boxes.clear();
        save(form.get(), boxes);
        QCOMPARE(boxes.texts(), (QStringList{"您确实开单吗?", "采购商不能为空!"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox1));
        QCOMPARE(gridCell(form->StringGrid1, 0, ColQuantity), QStringLiteral("3"));

        // A lone point typed into 数量 is refused by the save, not by the totals.
        chooseSupplier(form.get());
        typeIntoCell(form.get(), 0, ColQuantity, QStringLiteral("."));
        // The point is not a number, so the total stays at 3 * 2.5 = 7.5 from the scan instead of
        // dropping to 0.
        QCOMPARE(form->Label4->text(), QStringLiteral("7.5"));
        boxes.boxes.clear();
        save(form.get(), boxes);
        // The message counts lines from 1, so grid row 0 is named as 第1行 and the text that was
        // typed is repeated at its end.
        QCOMPARE(boxes.texts(), (QStringList{"您确实开单吗?", "第1行货品数量不是有效的数值：."}));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单")), 0);

        typeIntoCell(form.get(), 0, ColQuantity, QStringLiteral("2"));
        QCOMPARE(form->Label4->text(), QStringLiteral("5"));
        // The cells take digits and points only.
        QTableWidget *g = form->StringGrid1;
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(0, ColPrice)).center());
        // Even a refused key opens the editor, but neither this letter nor the next two characters
        // enter it, so Return leaves the price at 2.5.
        QTest::keyClick(g, Qt::Key_X);
        auto *editor = g->findChild<QLineEdit *>(QStringLiteral("CellEditor"));
        QVERIFY(editor);
        QTest::keyClicks(editor, QStringLiteral("y-"));
        QTest::keyClick(editor, Qt::Key_Return);
        QCOMPARE(gridCell(g, 0, ColPrice), QStringLiteral("2.5"));
        // Other cells are not edited in place.
        QTest::mouseClick(g->viewport(), Qt::LeftButton, {}, g->visualItemRect(g->item(0, ColName)).center());
        QTest::keyClick(g, Qt::Key_1);
        QCOMPARE(gridCell(g, 0, ColName), QStringLiteral("六角螺栓"));
        const QString number = form->EditNo->text();
        boxes.boxes.clear();
        save(form.get(), boxes, {QMessageBox::No});
        QCOMPARE(boxes.texts(), QStringList{"您确实开单吗?"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单")), 0);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(form->ComboBox1->currentText().isEmpty());
        QCOMPARE(form->Label4->text(), QStringLiteral("0"));
        // Nothing was stored, so the number was not used up and the cleared form keeps it.
        QCOMPARE(form->EditNo->text(), number);
    }

    // 清空 keeps the number and sets today's date.
    void clearButton()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        scan(form.get(), QStringLiteral("690002"));
        chooseSupplier(form.get());
        // Picks a day other than today, or the return to today's date after 清空 would not show.
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(form->EditDate->text(), QStringLiteral("2024-02-29"));
        form->CheckBox1->setFocus();
        // The tick is set first so that the check after 清空 proves it was taken away.
        QTest::keyClick(form->CheckBox1, Qt::Key_Space);
        QVERIFY(form->CheckBox1->isChecked());
        const QString number = form->EditNo->text();
        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(form->EditNo->text(), number);
        // No test clock is set here, so the expected value is the computer's own date.
        QCOMPARE(form->EditDate->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(!form->CheckBox1->isChecked());
        QVERIFY(form->ComboBox1->currentText().isEmpty());
        QCOMPARE(currentFit.fitLineCount, 0);
    }

    // The grid prints 辅助单位 in Memo22; the order saved with 打印单据 prints
    // its stored lines with 单位, Enter on 打印单据 saving it.
    void printGridThenStored()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        scan(form.get(), QStringLiteral("690001"), QStringLiteral("4"));
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("3"));
        QTest::mouseClick(form->SpeedButton11, Qt::LeftButton); // current row: the second line
        chooseSupplier(form.get());
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(m_previews, 1);
        // The source is 1 for a print from the grid and 2 for one from the stored order, which
        // tells the two printouts of this test apart.
        QCOMPARE(form->printSource(), 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo1")).value(0), QStringLiteral("甲公司采购订单"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo2")).value(0), QStringLiteral("供应商单位:"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo3")).value(0), supplierText);
        // The deleted second line is blank in the grid and must not print. What remains is one
        // line of 4 at 2.5, hence 10 in Memo27 and 4 in Memo26.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), QStringList{"六角螺栓"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), QStringList{"箱"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo21")), QStringList{"4"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("10"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo26")).value(0), QStringLiteral("4"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo31")).value(0), QStringLiteral("负责人:E01.张三"));
        // No 开票员 was chosen, so the title prints with its colon and nothing after it.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo28")).value(0), QStringLiteral("开票员:"));
        for (const QString &banner : textsOf(m_printed, QStringLiteral("Memo4")))
            QCOMPARE(banner, bannerLine);

        form->CheckBox1->setFocus();
        QTest::keyClick(form->CheckBox1, Qt::Key_Space);
        boxes.boxes.clear();
        QTest::keyClick(form->CheckBox1, Qt::Key_Return);
        QCOMPARE(boxes.texts(), (QStringList{"您确实开单吗?", "采购订单保存成功"}));
        QCOMPARE(m_previews, 2);
        QCOMPARE(form->printSource(), 2);
        // The same goods now print with 个 where the grid print had 箱, which shows that the lines
        // were read back from the stored order.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), QStringList{"个"});
        // The clock is not fixed in this test, so the date part is built from utcNow(); the
        // counter is 001 because this is the first order stored.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), QStringLiteral("CGDH-") + utcNow().toString("yyMMdd") + "-001");
        QCOMPARE(form->StringGrid1->rowCount(), 1); // cleared after the print
    }

    // A print that fails after the order is stored shows why and still
    // clears the form, so that the order is not saved twice.
    void failedPrintAfterSaveClears()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("2"));
        chooseSupplier(form.get());
        form->CheckBox1->setFocus();
        QTest::keyClick(form->CheckBox1, Qt::Key_Space);
        QTemporaryDir noTemplates;
        // An empty directory holds no report templates, so the save succeeds and the print after
        // it fails.
        config::setExecutableDir(noTemplates.path());
        boxes.boxes.clear();
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        // Put back before the checks, because a failing check returns at once and would leave
        // later tests without their templates.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
        // The three boxes are the question, the success message and the print error, whose text
        // names the tongyong template.
        QCOMPARE(boxes.texts().size(), 3);
        QCOMPARE(boxes.texts().at(1), QStringLiteral("采购订单保存成功"));
        QVERIFY2(boxes.texts().at(2).contains(QStringLiteral("tongyong")), qPrintable(boxes.texts().at(2)));
        QCOMPARE(m_previews, 0);
        // The failed print does not undo the save: the single line is still stored.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购订单明细")), 1);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(form->ComboBox1->currentText().isEmpty());
    }

    void signaturesOnly()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        chooseSupplier(form.get());
        QVERIFY(okvtest::chooseFromList(form->ComboBox3, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        // With 1 the three titles print bare, without colon or name; with 0 the name from the form
        // follows the title. The form is left unchanged between the two prints, so the switch
        // alone makes the difference.
        printSignature = 1;
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo28")).value(0), QStringLiteral("开票员"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo30")).value(0), QStringLiteral("申请人"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo31")).value(0), QStringLiteral("负责人"));
        // An empty form prints its header, no lines and totals "0".
        QVERIFY(textsOf(m_printed, QStringLiteral("Memo18")).isEmpty());
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("0"));
        printSignature = 0;
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo30")).value(0), QStringLiteral("申请人:E01.张三"));
    }

    // Every line of a long grid prints, past the 999th.
    void thousandLineGrid()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        // The lines are placed directly, without the dialogs, which keeps a thousand of them quick
        // to enter. Only the name and the line number change, so a lost or misplaced last line
        // shows in the names.
        repairFit f;
        f.fitNo = QStringLiteral("HP");
        f.fitUnitPrice = QStringLiteral("1");
        f.fitQuantity = QStringLiteral("1");
        f.fitAmount = QStringLiteral("1");
        for (int i = 1; i <= 1000; ++i) {
            f.fitName = QStringLiteral("货品%1").arg(i);
            f.fitLineCount = i;
            placeFitLine(form->StringGrid1, f);
        }
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        const QStringList names = textsOf(m_printed, QStringLiteral("Memo18"));
        // Exactly 1000 names also means that the empty row at the end of the grid printed nothing.
        QCOMPARE(names.size(), 1000);
        QCOMPARE(names.last(), QStringLiteral("货品1000"));
        // The lines must run over onto further pages and not be cut off at the end of the first.
        QVERIFY(m_printed.pages.size() > 1);
    }
};

// The test class with its Q_OBJECT macro is declared in a source file, so the moc output has to be
// included after it for the program to link.
QTEST_MAIN(TestPuchForm)
#include "tst_puch_form.moc"
