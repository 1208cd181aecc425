// The warehouse-transfer form driven as a clerk drives it: locations from the
// location list, lines picked and scanned, merged, edited, deleted and
// cleared; the keyboard table; the save with its notice, print and reset, and
// a refused save that keeps the lines.

#include "BillFormDialogs.h"
#include "Clock.h"
#include "GoodsLineGrid.h"
#include "LineEditor.h"
#include "SmallCatalogues.h"
#include "TestSupport.h"
#include "TransfersMenu.h"
#include "formHuoPinDiao.h"
#include "formMain.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace okv;
using namespace okv::lines;
using okvtest::textsOf;

// Plays a clerk's session against a real form and a PostgreSQL database: each test opens the form,
// drives it with clicks and keys, then checks the widgets, the tables and the captured message
// boxes and prints. Modal dialogs are answered by a recorder's handler, which in most tests hands
// them to answer() and leaves their class names in m_dialogs. What a dialog is to answer is queued
// beforehand in shared members such as m_locations and m_quantity. init() rebuilds the same small
// stock before each test and resets globals the form shares with its dialogs, so the expected
// numbers follow from that stock alone.
class TestHuoPinDiaoForm : public BillFormDialogs {
    Q_OBJECT

    std::unique_ptr<TfrmHuoPinDiao> openForm() { return openBillForm(frmHuoPinDiao); }

    // Enters a code through the barcode field, which accepts a goods number as well as a barcode.
    // With the quantity left out the new line stands at 1, as the barcode rows of linesAsATable
    // expect.
    void scan(TfrmHuoPinDiao *form, const QString &code, const QString &quantity = QString())
    {
        scanInto(form->Edit2, code, quantity);
    }

    // Adds a line through the goods picker behind SpeedButton12. The location is needed besides
    // the number because HP001 is stocked at two locations, and the two make separate lines.
    void pick(TfrmHuoPinDiao *form, const QString &no, const QString &location, const QString &quantity)
    {
        pickWith(form->SpeedButton12, db(), no, location, quantity);
    }

    // A location chosen in the list that the button beside the box opens.
    void chooseLocation(QPushButton *button, const QString &location)
    {
        // The answer has to be queued before the click, since the click opens the list modally and
        // returns after it has been answered. A modal recorder must therefore be alive in the
        // calling test.
        m_locations << location;
        QTest::mouseClick(button, Qt::LeftButton);
    }

    // Renders the used grid rows as number@location auxiliary/quantity x price = amount. For
    // example 6 pieces of HP001 at ratio 12 and price 2.5 read "HP001@一号仓 0.5/6x2.5=15". A deleted
    // line reads "-", and the empty row at the bottom is left out.
    QStringList lineTexts(const TfrmHuoPinDiao *form) const { return gridLines(form->StringGrid1); }

    // 负责人 from its list, the locations from the location list (none for an
    // empty name), a remark pasted.
    void fillHeader(TfrmHuoPinDiao *form, const QString &from, const QString &to)
    {
        // A failing QVERIFY returns from this helper alone. The calling test is marked as failed
        // but carries on with its next statement.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        // An empty name skips the click altogether, so the box stays as the form opened it. The
        // refusal tests use this to leave one or both locations out.
        if (!from.isEmpty())
            chooseLocation(form->SpeedButton4, from);
        if (!to.isEmpty())
            chooseLocation(form->SpeedButton7, to);
        // The apostrophe is there on purpose: it would end a string literal if the remark were
        // spliced into SQL text. saveNoticePrintReset compares the stored remark with this exact
        // text.
        okvtest::pasteInto(form->Edit5, QStringLiteral("月底'调库"));
    }

    // Reads the stock of one goods at one location. Both parts are needed in the condition,
    // because the same number has a separate stock row at each location.
    double stock(const QString &no, const QString &location) const
    {
        return scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = :no and 仓位 = :loc"),
                      {{"no", no}, {"loc", location}})
            .toDouble();
    }

    int countOf(const char *table) const
    {
        // A table name cannot be bound as a query parameter, so it is joined into the text. The
        // callers in this class pass fixed names.
        return okvtest::count(db(), QStringLiteral("select count(*) from ") + QString::fromUtf8(table));
    }

private slots:
    void initTestCase()
    {
        // QSKIP inside initTestCase skips the whole class, so a machine without a configured
        // server reports skipped tests instead of failures.
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
        // Puts the transfer item into the main window's menu. openedAsShown later fetches that
        // item as N55 and triggers it.
        registerTransfersMenu(m_main.get());
        // The company name heads the printed page, which is why the print tests expect the title
        // "甲仓库调拨单".
        companyName = QStringLiteral("甲");
    }

    void cleanupTestCase() { tearDownBillForms(); }

    // Gives each test, and each data row of a test, the same starting point: three goods with 20
    // in stock per location row, two employees, three locations and no stored transfers. Changing
    // a ratio, price or stock here shifts the expected totals throughout the class.
    void init()
    {
        // The deletes and inserts share one transaction, so the fixture is replaced as a whole
        // when it is committed below.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "员工目录", "仓位目录", "货品调拨单", "货品调拨明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // The closing arguments are the ratio, the price and the stock. A ratio of 12 means 12
        // pieces make one auxiliary unit, so 4 pieces become 0.333333333333333.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5, 20);
        // The same goods at a second location with its own barcode. It lets the tests tell a
        // line's picked location from the transfer's source location.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5, 20);
        // HP002 stores the ratio as zero and HP003 below has none at all. Both cover the cases
        // where dividing the quantity by the ratio is not possible.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), QStringLiteral("0"), 1, 20);
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), QVariant(), 4, 20);
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名) values ('E01', '张三'), ('E02', '李四')"));
        // 三号仓 is a location without any goods, so a transfer into it has to create the stock rows.
        for (const char *l : {"一号仓", "二号仓", "三号仓"})
            smallcat::addName(fixture(), smallcat::Kind::Locations, QString::fromUtf8(l));
        clear.commit();
        // These globals outlive a form. Without the reset a test could pass on a value left by the
        // one before, such as the lineEditorMode of 0 expected when no editor opened.
        currentFit = repairFit{};
        lineEditorMode = 0;
        resetDialogs();
        printSignature = 0;
        // Transfer numbers carry the date of this clock, so 2024-03-01 gives CKDB-240301-001 for
        // the first transfer. Fixing it keeps the expected numbers valid on whatever day the tests
        // run.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    // Runs after each test, also after one that failed, so the next test does not inherit the
    // fixed clock or a redirected program directory.
    void cleanup()
    {
        frmHuoPinDiao = nullptr;
        setClockForTesting({});
        // Undoes the switch to an empty directory in saveWithoutOrFailingPrint. The print tests
        // need the report template to be found again.
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // A total longer than its field shows from its first digit, as do the
    // fields that take it over, in the project's font.
    void totalShowsItsLeadingDigits()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        // HP009 is not part of the stock that init() builds, so it has to be added before the
        // picker can offer it.
        addDearGoods(okvtest::TestDatabase::fixture());
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("1"));
        // The text is checked before the display. If the total itself were wrong, the check of
        // visible digits below would say nothing useful.
        QVERIFY2(form->Edit1->text().startsWith(QStringLiteral("1003135")), qPrintable(form->Edit1->text()));
        for (QLineEdit *field : {form->Edit1})
            QVERIFY2(leadingDigitsMissing(field).isEmpty(), qPrintable(leadingDigitsMissing(field)));
    }

    // Opened from the menu (仓库调拨) and shown: a fresh number, today's date,
    // empty locations and 负责人, the focus on 负责人; Esc closes and frees
    // the form.
    void openedAsShown()
    {
        okvtest::ModalRecorder modal;
        QString panel5, number, date, focus;
        bool closedByEsc = false;
        // This handler examines the form itself instead of using answer(), because the state of
        // interest exists only while the form is open. Values are copied out and compared after
        // the form has closed.
        modal.handler = [&](QDialog *d) {
            d->show();
            // QVERIFY contains a plain return and cannot be used in a lambda that returns an int.
            // qFail records the failure and lets the handler go on to close the dialog.
            if (!QTest::qWaitForWindowActive(d))
                QTest::qFail("the form did not become active", __FILE__, __LINE__);
            panel5 = m_main->panelText(5);
            if (auto *f = qobject_cast<TfrmHuoPinDiao *>(d)) {
                number = f->EditStoreNo->text();
                date = f->Edit1Date->text();
                focus = f->focusWidget() ? f->focusWidget()->objectName() : QString();
                // The inner lambda returns nothing, so QVERIFY and QCOMPARE compile here. A
                // failing check leaves just this block, and the Esc step and the closing of the
                // dialog still run.
                [&] {
                    QVERIFY(f->EditStoreNo->isReadOnly());
                    QVERIFY(f->Edit1->isReadOnly());
                    QVERIFY(f->Edit1->text().isEmpty());
                    QVERIFY(f->ComboBox5->currentText().isEmpty());
                    QVERIFY(f->ComboBoxRen->currentText().isEmpty());
                    QVERIFY(!f->CheckBox2->isChecked());
                    // isHidden() asks whether the label was hidden explicitly, which separates it
                    // from one that is merely not on screen. These two labels hold the total
                    // quantity and the total auxiliary quantity.
                    QVERIFY(f->Label9->isHidden());
                    QVERIFY(f->Label10->isHidden());
                    // An empty form already has one blank row. Elsewhere the row count is
                    // therefore the number of lines plus one.
                    QCOMPARE(f->StringGrid1->rowCount(), 1);
                    QCOMPARE(f->StringGrid1->columnCount(), 16);
                    QVERIFY(f->StringGrid1->isColumnHidden(ColGoodsId));
                    QVERIFY(f->StringGrid1->isColumnHidden(ColRatio));
                }();
                // The key goes to the remark field, not to the dialog, so the test shows that Esc
                // reaches the form from inside an edit field.
                QTest::keyClick(f->Edit5, Qt::Key_Escape);
                // Read before the hide() below, which would make the dialog invisible in any case.
                closedByEsc = !d->isVisible();
            }
            d->hide();
            return int(QDialog::Rejected);
        };
        QAction *item = m_main->item(QStringLiteral("N55"));
        QVERIFY(item->isEnabled());
        QCOMPARE(item->text(), QStringLiteral("仓库调拨"));
        // The trigger returns once the handler has dealt with the form, so the copied values are
        // ready to compare on the next lines.
        item->trigger();
        QCOMPARE(modal.shown, QStringList{"frmHuoPinDiao"});
        QCOMPARE(panel5, QStringLiteral("仓库系统-[仓库调拨]"));
        QCOMPARE(number, QStringLiteral("CKDB-240301-001"));
        // The date field is compared with the machine's own date, while the number above comes
        // from the clock fixed in init().
        QCOMPARE(date, QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(focus, QStringLiteral("ComboBox2"));
        QVERIFY(closedByEsc);
        // The form may be freed by a deferred deletion, so the check keeps processing events until
        // the pointer is null or the time limit passes.
        QTRY_VERIFY(frmHuoPinDiao.isNull());
    }

    // 调出库 and 调入库 come from the location list only: each button opens it
    // in its own mode and the picked name lands in its own box; typing and
    // Delete change nothing.
    void locationsFromTheList()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) {
            // The mode is noted before answer() adds the dialog's class name. That gives the
            // alternating list expected below: "24", "TfrmCamgWei", "25", "TfrmCamgWei".
            if (qobject_cast<SmallCatalogueDialog *>(d))
                m_dialogs << QString::number(catalogPickerMode);
            return answer(d);
        };
        auto form = openForm();
        chooseLocation(form->SpeedButton4, QStringLiteral("二号仓"));
        chooseLocation(form->SpeedButton7, QStringLiteral("三号仓"));
        QCOMPARE(m_dialogs, (QStringList{"24", "TfrmCamgWei", "25", "TfrmCamgWei"}));
        QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("二号仓"));
        QCOMPARE(form->ComboBoxRen->currentText(), QStringLiteral("三号仓"));
        // Picked again: the new name replaces the old; the box lists nothing else.
        chooseLocation(form->SpeedButton4, QStringLiteral("一号仓"));
        QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("一号仓"));
        // One entry after two picks shows that the second name replaced the first and was not
        // appended to the box.
        QCOMPARE(form->ComboBox5->count(), 1);
        QCOMPARE(form->ComboBoxRen->currentText(), QStringLiteral("三号仓"));

        // A combo box normally jumps to an entry that starts with the typed letters, and the
        // employee entries start with "E0". The three boxes have to ignore that as well as the two
        // erasing keys.
        for (QComboBox *box : {form->ComboBox5, form->ComboBoxRen, form->ComboBox2}) {
            box->setFocus();
            const QString before = box->currentText();
            QTest::keyClicks(box, QStringLiteral("E0x"));
            QTest::keyClick(box, Qt::Key_Delete);
            QTest::keyClick(box, Qt::Key_Backspace);
            QCOMPARE(box->currentText(), before);
        }
        // 负责人 from its list, read afresh when entered.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E02.李四"), okvtest::Choose::F4Keys));
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E02.李四"));
        // The two entries are the two employees stored by init().
        QCOMPARE(form->ComboBox2->count(), 2);
    }

    // Lines by picker and barcode: an equal goods (编号, 名称, 仓位) reopens its
    // line instead of adding one; the ratio rule; no such goods.
    void linesAsATable_data()
    {
        // An action is either "pick number location quantity" or "scan code quantity". A "-" as
        // the scanned quantity means that none is given.
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("totals"); // 合计金额, 数量, 辅助数量
        QTest::addColumn<QStringList>("dialogs");
        // The texts of the message boxes shown, joined with "|"; empty means that no box appeared.
        QTest::addColumn<QString>("boxes");
        // What remains in the barcode field after the last action. A scan that adds a line empties
        // it, while a scan that reopens an existing line leaves the code standing.
        QTest::addColumn<QString>("barcodeLeft");

        const QString mdf = QStringLiteral("TfrmMdf"), fit = QStringLiteral("TfrmSelectFit");
        // The second quantity replaces the first and is not added to it: the line ends at 6, not
        // 10, so the auxiliary quantity is 6 / 12 = 0.5 and the amount 6 x 2.5 = 15. Both picks
        // still pass through picker and editor.
        QTest::newRow("a re-picked goods opens its line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 一号仓 6"} << QStringList{"HP001@一号仓 0.5/6x2.5=15"}
            << QStringList{"15", "6", "0.5"} << QStringList{fit, mdf, fit, mdf} << "" << "";
        // The location is part of what makes two lines equal, so the same number gives two lines
        // here. The totals add up as 10 + 5 = 15, 4 + 2 = 6 and 4/12 + 2/12 = 0.5.
        QTest::newRow("another location is another line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 二号仓 2"}
            << QStringList{"HP001@一号仓 0.333333333333333/4x2.5=10", "HP001@二号仓 0.166666666666667/2x2.5=5"}
            << QStringList{"15", "6", "0.5"} << QStringList{fit, mdf, fit, mdf} << "" << "";
        // A scan goes straight to the line editor without the picker. One piece at ratio 12 is 1 /
        // 12 = 0.0833333333333333 auxiliary units.
        QTest::newRow("barcode, ratio 12") << QStringList{"scan 690001 -"}
                                           << QStringList{"HP001@一号仓 0.0833333333333333/1x2.5=2.5"}
                                           << QStringList{"2.5", "1", "0.0833333333333333"} << QStringList{mdf} << ""
                                           << "";
        // A ratio of zero cannot be divided by, so the auxiliary quantity equals the quantity.
        QTest::newRow("barcode, ratio 0: one to one")
            << QStringList{"scan 690002 -"} << QStringList{"HP002@一号仓 1/1x1=1"} << QStringList{"1", "1", "1"}
            << QStringList{mdf} << "" << "";
        QTest::newRow("barcode, no ratio: one to one")
            << QStringList{"scan 690003 -"} << QStringList{"HP003@一号仓 1/1x4=4"} << QStringList{"4", "1", "1"}
            << QStringList{mdf} << "" << "";
        // HP003 has no ratio, and its auxiliary quantity stays at 1 when the quantity becomes 3,
        // while the amount follows as 3 x 4 = 12. Compare the next row, where HP002 with ratio 0
        // goes to 5/5.
        QTest::newRow("number typed, then scanned again: one line, the code kept")
            << QStringList{"scan HP003 -", "scan 690003 3"} << QStringList{"HP003@一号仓 1/3x4=12"}
            << QStringList{"12", "3", "1"} << QStringList{mdf, mdf} << "" << "690003";
        QTest::newRow("picked, then scanned: one line")
            << QStringList{"pick HP002 一号仓 2", "scan 690002 5"} << QStringList{"HP002@一号仓 5/5x1=5"}
            << QStringList{"5", "5", "5"} << QStringList{fit, mdf, mdf} << "" << "690002";
        // The apostrophe in the code must survive the lookup as data. The total field is still
        // empty, not "0", because no line has been computed since the form opened.
        QTest::newRow("no such goods: the field emptied, nothing added")
            << QStringList{"scan 99'9 -"} << QStringList{} << QStringList{"", "0", "0"} << QStringList{}
            << "没有此货品" << "";
    }
    void linesAsATable()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, totals);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, boxes);
        QFETCH(QString, barcodeLeft);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder shown;
        auto form = openForm();
        // Each action must finish before the next begins, because a later one may have to find and
        // reopen the line that an earlier one added.
        for (const QString &a : actions) {
            const QStringList w = a.split(QLatin1Char(' '));
            if (w[0] == QLatin1String("pick"))
                pick(form.get(), w[1], w[2], w[3]);
            else
                scan(form.get(), w[1], w[2] == QLatin1String("-") ? QString() : w[2]);
        }
        QCOMPARE(lineTexts(form.get()), lines);
        // The extra row is the blank one kept below the lines.
        QCOMPARE(form->StringGrid1->rowCount(), lines.size() + 1);
        QCOMPARE((QStringList{form->Edit1->text(), form->Label9->text(), form->Label10->text()}), totals);
        QCOMPARE(m_dialogs, dialogs);
        // The editor's mode is 15 once it has been opened for this form. In the row without
        // dialogs it must still be the 0 set by init().
        QCOMPARE(lineEditorMode, dialogs.isEmpty() ? 0 : 15);
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
        QCOMPARE(shown.texts().join(QLatin1Char('|')), boxes);
        QCOMPARE(form->Edit2->text(), barcodeLeft);
        // These globals tell the picker which form asked and how to list the goods. They are
        // checked only for rows that opened the picker, as a scan bypasses it.
        if (dialogs.contains(QStringLiteral("TfrmSelectFit"))) {
            QCOMPARE(fitPickerTarget, 20);
            QCOMPARE(fitPriceBasis, 2);
            QCOMPARE(fitListFilter, 1);
            QCOMPARE(fitHandover, 1);
            QCOMPARE(fitListLayout, 2);
        }
    }

    // 删除 blanks the line in place and takes it off the totals; the next
    // line goes below the last used row; 修改 on the blank row does nothing.
    void deleteInPlace()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
        // The amounts are 4 x 2.5 + 3 x 1 = 13, the quantities 4 + 3 = 7 and the auxiliary
        // quantities 4/12 + 3 = 3.33333333333333.
        QCOMPARE((QStringList{form->Edit1->text(), form->Label9->text(), form->Label10->text()}),
                 (QStringList{"13", "7", "3.33333333333333"}));
        clickGridRow(form->StringGrid1, 0);
        // One refusal is queued for the first question, so the line and its total must stay. The
        // second click finds no queued answer and the deletion goes through.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(lineTexts(form.get()).size(), 2);
        QCOMPARE(form->Edit1->text(), QStringLiteral("13"));
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        QCOMPARE(boxes.boxes.last().title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes.last().icon, msg::Icon::Question);
        QCOMPARE(lineTexts(form.get()), (QStringList{"-", "HP002@一号仓 3/3x1=3"}));
        // The blanked row keeps its line number, so the lines below it are not renumbered.
        QCOMPARE(gridCell(form->StringGrid1, 0, ColLineNo), QStringLiteral("1"));
        // What remains is the HP002 line alone: 13 - 10 = 3, 7 - 4 = 3, and 3 auxiliary units.
        QCOMPARE((QStringList{form->Edit1->text(), form->Label9->text(), form->Label10->text()}),
                 (QStringList{"3", "3", "3"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->EditStoreNo));

        // The blank row asks nothing and opens nothing.
        m_dialogs.clear();
        clickGridRow(form->StringGrid1, 0);
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QTest::mouseClick(form->SpeedButton14, Qt::LeftButton);
        // Still the two questions from before: neither button reacts to a blank row.
        QCOMPARE(boxes.boxes.size(), 2);
        QVERIFY(m_dialogs.isEmpty());

        // The blank first row is not filled again; the new line becomes the third one. Its
        // auxiliary quantity is 1 although the quantity is 2, since HP003 has no ratio.
        scan(form.get(), QStringLiteral("690003"), QStringLiteral("2"));
        QCOMPARE(lineTexts(form.get()), (QStringList{"-", "HP002@一号仓 3/3x1=3", "HP003@一号仓 1/2x4=8"}));
        QCOMPARE(gridCell(form->StringGrid1, 2, ColLineNo), QStringLiteral("3"));
        QCOMPARE(form->Edit1->text(), QStringLiteral("11"));

        // 修改 and a double-click open the editor on the line; its answer recomputes the totals.
        clickGridRow(form->StringGrid1, 1);
        // This is the quantity the editor will be answered with. The total becomes 10 x 1 + 2 x 4
        // = 18.
        m_quantity = QStringLiteral("10");
        QTest::mouseClick(form->SpeedButton14, Qt::LeftButton);
        QCOMPARE(form->Edit1->text(), QStringLiteral("18"));
        m_quantity = QStringLiteral("1");
        // visualItemRect gives coordinates relative to the viewport, so the mouse events below are
        // sent to the viewport and not to the table widget.
        const QPoint cell = form->StringGrid1->visualItemRect(form->StringGrid1->item(2, ColName)).center();
        // As a desktop delivers it: the view takes the double-click after a first click.
        QTest::mouseClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cell);
        QTest::mouseDClick(form->StringGrid1->viewport(), Qt::LeftButton, {}, cell);
        QCOMPARE(lineTexts(form.get()), (QStringList{"-", "HP002@一号仓 10/10x1=10", "HP003@一号仓 1/1x4=4"}));
        QCOMPARE(form->Edit1->text(), QStringLiteral("14"));
        // One editor each for the scan, the button and the double-click. The single click sent
        // before the double-click must not open another.
        QCOMPARE(m_dialogs, (QStringList{"TfrmMdf", "TfrmMdf", "TfrmMdf"}));
    }

    // 清空 empties the lines, 负责人, the locations and the totals, makes a new
    // number; the date and the remark stay.
    void clearing()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        scan(form.get(), QStringLiteral("690002"), QStringLiteral("3"));
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E01.张三"), okvtest::Choose::MouseClick));
        chooseLocation(form->SpeedButton4, QStringLiteral("一号仓"));
        chooseLocation(form->SpeedButton7, QStringLiteral("二号仓"));
        // A date other than the present one, so that the check after clearing can tell a kept date
        // from one set afresh.
        retype(form->Edit1Date, QStringLiteral("2024-02-28"));
        okvtest::pasteInto(form->Edit5, QStringLiteral("月底'调库"));
        // Leaves half a code in the barcode field, so that there is something for the clearing to
        // empty.
        form->Edit2->setFocus();
        QTest::keyClicks(form->Edit2, QStringLiteral("690"));
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        QVERIFY(form->CheckBox2->isChecked());
        // Another transfer of today was stored meanwhile.
        execute(okvtest::TestDatabase::fixture(), QStringLiteral("insert into 货品调拨单 (ID, 单据编号) values ('X', 'CKDB-240301-001')"));

        QTest::mouseClick(form->BitBtn2, Qt::LeftButton);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(gridCell(form->StringGrid1, 0, ColNo).isEmpty());
        QCOMPARE(currentFit.fitLineCount, 0);
        // The number is looked up again and not just reused: with 001 now stored, the next free
        // one is 002.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CKDB-240301-002"));
        for (QComboBox *c : {form->ComboBox2, form->ComboBox5, form->ComboBoxRen})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        // After clearing, the total reads "0", unlike the empty field of a newly opened form.
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        QVERIFY(form->Edit2->text().isEmpty());
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-28"));
        QCOMPARE(form->Edit5->text(), QStringLiteral("月底'调库"));
        QCOMPARE(form->Label9->text(), QStringLiteral("0"));
        QCOMPARE(form->Label10->text(), QStringLiteral("0"));

        // The next line starts at the top again.
        scan(form.get(), QStringLiteral("690003"));
        // Unlike deleted lines, cleared lines leave no blank rows behind, so this line is the
        // first and only one.
        QCOMPARE(lineTexts(form.get()), QStringList{"HP003@一号仓 1/1x4=4"});
    }

    // The keyboard table: what each key does in each field.
    void keys_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("focus");

        const QString staff = QStringLiteral("TfrmYuanGongMuLu"), time = QStringLiteral("TfrmTime"),
                      list = QStringLiteral("TfrmCamgWei"), goods = QStringLiteral("TfrmSelectFit");
        // One field of the form with its neighbours. Enter, Down and Right open the dialog named
        // in opens, if there is one, and then go to forwardTo; Left and Up go to backTo.
        struct Row {
            const char *field;
            const char *forwardTo;
            const char *backTo;
            QString opens;
        };
        // The order of the rows is the path through the form. The first field has nothing before
        // it, so going back from it stays where it is.
        const Row rows[] = {
            {"EditStoreNo", "ComboBox2", "EditStoreNo", {}},
            {"ComboBox2", "Edit1Date", "EditStoreNo", staff},
            {"Edit1Date", "ComboBox5", "ComboBox2", time},
            {"ComboBox5", "ComboBoxRen", "Edit1Date", list},
            {"ComboBoxRen", "Edit5", "ComboBox5", list},
            {"Edit5", "StringGrid1", "ComboBoxRen", goods},
            {"Edit2", "Edit1", "StringGrid1", {}},
            {"Edit1", "CheckBox2", "Edit2", {}},
        };
        for (const Row &r : rows) {
            const QStringList opens = r.opens.isEmpty() ? QStringList{} : QStringList{r.opens};
            for (auto [key, name] : {std::pair{Qt::Key_Return, "Enter"}, std::pair{Qt::Key_Down, "Down"},
                                     std::pair{Qt::Key_Right, "Right"}}) {
                // The generated rows leave this pair out, so they state nothing about Enter in the
                // barcode field. Down and Right are still generated for it.
                if (QLatin1String(r.field) == QLatin1String("Edit2") && key == Qt::Key_Return)
                    continue;
                QTest::newRow(QByteArray(r.field).append(' ').append(name).constData())
                    << QString::fromUtf8(r.field) << int(key) << opens << QString::fromUtf8(r.forwardTo);
            }
            // Going back expects an empty dialog list even for fields whose forward keys open a
            // picker.
            for (auto [key, name] : {std::pair{Qt::Key_Left, "Left"}, std::pair{Qt::Key_Up, "Up"}})
                QTest::newRow(QByteArray(r.field).append(' ').append(name).constData())
                    << QString::fromUtf8(r.field) << int(key) << QStringList{} << QString::fromUtf8(r.backTo);
        }
        // The grid is where picked goods land, so Enter opens the picker and the focus stays put,
        // ready for the next line.
        QTest::newRow("grid Enter: the goods picker") << "StringGrid1" << int(Qt::Key_Return) << QStringList{goods}
                                                      << "StringGrid1";
        QTest::newRow("grid Down: 条码/编号") << "StringGrid1" << int(Qt::Key_Down) << QStringList{} << "Edit2";
        QTest::newRow("grid Right: 条码/编号") << "StringGrid1" << int(Qt::Key_Right) << QStringList{} << "Edit2";
        QTest::newRow("grid Left: 调入库") << "StringGrid1" << int(Qt::Key_Left) << QStringList{} << "ComboBoxRen";
        QTest::newRow("grid Up: 调入库") << "StringGrid1" << int(Qt::Key_Up) << QStringList{} << "ComboBoxRen";
        QTest::newRow("打印单据 Down: 确定") << "CheckBox2" << int(Qt::Key_Down) << QStringList{} << "BitBtn1";
        QTest::newRow("打印单据 Right: 确定") << "CheckBox2" << int(Qt::Key_Right) << QStringList{} << "BitBtn1";
        QTest::newRow("打印单据 Left: 合计金额") << "CheckBox2" << int(Qt::Key_Left) << QStringList{} << "Edit1";
        QTest::newRow("打印单据 Up: 合计金额") << "CheckBox2" << int(Qt::Key_Up) << QStringList{} << "Edit1";
        // Tab leads to the same field as Enter but must not open the location list on the way.
        QTest::newRow("Tab follows the tab order") << "ComboBoxRen" << int(Qt::Key_Tab) << QStringList{} << "Edit5";
        QTest::newRow("Shift+Tab follows it back") << "ComboBox5" << int(Qt::Key_Backtab) << QStringList{}
                                                   << "Edit1Date";
        QTest::newRow("a typed letter moves nothing") << "Edit1Date" << int(Qt::Key_J) << QStringList{}
                                                      << "Edit1Date";
    }
    void keys()
    {
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, focus);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        // The field column has to hold the exact object name of a widget in the form, since the
        // lookup goes by that name.
        QWidget *w = form->findChild<QWidget *>(field);
        w->setFocus();
        // A widget gets real focus only in an active window. Checking it first separates a window
        // problem from a wrong key rule.
        QVERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key(key));
        QStringList opened = m_dialogs;
        // Goods chosen in the picker lead on to the line editor. The table names just the dialog
        // the key itself opens, so the editor is taken out before comparing.
        opened.removeAll(QStringLiteral("TfrmMdf"));
        QCOMPARE(opened, dialogs);
        QVERIFY(form->focusWidget());
        QCOMPARE(form->focusWidget()->objectName(), focus);
        // The same picker classes serve more than one purpose, so the class name alone would not
        // show that the right field asked. These values are checked only when the key opened a
        // dialog.
        if (field == QLatin1String("ComboBox2") && !dialogs.isEmpty())
            QCOMPARE(staffPickerTarget, 37);
        if (field == QLatin1String("ComboBox5") && !dialogs.isEmpty())
            QCOMPARE(catalogPickerMode, 24);
        if (field == QLatin1String("ComboBoxRen") && !dialogs.isEmpty())
            QCOMPARE(catalogPickerMode, 25);
    }

    // The pickers a key opens fill their fields: 负责人 from the employee
    // picker, the date from the date dialog (the date alone), the locations
    // from the list.
    void keysFillTheHeader()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answer(d); };
        auto form = openForm();
        // The answers are used in order: the first goes to the source, the second to the
        // destination. Two different names would reveal a swap.
        m_locations = QStringList{"三号仓", "一号仓"};
        // The casts give the list one common element type, which the loop needs because the fields
        // are of different classes.
        for (QWidget *w : {static_cast<QWidget *>(form->ComboBox2), static_cast<QWidget *>(form->Edit1Date),
                           static_cast<QWidget *>(form->ComboBox5), static_cast<QWidget *>(form->ComboBoxRen)})
            QTest::keyClick(w, Qt::Key_Return);
        QCOMPARE(m_dialogs,
                 (QStringList{"TfrmYuanGongMuLu", "TfrmTime", "TfrmCamgWei", "TfrmCamgWei"}));
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-29"));
        QCOMPARE(form->ComboBox5->currentText(), QStringLiteral("三号仓"));
        QCOMPARE(form->ComboBoxRen->currentText(), QStringLiteral("一号仓"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->Edit5));
    }

    // 确定: the transfer posted, "货品调拨成功", the print of the stored lines
    // when 打印单据 is ticked, and the form reset for the next transfer with
    // the date and the remark kept.
    void saveNoticePrintReset()
    {
        // Declared outside the block so that the form outlives the modal recorder. The recorder
        // serves the entry of the lines and header, and the save below runs without it.
        std::unique_ptr<TfrmHuoPinDiao> form;
        {
            okvtest::ModalRecorder modal;
            modal.handler = [this](QDialog *d) { return answer(d); };
            form = openForm();
            pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
            pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
            // Picked at another location: taken from 调出库 all the same.
            pick(form.get(), QStringLiteral("HP001"), QStringLiteral("二号仓"), QStringLiteral("2"));
            fillHeader(form.get(), QStringLiteral("一号仓"), QStringLiteral("三号仓"));
            retype(form->Edit1Date, QStringLiteral("2024-02-28"));
        }
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        // Both recorders must exist before the click, because the notice and the print come while
        // the click is being handled.
        okvtest::BoxRecorder boxes;
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);

        QCOMPARE(boxes.texts(), QStringList{"货品调拨成功"});
        QCOMPARE(boxes.boxes.first().title, appTitle);
        // The value 2 goes with printing the lines as stored after a save. Printing straight from
        // the grid leaves 1, as printFromTheGrid checks.
        QCOMPARE(form->transferPrintSource, 2);
        const QVariantMap bill = okvtest::readRow(db(), QStringLiteral("select * from 货品调拨单"));
        // The form still holds the id of the saved transfer after it has been reset for the next
        // one.
        QCOMPARE(bill.value("ID").toString(), form->transferBillId);
        QCOMPARE(bill.value("单据编号").toString(), QStringLiteral("CKDB-240301-001"));
        QCOMPARE(bill.value("调出仓位").toString(), QStringLiteral("一号仓"));
        QCOMPARE(bill.value("调入仓位").toString(), QStringLiteral("三号仓"));
        QCOMPARE(bill.value("负责人").toString(), QStringLiteral("E01.张三"));
        QCOMPARE(bill.value("摘要").toString(), QStringLiteral("月底'调库"));
        QCOMPARE(bill.value("日期").toString(), QStringLiteral("2024-02-28"));
        // 4 x 2.5 + 3 x 1 + 2 x 2.5 = 18.
        QCOMPARE(bill.value("金额合计").toDouble(), 18.0);
        QCOMPARE(countOf("货品调拨明细"), 3);
        // Both HP001 lines come out of the source named in the header: 20 - 4 - 2 = 14. 二号仓, where
        // the third line was picked, keeps its 20, and the destination receives 4 + 2 = 6.
        QCOMPARE(stock(QStringLiteral("HP001"), QStringLiteral("一号仓")), 14.0);
        QCOMPARE(stock(QStringLiteral("HP001"), QStringLiteral("二号仓")), 20.0);
        QCOMPARE(stock(QStringLiteral("HP001"), QStringLiteral("三号仓")), 6.0);
        QCOMPARE(stock(QStringLiteral("HP002"), QStringLiteral("三号仓")), 3.0);

        // The print: the form's header, the lines as stored with their 单位.
        QCOMPARE(preview.printed.size(), 1);
        const report::Layout &page = preview.printed.first();
        QCOMPARE(textsOf(page, "Memo1"), QStringList{"甲仓库调拨单"});
        QCOMPARE(textsOf(page, "Memo9"), QStringList{"CKDB-240301-001"});
        QCOMPARE(textsOf(page, "Memo3"), QStringList{"一号仓"});
        QCOMPARE(textsOf(page, "Memo33"), QStringList{"三号仓"});
        QCOMPARE(textsOf(page, "Memo5"), QStringList{"2024-02-28"});
        QCOMPARE(textsOf(page, "Memo28"), QStringList{"负责人:E01.张三"});
        // The total quantity, 4 + 3 + 2 = 9.
        QCOMPARE(textsOf(page, "Memo26"), QStringList{"9"});
        QCOMPARE(textsOf(page, "Memo27"), QStringList{"18"});
        QCOMPARE(textsOf(page, "Memo18"), (QStringList{"六角螺栓", "垫片", "六角螺栓"}));
        QCOMPARE(textsOf(page, "Memo21"), (QStringList{"4", "3", "2"}));
        // Printing after a save shows the piece unit with the piece quantities. The print from the
        // grid shows the auxiliary unit instead.
        QCOMPARE(textsOf(page, "Memo22"), (QStringList{"个", "个", "个"}));

        // Reset for the next transfer.
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CKDB-240301-002"));
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        for (QComboBox *c : {form->ComboBox2, form->ComboBox5, form->ComboBoxRen})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        QVERIFY(!form->CheckBox2->isChecked());
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-02-28"));
        QCOMPARE(form->Edit5->text(), QStringLiteral("月底'调库"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox2));
    }

    // Saved without the tick nothing prints; with the tick and no template
    // the failure is shown and the stored transfer still clears the form.
    void saveWithoutOrFailingPrint_data()
    {
        QTest::addColumn<bool>("ticked");
        QTest::newRow("not ticked") << false;
        QTest::newRow("ticked, no template") << true;
    }
    void saveWithoutOrFailingPrint()
    {
        QFETCH(bool, ticked);
        std::unique_ptr<TfrmHuoPinDiao> form;
        {
            okvtest::ModalRecorder modal;
            modal.handler = [this](QDialog *d) { return answer(d); };
            form = openForm();
            scan(form.get(), QStringLiteral("690002"), QStringLiteral("5"));
            fillHeader(form.get(), QStringLiteral("一号仓"), QStringLiteral("二号仓"));
        }
        // Without the tick there must be no attempt to print, so the missing template goes
        // unnoticed in that row.
        if (ticked)
            QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        // An empty directory stands in for the program's own, so no report template can be found
        // there. The lookup is redirected in both rows, and cleanup() points it back.
        QTemporaryDir elsewhere;
        config::setExecutableDir(elsewhere.path());
        okvtest::BoxRecorder shown;
        okvtest::PreviewRecorder preview;
        // Enter on 打印单据 saves as 确定 does.
        form->CheckBox2->setFocus();
        QTest::keyClick(form->CheckBox2, Qt::Key_Return);
        // With the tick there are two boxes: the success notice first, then the message about the
        // template. The order shows that the transfer is stored before printing is tried.
        QCOMPARE(shown.texts().size(), ticked ? 2 : 1);
        QCOMPARE(shown.texts().first(), QStringLiteral("货品调拨成功"));
        if (ticked)
            QVERIFY2(shown.texts().last().startsWith(QStringLiteral("找不到报表模板文件")), qPrintable(shown.texts().last()));
        QVERIFY(preview.printed.isEmpty());
        // The failed print neither undoes the transfer nor stores it twice.
        QCOMPARE(countOf("货品调拨单"), 1);
        QCOMPARE(stock(QStringLiteral("HP002"), QStringLiteral("二号仓")), 5.0);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CKDB-240301-002"));
    }

    // A refused save shows why, stores nothing, prints nothing and keeps
    // everything entered.
    void refusalKeepsTheLines_data()
    {
        QTest::addColumn<QStringList>("lines"); // "编号 仓位 数量" picked
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("focus"); // the field the refusal is about
        // Two lines that fit the stock of 一号仓, so the rows using them are refused for their
        // locations and not for the quantities.
        const QStringList two{"HP001 一号仓 4", "HP002 一号仓 3"};
        // Two empty boxes count as the same location, so this message comes before the ones asking
        // for a missing name.
        QTest::newRow("no locations") << two << "" << "" << "调出库和调入库不能为同一个仓库" << "ComboBoxRen";
        QTest::newRow("one location twice")
            << two << "一号仓" << "一号仓" << "调出库和调入库不能为同一个仓库" << "ComboBoxRen";
        // With one side filled in the names differ, so the check for equal locations passes and
        // the missing one is reported, with the focus on its box.
        QTest::newRow("no source") << two << "" << "二号仓" << "请输入调出仓库" << "ComboBox5";
        QTest::newRow("no destination") << two << "一号仓" << "" << "请输入调入仓库" << "ComboBoxRen";
        // 二号仓 stocks HP001 but not HP002, so the first line passes and the message names the
        // second.
        QTest::newRow("goods missing at the source")
            << two << "二号仓" << "三号仓" << "第2行调出仓库不存在操作被取消" << "StringGrid1";
        QTest::newRow("two lines together over one source row")
            << QStringList{"HP002 一号仓 4", "HP001 一号仓 15", "HP001 二号仓 6"} << "一号仓" << "三号仓"
            << "第3行库存不足不能进行货品调拨操作" << "StringGrid1";
        // 21 against a stock of 20 fails on its own and gives a different text from the one for
        // lines added together.
        QTest::newRow("one line over its source row")
            << QStringList{"HP002 一号仓 21"} << "一号仓" << "三号仓" << "第1行库存不足操作被取消" << "StringGrid1";
    }
    void refusalKeepsTheLines()
    {
        QFETCH(QStringList, lines);
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(QString, message);
        QFETCH(QString, focus);
        std::unique_ptr<TfrmHuoPinDiao> form;
        {
            okvtest::ModalRecorder modal;
            modal.handler = [this](QDialog *d) { return answer(d); };
            form = openForm();
            for (const QString &l : lines) {
                const QStringList w = l.split(QLatin1Char(' '));
                pick(form.get(), w[0], w[1], w[2]);
            }
            fillHeader(form.get(), from, to);
        }
        // Ticked so that the missing print proves something: an unticked form would not print even
        // after a successful save.
        QTest::mouseClick(form->CheckBox2, Qt::LeftButton);
        // The state is copied before the save and compared afterwards, so the test holds for
        // whatever lines the data row entered.
        const QStringList before = lineTexts(form.get());
        const QString number = form->EditStoreNo->text();
        const QString total = form->Edit1->text();
        okvtest::BoxRecorder boxes;
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(form->BitBtn1, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(form->focusWidget()->objectName(), focus);
        QVERIFY(preview.printed.isEmpty());
        // The stock movement tables are checked along with the transfer's own, so a refusal part
        // of the way through leaves no trace in either.
        for (const char *t : {"货品调拨单", "货品调拨明细", "出入库单", "出入库明细"})
            QVERIFY2(countOf(t) == 0, t);
        QCOMPARE(stock(QStringLiteral("HP001"), QStringLiteral("一号仓")), 20.0);
        QCOMPARE(stock(QStringLiteral("HP002"), QStringLiteral("一号仓")), 20.0);
        QCOMPARE(lineTexts(form.get()), before);
        QCOMPARE(form->EditStoreNo->text(), number);
        QCOMPARE(form->Edit1->text(), total);
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->ComboBox5->currentText(), from);
        QCOMPARE(form->ComboBoxRen->currentText(), to);
        QVERIFY(form->CheckBox2->isChecked());
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
    }

    // 打印单据(&P) prints the grid as it stands, before any save: the lines
    // with 编号 in grid order with their 辅助单位, the hidden totals, and with
    // printSignature 1 the 负责人 caption alone.
    void printFromTheGrid()
    {
        std::unique_ptr<TfrmHuoPinDiao> form;
        {
            okvtest::ModalRecorder modal;
            modal.handler = [this](QDialog *d) { return answer(d); };
            // Answers the question that deleting a line raises further down.
            okvtest::BoxRecorder boxes;
            form = openForm();
            pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
            pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("3"));
            scan(form.get(), QStringLiteral("690003"), QStringLiteral("2"));
            // Deletes the middle line, which leaves a blank row between two used ones. The print
            // has to step over it.
            clickGridRow(form->StringGrid1, 1);
            QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
            fillHeader(form.get(), QStringLiteral("一号仓"), QStringLiteral("二号仓"));
        }
        printSignature = 1;
        companyAddress = QStringLiteral("北路1号");
        companyPhone = QStringLiteral("123");
        companyFax = QStringLiteral("456");
        mainBusiness = QStringLiteral("五金");
        okvtest::PreviewRecorder preview;
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        // The value 1 goes with printing from the grid, before anything is stored.
        QCOMPARE(form->transferPrintSource, 1);
        QCOMPARE(preview.printed.size(), 1);
        const report::Layout &page = preview.printed.first();
        QCOMPARE(textsOf(page, "Memo1"), QStringList{"甲仓库调拨单"});
        QCOMPARE(textsOf(page, "Memo2"), QStringList{"调出仓库:"});
        QCOMPARE(textsOf(page, "Memo10"), QStringList{"调入仓库:"});
        QCOMPARE(textsOf(page, "Memo3"), QStringList{"一号仓"});
        QCOMPARE(textsOf(page, "Memo33"), QStringList{"二号仓"});
        QCOMPARE(textsOf(page, "Memo9"), QStringList{"CKDB-240301-001"});
        QCOMPARE(textsOf(page, "Memo7"), QStringList{"月底'调库"});
        QCOMPARE(textsOf(page, "Memo28"), QStringList{"负责人:"});
        QCOMPARE(textsOf(page, "Memo6"), QStringList{"地址：北路1号  电话：123   传真:456"});
        QCOMPARE(textsOf(page, "Memo8"), QStringList{"五金"});
        QCOMPARE(textsOf(page, "Memo11"), QStringList{bannerLine});
        // Without the deleted HP002 line the quantities are 4 + 2 = 6, the auxiliary quantities
        // 4/12 + 1 = 1.33333333333333 and the amounts 10 + 8 = 18.
        QCOMPARE(textsOf(page, "Memo26"), QStringList{"6"});
        QCOMPARE(textsOf(page, "Memo25"), QStringList{"1.33333333333333"});
        QCOMPARE(textsOf(page, "Memo27"), QStringList{"18"});
        // Two names and no gap: the blank row is left out of the print.
        QCOMPARE(textsOf(page, "Memo18"), (QStringList{"六角螺栓", "弹簧"}));
        QCOMPARE(textsOf(page, "Memo20"), (QStringList{"0.333333333333333", "1"}));
        QCOMPARE(textsOf(page, "Memo22"), (QStringList{"箱", "箱"}));
        QCOMPARE(textsOf(page, "Memo24"), (QStringList{"10", "8"}));
        // Printing from the grid must not store the transfer.
        QCOMPARE(countOf("货品调拨单"), 0);
        // init() does not reset these company globals, so the test empties them itself for the
        // tests that follow.
        companyAddress = companyPhone = companyFax = mainBusiness = QString();
    }
};

// Supplies the main function with an application object, which the widgets need. The moc include
// after it is required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(TestHuoPinDiaoForm)
#include "tst_huopindiao_form.moc"
