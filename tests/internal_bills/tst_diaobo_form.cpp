// The internal bill entry form: per-kind layout, lines from the barcode
// field and the goods picker, merging, totals, deleting, clearing, keys,
// and saving through the posting.

#include "CallerFields.h"
#include "Clock.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "InternalBillsMenu.h"
#include "ShownText.h"
#include "TestSupport.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmDiaobo.h"
#include "frmMdf.h"
#include "frmTime.h"
#include "gUnitVemtrix.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QtTest>

using namespace okv;
using namespace okv::internal;

namespace {

// The location is part of the ID, so one goods number can be stored once per location. The ratio
// is a QVariant so that a null can be stored as well as a zero. The sale price is fixed at 9,
// which makes a line priced from the wrong column easy to spot.
void addGoods(const QSqlDatabase &db, const QString &no, const QString &name, const QString &location,
              const QString &barcode, double stock, const QVariant &ratio, double price)
{
    execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 条码, 库存, 辅助库存, 换算比率, 进货价, 出货价, 单位, 助记码) "
                           "values (:id, :no, :name, :loc, :barcode, :stock, 0, :ratio, :price, 9, '个', 'X')"),
            {{"id", QStringLiteral("G-") + no + location}, {"no", no}, {"name", name}, {"loc", location},
             {"barcode", barcode}, {"stock", stock}, {"ratio", ratio}, {"price", price}});
}

// Each role is a column of the staff table. With the single role 发货员 the statement lists 工号, 姓名
// and "发货员" with the values :code, :name and 1; roles not given are left to the table's default.
void addEmployee(const QSqlDatabase &db, const QString &code, const QString &name, const QStringList &roles)
{
    QString columns = QStringLiteral("工号, 姓名");
    QString values = QStringLiteral(":code, :name");
    for (const QString &r : roles) {
        // The role names are quoted because one of them, 结算/出纳, contains a slash and is not a
        // valid bare identifier.
        columns += QStringLiteral(", \"%1\"").arg(r);
        values += QStringLiteral(", 1");
    }
    execute(db, QStringLiteral("insert into 员工目录 (%1) values (%2)").arg(columns, values),
            {{"code", code}, {"name", name}});
}

// A cell that was never written has no item, so it reads as empty text. The tests use this for the
// blank row at the end and for deleted lines.
QString cellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

} // namespace

// One database serves the whole run, while its rows are rebuilt before each test. The form under
// test is also reached through the globals frmDiaobo, billKind and currentFit, so each test
// depends on init(), openForm() and cleanup() to set them.
class TestDiaoboForm : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    // Rows are prepared through fixture() and results read back through db(). Neither may be
    // called before initTestCase() has created the database.
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // A form of `kind` as the menu opens it, shown so that focus and keys work.
    std::unique_ptr<TfrmDiaobo> openForm(int kind)
    {
        // The kind reaches the form only through this global, so it has to be set before the
        // constructor runs.
        billKind = kind;
        auto form = std::make_unique<TfrmDiaobo>();
        // Messages about picked and imported lines are sent to this global, so it must point to
        // the form before any goods arrive. The caller owns the form through the returned pointer.
        frmDiaobo = form.get();
        form->show();
        // Focus checks mean nothing in an inactive window. qFail() records the failure but does
        // not leave the function, so the form is still returned and the test goes on.
        if (!QTest::qWaitForWindowActive(form.get()))
            QTest::qFail("the form did not become active", __FILE__, __LINE__);
        return form;
    }

    // This acts like a barcode reader: the code replaces whatever is in the field and Return
    // starts the lookup. Any dialog the lookup opens is handled by the caller's ModalRecorder, so
    // one must exist before the call.
    void scan(TfrmDiaobo *form, const QString &code)
    {
        form->Edit6->setFocus();
        form->Edit6->setText(code);
        QTest::keyClick(form->Edit6, Qt::Key_Return);
    }

private slots:
    void initTestCase()
    {
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        // The title shows up again in the main window's status panel and as the heading of the
        // message after a save.
        appTitle = QStringLiteral("仓库系统");
    }

    // This runs before every test function and every data row, so stock lowered by one save, or
    // staff deleted by one test, is back to its starting state for the next.
    void init()
    {
        // The deletes and inserts share one transaction. Nothing is visible to the other
        // connection until the commit below, which has to come before a form is opened.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "员工目录", "车间领用", "车间领用明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // HP001 is stored at two locations under two barcodes. The number alone is therefore
        // ambiguous, which the merging tests need.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 100, 12, 2.5);
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 100, 12, 2.5);
        // A ratio of 0 must not lead to a division; the barcode test expects the auxiliary
        // quantity to equal the quantity.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), 100, 0, 1);
        // This row has a null ratio and only half a piece in stock, so an ordinary line of one
        // piece is already too much to save.
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), 0.5, QVariant(), 4);
        // E01 has no role and so appears only in the clerk's list. E04 has four roles and must
        // appear in several lists.
        addEmployee(fixture(), QStringLiteral("E01"), QStringLiteral("张三"), {});
        addEmployee(fixture(), QStringLiteral("E02"), QStringLiteral("王五"), {"发货员", "复核员"});
        addEmployee(fixture(), QStringLiteral("E03"), QStringLiteral("钱七"), {"结算/出纳", "领料员"});
        addEmployee(fixture(), QStringLiteral("E04"), QStringLiteral("周八"), {"销售员", "开票员", "送货员", "发货员"});
        clear.commit();
        // The record is global and keeps the line count and goods fields of the previous test, so
        // it is emptied here.
        currentFit = repairFit{};
    }

    // This also runs after a failed test, when the form that the global pointed to has already
    // gone out of scope.
    void cleanup()
    {
        frmDiaobo = nullptr;
    }

    void cleanupTestCase()
    {
        // Resetting is harmless when the run was skipped and no database was created.
        m_db.reset();
    }

    // An empty fourth caption means that ComboBox4 is not shown for the kind, and its label text
    // is then not compared. Each entry of the row list is one line of the form, with its field
    // names separated by spaces.
    void layoutPerKind_data()
    {
        QTest::addColumn<QString>("item"); // main-menu item
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QStringList>("captions"); // ComboBox2, ComboBox5, Edit8, ComboBox4 (when shown)
        QTest::addColumn<QStringList>("rows");     // fields left to right, rows split by "|"
        QTest::addColumn<bool>("imports");

        // Kind 1 is the one kind with the two import buttons, and it has the date on a row of its
        // own.
        QTest::newRow("1") << "N18" << 1 << "车间领用" << QStringList{"经办人：", "领用单位:", "部门编号：", ""}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox6 ComboBox7 ComboBox10",
                                          "ComboBox5 Edit4 Edit8 Edit5", "Edit1Date"}
                           << true;
        QTest::newRow("2") << "N19" << 2 << "成品入库" << QStringList{"开单员：", "相关单位:", "部门编号：", ""}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox8 ComboBox10 Edit1Date",
                                          "ComboBox5 Edit4 Edit8 Edit5"}
                           << false;
        QTest::newRow("3") << "N21" << 3 << "次品返工" << QStringList{"开单员：", "部门信息:", "部门编号：", ""}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox8 ComboBox10 Edit1Date",
                                          "ComboBox5 Edit4 Edit8 Edit5"}
                           << false;
        QTest::newRow("4") << "N22" << 4 << "货品报损" << QStringList{"开单员：", "相关单位:", "部门编号：", ""}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox9 Edit1Date", "ComboBox5 Edit4 Edit8 Edit5"}
                           << false;
        // Kinds 5 and 6 have the same arrangement and differ in the captions of ComboBox5 and
        // ComboBox4, borrowing against returning.
        QTest::newRow("5") << "N43" << 5 << "货品借出" << QStringList{"开单员：", "相关单位:", "单位编号：", "借出员："}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox7 ComboBox4",
                                          "ComboBox5 Edit8 ComboBox10 ComboBox11", "Edit1Date Edit5"}
                           << false;
        QTest::newRow("6") << "N44" << 6 << "货品归还" << QStringList{"开单员：", "归还单位：", "单位编号：", "归还员："}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox7 ComboBox4",
                                          "ComboBox5 Edit8 ComboBox10 ComboBox11", "Edit1Date Edit5"}
                           << false;
        QTest::newRow("7") << "N36" << 7 << "公司赠送" << QStringList{"开单员：", "赠送单位：", "单位编号：", ""}
                           << QStringList{"EditStoreNo ComboBox2 ComboBox7 ComboBox8",
                                          "ComboBox5 Edit8 ComboBox10 ComboBox11", "Edit1Date Edit5"}
                           << false;
    }

    // Opened from the menu: caption, status bar, labels, what shows and where.
    void layoutPerKind()
    {
        QFETCH(QString, item);
        QFETCH(int, kind);
        QFETCH(QString, title);
        QFETCH(QStringList, captions);
        QFETCH(QStringList, rows);
        QFETCH(bool, imports);

        TfrmMain main;
        frmMain = &main;
        registerInternalBillsMenu(&main);
        // The kind is set to 0 first, so that a value left by an earlier test cannot satisfy the
        // later check that the menu item set it.
        billKind = 0;
        okvtest::ModalRecorder modal;
        QString panel0, panel5;
        modal.handler = [&](QDialog *d) {
            // The status panels are read while the dialog is open and compared after the menu call
            // returns.
            panel0 = main.panelText(0);
            panel5 = main.panelText(5);
            // The form is looked at as the menu leaves it, before it is shown.
            auto *form = qobject_cast<TfrmDiaobo *>(d);
            if (!form)
                return int(QDialog::Rejected);
            // The checks sit in an inner lambda without a result because a failing QCOMPARE
            // executes a plain return, which would not compile in the handler, as that must return
            // an int.
            [&] {
                QCOMPARE(form->windowTitle(), title);
                QCOMPARE(form->LabelTitle->text(), title);
                // Labels are found by name, "lbl" plus the field's name. A renamed field needs its
                // label renamed too, or the lookup returns null.
                auto caption = [form](const char *field) {
                    return form->findChild<QLabel *>(QStringLiteral("lbl") + QLatin1String(field))->text();
                };
                QCOMPARE(caption("ComboBox2"), captions[0]);
                QCOMPARE(caption("ComboBox5"), captions[1]);
                QCOMPARE(caption("Edit8"), captions[2]);
                if (!captions[3].isEmpty())
                    QCOMPARE(caption("ComboBox4"), captions[3]);
                // The box is hidden for all kinds, yet its state matters: it is ticked for the
                // loss report and for no other kind.
                QCOMPARE(form->CheckBox3->isChecked(), kind == 4);
                QVERIFY(form->CheckBox3->isHidden());
                // isHidden() is used because the form has not been shown yet. isVisible() would be
                // false for every widget at this point.
                QCOMPARE(!form->BitBtn2->isHidden(), imports);
                QCOMPARE(!form->BitBtn3->isHidden(), imports);

                const QStringList optional{"ComboBox6", "ComboBox7", "ComboBox8", "ComboBox9",
                                           "ComboBox10", "ComboBox4", "ComboBox11", "Edit4"};
                // The names are split again before the search so that whole names are compared and
                // not parts of longer ones.
                const QString all = rows.join(QLatin1Char(' '));
                for (const QString &name : optional) {
                    const bool shown = all.split(QLatin1Char(' ')).contains(name);
                    QWidget *field = form->findChild<QWidget *>(name);
                    QCOMPARE(!field->isHidden(), shown);
                    QCOMPARE(!form->findChild<QLabel *>(QStringLiteral("lbl") + name)->isHidden(), shown);
                    // Edit4 is plain text with a label but no picker button, so it is left out
                    // here.
                    if (name != QLatin1String("Edit4"))
                        QCOMPARE(!form->findChild<QPushButton *>(QStringLiteral("btn") + name)->isHidden(), shown);
                }
                // Rows top to bottom, fields left to right, the grid right below the last row.
                int lastY = -1;
                for (const QString &row : rows) {
                    const QStringList names = row.split(QLatin1Char(' '));
                    const int y = form->findChild<QWidget *>(names.first())->y();
                    QVERIFY2(y > lastY, qPrintable(row));
                    int lastX = -1;
                    for (const QString &name : names) {
                        QWidget *field = form->findChild<QWidget *>(name);
                        // Fields of one row must share their top edge exactly, and each must start
                        // to the right of the one before.
                        QCOMPARE(field->y(), y);
                        QVERIFY2(field->x() > lastX, qPrintable(name));
                        lastX = field->x();
                    }
                    lastY = y;
                }
                // The gap is measured from the top of the last field row to the top of the grid.
                // It must be between 1 and 99 pixels, so the grid neither covers the row nor
                // leaves a hidden row's space empty.
                const int gap = form->StringGrid1->y() - lastY;
                QVERIFY2(gap > 0 && gap < 100, qPrintable(QString::number(gap)));
            }();
            return int(QDialog::Rejected);
        };
        QVERIFY(main.item(item)->isEnabled());
        main.item(item)->trigger();
        QCOMPARE(modal.shown, QStringList{"frmDiaobo"});
        QCOMPARE(billKind, kind);
        QCOMPARE(panel0, QStringLiteral("登陆时间"));
        QCOMPARE(panel5, QStringLiteral("仓库系统-[%1]").arg(title));
        // The menu leaves the form alive after the dialog closes, so the test deletes it. The main
        // window is on the stack, hence the reset of its global on the next line.
        delete frmDiaobo.data();
        frmMain = nullptr;
    }

    // The bill number follows the replaceable clock, so 1 March 2024 gives CPFG-240301-001 as the
    // first number of that day. The date field follows the system date instead, which is why it is
    // compared with currentDate().
    void showStartsABill()
    {
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        auto form = openForm(3);
        // The clock is restored before the checks, since a failing one would otherwise leave the
        // fixed time in place for later tests.
        setClockForTesting({});
        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("CPFG-240301-001"));
        QCOMPARE(form->Edit1Date->text(), QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(form->ComboBox2->hasFocus());
    }

    // One piece at ratio 12 is 1/12 of the auxiliary unit, written with 15 significant digits. A
    // ratio of 0 gives 1 and an empty ratio gives 0, so the two must not be treated alike.
    void barcodeEntry_data()
    {
        QTest::addColumn<QString>("code");
        QTest::addColumn<QString>("no");
        QTest::addColumn<QString>("auxQuantity");
        QTest::addColumn<QString>("price");
        QTest::newRow("by barcode, ratio 12") << "690001" << "HP001" << "0.0833333333333333" << "2.5";
        QTest::newRow("by number, ratio 0") << "HP002" << "HP002" << "1" << "1";
        QTest::newRow("ratio empty") << "690003" << "HP003" << "0" << "4";
    }

    void barcodeEntry()
    {
        QFETCH(QString, code);
        QFETCH(QString, no);
        QFETCH(QString, auxQuantity);
        QFETCH(QString, price);
        // No handler is set, so the line editor is only recorded and the new line keeps its
        // quantity of 1. That is why the amount and the bill total equal the price.
        okvtest::ModalRecorder modal;
        auto form = openForm(1);
        scan(form.get(), code);
        QCOMPARE(modal.shown, QStringList{"frmMdf"});
        QCOMPARE(lineEditorMode, 4);
        // One line makes two rows, because the grid keeps a blank row below the last line for the
        // next one.
        QCOMPARE(form->StringGrid1->rowCount(), 2);
        QCOMPARE(cellText(form->StringGrid1, 0, ColLineNo), QStringLiteral("1"));
        QCOMPARE(cellText(form->StringGrid1, 0, ColNo), no);
        QCOMPARE(cellText(form->StringGrid1, 0, ColQuantity), QStringLiteral("1"));
        QCOMPARE(cellText(form->StringGrid1, 0, ColAuxQuantity), auxQuantity);
        QCOMPARE(cellText(form->StringGrid1, 0, ColPrice), price);
        QCOMPARE(cellText(form->StringGrid1, 0, ColAmount), price);
        QCOMPARE(cellText(form->StringGrid1, 0, ColLocation), QStringLiteral("一号仓"));
        QCOMPARE(form->Edit1->text(), price);
        QCOMPARE(form->Label9->text(), QStringLiteral("1"));
        // The field is emptied after a new line so that the next code can be scanned straight
        // away.
        QVERIFY(form->Edit6->text().isEmpty());
        QCOMPARE(currentFit.fitLineCount, 1);
    }

    void barcodeNotFoundAndMerged()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        auto form = openForm(5);
        scan(form.get(), QStringLiteral("690001"));
        scan(form.get(), QStringLiteral("690002"));
        // The trailing apostrophe would break a statement that had the code pasted into it. The
        // expected answer is the ordinary notice that the goods do not exist.
        scan(form.get(), QStringLiteral("HP999'"));
        QCOMPARE(boxes.texts(), QStringList{"没有此货品"});
        QVERIFY(form->Edit6->text().isEmpty());
        QCOMPARE(form->StringGrid1->rowCount(), 3);

        // The same goods again: its line is selected and edited, no new line.
        scan(form.get(), QStringLiteral("690001"));
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(form->StringGrid1->currentRow(), 0);
        // The count stays at 2, since a repeated scan adds no line.
        QCOMPARE(currentFit.fitLineCount, 2);
        // After a merge the code stays in the field, unlike after a new line or an unknown code.
        QCOMPARE(form->Edit6->text(), QStringLiteral("690001"));
        QCOMPARE(modal.shown, (QStringList{"frmMdf", "frmMdf", "frmMdf"}));
    }

    // Picks arrive as the goods picker delivers them; the same goods at the
    // same location is merged, at another location it is a new line.
    void pickedGoodsMerge()
    {
        okvtest::ModalRecorder modal;
        auto form = openForm(1);
        // The form sets the target and the price basis itself when it opens the picker, as keys()
        // checks. Here the picker's function is called directly, so the test has to set them.
        fitPickerTarget = 7;
        fitPriceBasis = 2;
        fitHandover = 1;
        // The serial number is looked up by number and location, because HP001 on its own matches
        // two rows.
        auto pick = [this](const char *location) {
            const QString key = scalar(db(), QStringLiteral("select 流水号 from 货品目录 where 编号 = 'HP001' and 仓位 = :l"),
                                       {{"l", QString::fromUtf8(location)}})
                                    .toString();
            return picker::pickGoodsRow(db(), key, QStringLiteral("HP001"), QStringLiteral("六角螺栓"));
        };
        QCOMPARE(pick("一号仓"), picker::PickOutcome::Sent);
        QCOMPARE(pick("一号仓"), picker::PickOutcome::Sent);
        QCOMPARE(form->StringGrid1->rowCount(), 2);
        QCOMPARE(currentFit.fitLineCount, 1);
        QCOMPARE(pick("二号仓"), picker::PickOutcome::Sent);
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(cellText(form->StringGrid1, 1, ColLocation), QStringLiteral("二号仓"));
        QCOMPARE(cellText(form->StringGrid1, 1, ColLineNo), QStringLiteral("2"));
        QCOMPARE(form->StringGrid1->currentRow(), 1);
        // Two lines of one piece at 2.5 make 5. The repeated pick opened the editor but did not
        // raise the quantity.
        QCOMPARE(form->Edit1->text(), QStringLiteral("5"));
        // The merged pick opens the editor as well, so three picks give three dialogs for two
        // lines.
        QCOMPARE(modal.shown.size(), 3);
    }

    // The line editor's answer recomputes the totals; a deleted line leaves
    // an empty row that the totals skip, and the next line goes below.
    void editDeleteAndTotals()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        QString quantity = QStringLiteral("1");
        // The handler takes the quantity by reference, so changing the variable before a scan sets
        // what will be typed for that line. It goes through the editor in the operator's order:
        // show, enter, confirm.
        modal.handler = [&quantity](QDialog *d) {
            auto *editor = qobject_cast<TfrmMdf *>(d);
            if (!editor)
                return int(QDialog::Rejected);
            editor->FormShow();
            editor->Edit1->setText(quantity);
            editor->SpeedButton1Click();
            return int(QDialog::Accepted);
        };
        auto form = openForm(1);
        quantity = QStringLiteral("4");
        scan(form.get(), QStringLiteral("690001")); // 4 × 2.5
        quantity = QStringLiteral("3");
        scan(form.get(), QStringLiteral("690002")); // 3 × 1
        // The total is 4 × 2.5 + 3 × 1 = 13, and the quantities add up to 4 + 3 = 7.
        QCOMPARE(form->Edit1->text(), QStringLiteral("13"));
        QCOMPARE(form->Label9->text(), QStringLiteral("7"));

        form->StringGrid1->setCurrentCell(0, ColNo);
        // A single No is queued for the first press, which must leave the line alone. The second
        // press finds no queued answer, and the recorder's default counts as consent.
        boxes.answers << QMessageBox::No;
        form->SpeedButton13Click();
        QCOMPARE(cellText(form->StringGrid1, 0, ColNo), QStringLiteral("HP001"));
        form->SpeedButton13Click();
        QCOMPARE(boxes.boxes.size(), 2);
        QCOMPARE(boxes.boxes[1].title, QStringLiteral("系统提示"));
        QCOMPARE(boxes.boxes[1].text, QStringLiteral("您确实要删除吗?"));
        QVERIFY(cellText(form->StringGrid1, 0, ColNo).isEmpty());
        // The row count does not change: the emptied row stays, followed by HP002 and the blank
        // row. The remaining total is 3 × 1.
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(form->Edit1->text(), QStringLiteral("3"));
        QCOMPARE(form->Label9->text(), QStringLiteral("3"));

        quantity = QStringLiteral("2");
        scan(form.get(), QStringLiteral("690003")); // 2 × 4
        // The new line goes to row 2 below HP002 and does not fill the gap in row 0. The total
        // becomes 3 × 1 + 2 × 4 = 11 and the quantity 3 + 2 = 5.
        QCOMPARE(cellText(form->StringGrid1, 2, ColNo), QStringLiteral("HP003"));
        QCOMPARE(form->StringGrid1->rowCount(), 4);
        QCOMPARE(form->Edit1->text(), QStringLiteral("11"));
        QCOMPARE(form->Label9->text(), QStringLiteral("5"));
    }

    void clearing_data()
    {
        QTest::addColumn<int>("kind");
        QTest::newRow("requisition") << 1;
        QTest::newRow("loss report") << 4;
    }

    void clearing()
    {
        QFETCH(int, kind);
        okvtest::ModalRecorder modal;
        auto form = openForm(kind);
        scan(form.get(), QStringLiteral("690001"));
        scan(form.get(), QStringLiteral("690002"));
        const QString number = form->EditStoreNo->text();
        // Each box gets an entry of its own and selects it, so that every box has something to
        // lose, including those whose staff lists have not been loaded.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox4, form->ComboBox11, form->ComboBox5, form->ComboBox6,
                             form->ComboBox7, form->ComboBox8, form->ComboBox9, form->ComboBox10}) {
            c->addItem(QStringLiteral("E09.某人"));
            c->setCurrentIndex(c->count() - 1);
        }
        for (QLineEdit *e : {form->Edit4, form->Edit5, form->Edit6, form->Edit8})
            e->setText(QStringLiteral("x"));
        form->Edit1Date->setText(QStringLiteral("2024-01-31"));
        form->CheckBox1->setChecked(true);
        // The box is set to the opposite of what the kind requires, unticked for 4 and ticked for
        // 1, so clearing has to restore it and cannot pass by leaving it alone.
        form->CheckBox3->setChecked(kind != 4);

        form->BitBtn4->click();
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(cellText(form->StringGrid1, 0, ColNo).isEmpty());
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        QCOMPARE(currentFit.fitLineCount, 0);
        for (QComboBox *c : {form->ComboBox5, form->ComboBox6, form->ComboBox7, form->ComboBox8, form->ComboBox9,
                             form->ComboBox10})
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
        // These three keep their choice, while the partner box and the other staff boxes are
        // emptied. The date and the bill number below are kept as well, since clearing does not
        // start a new bill.
        for (QComboBox *c : {form->ComboBox2, form->ComboBox4, form->ComboBox11})
            QCOMPARE(c->currentText(), QStringLiteral("E09.某人"));
        for (QLineEdit *e : {form->Edit4, form->Edit5, form->Edit6, form->Edit8})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-01-31"));
        QCOMPARE(form->EditStoreNo->text(), number);
        QVERIFY(!form->CheckBox1->isChecked());
        QCOMPARE(form->CheckBox3->isChecked(), kind == 4);
        QCOMPARE(form->Label9->text(), QStringLiteral("2")); // the hidden totals keep their values

        // The next line starts at the top again.
        scan(form.get(), QStringLiteral("690002"));
        // After clearing, the next line goes back to row 0, whereas after deleting single lines it
        // goes below the gap.
        QCOMPARE(cellText(form->StringGrid1, 0, ColNo), QStringLiteral("HP002"));
        QCOMPARE(form->StringGrid1->rowCount(), 2);
    }

    // A save stores the bill and its lines, lowers the stock and prepares the form for the next
    // bill of the same day.
    void saveResetsForTheNextBill()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        // The fixed clock stays on until the save is done, because the next bill's number is taken
        // then. Both numbers must carry 240301, with 001 followed by 002.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
        auto form = openForm(1);
        scan(form.get(), QStringLiteral("690001"));
        scan(form.get(), QStringLiteral("690002"));
        QVERIFY(partners::writeField(form->ComboBox2, QStringLiteral("E01.张三"))); // as the employee picker does
        // The apostrophe must be stored as typed; the query below finds the bill by this exact
        // remark.
        form->Edit5->setText(QStringLiteral("it's"));
        form->BitBtn1->click();
        setClockForTesting({});

        QCOMPARE(boxes.texts(), QStringList{"仓库内部管理成功"});
        QCOMPARE(boxes.boxes[0].title, QStringLiteral("仓库系统"));
        QCOMPARE(printSource, 2);
        const QVariant stored = scalar(db(), QStringLiteral("select ID from 车间领用 where 单据编号 = 'NBLY-240301-001' "
                                                            "and 经办人 = 'E01.张三' and 摘要 = :r"),
                                       {{"r", QStringLiteral("it's")}});
        QCOMPARE(stored.toString(), savedBillId);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 车间领用明细")), 2);
        // The barcode belongs to the first location only, so 100 less the one piece scanned leaves
        // 99 there.
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 条码 = '690001'")).toDouble(), 99.0);

        QCOMPARE(form->EditStoreNo->text(), QStringLiteral("NBLY-240301-002"));
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(form->Edit1->text(), QStringLiteral("0"));
        // The clerk is kept for the next bill, but the remark is emptied.
        QCOMPARE(form->ComboBox2->currentText(), QStringLiteral("E01.张三"));
        QVERIFY(form->Edit5->text().isEmpty());
        QCOMPARE(currentFit.fitLineCount, 0);
    }

    // A refused save keeps everything the operator entered.
    void refusalKeepsTheLines()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        auto form = openForm(7);
        scan(form.get(), QStringLiteral("690002"));
        scan(form.get(), QStringLiteral("690003")); // 1 of 0.5 in stock
        const QString number = form->EditStoreNo->text();
        form->BitBtn1->click();
        // The notice gives the line number as shown in the grid, counted from 1, so the second
        // line is row 1.
        QCOMPARE(boxes.texts(), QStringList{"第2行库存不足操作被取消"});
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(cellText(form->StringGrid1, 1, ColNo), QStringLiteral("HP003"));
        QCOMPARE(form->EditStoreNo->text(), number);
        QCOMPARE(form->Edit1->text(), QStringLiteral("5"));
        // This count relies on no earlier test having saved a gift bill, because init() empties
        // the requisition tables but not this one.
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 赠送单")), 0);
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 出入库单")), 0);
        // HP002 comes first and had enough stock, yet its quantity is unchanged: a shortage on a
        // later line must leave no trace of the earlier ones.
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 条码 = '690002'")).toDouble(), 100.0);

        // Corrected, the same lines save.
        form->StringGrid1->setCurrentCell(1, ColNo);
        // Deleting the refused line leaves an empty row in the grid. The save must skip that row,
        // so one detail row is stored for the one remaining line.
        form->SpeedButton13Click();
        form->BitBtn1->click();
        QCOMPARE(boxes.texts().last(), QStringLiteral("仓库内部管理成功"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from 赠送明细")), 1);
    }

    // In the project's font the staff boxes of 车间领用 show a code with a
    // four-character name whole, the bill number and the date show whole,
    // and a total too long for its field shows from its first digit; the
    // form, wider for it, still fits a 1280-pixel screen.
    void fieldsShowWhatTheyHold()
    {
        addEmployee(fixture(), QStringLiteral("E001"), QStringLiteral("欧阳晓明"), {"领料员", "发货员", "复核员"});
        // The quantity is 1, so this long price becomes the bill total and overfills the total's
        // field.
        addGoods(fixture(), QStringLiteral("HP009"), QStringLiteral("不锈钢六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690009"), 100, 0, 1003135.428889);
        okvtest::ModalRecorder modal;
        auto form = openForm(1);
        QVERIFY(form->width() <= 1280);
        const QString employee = QStringLiteral("E001.欧阳晓明");
        for (QComboBox *box : {form->ComboBox2, form->ComboBox6, form->ComboBox7, form->ComboBox10}) {
            // The entry is chosen with the keyboard, as an operator would, and the box must then
            // show all of it and not a cut-off name.
            QVERIFY2(okvtest::chooseFromList(box, employee, okvtest::Choose::F4Keys), qPrintable(box->objectName()));
            QCOMPARE(okvtest::shownText(box), employee);
        }
        QCOMPARE(okvtest::shownText(form->EditStoreNo), form->EditStoreNo->text());
        QCOMPARE(okvtest::shownText(form->Edit1Date), form->Edit1Date->text());

        scan(form.get(), QStringLiteral("690009"));
        const QString total = form->Edit1->text();
        QVERIFY2(total.startsWith(QStringLiteral("1003135.42")), qPrintable(total));
        const QString shown = okvtest::shownText(form->Edit1);
        // The visible text must be a beginning of the total and reach at least the decimal point.
        // A field scrolled to its end would show the last digits and hide the size of the amount.
        QVERIFY2(shown.startsWith(QStringLiteral("1003135.")) && total.startsWith(shown), qPrintable(shown));
    }

    // The expected lists follow from the roles given in init(). Each box is tested on a kind that
    // shows it, since a hidden field cannot take the focus.
    void staffLists_data()
    {
        QTest::addColumn<int>("kind"); // one that shows the box
        QTest::addColumn<QString>("box");
        QTest::addColumn<QStringList>("items");
        const QStringList all{"E01.张三", "E02.王五", "E03.钱七", "E04.周八"};
        QTest::newRow("clerk: everyone") << 1 << "ComboBox2" << all;
        QTest::newRow("领料员") << 1 << "ComboBox6" << QStringList{"E03.钱七"};
        QTest::newRow("发货员") << 1 << "ComboBox7" << QStringList{"E02.王五", "E04.周八"};
        QTest::newRow("送货员") << 7 << "ComboBox8" << QStringList{"E04.周八"};
        QTest::newRow("结算/出纳") << 4 << "ComboBox9" << QStringList{"E03.钱七"};
        QTest::newRow("复核员") << 1 << "ComboBox10" << QStringList{"E02.王五"};
        QTest::newRow("销售员") << 5 << "ComboBox4" << QStringList{"E04.周八"};
        QTest::newRow("开票员") << 6 << "ComboBox11" << QStringList{"E04.周八"};
    }

    // Each staff box loads its own list when entered and keeps its choice.
    void staffLists()
    {
        QFETCH(int, kind);
        QFETCH(QString, box);
        QFETCH(QStringList, items);
        auto form = openForm(kind);
        auto *combo = form->findChild<QComboBox *>(box);
        // The focus is first moved elsewhere because the list is loaded on entering the box. A new
        // form already has the focus in ComboBox2, and setting it there again would cause no such
        // event.
        form->EditStoreNo->setFocus();
        combo->setFocus();
        QStringList loaded;
        for (int i = 0; i < combo->count(); ++i)
            loaded << combo->itemText(i);
        QCOMPARE(loaded, items);

        combo->setCurrentIndex(items.size() - 1);
        // With the staff table emptied, entering the box again finds nobody to list. The earlier
        // choice must still be there.
        execute(fixture(), QStringLiteral("delete from 员工目录"));
        form->EditStoreNo->setFocus();
        combo->setFocus();
        QCOMPARE(combo->currentText(), items.last());
        // Typing picks nothing.
        QTest::keyClicks(combo, QStringLiteral("E0"));
        QCOMPARE(combo->currentText(), items.last());
    }

    // Imported lines are appended as they come, never merged or edited.
    void importedLines()
    {
        okvtest::ModalRecorder modal;
        auto form = openForm(1);
        QVERIFY(!form->BitBtn2->isEnabled()); // no bill picker yet
        QVERIFY(!form->BitBtn3->isEnabled());
        // The same goods at the same location are sent twice. A scan or a pick would merge them,
        // but imported lines must stay separate.
        for (int i = 0; i < 2; ++i) {
            currentFit.fitNo = QStringLiteral("HP001");
            currentFit.fitName = QStringLiteral("六角螺栓");
            currentFit.fitLocation = QStringLiteral("一号仓");
            currentFit.fitQuantity = QStringLiteral("2");
            currentFit.fitAuxQuantity = QStringLiteral("0.5");
            currentFit.fitUnitPrice = QStringLiteral("3");
            currentFit.fitAmount = QStringLiteral("6");
            // The sender fills the shared record and raises the line count before it sends the
            // message; the form reads the line from that record.
            ++currentFit.fitLineCount;
            QVERIFY(sendFormMessage(frmDiaobo, WM_BILL_LINE_IMPORTED));
        }
        QVERIFY(modal.shown.isEmpty());
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(cellText(form->StringGrid1, 1, ColNo), QStringLiteral("HP001"));
        QCOMPARE(cellText(form->StringGrid1, 1, ColLineNo), QStringLiteral("2"));
        // The selection ends on the blank row below the lines, unlike after a pick, where the new
        // line is selected.
        QCOMPARE(form->StringGrid1->currentRow(), 2);
        // The total is 6 + 6 = 12, and the auxiliary quantities give 0.5 + 0.5 = 1. Amounts are
        // taken as they were sent.
        QCOMPARE(form->Edit1->text(), QStringLiteral("12"));
        QCOMPARE(form->Label10->text(), QStringLiteral("1"));
    }

    // With a printer, 打印单据 prints the saved bill before the form is reset.
    // Another workstation took the number shown: the notice names the number
    // stored, which the print shows, beside the one shown.
    void printAfterSave()
    {
        okvtest::BoxRecorder boxes;
        okvtest::ModalRecorder modal;
        QStringList printed;
        // The printer notes what it finds when it is called. A total of 1 shows that the form has
        // not been reset yet, and one detail row shows that the bill is already stored. The
        // namespace is written out because the plain name would find the class's own db(), which
        // this lambda cannot call without capturing this.
        diaoboPrinter = [&printed](TfrmDiaobo *f) {
            printed << f->EditStoreNo->text() << QString::number(printSource) << f->Edit1->text()
                    << QString::number(okvtest::count(okv::db(), QStringLiteral("select count(*) from 车间领用明细")));
        };
        // The hook refers to a local list, so it must be removed even when a check returns early.
        // The guard is declared before the form, so the form is destroyed first.
        const auto restore = qScopeGuard([] { diaoboPrinter = {}; });
        auto form = openForm(1);
        QVERIFY(form->SpeedButton18->isEnabled());
        scan(form.get(), QStringLiteral("690002"));
        // Another workstation took the number shown meanwhile.
        execute(fixture(), QStringLiteral("insert into 车间领用 (ID, 单据编号) values ('x', :n)"),
                {{"n", form->EditStoreNo->text()}});
        // The shown number is kept now, because the save takes another and the reset then replaces
        // the field's text.
        const QString shown = form->EditStoreNo->text();
        form->CheckBox1->setChecked(true);
        form->BitBtn1->click();
        QCOMPARE(printed.size(), 4);
        QVERIFY(printed[0] != shown);
        QCOMPARE(boxes.texts(),
                 QStringList{QStringLiteral("仓库内部管理成功，单据编号为%1（原显示的%2已被其他单据使用）").arg(printed[0], shown)});
        // After the number come print source 2, total 1 and one detail row.
        QCOMPARE(printed.mid(1), (QStringList{"2", "1", "1"}));
        QCOMPARE(scalar(db(), QStringLiteral("select 单据编号 from 车间领用 where ID = :id"), {{"id", savedBillId}})
                     .toString(),
                 printed[0]);
        // The print request applies to one bill and is taken back with the reset.
        QVERIFY(!form->CheckBox1->isChecked());
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QVERIFY(form->EditStoreNo->text() != printed[0]);
    }

    // Each row gives a key pressed in a field, the dialogs that must open in that order, and the
    // field that must have the focus at the end. The next field depends on the kind, because
    // hidden fields are passed over: the clerk is followed by ComboBox6 for kind 1 and by
    // ComboBox9 for kind 4.
    void keys_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("field");
        QTest::addColumn<int>("key");
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("focus");

        QTest::newRow("1 date Enter: date, then goods picker over the grid")
            << 1 << "Edit1Date" << int(Qt::Key_Return) << QStringList{"frmTime", "frmSelectFit"} << "StringGrid1";
        QTest::newRow("1 clerk Enter: employee picker, then 领用员")
            << 1 << "ComboBox2" << int(Qt::Key_Return) << QStringList{"frmYuanGongMuLu"} << "ComboBox6";
        QTest::newRow("4 clerk Down: then 财务") << 4 << "ComboBox2" << int(Qt::Key_Down)
                                                 << QStringList{"frmYuanGongMuLu"} << "ComboBox9";
        QTest::newRow("7 送货员 Right: then partner") << 7 << "ComboBox8" << int(Qt::Key_Right)
                                                     << QStringList{"frmYuanGongMuLu"} << "ComboBox5";
        QTest::newRow("5 partner Enter: department picker, then code")
            << 5 << "ComboBox5" << int(Qt::Key_Return) << QStringList{"frmDuty"} << "Edit8";
        QTest::newRow("2 remark Enter: the grid and the goods picker")
            << 2 << "Edit5" << int(Qt::Key_Return) << QStringList{"frmSelectFit"} << "StringGrid1";
        QTest::newRow("1 remark Right: date") << 1 << "Edit5" << int(Qt::Key_Right) << QStringList{} << "Edit1Date";
        QTest::newRow("6 date Up: 开票员") << 6 << "Edit1Date" << int(Qt::Key_Up) << QStringList{} << "ComboBox11";
        QTest::newRow("3 复核员 Left: 送货员") << 3 << "ComboBox10" << int(Qt::Key_Left) << QStringList{} << "ComboBox8";
        QTest::newRow("4 date Left: 财务") << 4 << "Edit1Date" << int(Qt::Key_Left) << QStringList{} << "ComboBox9";
        QTest::newRow("1 grid Enter: goods picker") << 1 << "StringGrid1" << int(Qt::Key_Return)
                                                    << QStringList{"frmSelectFit"} << "StringGrid1";
        QTest::newRow("5 grid Up: remark") << 5 << "StringGrid1" << int(Qt::Key_Up) << QStringList{} << "Edit5";
        QTest::newRow("2 barcode Down: total") << 2 << "Edit6" << int(Qt::Key_Down) << QStringList{} << "Edit1";
        QTest::newRow("2 barcode Left: grid") << 2 << "Edit6" << int(Qt::Key_Left) << QStringList{} << "StringGrid1";
        // The bill number is the first field of the form, so Up has nowhere to go and the focus
        // stays.
        QTest::newRow("1 number Up: stays") << 1 << "EditStoreNo" << int(Qt::Key_Up) << QStringList{} << "EditStoreNo";
        // Tab leaves the grid for the barcode field, Shift+Tab for the button before it.
        QTest::newRow("1 grid Tab: barcode") << 1 << "StringGrid1" << int(Qt::Key_Tab) << QStringList{} << "Edit6";
        QTest::newRow("6 grid Shift+Tab: 删除") << 6 << "StringGrid1" << int(Qt::Key_Backtab) << QStringList{}
                                               << "SpeedButton13";
    }

    void keys()
    {
        QFETCH(int, kind);
        QFETCH(QString, field);
        QFETCH(int, key);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, focus);
        // Without a handler the dialogs are recorded and nothing is picked, so these rows also
        // show that the focus moves on when a picker brings back no choice.
        okvtest::ModalRecorder modal;
        auto form = openForm(kind);
        QWidget *w = form->findChild<QWidget *>(field);
        w->setFocus();
        // A field that cannot take the focus would make the key test pointless, so this is checked
        // before the key is sent.
        QVERIFY(w->hasFocus());
        QTest::keyClick(w, Qt::Key(key));
        QCOMPARE(modal.shown, dialogs);
        QCOMPARE(QApplication::focusWidget()->objectName(), focus);
        // The picker's settings are globals that keep their values between rows, so they are
        // checked only when this row opened the picker.
        if (!dialogs.isEmpty() && dialogs.last() == QLatin1String("frmSelectFit")) {
            QCOMPARE(fitPickerTarget, 7);
            QCOMPARE(fitPriceBasis, 2);
            QCOMPARE(fitListFilter, 1);
        }
    }

    // Escape in an ordinary field closes the form as rejected, even with a line in the grid.
    void escapeCloses()
    {
        okvtest::ModalRecorder modal;
        auto form = openForm(2);
        scan(form.get(), QStringLiteral("690001"));
        QTest::keyClick(form->Edit5, Qt::Key_Escape);
        QVERIFY(form->isHidden());
        QCOMPARE(form->result(), int(QDialog::Rejected));
    }

    // The date dialog's date goes into the date field exactly.
    void pickedDate()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [](QDialog *d) {
            // The cast limits the answer to the date dialog. The OK handler has to be called after
            // the date is set, since it hands the date over to the form.
            if (auto *t = qobject_cast<TfrmTime *>(d)) {
                t->DateTimePicker1->setDate(QDate(2024, 5, 6));
                t->btnOKClick();
            }
            return int(QDialog::Accepted);
        };
        auto form = openForm(2);
        form->findChild<QPushButton *>(QStringLiteral("btnEdit1Date"))->click();
        QCOMPARE(form->Edit1Date->text(), QStringLiteral("2024-05-06"));
    }
};

// The macro supplies main() and runs the private slots in the order they are declared. The moc
// file is included below it because the Q_OBJECT class is defined in this source file and not in a
// header.
QTEST_MAIN(TestDiaoboForm)
#include "tst_diaobo_form.moc"
