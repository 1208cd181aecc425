// The purchase-return form driven as a clerk drives it: lines picked,
// scanned and imported from posted goods receipts, edited, deleted and
// cleared; the save's checks and the numbers; the bill saved pending with its
// lines and no stock moved; the print after a save; the keys.

#include "AppConfig.h"
#include "BillFormDialogs.h"
#include "Clock.h"
#include "GoodsLineGrid.h"
#include "LineEditor.h"
#include "PurchasingMenu.h"
#include "ReturnBills.h"
#include "TestSupport.h"
#include "formCaiGouTui.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::lines;
using okvtest::textsOf;

namespace {

// A posted goods receipt; each line is "编号 名称 仓位 数量 单价 供应商".
void addReceipt(const QSqlDatabase &db, const QString &id, const QString &billNo, const QStringList &lines)
{
    // The three header amounts are stored as 0, so a total seen after an import has to come from
    // the receipt's lines. Here the supplier is fixed, while each line below carries its own.
    execute(db,
            QStringLiteral("insert into 采购入库单 (ID, 单据编号, 当前状态, 开单日期, 开单人, 供应商, 合计应付, 实际付款, "
                           "挂账金额) values (:id, :no, '已入库', '2024-03-01', 'E01.张三', 'DW001.东方五金', 0, 0, 0)"),
            {{"id", id}, {"no", billNo}});
    for (const QString &l : lines) {
        // The split is on single spaces, so a name or location must not contain one, and a line
        // needs six parts because v[5] is read without a check on the size.
        const QStringList v = l.split(QLatin1Char(' '));
        // Each stored line has 辅助数量 1 and 换算比率 10 whatever its quantity, and 金额 is worked out as
        // quantity times price: "10 2" stores 20. The fixed 1 lets a test tell a copied auxiliary
        // quantity from a recalculated one, since 4 pieces at ratio 10 would otherwise give 0.4.
        execute(db,
                QStringLiteral("insert into 采购入库明细 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, "
                               "条码, 仓位, 供应商, 类别, 换算比率) values (:id, :no, :name, 'M8', '个', '箱', 1, :q, :p, "
                               ":a, '', :loc, :supplier, '紧固件', 10)"),
                {{"id", id}, {"no", v[0]}, {"name", v[1]}, {"loc", v[2]}, {"q", v[3].toDouble()},
                 {"p", v[4].toDouble()}, {"a", v[3].toDouble() * v[4].toDouble()}, {"supplier", v[5]}});
    }
}

int countOf(const QSqlDatabase &db, const char *table)
{
    // A table name cannot be bound as a parameter, so it is joined into the statement. The callers
    // pass plain literals, which are read as UTF-8 because the table names are Chinese.
    return okvtest::count(db, QStringLiteral("select count(*) from ") + QString::fromUtf8(table));
}

} // namespace

// Drives TfrmCaiGouTui through its widgets and then checks the grid, the message boxes, the print
// and the database rows. init() rebuilds the same goods, staff and supplier before every test, so
// the expected numbers can be fixed. Dialogs open inside a click or key press; a test that opens
// them first installs a ModalRecorder whose handler passes them to answer(), which works from
// members such as m_bill, m_quantity and m_picks. Those members must therefore be set before the
// click, and the recorder must outlive it.
class TestReturnForm : public BillFormDialogs {
    Q_OBJECT

    std::unique_ptr<TfrmCaiGouTui> openForm() { return openBillForm(frmCaiGouTui); }

    void scan(TfrmCaiGouTui *form, const QString &code, const QString &quantity = QString())
    {
        // Without a quantity a null string is passed on, which is how the table test's "-" arrives
        // here. With new goods such a scan ends in a line of quantity 1.
        scanInto(form->EditMa, code, quantity);
    }

    void pick(TfrmCaiGouTui *form, const QString &no, const QString &location, const QString &quantity)
    {
        pickWith(form->SpeedButton6, db(), no, location, quantity);
    }

    void importReceipt(TfrmCaiGouTui *form, const QString &billNo)
    {
        // The bill has to be named before the click, because the picker opens and is answered
        // while the click is still running.
        m_bill = billNo;
        QTest::mouseClick(form->SpeedButton4, Qt::LeftButton);
    }

    // 经办人 and the three roles from their lists, the supplier from its picker.
    void fillHeader(TfrmCaiGouTui *form, bool supplier = true)
    {
        // The three ways of opening a list, F4, mouse and Alt+Down, are spread over the four boxes
        // so that one header fill covers them. A QVERIFY that fails here leaves this helper alone:
        // the failure is recorded, but the calling test goes on with a half-filled header.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox1, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        QVERIFY(okvtest::chooseFromList(form->ComboBox6, QStringLiteral("E03.王五"), okvtest::Choose::AltDownKeys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox7, QStringLiteral("E02.李四"), okvtest::Choose::F4Keys));
        // Passing false leaves the supplier box untouched, which the "nosupplier" refusals need.
        // The picker's first row is predictable because init() stores a single supplier.
        if (supplier)
            QTest::mouseClick(form->SpeedButton3, Qt::LeftButton); // the supplier picker answers its first row
        // The apostrophe is deliberate: 备注 must come back from the database with it intact, which
        // a statement built by plain joining would not manage.
        okvtest::pasteInto(form->EditMemo, QStringLiteral("质量'问题"));
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase() skips the whole class, so a machine without the test server
        // reports skipped tests and not failed ones.
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
        // The printed title starts with this name; the print after a save is expected to read
        // "甲进货退货单".
        companyName = QStringLiteral("甲");
    }

    void cleanupTestCase() { tearDownBillForms(); }

    void init()
    {
        // Qt Test calls init() before every test function and before every row of a data-driven
        // one, so no row sees what an earlier one stored. The deletes and inserts below form one
        // transaction that ends at commit().
        Transaction clear(fixture());
        // The tables a test writes or counts belong in this list. Rows left in 采购退货单 would shift
        // the next free number away from CGTH-240301-001, and rows left in 出入库单 or 出入库明细 would
        // spoil the check that a save moves no stock.
        for (const char *t : {"货品目录", "员工目录", "往来单位", "采购入库单", "采购入库明细", "采购退货单", "采购退货明细",
                              "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // HP001 is stored at two locations with the same ratio 12 and price 2.5 but different
        // barcodes, so a goods number alone does not settle which row is meant. Tests can then
        // show that the location is part of a line's identity.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5);
        // HP002 has a ratio of 0 and HP003 below has none at all. These are the two cases where
        // dividing the quantity by the ratio cannot work and one piece counts as one auxiliary
        // unit.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), QStringLiteral("0"), 1);
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), QVariant(), 4);
        // The three flags match the roles fillHeader() fills: E02 is marked as 送货员 and 复核员, E03 as
        // 发货员. E01 has none of them and serves as 经办人, so changing a flag here can break the
        // header fill.
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 送货员, 发货员, 复核员) values "
                                     "('E01', '张三', 0, 0, 0), ('E02', '李四', 1, 0, 1), ('E03', '王五', 0, 1, 0)"));
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW001', '东方五金')"));
        clear.commit();
        // These are globals shared by the forms. fitLineCount is compared with the number of grid
        // lines, so a count left by an earlier test would make the next one fail.
        currentFit = repairFit{};
        currentCustom = Custom{};
        resetDialogs();
        printSignature = 0;
        // Bill numbers take their date part from this clock, hence CGTH-240301-001. The form's
        // date field does not follow it: the tests compare that one with QDate::currentDate().
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanup()
    {
        // cleanup() runs even when a test stops at a failed check, so the global pointer, the
        // clock and the executable directory are put back here and not at the end of a test.
        // Without the last of these, the directory that failedPrintStillClears() sets would stay
        // in force after its temporary folder is gone.
        frmCaiGouTui = nullptr;
        setClockForTesting({});
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // A total longer than its field shows from its first digit, as do the
    // fields that take it over, in the project's font.
    void totalsShowTheirLeadingDigits()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // HP009 exists in this test alone. It is dear enough that one piece gives a total starting
        // with 1003135, long enough to test the width of the fields.
        addDearGoods(okvtest::TestDatabase::fixture());
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("1"));
        QVERIFY2(form->EditHe->text().startsWith(QStringLiteral("1003135")), qPrintable(form->EditHe->text()));
        // Edit3 is checked as well because it takes over the total whenever a line is added.
        // leadingDigitsMissing() returns a text that is empty when nothing is cut off and
        // otherwise serves as the failure message.
        for (QLineEdit *field : {form->EditHe, form->Edit3})
            QVERIFY2(leadingDigitsMissing(field).isEmpty(), qPrintable(leadingDigitsMissing(field)));
    }

    void barcodeShowsWhole()
    {
        auto form = openForm();
        // The expected code has 13 digits, so a field too narrow for a full-length barcode fails
        // here. No dialog opens, which is why no recorder is installed.
        QCOMPARE(shownBarcode(form->EditMa), QStringLiteral("6901234567892"));
    }

    void menuOpensTheForm()
    {
        // The form is freed once it closes, so whatever the test wants to know is copied into
        // these locals while the handler runs and compared after the trigger returns.
        okvtest::ModalRecorder modal;
        QString panel5, number, date, focus;
        bool closedByEsc = false;
        modal.handler = [&](QDialog *d) {
            d->show();
            // QVERIFY cannot be used here: it leaves by a plain return, and this lambda must
            // return an int. qFail records the failure and lets the handler carry on. The wait
            // matters because focusWidget() and the Esc key are tested on an active window.
            if (!QTest::qWaitForWindowActive(d))
                QTest::qFail("the form did not become active", __FILE__, __LINE__);
            panel5 = m_main->panelText(5);
            if (auto *f = qobject_cast<TfrmCaiGouTui *>(d)) {
                number = f->EditNo->text();
                date = f->EditDate->text();
                focus = f->focusWidget() ? f->focusWidget()->objectName() : QString();
                // Esc anywhere closes the form.
                QTest::keyClick(f->EditMemo, Qt::Key_Escape);
                // This has to be read before the hide() below, which would make a form that
                // ignored Esc look closed as well.
                closedByEsc = !d->isVisible();
            }
            d->hide();
            return int(QDialog::Rejected);
        };
        // The name does not tell it, but this menu item is the one that opens the purchase-return
        // form, as the recorded dialog name shows.
        QAction *item = m_main->item(QStringLiteral("WindowMinimizeItem"));
        QVERIFY(item->isEnabled());
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmCaiGouTui"});
        QCOMPARE(panel5, QStringLiteral("仓库系统-[采购退货]"));
        QCOMPARE(number, QStringLiteral("CGTH-240301-001"));
        QCOMPARE(date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(focus, QStringLiteral("ComboBox2"));
        QVERIFY(closedByEsc);
        // Deletion may wait for the event loop, so the pointer is polled until it becomes null and
        // not checked once.
        QTRY_VERIFY(frmCaiGouTui.isNull()); // freed when closed
    }

    // Lines by picker and barcode: an equal line is edited, not added; the
    // ratio rule; no such goods.
    void linesAsATable_data()
    {
        // An action is "pick number location quantity" or "scan code quantity", with "-" for no
        // quantity. A line reads number@location auxiliary/quantity x price = amount: 6 pieces of
        // HP001 at ratio 12 and price 2.5 give "0.5/6x2.5=15". The boxes are joined with "|", and
        // barcodeLeft is what EditMa still holds at the end.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("barcodeLeft");

        const QString mdf = QStringLiteral("TfrmMdf"), fit = QStringLiteral("TfrmSelectFit");
        // The second pick replaces the quantity and does not add to it: the line ends at 6, not
        // 10, and the total at 15, not 25. Both dialogs open again for the second pick, so the
        // goods are recognised after the choice in the picker.
        QTest::newRow("a re-picked goods opens its line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 一号仓 6"} << QStringList{"HP001@一号仓 0.5/6x2.5=15"}
            << "15" << QStringList{fit, mdf, fit, mdf} << "" << "";
        // The auxiliary quantities are 4/12 and 2/12, kept to 15 significant digits. The amounts
        // 10 and 5 add up to 15.
        QTest::newRow("another location is another line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 二号仓 2"}
            << QStringList{"HP001@一号仓 0.333333333333333/4x2.5=10", "HP001@二号仓 0.166666666666667/2x2.5=5"}
            << "15" << QStringList{fit, mdf, fit, mdf} << "" << "";
        QTest::newRow("barcode, ratio 0: one to one")
            << QStringList{"scan 690002 -"} << QStringList{"HP002@一号仓 1/1x1=1"} << "1" << QStringList{mdf} << ""
            << "";
        QTest::newRow("barcode, no ratio: one to one")
            << QStringList{"scan 690003 -"} << QStringList{"HP003@一号仓 1/1x4=4"} << "4" << QStringList{mdf} << ""
            << "";
        // The barcode field also takes a goods number, and both codes lead to the same HP003 line.
        // The second scan raises the quantity to 3 and the amount to 12 while the auxiliary
        // quantity stays at 1. EditMa keeps the code after editing an existing line, whereas the
        // rows above that add a line leave it empty.
        QTest::newRow("number typed, then scanned again: one line, the code kept")
            << QStringList{"scan HP003 -", "scan 690003 3"} << QStringList{"HP003@一号仓 1/3x4=12"} << "12"
            << QStringList{mdf, mdf} << "" << "690003";
        QTest::newRow("no such goods: the field emptied")
            << QStringList{"scan 999 -"} << QStringList{} << "0" << QStringList{} << "没有此货品" << "";
    }
    void linesAsATable()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, boxes);
        QFETCH(QString, barcodeLeft);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder shown;
        auto form = openForm();
        for (const QString &a : actions) {
            const QStringList w = a.split(QLatin1Char(' '));
            // Any action other than "pick" is treated as a scan, so a misspelt verb in the table
            // would scan and not fail at once.
            if (w[0] == QLatin1String("pick"))
                pick(form.get(), w[1], w[2], w[3]);
            else
                scan(form.get(), w[1], w[2] == QLatin1String("-") ? QString() : w[2]);
        }
        QCOMPARE(gridLines(form->StringGrid1), lines);
        // Row 0 of the grid is its heading, hence one row more than there are lines.
        QCOMPARE(form->StringGrid1->rowCount(), lines.size() + 1);
        QCOMPARE(form->EditHe->text(), total);
        // Adding or editing a line sets the amount received to the new total, so the amount owed
        // in Edit4 is 0 until the clerk types another figure.
        QCOMPARE(form->Edit3->text(), total);
        QCOMPARE(form->Edit4->text(), QStringLiteral("0"));
        QCOMPARE(m_dialogs, dialogs);
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
        QCOMPARE(shown.texts().join(QLatin1Char('|')), boxes);
        QCOMPARE(form->EditMa->text(), barcodeLeft);
    }

    // A receipt imported twice adds its lines twice, unmerged and unedited;
    // the supplier is the last line's.
    void receiptImportedTwice()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // The two lines name different suppliers so that the test can tell whose is taken. Their
        // prices, 2 and 1.5, differ from the catalogue's 2.5 and 1, which proves that the
        // receipt's price is used.
        addReceipt(okvtest::TestDatabase::fixture(), QStringLiteral("R1"), QStringLiteral("CGJH-240301-001"),
                   {QStringLiteral("HP001 六角螺栓 一号仓 10 2 DW001.东方五金"),
                    QStringLiteral("HP002 垫片 一号仓 4 1.5 DW002.西山机械")});
        auto form = openForm();
        importReceipt(form.get(), QStringLiteral("CGJH-240301-001"));
        importReceipt(form.get(), QStringLiteral("CGJH-240301-001"));
        QCOMPARE(m_pickerCaption, QStringLiteral("选择采购单"));
        QCOMPARE(m_pickerPrompt, QStringLiteral("双击选择采购单"));
        QCOMPARE(billPickerMode, 2);
        // The auxiliary quantity is the stored 1 in every line, even for 4 pieces at ratio 10, so
        // the import copies it and does not recalculate. Unlike picking, it does not look for an
        // equal line already in the grid.
        QCOMPARE(gridLines(form->StringGrid1),
                 (QStringList{"HP001@一号仓 1/10x2=20", "HP002@一号仓 1/4x1.5=6", "HP001@一号仓 1/10x2=20",
                              "HP002@一号仓 1/4x1.5=6"}));
        QVERIFY(!m_dialogs.contains(QStringLiteral("TfrmMdf")));
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("DW002.西山机械"));
        // Two imports of 20 + 6 make 52; the quantities 10 + 4 make 28 and the four stored
        // auxiliary quantities of 1 make 4.
        QCOMPARE(form->EditHe->text(), QStringLiteral("52"));
        QCOMPARE(form->LabelQuantity->text(), QStringLiteral("28"));
        QCOMPARE(form->LabelAuxQuantity->text(), QStringLiteral("4"));
        // Row 4 is the last imported line, since row 0 is the heading.
        QCOMPARE(form->StringGrid1->currentRow(), 4);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QCOMPARE(currentFit.fitLineCount, 4);
    }

    void amounts()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("40"));
        QCOMPARE(form->EditHe->text(), QStringLiteral("100"));
        // 40 pieces at 2.5 make 100, so receiving 80 leaves 20 owed. Edit4 is recalculated on
        // typing, with no need to leave the field.
        retype(form->Edit3, QStringLiteral("80"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("20"));
        // The keys follow the "80" already there: ".5" is accepted, "x" and the second point are
        // refused, and the last 5 is added. That gives 80.55 and leaves 19.45 owed.
        QTest::keyClicks(form->Edit3, QStringLiteral(".5x.5"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("80.55"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("19.45"));
        // An emptied amount received becomes "0" at once, so the full 100 is owed and the field is
        // never seen empty by the form's save.
        retype(form->Edit3, QString());
        QCOMPARE(form->Edit3->text(), QStringLiteral("0"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("100"));
        // A line edit sets the amount received back to the total again.
        clickGridRow(form->StringGrid1, 0);
        // The edit dialog takes its quantity from this member, so it is set before the click. 20
        // pieces at 2.5 make 50, and the amount received follows that total.
        m_quantity = QStringLiteral("20");
        QTest::mouseClick(form->SpeedButton7, Qt::LeftButton);
        QCOMPARE(form->EditHe->text(), QStringLiteral("50"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("50"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("0"));
    }

    // 删除 blanks the line, takes it off the totals and moves to 退货单号;
    // 清空 keeps the number, the date, 送货员, 发货员 and 复核员.
    void deleteThenClear()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        clickGridRow(form->StringGrid1, 0);
        // One answer is queued, for the first question alone. The refused delete must leave both
        // lines and the total of 10 + 3 = 13 untouched; the second delete is answered by the
        // recorder's default and goes through.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(gridLines(form->StringGrid1).size(), 2);
        QCOMPARE(form->EditHe->text(), QStringLiteral("13"));
        clickGridRow(form->StringGrid1, 0);
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        // A deleted line stays in the grid as a blank row, shown as "-", so the lines below keep
        // their row numbers. Code that walks the grid has to skip such rows.
        QCOMPARE(gridLines(form->StringGrid1), (QStringList{"-", "HP002@一号仓 3/3x1=3"}));
        QCOMPARE(form->EditHe->text(), QStringLiteral("3"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("3"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("0"));
        QCOMPARE(form->LabelQuantity->text(), QStringLiteral("3"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditNo));
        // Without a complete line the totals are all "0".
        clickGridRow(form->StringGrid1, 1);
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(form->EditHe->text(), QStringLiteral("0"));
        QCOMPARE(form->LabelAuxQuantity->text(), QStringLiteral("0"));

        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("1"));
        fillHeader(form.get());
        form->CheckBox2->setChecked(true);
        // The number and date typed here differ from what the form would fill in by itself, so the
        // checks after 清空 can tell a value that was kept from one that was set anew.
        retype(form->EditNo, QStringLiteral("CGTH-240301-077"));
        retype(form->EditDate, QStringLiteral("2024-02-28"));
        QTest::mouseClick(form->SpeedButton12, Qt::LeftButton);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        for (QLineEdit *e : {form->EditHe, form->Edit3, form->Edit4})
            QCOMPARE(e->text(), QStringLiteral("0"));
        // 经办人 and the supplier are emptied, while the three role boxes checked further down keep
        // their choice. A save clears more: it empties these five boxes.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox3})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QVERIFY(form->EditMemo->text().isEmpty());
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(form->EditNo->text(), QStringLiteral("CGTH-240301-077"));
        QCOMPARE(form->EditDate->text(), QStringLiteral("2024-02-28"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("E02.李四"));
        QCOMPARE(form->ComboBox6->currentText(), QStringLiteral("E03.王五"));
        QCOMPARE(form->ComboBox7->currentText(), QStringLiteral("E02.李四"));
    }

    // The save's checks in order, each refusal keeping the form and storing
    // nothing; the supplier's word follows the tick, and the header checks
    // clear the tick.
    void saveRefusals_data()
    {
        // The setup word selects how saveRefusals() prepares the form, and a new word needs its
        // own branch there. An empty focus means that the focus is not checked.
        QTest::addColumn<QString>("setup");
        QTest::addColumn<bool>("ticked");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus");
        QTest::addColumn<bool>("tickedAfter");
        QTest::newRow("no goods") << "empty" << true << "请输入货品" << "" << true;
        // The message counts grid rows, including blank ones: HP001 is row 1, the deleted line row
        // 2 and the imported line row 3.
        QTest::newRow("a line without 单价") << "noprice" << true << "第3行货品单价不能为空" << "" << true;
        QTest::newRow("no supplier, ticked") << "nosupplier" << true << "供应商不能为空!" << "ComboBox3" << false;
        QTest::newRow("no supplier, not ticked") << "nosupplier" << false << "采购商不能为空!" << "ComboBox3" << false;
        QTest::newRow("no total") << "nototal" << true << "合计收款金额不能为空" << "EditHe" << false;
        // This check comes after the header checks and leaves the tick alone, unlike the supplier
        // and total refusals above.
        QTest::newRow("a typed number taken") << "taken" << true << "退货单号已存在" << "EditNo" << true;
    }
    void saveRefusals()
    {
        QFETCH(QString, setup);
        QFETCH(bool, ticked);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        QFETCH(bool, tickedAfter);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        if (setup != QLatin1String("empty")) {
            pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
            pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
            fillHeader(form.get(), setup != QLatin1String("nosupplier"));
        }
        if (setup == QLatin1String("noprice")) {
            // An imported line without 单价 (a receipt line stored without one).
            addReceipt(okvtest::TestDatabase::fixture(), QStringLiteral("R9"), QStringLiteral("CGJH-240301-009"),
                       {QStringLiteral("HP003 弹簧 一号仓 2 4 DW001.东方五金")});
            // addReceipt() turns the price into a number and cannot store a missing one, so it is
            // removed afterwards. The update has no where clause, which is harmless here because
            // this receipt's line is the only row in the table.
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("update 采购入库明细 set 单价 = null"));
            clickGridRow(form->StringGrid1, 1);
            QTest::mouseClick(form->SpeedButton8, Qt::LeftButton); // row 2 blanked; the import comes below it
            importReceipt(form.get(), QStringLiteral("CGJH-240301-009"));
        }
        // An emptied total stays empty, unlike the amount received, so this refusal can be reached
        // by typing.
        if (setup == QLatin1String("nototal"))
            retype(form->EditHe, QString());
        if (setup == QLatin1String("taken")) {
            // The number holds an apostrophe, doubled inside the SQL text, and a space. The lookup
            // for a taken number must match such typed text exactly.
            execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 采购退货单 (ID, 单据编号, 当前状态) values ('X', 'TH-'' 甲', '待审核')"));
            okvtest::pasteInto(form->EditNo, QStringLiteral("TH-' 甲"));
        }
        // Set after the setup steps and just before the save, so the state compared afterwards is
        // the result of the save alone.
        form->CheckBox2->setChecked(ticked);
        const QStringList before = gridLines(form->StringGrid1);
        // The "noprice" setup has already raised the delete question. Without this the comparison
        // below would find two texts.
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(boxes.boxes.first().title, appTitle);
        if (!focus.isEmpty())
            QCOMPARE(form->focusWidget()->objectName(), focus);
        QCOMPARE(form->CheckBox2->isChecked(), tickedAfter);
        QCOMPARE(countOf(db(), "采购退货明细"), 0);
        // In the "taken" case the one bill is the row inserted above, so 1 still means that
        // nothing was saved.
        QCOMPARE(countOf(db(), "采购退货单"), setup == QLatin1String("taken") ? 1 : 0);
        QCOMPARE(gridLines(form->StringGrid1), before);
        QCOMPARE(m_previews, 0);
    }

    // An emptied 实际收款 turns into "0" as it is typed, so only the save
    // routine itself meets an empty one.
    void emptyAmountReceived()
    {
        // The amount received is left at its empty default. Supplier, total and one complete line
        // are given so that the earlier checks pass and the empty amount is what gets refused.
        purchasing::ReturnInput in;
        in.supplier = QStringLiteral("DW001.东方五金");
        in.total = QStringLiteral("5");
        GridRow row;
        row[ColNo] = QStringLiteral("HP001");
        row[ColName] = QStringLiteral("六角螺栓");
        row[ColQuantity] = row[ColPrice] = row[ColAmount] = QStringLiteral("1");
        in.rows = {row};
        const purchasing::ReturnResult r = purchasing::saveReturnBill(db(), in);
        QVERIFY(!r.saved);
        QCOMPARE(r.message, QStringLiteral("实际应收金额不能为空"));
        QCOMPARE(r.focus, purchasing::ReturnField::Paid);
        // The routine touches no widgets itself: it reports the field to focus and whether to
        // clear the tick, and leaves acting on them to its caller.
        QVERIFY(r.untick);
        QCOMPARE(countOf(db(), "采购退货单"), 0);
    }

    // 退货: the bill stored pending under "CGTH-" with its lines, no stock
    // moved and no ledger; printed as stored when ticked; the form cleared
    // for the next bill. A number taken meanwhile is raised, and the notice
    // names it beside the one shown; an emptied one takes the next.
    void saveAsTheClerkDoes()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        fillHeader(form.get());
        // The total is 4 x 2.5 + 3 x 1 = 13. Receiving 10 leaves 3, the 挂账金额 expected in the
        // stored bill.
        retype(form->Edit3, QStringLiteral("10"));
        form->CheckBox2->setChecked(true);
        // Another workstation takes the number meanwhile.
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 采购退货单 (ID, 单据编号, 当前状态) values ('X', 'CGTH-240301-001', '待审核')"));
        // The summed stock is kept as text and compared after the save, so a change in the total
        // at any number of goods rows would show without naming them.
        const QString stockBefore = scalar(db(), QStringLiteral("select sum(库存) from 货品目录")).toString();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"采购退货单保存成功，单据编号为CGTH-240301-002（原显示的CGTH-240301-001已被其他单据使用）"});

        // The row with ID 'X' belongs to the other workstation and must be left out, so that
        // exactly the saved bill is read.
        const QVariantMap h = okvtest::readRow(db(), QStringLiteral("select * from 采购退货单 where ID <> 'X'"));
        QCOMPARE(h.value("单据编号").toString(), QStringLiteral("CGTH-240301-002"));
        QCOMPARE(h.value("当前状态").toString(), QStringLiteral("待审核"));
        QCOMPARE(h.value("单据类别").toString(), QStringLiteral("采购退货"));
        QCOMPARE(h.value("经办人").toString(), QStringLiteral("E01.张三"));
        QCOMPARE(h.value("送货员").toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h.value("发货员").toString(), QStringLiteral("E03.王五"));
        QCOMPARE(h.value("复核员").toString(), QStringLiteral("E02.李四"));
        QCOMPARE(h.value("供应商").toString(), QStringLiteral("DW001.东方五金"));
        // The supplier's number is stored on its own as well: it is the part of "DW001.东方五金"
        // before the point.
        QCOMPARE(h.value("供应商编号").toString(), QStringLiteral("DW001"));
        QCOMPARE(h.value("备注").toString(), QStringLiteral("质量'问题"));
        // The stored date is today's real date while the number carries the fixed clock's 240301,
        // so the two are not meant to agree here.
        QCOMPARE(h.value("日期").toString(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(h.value("合计应收").toDouble(), 13.0);
        QCOMPARE(h.value("实际收款").toDouble(), 10.0);
        QCOMPARE(h.value("挂账金额").toDouble(), 3.0);
        // returnBillId still holds the saved bill's key after the form has been cleared, and it
        // links the stored lines to their header.
        QCOMPARE(form->returnBillId, h.value("ID").toString());
        // Ordering by 流水号 gives the lines in the order they were entered, which the positions
        // checked below rely on.
        const QList<QVariantMap> lines = okvtest::readRows(
            db(), QStringLiteral("select * from 采购退货明细 where ID = :id order by 流水号"), {{"id", form->returnBillId}});
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0).value("编号").toString(), QStringLiteral("HP001"));
        QCOMPARE(lines.at(0).value("数量").toDouble(), 4.0);
        QCOMPARE(lines.at(0).value("金额").toDouble(), 10.0);
        QCOMPARE(lines.at(0).value("仓位").toString(), QStringLiteral("一号仓"));
        QCOMPARE(lines.at(0).value("换算比率").toDouble(), 12.0);
        QCOMPARE(lines.at(1).value("编号").toString(), QStringLiteral("HP002"));
        for (const QVariantMap &l : lines) // the header's supplier, whatever the goods' own
            QCOMPARE(l.value("供应商").toString(), QStringLiteral("DW001.东方五金"));
        QCOMPARE(scalar(db(), QStringLiteral("select sum(库存) from 货品目录")).toString(), stockBefore);
        QCOMPARE(countOf(db(), "出入库单"), 0);
        QCOMPARE(countOf(db(), "出入库明细"), 0);

        // The print: the form's header as saved, the stored lines with 单位.
        QCOMPARE(m_previews, 1);
        // The print must show the raised number, not the 001 that stood in the field when the
        // clerk saved.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), QStringLiteral("CGTH-240301-002"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo1")).value(0), QStringLiteral("甲进货退货单"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), (QStringList{"六角螺栓", "垫片"}));
        // The stored lines print with the unit 个. Printing straight from the grid gives 箱 in the
        // same place, so this also shows which source was used.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), (QStringList{"个", "个"}));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo8")).value(0), QStringLiteral("10"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo26")).value(0), QStringLiteral("7"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo28")).value(0), QStringLiteral("负责人:E01.张三"));

        // Cleared for the next bill: only 制单日期 stays.
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        // 001 belongs to the other workstation and 002 to the bill just saved, so the cleared form
        // offers 003.
        QCOMPARE(form->EditNo->text(), QStringLiteral("CGTH-240301-003"));
        for (QComboBox *c : {form->ComboBox2, form->ComboBox1, form->ComboBox3, form->ComboBox6, form->ComboBox7})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QVERIFY(form->EditMemo->text().isEmpty());
        QCOMPARE(form->EditHe->text(), QStringLiteral("0"));
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox2));

        // An emptied number takes the next one; unticked, nothing prints.
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("1"));
        fillHeader(form.get());
        retype(form->EditNo, QString());
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        // The short message appears because no displayed number had to be replaced: the field was
        // empty, and 003 was simply assigned.
        QCOMPARE(boxes.texts(), QStringList{"采购退货单保存成功"});
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 采购退货单 where 单据编号 = 'CGTH-240301-003'")), 1);
        // Still the one preview from the first save, since clearing the form also removed the
        // tick.
        QCOMPARE(m_previews, 1);
    }

    // 打印 prints the grid as entered and stores nothing.
    void printFromTheGrid()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        fillHeader(form.get());
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(m_previews, 1);
        // A printSource of 1 marks a print taken from the grid. The unit 箱 checked next confirms
        // it, as a print of stored lines shows 个.
        QCOMPARE(form->printSource, 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo22")), QStringList{"箱"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), form->EditNo->text());
        QCOMPARE(countOf(db(), "采购退货单"), 0);
        // Printing this way does not clear the form, so the clerk can still save the bill
        // afterwards.
        QCOMPARE(gridLines(form->StringGrid1).size(), 1);
    }

    // The bill is kept when its print fails; the form is cleared and the error shown.
    void failedPrintStillClears()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        fillHeader(form.get());
        form->CheckBox2->setChecked(true);
        // An empty folder stands in for the program's directory, so the report layout cannot be
        // found and the print fails. It is switched just before the save, once the form is open
        // and filled.
        QTemporaryDir noReports;
        config::setExecutableDir(noReports.path());
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        // The order matters: the save is announced first and the print error second. The error has
        // to name the layout, tongyong2, so that the clerk can see what is missing.
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(boxes.texts().at(0), QStringLiteral("采购退货单保存成功"));
        QVERIFY2(boxes.texts().at(1).contains(QStringLiteral("tongyong2")), qPrintable(boxes.texts().at(1)));
        QCOMPARE(countOf(db(), "采购退货单"), 1);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        // The number moves on to 002, which shows that the failed print neither undid the bill nor
        // stopped the clearing.
        QCOMPARE(form->EditNo->text(), QStringLiteral("CGTH-240301-002"));
    }

    // Enter walks the header, opening each field's picker; Up walks back;
    // the grid's Up goes to 备注; the pick-only boxes refuse typing.
    void keys()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        form->EditNo->setFocus();
        const QStringList walk = {"EditNo", "ComboBox2", "EditDate", "ComboBox1", "ComboBox3", "ComboBox6",
                                  "ComboBox7", "EditMemo"};
        for (int i = 1; i < walk.size(); ++i) {
            // Odd steps use Enter and even steps Right, so both forward keys are tried in one
            // walk. The key goes to whichever widget has the focus, so a step that lands wrongly
            // fails at the comparison below.
            QTest::keyClick(form->focusWidget(), i % 2 ? Qt::Key_Return : Qt::Key_Right);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i));
        }
        // The six fields between 退货单号 and 备注 open one dialog each, in walking order; the two end
        // fields open none during this walk.
        QCOMPARE(m_dialogs, (QStringList{"TfrmYuanGongMuLu", "TfrmTime", "TfrmYuanGongMuLu", "TfrmChooseGYS",
                                         "TfrmYuanGongMuLu", "TfrmYuanGongMuLu"}));
        QCOMPARE(form->ComboBox3->currentText(), QStringLiteral("DW001.东方五金"));
        QCOMPARE(form->EditDate->text(), QStringLiteral("2024-02-29"));
        // Enter in 备注 opens the goods picker, so the goods to choose must be queued before the key
        // is sent.
        m_picks << goodsRowKey(db(), QStringLiteral("HP003"), QStringLiteral("一号仓"));
        QTest::keyClick(form->EditMemo, Qt::Key_Return);
        // The first six dialogs are those of the header walk, so mid(6) leaves the picker and the
        // line editor opened from 备注.
        QCOMPARE(m_dialogs.mid(6), (QStringList{"TfrmSelectFit", "TfrmMdf"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QTest::keyClick(form->StringGrid1, Qt::Key_Up);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditMemo));
        for (int i = walk.size() - 1; i > 0; --i) {
            // The focus is set anew for each step, so every field is tested as a starting point of
            // its own. Odd positions use Left and even ones Up, which covers both backward keys.
            form->findChild<QWidget *>(walk.at(i))->setFocus();
            QTest::keyClick(form->focusWidget(), i % 2 ? Qt::Key_Left : Qt::Key_Up);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i - 1));
        }
        const QStringList footer = {"EditMa", "EditHe", "Edit3", "Edit4", "CheckBox2"};
        form->EditMa->setFocus();
        for (int i = 1; i < footer.size(); ++i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Down);
            QCOMPARE(form->focusWidget()->objectName(), footer.at(i));
        }
        // The key is sent straight to EditMa although the walk ended on CheckBox2; the move to the
        // grid is a property of that field, not of the current focus.
        QTest::keyClick(form->EditMa, Qt::Key_Left);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        // Pick-only boxes take no typing.
        const QString supplier = form->ComboBox3->currentText();
        form->ComboBox3->setFocus();
        // A typed letter must neither change the supplier nor move the focus away from the box.
        QTest::keyClicks(form->ComboBox3, QStringLiteral("x"));
        QCOMPARE(form->ComboBox3->currentText(), supplier);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox3));
    }
};

// Supplies main() with a QApplication, which the widgets need. Because the Q_OBJECT class is
// declared in a .cpp, its moc output has to be included after it, as the next line does.
QTEST_MAIN(TestReturnForm)
#include "tst_return_form.moc"
