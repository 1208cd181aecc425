// The sales form driven as a clerk drives it, in its three modes: the
// controls of each mode; lines picked, scanned and imported from a 成品入库单;
// the discounts and totals; 删除 and 清空; the keys; a save per mode with its
// notice, print and reset, and a refusal that keeps the bill.

#include "AppConfig.h"
#include "BillFormDialogs.h"
#include "CommitRelay.h"
#include "Clock.h"
#include "Customers.h"
#include "GoodsLineGrid.h"
#include "SalesBills.h"
#include "SalesMenu.h"
#include "StockNotice.h"
#include "TestSupport.h"
#include "formSaleBilling.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmChooseCustom.h"
#include "frmDuty.h"
#include "frmMdf.h"
#include "gUnitVemtrix.h"
#include "platform/print/ReportRenderer.h"
#include "platform/db/ServerAddress.h"
#include "core/RestoreMemory.h"
#include "platform/db/RestoreMark.h"
#include "views/RestoreNotice.h"
#include "xuanzeriqi.h"

#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace okv;
using namespace okv::sales;
using okvtest::textsOf;

namespace {

// Counts the whole table, with no condition, so an expected 1 or 0 holds only because init empties
// the bill tables before each test. The table name is joined into the statement, since SQL cannot
// bind an identifier; pass fixed names or those from saleHeaderTable and saleLineTable.
int countOf(const QSqlDatabase &db, const QString &table)
{
    return okvtest::count(db, QStringLiteral("select count(*) from ") + table);
}

// An audited 成品入库单; each line is "编号 名称 仓位 数量 单价".
void addFinishedGoodsBill(const QSqlDatabase &db, const QString &id, const QString &billNo, const QStringList &lines)
{
    // The header is stored with 金额合计 0 while its lines carry real amounts, so the total that
    // importedUnmerged expects can come only from the lines.
    execute(db,
            QStringLiteral("insert into 成品入库单 (ID, 单据编号, 日期, 开单员, 当前状态, 相关单位, 金额合计, 摘要) "
                           "values (:id, :no, '2024-03-01', 'E01.张三', '已审核', '一车间', 0, '')"),
            {{"id", id}, {"no", billNo}});
    // A line is cut at blanks, so no field may hold one, and all five fields must be there because
    // they are read by index. "HP001 六角螺栓 一号仓 10 2" gives quantity 10, price 2 and amount 20.
    for (const QString &l : lines) {
        const QStringList v = l.split(QLatin1Char(' '));
        // The detail rows are tied to their header by the shared ID, not by 单据编号. The auxiliary
        // quantity 1 and the ratio 10 are the same for every line, whatever its quantity.
        execute(db,
                QStringLiteral("insert into 成品入库明细 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, "
                               "条码, 仓位, 供应商, 类别, 换算比率) values (:id, :no, :name, 'M8', '个', '箱', 1, :q, :p, "
                               ":a, '', :loc, '', '紧固件', 10)"),
                {{"id", id}, {"no", v[0]}, {"name", v[1]}, {"loc", v[2]}, {"q", v[3].toDouble()},
                 {"p", v[4].toDouble()}, {"a", v[3].toDouble() * v[4].toDouble()}});
    }
}

QString cell(const QTableWidget *g, int row, int column)
{
    return okv::lines::gridCell(g, row, column);
}

} // namespace

// Drives the form with real clicks and keys. A click that opens a dialog does not return before
// the dialog is answered, so what to answer is put into members first (m_customer, m_discount and
// those of BillFormDialogs), and the handler given to ModalRecorder, mostly answerSales, reads
// them while the click is still running. The form, the pickers and the editor also share globals
// such as currentFit and currentBillId; init sets these back, and the tests read them to see what
// the form did.
class TestSaleForm : public BillFormDialogs {
    Q_OBJECT

    int m_stockNotices = 0; // told to the open stock views
    // Must be set before the picker opens. A code that no row carries makes answerSales reject the
    // picker, and the form then keeps the customer it had.
    QString m_customer;  // 客户编号 the customer picker picks
    // discountsAndTotals sets it for a single pick and empties it right after; left filled, it
    // would be typed into the editor for the following lines too.
    QString m_discount;  // typed into the line editor's 折扣 after 数量; empty: left

    // The mode goes into the global before the form is made, the way a menu item leaves it: 1 is
    // the order, 2 the return, 3 the direct sale. The caller owns the form; frmSaleBilling is the
    // program's own pointer to it.
    std::unique_ptr<TfrmsaleBilling> openForm(int mode)
    {
        saleMode = mode;
        return openBillForm(frmSaleBilling);
    }

    // The dialogs of the sales form that the purchasing forms do not open,
    // and the line editor with its discount; the rest as BillFormDialogs answers them.
    int answerSales(QDialog *d)
    {
        // The dialogs are told apart by their class, and each branch notes the class name in
        // m_dialogs. Tests compare that list, so it shows both which dialogs opened and in what
        // order.
        if (auto *editor = qobject_cast<TfrmMdf *>(d)) {
            m_dialogs << QStringLiteral("TfrmMdf");
            okvtest::showActive(d);
            // An empty quantity stands for a clerk who cancels the editor. The scans given "-" in
            // pickAndScan rely on it: they still expect a line, with quantity 1, so a scanned line
            // does not depend on the editor being confirmed.
            if (m_quantity.isEmpty()) {
                d->reject();
                return d->result();
            }
            // Quantity first, then discount if there is one, then the button that confirms; the
            // form takes the values over after the editor has closed.
            okvtest::retype(editor->Edit1, m_quantity);
            if (!m_discount.isEmpty())
                okvtest::retype(editor->Edit5, m_discount);
            QTest::mouseClick(editor->SpeedButton1, Qt::LeftButton);
            return d->result();
        }
        if (auto *customers = qobject_cast<TfrmChooseCustom *>(d)) {
            m_dialogs << QStringLiteral("TfrmChooseCustom");
            okvtest::showActive(d);
            // The row is looked up by its code in the model instead of by a fixed position, so the
            // sort order of the picker does not matter.
            QAbstractItemModel *model = customers->DBGrid1->model();
            for (int r = 0; r < model->rowCount(); ++r) {
                const QModelIndex at = model->index(r, okv::customers::ColCode);
                if (at.data().toString() != m_customer)
                    continue;
                // The click makes the row current, and Return in the grid then picks it.
                // visualRect gives a usable position only for a grid that is laid out on screen,
                // which is why showActive comes first.
                QTest::mouseClick(customers->DBGrid1->viewport(), Qt::LeftButton, {},
                                  customers->DBGrid1->visualRect(model->index(r, okv::customers::ColName)).center());
                QTest::keyClick(customers->DBGrid1, Qt::Key_Return);
                break;
            }
            // Still open means that no row had the code or that Return did not pick. The dialog is
            // closed all the same, so the test goes on to its own checks and fails there.
            if (d->isVisible())
                d->reject();
            return d->result();
        }
        if (auto *date = qobject_cast<Txuanzeriqi *>(d)) {
            m_dialogs << QStringLiteral("Txuanzeriqi");
            okvtest::showActive(d);
            // A fixed day that differs both from the test clock's 2024-03-01 and from the real
            // current date. A field showing 2024-02-29 can therefore have got it only from this
            // picker.
            date->DateTimePicker1->setDate(QDate(2024, 2, 29));
            QTest::mouseClick(date->Button1, Qt::LeftButton);
            return d->result();
        }
        // Dialogs not handled above, such as the goods, department and staff pickers, are left to
        // the base class, which notes them in the same m_dialogs.
        return answer(d);
    }

    void pick(TfrmsaleBilling *form, const QString &no, const QString &location, const QString &quantity)
    {
        // Number and location together name the row: HP001 is in stock at both 一号仓 and 二号仓, so the
        // number alone would be ambiguous.
        pickWith(form->SpeedButton12, db(), no, location, quantity);
    }

    void pickCustomer(TfrmsaleBilling *form, const QString &code)
    {
        // Set before the click, because the picker opens and is answered inside it.
        m_customer = code;
        QTest::mouseClick(form->SpeedButton2, Qt::LeftButton);
    }

    // The grid's lines as "编号@仓位 折扣 数量x单价=金额>折后金额", blanked rows "-".
    static QStringList saleLines(const QTableWidget *g)
    {
        QStringList out;
        // The last grid row is the empty one that waits for the next line, so it is left out. An
        // empty bill has one row and gives an empty list.
        for (int r = 0; r + 1 < g->rowCount(); ++r) {
            // A deleted line keeps its row with its cells emptied; it shows up as "-" so that the
            // positions of the other lines can still be checked.
            const QString no = cell(g, r, SaleNo);
            // The cells are joined as shown, not as numbers, so a discount typed as ".5" is
            // expected as ".5". Four pieces at 9 with the factor 0.9 read "HP001@一号仓 0.9
            // 4x9=36>32.4". Passing the seven texts to one arg call keeps a percent sign in a cell
            // from being taken for a placeholder.
            out << (no.isEmpty() ? QStringLiteral("-")
                                 : QStringLiteral("%1@%2 %3 %4x%5=%6>%7")
                                       .arg(no, cell(g, r, SaleLocation), cell(g, r, SaleDiscount),
                                            cell(g, r, SaleQuantity), cell(g, r, SalePrice), cell(g, r, SaleAmount),
                                            cell(g, r, SaleNetAmount)));
        }
        return out;
    }

    // 经办人 and the four roles from their lists, customer and department from their pickers.
    void fillHeader(TfrmsaleBilling *form)
    {
        // The lists are opened in three ways, by F4, by mouse and by Alt+Down, so each way is
        // covered by every test that fills the header. QVERIFY leaves this helper only; the
        // calling test runs on after a failure here and is reported as failed.
        QVERIFY(okvtest::chooseFromList(form->ComboBox1, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        // The names fit the role flags set in init: E02 has 送货员 and 复核员, E03 has 发货员 and 开票员. Each
        // of the role boxes lists a single employee, so another name here would not be found.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        QVERIFY(okvtest::chooseFromList(form->ComboBox3, QStringLiteral("E03.王五"), okvtest::Choose::AltDownKeys));
        QVERIFY(okvtest::chooseFromList(form->ComboBox4, QStringLiteral("E02.李四"), okvtest::Choose::F4Keys));
        // In a return the fifth staff box is left alone, so tests that run in that mode must not
        // expect an entry in it.
        if (form->mode != SaleReturn)
            QVERIFY(okvtest::chooseFromList(form->ComboBox5, QStringLiteral("E03.王五"), okvtest::Choose::F4Keys));
        // Picking KH001 also brings in its discount 0.9, so lines picked after fillHeader, in an
        // order or a sale, are priced at nine tenths.
        pickCustomer(form, QStringLiteral("KH001"));
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        // The apostrophe is deliberate: savePerMode compares the stored 备注 with this same text,
        // which would fail if the quote broke or altered the statement.
        okvtest::pasteInto(form->Edit7, QStringLiteral("加急'送"));
    }

    // Runs "pick 编号 仓位 数量", "scan code 数量|-", "customer 编号", "type15 text", "type18 text",
    // "goods" (货品折扣 chosen) and "customers" (客户折扣 chosen) on the form.
    void run(TfrmsaleBilling *form, const QStringList &actions)
    {
        // An action is cut at blanks, so its arguments cannot contain one.
        for (const QString &a : actions) {
            const QStringList w = a.split(QLatin1Char(' '));
            // "-" stands for an empty text, which could not be written otherwise. value(1) gives
            // an empty string when the action has no argument, as with "goods", where an index
            // would be out of range.
            const QString arg = w.value(1) == QLatin1String("-") ? QString() : w.value(1);
            // The words are those of the comment above; one that is not known ends the run with a
            // failure showing the action, so a typing error in a data row does not pass as a step
            // that did nothing.
            if (w[0] == QLatin1String("pick"))
                pick(form, w[1], w[2], w[3]);
            else if (w[0] == QLatin1String("scan"))
                scanInto(form->Edit14, w[1], w[2] == QLatin1String("-") ? QString() : w[2]);
            else if (w[0] == QLatin1String("customer"))
                pickCustomer(form, w[1]);
            else if (w[0] == QLatin1String("type15"))
                retype(form->Edit15, arg);
            else if (w[0] == QLatin1String("type18"))
                retype(form->Edit18, arg);
            else if (w[0] == QLatin1String("goods"))
                QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
            else if (w[0] == QLatin1String("customers"))
                QTest::mouseClick(form->RadioButton1, Qt::LeftButton);
            else
                QFAIL(qPrintable(a));
        }
    }

private slots:
    void initTestCase()
    {
        // QSKIP leaves this method at once, so the lines below run only when the forms are set up,
        // and QtTest then skips the test functions of the class as well.
        if (!setUpBillForms())
            QSKIP("PostgreSQL test server not configured");
        registerSalesMenu(m_main.get());
        // Heads the printed titles; savePerMode expects it in front, as in 甲货品销售单.
        companyName = QStringLiteral("甲");
        // Registered once for the whole run. The lambda counts into a member, and init sets the
        // count back to 0, so each test sees the notices it caused itself.
        okv::registerStockMovedReceiver([this] { ++m_stockNotices; });
    }

    void cleanupTestCase() { tearDownBillForms(); }

    void init()
    {
        // Rebuilds the goods, staff, customers, departments and bills before every test function
        // and every data row, so that bill numbers start again at 001 and stock starts at the
        // figures below. A test that writes to another table has to empty it itself, as
        // numberFreedByARestoreIsMarked does.
        Transaction clear(fixture());
        for (const char *t : {"货品目录", "员工目录", "客户目录", "部门资料", "成品入库单", "成品入库明细", "销售订单",
                              "销售订单明细", "销售单", "销售明细", "销售退货单", "销售退货明细", "出入库单", "出入库明细"})
            execute(fixture(), QStringLiteral("delete from ") + QString::fromUtf8(t));
        // 出货价 9 each.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("一号仓"),
                 QStringLiteral("690001"), 12, 2.5, 50);
        // The same number at a second location, with a barcode of its own: the form has to treat
        // it as another line.
        addGoods(fixture(), QStringLiteral("HP001"), QStringLiteral("六角螺栓"), QStringLiteral("二号仓"),
                 QStringLiteral("690001B"), 12, 2.5, 50);
        // A ratio of 0, and for HP003 below none at all, are the two cases in which an auxiliary
        // quantity cannot be had by dividing. HP003 also has just 2 in stock, so that
        // refusalKeepsTheBill can ask for 3.
        addGoods(fixture(), QStringLiteral("HP002"), QStringLiteral("垫片"), QStringLiteral("一号仓"),
                 QStringLiteral("690002"), QStringLiteral("0"), 1, 50);
        addGoods(fixture(), QStringLiteral("HP003"), QStringLiteral("弹簧"), QStringLiteral("一号仓"),
                 QStringLiteral("690003"), QVariant(), 4, 2);
        execute(fixture(), QStringLiteral("insert into 员工目录 (工号, 姓名, 送货员, 发货员, 复核员, 开票员) values "
                                     "('E01', '张三', 0, 0, 0, 0), ('E02', '李四', 1, 0, 1, 0), "
                                     "('E03', '王五', 0, 1, 0, 1)"));
        // KH002 has no discount (null), which the form has to turn into the factor 1. KH001 has
        // 0.9, the factor behind most of the expected amounts.
        execute(fixture(), QStringLiteral("insert into 客户目录 (客户编号, 客户名称, 客户折扣, 联系人, 联系电话, 地址) values "
                                     "('KH001', '东方商行', 0.9, '王经理', '0571-1', '河坊街1号'), "
                                     "('KH002', '西山商行', null, '李', '0571-2', '')"));
        execute(fixture(), QStringLiteral("insert into 部门资料 (部门编号, 部门名称) values ('D01', '销售一部')"));
        // Committed before a test opens its form: the form works on the connection of db(), while
        // these rows are written through fixture().
        clear.commit();
        // These globals outlive a form. Without the reset, the line count, the customer or the
        // bill ID of the test before could make a check pass or fail wrongly.
        currentFit = repairFit{};
        currentCustom = Custom{};
        currentBillId.clear();
        resetDialogs();
        m_customer.clear();
        m_discount.clear();
        m_stockNotices = 0;
        printSignature = 0;
        // The clock fixes the date part of the bill numbers, 240301. The date fields of the form
        // are compared with the real current date instead, so the two do not agree in these tests.
        setClockForTesting([] { return QDateTime(QDate(2024, 3, 1), QTime(10, 0), Qt::UTC); });
    }

    void cleanup()
    {
        // Runs after failed tests too, so what a test changed for the whole process is put back
        // here and not at the end of the test: the form pointer, the clock, and the program
        // directory that failedPrintStillClears moves.
        frmSaleBilling = nullptr;
        setClockForTesting({});
        config::setExecutableDir(QCoreApplication::applicationDirPath());
    }

    // A total longer than its field shows from its first digit, as do the
    // fields that take it over, in the project's font.
    void totalsShowTheirLeadingDigits()
    {
        okvtest::ModalRecorder modal;
        // Set before the form opens, since a dialog may come up with the first click.
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        addDearGoods(okvtest::TestDatabase::fixture());
        auto form = openForm(DirectSale);
        // The total expected is nine times the quantity, 1003135.428891 before rounding: seven
        // digits before the point, more than the field has room for.
        pick(form.get(), QStringLiteral("HP009"), QStringLiteral("一号仓"), QStringLiteral("111459.492099"));
        QVERIFY2(form->Edit9->text().startsWith(QStringLiteral("1003135")), qPrintable(form->Edit9->text()));
        // Edit10 takes over the total of Edit9, so both must show it from the front. The helper
        // returns a description of what is missing, empty when nothing is, and that text doubles
        // as the failure message.
        for (QLineEdit *field : {form->Edit9, form->Edit10})
            QVERIFY2(leadingDigitsMissing(field).isEmpty(), qPrintable(leadingDigitsMissing(field)));
    }

    // Each menu item opens the form in its mode with that mode's captions
    // and controls; Esc closes it.
    void menuOpensEachMode_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QStringList>("labels"); // Label2, Label3, Label8, Label9, Label13, SpeedButton9
        QTest::addColumn<bool>("salesControls");
        // The modes differ in the number prefix (XSDD, XSTH, XSCK) and in the labels. The order
        // and the sale share their labels except for Label2, which says 订单编号 in the order.
        QTest::newRow("N32 销售订货") << "N32" << "销售订货" << "XSDD-240301-001"
                                   << QStringList{"订单编号：", "经办人：", "购买单位：", "应收款：", "实收款：", "售出(&S)"}
                                   << true;
        // A return has labels of its own and goes without the invoice, discount and import
        // controls, hence false in the last column.
        QTest::newRow("N34 销售退货") << "N34" << "销售退货" << "XSTH-240301-001"
                                   << QStringList{"单据编号：", "负责人：", "退回单位：", "应退款：", "实退款：", "退货(&S)"}
                                   << false;
        QTest::newRow("N54 销售开单") << "N54" << "销售开单" << "XSCK-240301-001"
                                   << QStringList{"单据编号：", "经办人：", "购买单位：", "应收款：", "实收款：", "售出(&S)"}
                                   << true;
    }
    void menuOpensEachMode()
    {
        QFETCH(QString, item);
        QFETCH(QString, caption);
        QFETCH(QString, number);
        QFETCH(QStringList, labels);
        QFETCH(bool, salesControls);
        okvtest::ModalRecorder modal;
        // A failed check inside the handler leaves only the lambda it stands in. checked is set at
        // its very end, so QVERIFY(checked) below also catches a form that was never opened and a
        // dialog of another class.
        bool checked = false, closedByEsc = false;
        QString panel5;
        modal.handler = [&](QDialog *d) {
            okvtest::showActive(d);
            // Read while the form is open; it is compared after the handler has ended.
            panel5 = m_main->panelText(5);
            auto *f = qobject_cast<TfrmsaleBilling *>(d);
            if (!f)
                return int(QDialog::Rejected);
            // QCOMPARE and QVERIFY expand to a plain return, which does not compile in a lambda
            // that returns int. The checks therefore sit in an inner lambda without a result, and
            // the Esc step below runs whether they pass or not.
            [&] {
                QCOMPARE(f->windowTitle(), caption);
                QCOMPARE(f->Label1->text(), caption);
                QCOMPARE(f->Edit1->text(), number);
                QVERIFY(f->Edit1->isReadOnly());
                // Taken from the system date, because the form fills these two fields with it and
                // not with the test clock.
                const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
                QCOMPARE(f->Edit2->text(), today);
                QCOMPARE(f->Edit11->text(), today);
                QCOMPARE(f->focusWidget(), static_cast<QWidget *>(f->ComboBox1));
                QCOMPARE((QStringList{f->Label2->text(), f->Label3->text(), f->Label8->text(), f->Label9->text(),
                                      f->Label13->text(), f->SpeedButton9->text()}),
                         labels);
                for (QLabel *red : {f->Label8, f->Label24})
                    QVERIFY(red->styleSheet().contains(QStringLiteral("red")));
                // The import button, the two discount choices, 货品折扣 and the invoice fields are
                // shown or hidden together. isVisible is true only for a window on screen, so this
                // depends on showActive above.
                for (QWidget *w : std::initializer_list<QWidget *>{f->SpeedButton11, f->RadioButton1, f->RadioButton2,
                                                                   f->Edit18, f->Edit12, f->Edit11, f->Edit13})
                    QVERIFY2(w->isVisible() == salesControls, qPrintable(w->objectName()));
                // Hidden in every mode, yet kept up to date: Edit19 holds the total of 金额 and
                // Label22 the total quantity, and other tests read both.
                for (QWidget *w : std::initializer_list<QWidget *>{f->Edit19, f->Label22, f->Label23})
                    QVERIFY(!w->isVisible());
                QVERIFY(f->RadioButton1->isChecked());
                QCOMPARE(f->Edit15->text(), QStringLiteral("1"));
                // The grid: 19 columns, ID and 换算比率 hidden, its widths.
                QTableWidget *g = f->StringGrid1;
                QCOMPARE(g->columnCount(), 19);
                QCOMPARE(g->rowCount(), 1);
                for (int c = 0; c < 19; ++c)
                    QVERIFY2(g->isColumnHidden(c) == (c == 15 || c == 18), qPrintable(QString::number(c)));
                // Only the entries from column 1 on are used; the 15 for the line numbers is not
                // compared. Widened columns must be wider than their entry, the others exactly as
                // wide.
                const int widths[] = {15, 120, 120, 60, 60, 60, 60, 60, 60, 60, 70, 70, 70, 70, 70, 70, 70, 70, 70};
                // Column 0 (the line numbers) is as narrow as the header lets it be; 名称, 单价,
                // 金额, 折后金额, 供应商 and 进货价 are wider, for what they hold in the project's font.
                const QList<int> widened{2, 8, 9, 10, 13, 17};
                for (int c = 1; c < 19; ++c) {
                    if (g->isColumnHidden(c))
                        continue;
                    if (widened.contains(c))
                        QVERIFY2(g->columnWidth(c) > widths[c], qPrintable(QString::number(c)));
                    else
                        QCOMPARE(g->columnWidth(c), widths[c]);
                }
                QCOMPARE(g->horizontalHeaderItem(10)->text(), QStringLiteral("折后金额"));
                QCOMPARE(g->horizontalHeaderItem(17)->text(), QStringLiteral("进货价"));
                checked = true;
            }();
            // Sent to the note field and not to the dialog, as a clerk would press it while
            // typing: the key has to find its way from the field to the form.
            QTest::keyClick(f->Edit7, Qt::Key_Escape);
            closedByEsc = !d->isVisible();
            // Ends the form even if Esc did not, after the result was noted, so that a failure
            // shows up in closedByEsc.
            d->hide();
            return int(QDialog::Rejected);
        };
        QAction *action = m_main->item(item);
        QVERIFY(action->isEnabled());
        // Returns only when the modal form has been answered by the handler, so the values it
        // captured can be checked right after.
        action->trigger();
        QVERIFY(checked);
        QCOMPARE(modal.shown, QStringList{"frmSaleBilling"});
        QCOMPARE(saleMode, item == QLatin1String("N32") ? 1 : item == QLatin1String("N34") ? 2 : 3);
        QCOMPARE(panel5, QStringLiteral("仓库系统-[") + caption + QStringLiteral("]"));
        QVERIFY(closedByEsc);
        // The form may be deleted a moment after it closes, once the event loop runs; the pointer
        // is therefore polled and not tested once.
        QTRY_VERIFY(frmSaleBilling.isNull());
    }

    // The discount of each line and the totals as the clerk picks, scans,
    // types discounts and picks the customer.
    void discountsAndTotals_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("total");   // 应收款 = 实收款
        QTest::addColumn<QString>("amounts"); // the hidden 金额 total
        QTest::addColumn<QString>("customerDiscount");

        // Goods cost 9 each in these rows: 4x9=36 and 2x9=18 make 54. With the factor 1 the total
        // and the 金额 total agree; in an order or a sale they part as soon as a discount applies.
        QTest::newRow("no discount")
            << 3 << QStringList{"pick HP001 一号仓 4", "pick HP002 一号仓 2"}
            << QStringList{"HP001@一号仓 1 4x9=36>36", "HP002@一号仓 1 2x9=18>18"} << "54" << "54" << "1";
        // 36x0.9=32.4 and 18x0.9=16.2 make 48.6, while the total before discount stays 54.
        QTest::newRow("the customer picked after the lines re-prices them")
            << 3 << QStringList{"pick HP001 一号仓 4", "pick HP002 一号仓 2", "customer KH001"}
            << QStringList{"HP001@一号仓 0.9 4x9=36>32.4", "HP002@一号仓 0.9 2x9=18>16.2"} << "48.6" << "54" << "0.9";
        // Picking a customer overrides the goods discount: the line was entered at 0.5 and ends at
        // 0.9, although 货品折扣 is still chosen.
        QTest::newRow("also while 货品折扣 is chosen")
            << 1 << QStringList{"goods", "type18 0.5", "pick HP001 一号仓 4", "customer KH001"}
            << QStringList{"HP001@一号仓 0.9 4x9=36>32.4"} << "32.4" << "36" << "0.9";
        // The .8 typed before must not survive the pick, or KH002 would get a discount left over
        // from someone else.
        QTest::newRow("a customer without discount: factor 1")
            << 3 << QStringList{"type15 .8", "pick HP001 一号仓 1", "customer KH002"}
            << QStringList{"HP001@一号仓 1 1x9=9>9"} << "9" << "9" << "1";
        QTest::newRow("客户折扣 typed re-prices the lines")
            << 3 << QStringList{"pick HP001 一号仓 4", "type15 .5"} << QStringList{"HP001@一号仓 .5 4x9=36>18"} << "18"
            << "36" << ".5";
        // An empty factor, and a 0 in the row below, count as 1. Taken as they are, they would
        // bring the bill to nothing.
        QTest::newRow("客户折扣 emptied becomes 1")
            << 3 << QStringList{"customer KH001", "pick HP001 一号仓 4", "type15 -"}
            << QStringList{"HP001@一号仓 1 4x9=36>36"} << "36" << "36" << "1";
        QTest::newRow("客户折扣 0 becomes 1")
            << 3 << QStringList{"customer KH001", "pick HP001 一号仓 4", "type15 0"}
            << QStringList{"HP001@一号仓 1 4x9=36>36"} << "36" << "36" << "1";
        // Only the discount that is chosen re-prices: the line stays at 9x.8=7.2 although the
        // customer's factor is now .5.
        QTest::newRow("客户折扣 typed while 货品折扣 is chosen changes no line")
            << 3 << QStringList{"goods", "type18 .8", "pick HP001 一号仓 1", "type15 .5"}
            << QStringList{"HP001@一号仓 .8 1x9=9>7.2"} << "7.2" << "9" << ".5";
        QTest::newRow("货品折扣 chosen: a new line takes it")
            << 3 << QStringList{"customer KH001", "goods", "type18 .8", "pick HP001 一号仓 1", "pick HP002 一号仓 1"}
            << QStringList{"HP001@一号仓 .8 1x9=9>7.2", "HP002@一号仓 .8 1x9=9>7.2"} << "14.4" << "18" << "0.9";
        // With nothing typed in 货品折扣 the choice falls back to the customer's factor: 9x0.9=8.1.
        QTest::newRow("货品折扣 chosen but empty: the customer's")
            << 3 << QStringList{"customer KH001", "goods", "pick HP001 一号仓 1"}
            << QStringList{"HP001@一号仓 0.9 1x9=9>8.1"} << "8.1" << "9" << "0.9";
        QTest::newRow("货品折扣 typed while chosen re-prices the lines")
            << 3 << QStringList{"customer KH001", "pick HP001 一号仓 1", "goods", "type18 .5"}
            << QStringList{"HP001@一号仓 .5 1x9=9>4.5"} << "4.5" << "9" << "0.9";
        QTest::newRow("货品折扣 emptied while chosen: the customer's")
            << 3 << QStringList{"customer KH001", "goods", "type18 .5", "pick HP001 一号仓 1", "type18 -"}
            << QStringList{"HP001@一号仓 0.9 1x9=9>8.1"} << "8.1" << "9" << "0.9";
        // The .5 is typed while 客户折扣 is chosen and changes nothing, and switching over and back
        // recomputes no line either: it stays at 9.
        QTest::newRow("changing the choice changes no line")
            << 3 << QStringList{"type18 .5", "pick HP001 一号仓 1", "goods", "customers"}
            << QStringList{"HP001@一号仓 1 1x9=9>9"} << "9" << "9" << "1";
        // The editor's own discount applies to its line alone: 3x9=27, times 0.7 is 18.9, while
        // the customer's factor stays 1.
        QTest::newRow("the line editor's discount")
            << 1 << QStringList{"pick HP002 一号仓 3/0.7"} << QStringList{"HP002@一号仓 0.7 3x9=27>18.9"} << "18.9"
            << "27" << "1";
        // 0.11111x9 is 0.99999 and 0.22222x9 is 1.99998; to four decimals these are 1 and 2. The
        // discount is taken from the rounded amounts, 0.9 and 1.8, and the total is the sum of
        // what the lines show.
        QTest::newRow("amounts as stored, to four decimals")
            << 3 << QStringList{"pick HP001 一号仓 0.11111", "pick HP002 一号仓 0.22222", "customer KH001"}
            << QStringList{"HP001@一号仓 0.9 0.11111x9=1>0.9", "HP002@一号仓 0.9 0.22222x9=2>1.8"} << "2.7" << "3"
            << "0.9";
        // In a return a picked line gets the factor 1 although the customer has 0.9.
        QTest::newRow("a return's picked line: 1; totals by 金额")
            << 2 << QStringList{"customer KH001", "pick HP001 一号仓 4"} << QStringList{"HP001@一号仓 1 4x9=36>36"}
            << "36" << "36" << "0.9";
        // A scanned line does take the 0.9 and shows 16.2 after discount, but a return totals 金额,
        // so the total is 18. This row tells the two ways of summing apart.
        QTest::newRow("a return's scanned line: the customer's; totals by 金额")
            << 2 << QStringList{"customer KH001", "scan 690002 2"} << QStringList{"HP002@一号仓 0.9 2x9=18>16.2"} << "18"
            << "18" << "0.9";
    }
    void discountsAndTotals()
    {
        QFETCH(int, mode);
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QString, total);
        QFETCH(QString, amounts);
        QFETCH(QString, customerDiscount);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        auto form = openForm(mode);
        // A copy on purpose, because the discount is cut off the text below.
        for (QString a : actions) {
            // "数量/折扣" for the line editor.
            const qsizetype slash = a.indexOf(QLatin1Char('/'));
            // "pick HP002 一号仓 3/0.7" becomes the discount 0.7 for the editor and the action "pick
            // HP002 一号仓 3", which run can read.
            if (slash > 0 && a.startsWith(QLatin1String("pick"))) {
                m_discount = a.mid(slash + 1);
                a.truncate(slash);
            }
            run(form.get(), {a});
            m_discount.clear();
        }
        QCOMPARE(saleLines(form->StringGrid1), lines);
        QCOMPARE(form->Edit9->text(), total);
        // Nothing was typed into 实收款, so it follows the total and 挂账金额 remains 0.
        QCOMPARE(form->Edit10->text(), total);
        QCOMPARE(form->Edit20->text(), QStringLiteral("0"));
        QCOMPARE(form->Edit19->text(), amounts);
        QCOMPARE(form->Edit15->text(), customerDiscount);
        // The totals are those a recompute gives.
        form->recalcTotals();
        // The steps above changed the totals one by one; a recompute from the grid must give the
        // same figure, or the running total has drifted from the lines.
        QCOMPARE(form->Edit9->text(), total);
    }

    // The customer's fields; the department's.
    void customerAndDepartment()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        auto form = openForm(DirectSale);
        pickCustomer(form.get(), QStringLiteral("KH001"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("KH001.东方商行"));
        QCOMPARE(form->Edit8->text(), QStringLiteral("KH001"));
        QCOMPARE(form->Edit4->text(), QStringLiteral("王经理"));
        QCOMPARE(form->Edit5->text(), QStringLiteral("0571-1"));
        QCOMPARE(form->Edit6->text(), QStringLiteral("河坊街1号"));
        QCOMPARE(form->Edit15->text(), QStringLiteral("0.9"));
        // No line yet: the totals keep what they hold.
        QCOMPARE(form->Edit9->text(), QStringLiteral("0"));
        QTest::mouseClick(form->SpeedButton8, Qt::LeftButton);
        QCOMPARE(form->Edit16->text(), QStringLiteral("D01.销售一部"));
        QCOMPARE(form->Edit17->text(), QStringLiteral("D01"));
        QTest::mouseClick(form->SpeedButton1, Qt::LeftButton);
        QCOMPARE(form->Edit2->text(), QStringLiteral("2024-02-29"));
        // After the date button the focus goes on to ComboBox2. On the keyboard way in keyChain,
        // the date picker leaves it on the date field instead.
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox2));
        QCOMPARE(m_dialogs, (QStringList{"TfrmChooseCustom", "TfrmDuty", "Txuanzeriqi"}));
        // The department and date pickers are reached through globals that the form sets before
        // opening them; these values remain after the dialogs have closed.
        QCOMPARE(deptPickerTarget, 5);
        QCOMPARE(datePickerMode, 2);
    }

    // 挂账金额 follows 实收款 as it is typed; the money and discount fields
    // take digits and one point.
    void amountsTyped()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        auto form = openForm(DirectSale);
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        QCOMPARE(form->Edit9->text(), QStringLiteral("36"));
        retype(form->Edit10, QStringLiteral("30"));
        // 挂账金额 is what remains open: 36-30=6.
        QCOMPARE(form->Edit20->text(), QStringLiteral("6"));
        // Typed on behind the 30: the point and the 5 are taken, the x is refused, the second
        // point is refused because one is there already, and the last 5 is taken. That makes 30.55
        // and leaves 36-30.55=5.45.
        QTest::keyClicks(form->Edit10, QStringLiteral(".5x.5"));
        QCOMPARE(form->Edit10->text(), QStringLiteral("30.55"));
        QCOMPARE(form->Edit20->text(), QStringLiteral("5.45"));
        // An emptied 实收款 turns into 0, so the whole 36 is left open.
        retype(form->Edit10, QString());
        QCOMPARE(form->Edit10->text(), QStringLiteral("0"));
        QCOMPARE(form->Edit20->text(), QStringLiteral("36"));
        // 挂账金额 may be typed too.
        retype(form->Edit20, QStringLiteral("7"));
        QCOMPARE(form->Edit20->text(), QStringLiteral("7"));
        for (QLineEdit *e : {form->Edit10, form->Edit20, form->Edit12, form->Edit15, form->Edit18}) {
            form->Edit1->setFocus(); // leave the line so no re-pricing runs on an empty 客户折扣
            // The choice is set to the discount that is not being typed: 货品折扣 while Edit15 is
            // tested, 客户折扣 for the rest. Half-typed factors then do not re-price the line.
            form->RadioButton1->setChecked(e != form->Edit15);
            form->RadioButton2->setChecked(e == form->Edit15);
            // The letter, the second point and the minus sign drop out, which leaves 12.34.
            retype(e, QStringLiteral("1a2.3.4-"));
            QCOMPARE(e->text(), QStringLiteral("12.34"));
        }
        QVERIFY(form->Edit9->isReadOnly());
    }

    // Lines by picker and barcode: an equal line opens in the editor, another
    // location is another line; the barcode's ratio rule and unknown codes.
    void pickAndScan_data()
    {
        QTest::addColumn<QStringList>("actions");
        QTest::addColumn<QStringList>("lines"); // "编号@仓位 辅助数量/数量 单价 进货价 ID"
        QTest::addColumn<QStringList>("dialogs");
        QTest::addColumn<QString>("boxes");
        QTest::addColumn<QString>("barcodeLeft");

        const QString mdf = QStringLiteral("TfrmMdf"), fit = QStringLiteral("TfrmSelectFit");
        // The second pick finds the line and sets it to 6 instead of adding up to 10; the
        // auxiliary quantity follows as 6/12=0.5.
        QTest::newRow("the same goods twice: one line, edited the second time")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 一号仓 6"}
            << QStringList{"HP001@一号仓 0.5/6 9 2.5 G-HP001一号仓"} << QStringList{fit, mdf, fit, mdf} << "" << "";
        // Lines are matched by number and location together. 4/12 and 2/12 are expected with
        // fifteen significant digits, as the cells show them.
        QTest::newRow("another location: another line")
            << QStringList{"pick HP001 一号仓 4", "pick HP001 二号仓 2"}
            << QStringList{"HP001@一号仓 0.333333333333333/4 9 2.5 G-HP001一号仓",
                           "HP001@二号仓 0.166666666666667/2 9 2.5 G-HP001二号仓"}
            << QStringList{fit, mdf, fit, mdf} << "" << "";
        // One piece of twelve is 1/12=0.0833333333333333 of a box. The scan goes straight to the
        // line editor, without the goods picker.
        QTest::newRow("scanned: at 出货价, ratio 12")
            << QStringList{"scan 690001 -"} << QStringList{"HP001@一号仓 0.0833333333333333/1 9 2.5 G-HP001一号仓"}
            << QStringList{mdf} << "" << "";
        // A ratio of 0 must not be divided by; the auxiliary quantity is set equal to the
        // quantity, here and for HP003, which has no ratio.
        QTest::newRow("scanned, ratio 0: one to one")
            << QStringList{"scan 690002 -"} << QStringList{"HP002@一号仓 1/1 9 1 G-HP002一号仓"} << QStringList{mdf} << ""
            << "";
        QTest::newRow("scanned, no ratio: one to one")
            << QStringList{"scan 690003 -"} << QStringList{"HP003@一号仓 1/1 9 4 G-HP003一号仓"} << QStringList{mdf} << ""
            << "";
        // A goods number works in the barcode field as well, and both ways lead to the same line.
        // Without a ratio the edited quantity 3 leaves the auxiliary quantity at 1. The 3 is more
        // than the 2 in stock and is accepted here; refusalKeepsTheBill shows that the save
        // refuses it.
        QTest::newRow("number typed, then scanned again: one line, the code kept")
            << QStringList{"scan HP003 -", "scan 690003 3"} << QStringList{"HP003@一号仓 1/3 9 4 G-HP003一号仓"}
            << QStringList{mdf, mdf} << "" << "690003";
        // No line, no editor, just the message.
        QTest::newRow("no such goods: the field emptied")
            << QStringList{"scan 999 -"} << QStringList{} << QStringList{} << "没有此货品" << "";
    }
    void pickAndScan()
    {
        QFETCH(QStringList, actions);
        QFETCH(QStringList, lines);
        QFETCH(QStringList, dialogs);
        QFETCH(QString, boxes);
        QFETCH(QString, barcodeLeft);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder shown;
        auto form = openForm(DirectSale);
        run(form.get(), actions);
        QStringList got;
        const QTableWidget *g = form->StringGrid1;
        for (int r = 0; r + 1 < g->rowCount(); ++r)
            got << QStringLiteral("%1@%2 %3/%4 %5 %6 %7")
                       .arg(cell(g, r, SaleNo), cell(g, r, SaleLocation), cell(g, r, SaleAuxQuantity),
                            cell(g, r, SaleQuantity), cell(g, r, SalePrice), cell(g, r, SaleCostPrice),
                            cell(g, r, SaleGoodsId));
        QCOMPARE(got, lines);
        // One row more than there are lines: the empty entry row must be there, also after a code
        // that was not found.
        QCOMPARE(g->rowCount(), lines.size() + 1);
        for (int r = 0; r < lines.size(); ++r)
            QCOMPARE(cell(g, r, SaleLineNo), QString::number(r + 1));
        // The form keeps its line count in the shared currentFit, apart from the grid; the two
        // must agree.
        QCOMPARE(currentFit.fitLineCount, int(lines.size()));
        QCOMPARE(m_dialogs, dialogs);
        QCOMPARE(shown.texts().join(QLatin1Char('|')), boxes);
        QCOMPARE(form->Edit14->text(), barcodeLeft);
        // The goods picker is opened by picks alone, so its globals say nothing about a scan and
        // are checked only when the first action is a pick.
        if (actions.first().startsWith(QLatin1String("pick"))) {
            QCOMPARE(fitPickerTarget, 5);
            QCOMPARE(fitPriceBasis, 1);
        }
        // Without a line the editor was not opened, and its mode could be left over from an
        // earlier test.
        if (!lines.isEmpty())
            QCOMPARE(lineEditorMode, 6);
    }

    // A 成品入库单 imported twice adds its lines twice, after an equal picked
    // line, unmerged, unedited, without goods ID or purchase price.
    void importedUnmerged()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        addFinishedGoodsBill(okvtest::TestDatabase::fixture(), QStringLiteral("F1"), QStringLiteral("CPRK-240301-001"),
                             {QStringLiteral("HP001 六角螺栓 一号仓 10 2"), QStringLiteral("HP002 垫片 一号仓 4 1.5")});
        auto form = openForm(SaleOrder);
        // The customer comes first, so the picked line and the imported ones are entered with the
        // factor 0.9.
        pickCustomer(form.get(), QStringLiteral("KH001"));
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("1"));
        // Drops the pickers and the editor used so far. The list compared below then proves that
        // importing opens the bill picker alone, and no line editor.
        m_dialogs.clear();
        m_bill = QStringLiteral("CPRK-240301-001");
        QTest::mouseClick(form->SpeedButton11, Qt::LeftButton);
        QTest::mouseClick(form->SpeedButton11, Qt::LeftButton);
        QCOMPARE(m_pickerCaption, QStringLiteral("选择成品入库单"));
        QCOMPARE(m_pickerPrompt, QStringLiteral("双击选择成品入库单"));
        QCOMPARE(billPickerMode, 3);
        QCOMPARE(m_dialogs, (QStringList{"TfrmSelectPuch", "TfrmSelectPuch"}));
        // Imported lines keep the price of their bill, 2 and 1.5, instead of 出货价 9, and take the
        // customer's discount: 10x2=20 gives 18, 4x1.5=6 gives 5.4.
        QCOMPARE(saleLines(form->StringGrid1),
                 (QStringList{"HP001@一号仓 0.9 1x9=9>8.1", "HP001@一号仓 0.9 10x2=20>18", "HP002@一号仓 0.9 4x1.5=6>5.4",
                              "HP001@一号仓 0.9 10x2=20>18", "HP002@一号仓 0.9 4x1.5=6>5.4"}));
        // Starts at 1 because row 0 is the picked line, which does have a goods ID and a purchase
        // price.
        for (int r = 1; r < 5; ++r) {
            QVERIFY(cell(form->StringGrid1, r, SaleGoodsId).isEmpty());
            QVERIFY(cell(form->StringGrid1, r, SaleCostPrice).isEmpty());
            QCOMPARE(cell(form->StringGrid1, r, SaleLineNo), QString::number(r + 1));
        }
        // 8.1 for the picked line and twice 18+5.4 for the imports: 8.1+46.8=54.9.
        QCOMPARE(form->Edit9->text(), QStringLiteral("54.9"));
        // The quantities added up: 1+10+4+10+4.
        QCOMPARE(form->Label22->text(), QStringLiteral("29"));
        // The lines fill rows 0 to 4, so the cursor stands on the empty row where the next line
        // would go.
        QCOMPARE(form->StringGrid1->currentRow(), 5);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QCOMPARE(currentFit.fitLineCount, 5);
    }

    // 删除 blanks the line and takes it off the totals: its 折后金额 in an
    // order or sale, its 金额 in a return.
    void deleteLine_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("totalAfter");
        // HP002 is left over, two pieces at 9. A sale takes it after discount, 18x0.9=16.2, a
        // return takes its 金额, 18.
        QTest::newRow("sale") << 3 << "16.2";
        QTest::newRow("return") << 2 << "18";
    }
    void deleteLine()
    {
        QFETCH(int, mode);
        QFETCH(QString, totalAfter);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(mode);
        pickCustomer(form.get(), QStringLiteral("KH001")); // 0.9
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        scanInto(form->Edit14, QStringLiteral("690002"), QStringLiteral("2"));
        // A figure that no computation gives: that it is still 1 after the refused question shows
        // that the totals were not touched.
        retype(form->Edit10, QStringLiteral("1"));
        clickGridRow(form->StringGrid1, 0);
        // One No is queued for the first question. The second finds the queue empty and gets the
        // recorder's own answer, which lets the deletion go ahead.
        boxes.answers = {QMessageBox::No};
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(saleLines(form->StringGrid1).size(), 2);
        QCOMPARE(form->Edit10->text(), QStringLiteral("1"));
        clickGridRow(form->StringGrid1, 0);
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton);
        QCOMPARE(boxes.texts(), (QStringList{"您确实要删除吗?", "您确实要删除吗?"}));
        QCOMPARE(boxes.boxes.last().title, QStringLiteral("系统提示"));
        QCOMPARE(saleLines(form->StringGrid1).first(), QStringLiteral("-"));
        for (int c = 1; c < SaleColumnCount; ++c)
            QVERIFY(cell(form->StringGrid1, 0, c).isEmpty());
        // Two line rows and the entry row: the deleted line keeps its place, and the count in
        // currentFit goes on including it. Code that walks the lines has to pass over blank rows.
        QCOMPARE(form->StringGrid1->rowCount(), 3);
        QCOMPARE(currentFit.fitLineCount, 2);
        QCOMPARE(form->Edit9->text(), totalAfter);
        QCOMPARE(form->Edit19->text(), QStringLiteral("18"));
        // 0 again although 1 had been typed into 实收款: the deletion brings the received amount back
        // in line with the new total.
        QCOMPARE(form->Edit20->text(), QStringLiteral("0"));
        QCOMPARE(form->Label22->text(), QStringLiteral("2"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->Edit1));
        // The next line goes below the blanked one.
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"), QStringLiteral("1"));
        // The blank row is not filled again: HP003 gets the third row, index 2.
        QCOMPARE(saleLines(form->StringGrid1).size(), 3);
        QCOMPARE(cell(form->StringGrid1, 2, SaleNo), QStringLiteral("HP003"));
    }

    // 清空: an empty bill under the same number; 条码/编号, 货品折扣 and the
    // choice stay.
    void clearKeepsTheNumber()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        auto form = openForm(DirectSale);
        const QString number = form->Edit1->text();
        fillHeader(form.get());
        // Each staff box lists the employees of its role, read when it was entered.
        const auto items = [](const QComboBox *c) {
            QStringList l;
            for (int i = 0; i < c->count(); ++i)
                l << c->itemText(i);
            return l;
        };
        // The 经办人 box offers the whole staff, the other four just the one employee who has the
        // flag.
        QCOMPARE(items(form->ComboBox1), (QStringList{"E01.张三", "E02.李四", "E03.王五"}));
        QCOMPARE(items(form->ComboBox2), QStringList{"E02.李四"});
        QCOMPARE(items(form->ComboBox3), QStringList{"E03.王五"});
        QCOMPARE(items(form->ComboBox4), QStringList{"E02.李四"});
        QCOMPARE(items(form->ComboBox5), QStringList{"E03.王五"});
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        // From here on each field gets a value different from its starting one, so the checks
        // after 清空 can tell a field that was reset from one that was never changed.
        QTest::mouseClick(form->RadioButton2, Qt::LeftButton);
        retype(form->Edit18, QStringLiteral("0.8"));
        retype(form->Edit14, QStringLiteral("6900"));
        retype(form->Edit12, QStringLiteral("5"));
        retype(form->Edit13, QStringLiteral("FP01"));
        retype(form->Edit2, QStringLiteral("2024-01-02"));
        form->CheckBox1->setChecked(true);
        // 36x0.8: with 货品折扣 chosen, the typed 0.8 replaces the customer's 0.9 on the line already
        // entered.
        QCOMPARE(form->Edit9->text(), QStringLiteral("28.8"));
        QTest::mouseClick(form->SpeedButton10, Qt::LeftButton);
        QCOMPARE(form->Edit1->text(), number);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        for (QLineEdit *e : {form->Edit9, form->Edit10, form->Edit20, form->Edit12})
            QCOMPARE(e->text(), QStringLiteral("0"));
        for (QComboBox *c : {form->ComboBox1, form->ComboBox2, form->ComboBox3, form->ComboBox4, form->ComboBox5}) {
            QVERIFY2(c->currentText().isEmpty(), qPrintable(c->objectName()));
            // The list itself is emptied too, not just the choice; it is read again when the box
            // is next entered.
            QCOMPARE(c->count(), 0);
        }
        for (QLineEdit *e : {form->Edit3, form->Edit4, form->Edit5, form->Edit6, form->Edit7, form->Edit8, form->Edit13,
                             form->Edit16, form->Edit17})
            QVERIFY2(e->text().isEmpty(), qPrintable(e->objectName()));
        QCOMPARE(form->Edit15->text(), QStringLiteral("1"));
        QVERIFY(!form->CheckBox1->isChecked());
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(form->Edit2->text(), today);
        QCOMPARE(form->Edit11->text(), today);
        // The three checks from here on are for what stays: a clerk going on with the next bill
        // keeps the code, the goods discount and the choice.
        QCOMPARE(form->Edit14->text(), QStringLiteral("6900"));
        QCOMPARE(form->Edit18->text(), QStringLiteral("0.8"));
        QVERIFY(form->RadioButton2->isChecked());
    }

    // The keyboard chain: Enter, Down and Right forward opening each
    // field's picker, Left and Up back; the staff boxes take no typing.
    void keyChain()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        // The customer picker comes up in the course of the keys, so its answer is laid out
        // beforehand.
        m_customer = QStringLiteral("KH001");
        auto form = openForm(DirectSale);
        form->Edit1->setFocus();
        // The order of the fields, each the target of the key pressed in the one before. A field
        // added to the form's chain has to be added here, and its picker to the list of dialogs
        // below.
        const QStringList walk = {"Edit1",  "Edit2",  "ComboBox1", "ComboBox2", "Edit8",     "Edit3",
                                  "Edit4",  "ComboBox3", "Edit5",  "Edit6",     "Edit15",    "ComboBox4",
                                  "Edit16", "Edit17", "ComboBox5", "Edit7"};
        const Qt::Key forward[] = {Qt::Key_Return, Qt::Key_Down, Qt::Key_Right};
        for (int i = 1; i < walk.size(); ++i) {
            // i % 3 takes the keys in turn, beginning with Down, so each is used in five of the
            // fifteen steps. The key goes to whatever has the focus, which means a wrong step is
            // noticed at once.
            QTest::keyClick(form->focusWidget(), forward[i % 3]);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i));
        }
        // Eight dialogs on the way: the date, the staff list for each of the five boxes, the
        // customer and the department. The checks further down skip these eight with mid(8).
        QCOMPARE(m_dialogs, (QStringList{"Txuanzeriqi", "TfrmYuanGongMuLu", "TfrmYuanGongMuLu", "TfrmChooseCustom",
                                         "TfrmYuanGongMuLu", "TfrmYuanGongMuLu", "TfrmDuty", "TfrmYuanGongMuLu"}));
        QCOMPARE(form->Edit2->text(), QStringLiteral("2024-02-29"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->Edit3->text(), QStringLiteral("KH001.东方商行"));
        QCOMPARE(form->Edit16->text(), QStringLiteral("D01.销售一部"));
        // 备注 → the grid and the goods picker; the grid opens it again.
        m_picks << goodsRowKey(db(), QStringLiteral("HP003"), QStringLiteral("一号仓"));
        QTest::keyClick(form->Edit7, Qt::Key_Right);
        // HP003 is picked, and the line editor is then cancelled, since no quantity was set.
        QCOMPARE(m_dialogs.mid(8), (QStringList{"TfrmSelectFit", "TfrmMdf"}));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        QTest::keyClick(form->StringGrid1, Qt::Key_Down);
        // No goods are left in m_picks, so the picker closes without a choice and no editor
        // follows.
        QCOMPARE(m_dialogs.mid(10), QStringList{"TfrmSelectFit"});
        QTest::keyClick(form->StringGrid1, Qt::Key_Up);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->Edit7));
        for (int i = walk.size() - 1; i > 0; --i) {
            form->findChild<QWidget *>(walk.at(i))->setFocus();
            // Left and Up take turns: Left at odd positions, Up at even ones.
            QTest::keyClick(form->focusWidget(), i % 2 ? Qt::Key_Left : Qt::Key_Up);
            QCOMPARE(form->focusWidget()->objectName(), walk.at(i - 1));
        }
        // There is nothing before the first field, so the focus stays.
        QTest::keyClick(form->Edit1, Qt::Key_Left);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->Edit1));
        // Below the grid.
        const QStringList footer = {"Edit18", "Edit14", "Edit9", "Edit10", "Edit20", "Edit12", "Edit11", "Edit13"};
        form->Edit18->setFocus();
        for (int i = 1; i < footer.size(); ++i) {
            QTest::keyClick(form->focusWidget(), i == 1 ? Qt::Key_Return : Qt::Key_Down);
            QCOMPARE(form->focusWidget()->objectName(), footer.at(i));
        }
        for (int i = footer.size() - 1; i > 0; --i) {
            QTest::keyClick(form->focusWidget(), Qt::Key_Up);
            QCOMPARE(form->focusWidget()->objectName(), footer.at(i - 1));
        }
        // Left in the first footer field leads back up to the grid.
        QTest::keyClick(form->Edit18, Qt::Key_Left);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        // The staff boxes ignore typed keys.
        form->ComboBox1->setFocus();
        // A typed letter must neither change the chosen clerk nor move the focus; the text was put
        // there by the staff picker further up.
        QTest::keyClicks(form->ComboBox1, QStringLiteral("x"));
        QCOMPARE(form->ComboBox1->currentText(), QStringLiteral("E01.张三"));
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->ComboBox1));
    }

    // In a return the hidden fields are passed over: 条码/编号 goes back to
    // the grid and 挂账金额 on to the save button.
    void returnKeys()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        auto form = openForm(SaleReturn);
        // In the other modes 货品折扣 lies between the grid and this field; a return hides it, and
        // giving it the focus would leave the clerk without a cursor.
        QTest::keyClick(form->Edit14, Qt::Key_Left);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->StringGrid1));
        form->Edit20->setFocus();
        // The freight and invoice fields that follow in a sale are hidden here, so Enter goes
        // straight to the save button.
        QTest::keyClick(form->Edit20, Qt::Key_Return);
        QCOMPARE(form->focusWidget(), static_cast<QWidget *>(form->SpeedButton9));
    }

    // A save per mode through the form: the notice, the bill in its table
    // under its number, the print of the stored bill when ticked, and the
    // form reset under a new number.
    void savePerMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<bool>("byEnter"); // Enter in 发票号
        QTest::addColumn<QString>("notice");
        QTest::addColumn<QString>("table");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("title");
        QTest::addColumn<double>("stockAfter"); // HP001 一号仓, 50 before
        // An order moves no stock, so 50 stays. The return below adds its 4 pieces (54), and the
        // sale takes them out (46).
        QTest::newRow("order") << 1 << false << "销售订单保存成功！" << "销售订单" << "XSDD-240301-001"
                               << "甲货品销售订单" << 50.0;
        QTest::newRow("return") << 2 << false << "销售退货单保存成功！" << "销售退货单" << "XSTH-240301-001"
                                << "甲销售退货单" << 54.0;
        QTest::newRow("sale, Enter in 发票号") << 3 << true << "销售单保存成功！" << "销售单" << "XSCK-240301-001"
                                           << "甲货品销售单" << 46.0;
    }
    void savePerMode()
    {
        QFETCH(int, mode);
        QFETCH(bool, byEnter);
        QFETCH(QString, notice);
        QFETCH(QString, table);
        QFETCH(QString, number);
        QFETCH(QString, title);
        QFETCH(double, stockAfter);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(mode);
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("2"));
        retype(form->Edit10, QStringLiteral("40"));
        form->CheckBox1->setChecked(true);
        if (byEnter) {
            // Enter in the invoice number, the last field of the chain, saves like the button. It
            // is used for the sale alone.
            retype(form->Edit13, QStringLiteral("FP-01"));
            QTest::keyClick(form->Edit13, Qt::Key_Return);
        } else {
            QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        }
        // Exactly one box: the notice. A print that failed would add a second one, as
        // failedPrintStillClears shows.
        QCOMPARE(boxes.texts(), QStringList{notice});
        QCOMPARE(boxes.boxes.first().title, QStringLiteral("Quillon仓库管理"));
        QCOMPARE(boxes.boxes.first().icon, msg::Icon::Information);

        const QVariantMap h = okvtest::readRow(db(), QStringLiteral("select * from ") + table);
        QCOMPARE(h.value("单据编号").toString(), number);
        // The ID the form left in currentBillId is the one stored; the lines are then looked up by
        // it and not by the number.
        QCOMPARE(h.value("ID").toString(), currentBillId);
        QCOMPARE(currentBillId.size(), 18);
        QCOMPARE(h.value("销售单位").toString(), QStringLiteral("D01.销售一部"));
        QCOMPARE(h.value("单位编号").toString(), QStringLiteral("KH001"));
        QCOMPARE(h.value("备注").toString(), QStringLiteral("加急'送"));
        QCOMPARE(okvtest::count(db(), QStringLiteral("select count(*) from ") + saleLineTable(mode)
                                          + QStringLiteral(" where ID = '") + currentBillId + QStringLiteral("'")),
                 2);
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'"))
                     .toDouble(),
                 stockAfter);
        // An open stock view hears of a stock change once.
        QCOMPARE(m_stockNotices, mode == SaleOrder ? 0 : 1);

        // The stored bill printed, then the form reset.
        QCOMPARE(m_previews, 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo1")).value(0), title);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), number);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), (QStringList{"六角螺栓", "垫片"}));
        // The first twelve characters, such as "XSCK-240301-", are kept and the running number
        // goes up by one.
        QCOMPARE(form->Edit1->text(), number.left(12) + QStringLiteral("002"));
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(currentFit.fitLineCount, 0);
        for (QLineEdit *e : {form->Edit9, form->Edit10, form->Edit20})
            QCOMPARE(e->text(), QStringLiteral("0"));
        QVERIFY(form->Edit3->text().isEmpty());
        QVERIFY(form->ComboBox1->currentText().isEmpty());
        QVERIFY(!form->CheckBox1->isChecked());

        // Saved again at once: nothing left to save.
        boxes.boxes.clear();
        // The second press finds an empty bill and is refused, so a double click on the button
        // cannot store the bill twice; the count below stays 1.
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{"请输入货品"});
        QCOMPARE(countOf(db(), table), 1);
    }

    // A colleague's sale takes the number the form shows, after the form
    // opened and before 售出: the sale is stored under the next number, which
    // the notice names beside the one shown and the print shows.
    void numberTakenMeanwhileIsNamed()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(DirectSale);
        // The number is settled when the form opens but not reserved: the row inserted further
        // down can still take it.
        QCOMPARE(form->Edit1->text(), QStringLiteral("XSCK-240301-001"));
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        QTest::mouseClick(form->CheckBox1, Qt::LeftButton);
        QVERIFY(form->CheckBox1->isChecked());
        // Written through the fixture's connection, behind the form's back. The row has just what
        // makes the number count as used.
        execute(fixture(), QStringLiteral("insert into 销售单 (单据编号, ID, 日期) values ('XSCK-240301-001', 'COLLEAGUE', '2024-03-01')"));
        retype(form->Edit10, QStringLiteral("36"));
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);

        QCOMPARE(boxes.texts(),
                 QStringList{"销售单保存成功！单据编号为XSCK-240301-002（原显示的XSCK-240301-001已被其他单据使用）"});
        // Looked up by the ID, because the colleague's bill is in the same table under the number
        // the form had shown.
        QCOMPARE(scalar(db(), QStringLiteral("select 单据编号 from 销售单 where ID = :id"), {{"id", currentBillId}}).toString(),
                 QStringLiteral("XSCK-240301-002"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), QStringLiteral("XSCK-240301-002"));
        // 001 is the colleague's and 002 this sale, so the form goes on to 003.
        QCOMPARE(form->Edit1->text(), QStringLiteral("XSCK-240301-003"));
    }

    // The form open across a restore that took a colleague's sale under the
    // number the form shows: 售出 stores the sale under that freed number,
    // and the box that tells the save tells the restore first, its line
    // marked as the number of the bill just saved here.
    void numberFreedByARestoreIsMarked()
    {
        QTemporaryDir state;
        const QByteArray ownState = qgetenv("XDG_STATE_HOME");
        // What a workstation remembers of restores is kept below this directory. A temporary one
        // keeps the test apart from the memory of the account it runs under, and forgetRunMemory
        // drops what the process has already read.
        qputenv("XDG_STATE_HOME", QFile::encodeName(state.path()));
        okv::restore::forgetRunMemory();
        // Runs when the test is left at a failed check as well. It is declared after state and
        // ownState, so it is run before either of them is destroyed.
        const auto back = qScopeGuard([&ownState] {
            okv::views::tellRestores(nullptr);
            okv::forgetToldBills();
            qputenv("XDG_STATE_HOME", ownState);
            okv::restore::forgetRunMemory();
        });
        // init does not empty the two restore tables; an entry from elsewhere would be told as a
        // further restore.
        execute(fixture(), QStringLiteral("delete from 数据恢复记录"));
        execute(fixture(), QStringLiteral("delete from 数据恢复单据"));
        // A workstation that knew the database before the restore.
        QVERIFY(okv::restore::adoptDatabase(okv::restore::databaseKey(db()), {}));
        okv::views::tellRestores(m_main.get());
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(DirectSale);
        QCOMPARE(form->Edit1->text(), QStringLiteral("XSCK-240301-001"));
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        retype(form->Edit10, QStringLiteral("36"));
        // Meanwhile a colleague's sale took the number, and a restore took the sale.
        execute(fixture(), QStringLiteral("insert into 数据恢复记录 (恢复时间, 备份时间, 恢复标识) "
                                          "values ('2024-03-01 09:00:00', '2024-03-01 08:00:00', 'R1')"));
        // The lost sale is listed here and is not in 销售单, so its number is free again although it
        // had been given out once.
        execute(fixture(), QStringLiteral("insert into 数据恢复单据 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                          "values ('R1', '销售单', 'XSCK-240301-001', '2024-03-01', '西山商行', 18, 'COLLEAGUE')"));
        // Met by the save's own BEGIN on a server.
        okv::noteRestoreMet();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);

        // Two boxes, in this order: the restore is told before the save is confirmed.
        QCOMPARE(boxes.texts().size(), 2);
        // Only the end is compared: the line of the lost bill with its amount as 18.00 and the
        // remark that this number now belongs to another bill.
        QVERIFY2(boxes.texts().first().endsWith(
                     QStringLiteral("\n销售单 XSCK-240301-001，日期 2024-03-01，西山商行，金额 18.00（此编号现已是本机刚保存的另一张单据）")),
                 qPrintable(boxes.texts().first()));
        QCOMPARE(boxes.texts().last(), QStringLiteral("销售单保存成功！"));
        QCOMPARE(scalar(db(), QStringLiteral("select 单据编号 from 销售单 where ID = :id"), {{"id", currentBillId}}).toString(),
                 QStringLiteral("XSCK-240301-001"));
    }

    // 售出 pressed again, the server back, after the form could not tell
    // whether the sale was saved (COMMIT's answer lost, the server out of
    // reach; the server stored it). The same sale: named as saved, and the
    // form settles as after a save: the stored sale printed, the form reset,
    // a new number. After 清空, which keeps the number, whatever is typed is
    // a new sale, the same goods too: never "已保存", but a sale of its own
    // under the next number.
    void savePressedAgainAfterUnknownOutcome_data()
    {
        // otherGoods matters only together with cleared; the first row presses the button again on
        // the untouched form.
        QTest::addColumn<bool>("cleared");
        QTest::addColumn<bool>("otherGoods");
        QTest::newRow("the same sale") << false << false;
        QTest::newRow("other goods after 清空") << true << true;
        QTest::newRow("the same goods after 清空") << true << false;
    }

    void savePressedAgainAfterUnknownOutcome()
    {
        QFETCH(bool, cleared);
        QFETCH(bool, otherGoods);
        if (okvtest::engine() == Driver::SQLite)
            QSKIP("SQLite commits inside the process: no answer to COMMIT can be lost.");
        const ServerAddress server = serverAddress(m_db->settings().server);
        // The relay stands between the program and the server, so the test can drop the answer to
        // a COMMIT that the server has already carried out.
        okvtest::CommitRelay relay(server.host.toStdString(), server.port);
        ConnectionSettings relayed = m_db->programSettings();
        relayed.server = QStringLiteral("127.0.0.1:%1").arg(relay.port());
        // Opened under the same connection name, so the form uses the relay without knowing it.
        openConnection(relayed, db().connectionName());
        // Puts the direct connection back however the test ends, or the tests that follow would
        // talk to a relay that is gone. Declared after the relay, it runs while the relay still
        // exists.
        const auto direct = qScopeGuard([this] { openConnection(m_db->programSettings(), db().connectionName()); });

        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(DirectSale);
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        retype(form->Edit10, QStringLiteral("30"));
        form->CheckBox1->setChecked(true);
        // Armed just before the click: a commit made earlier, while the form was being filled,
        // would use up the cut.
        relay.cutAtNextCommit(okvtest::CommitRelay::Cut::AnswerLost);
        // With new connections refused, the form cannot look up whether the bill was stored and
        // has to say that it does not know.
        relay.refuseConnections(true);
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(relay.cuts(), 1);
        QCOMPARE(boxes.texts().size(), 1);
        QVERIFY2(boxes.texts().first().contains(QStringLiteral("不能确定单据XSCK-240301-001是否已保存")),
                 qPrintable(boxes.texts().first()));
        // As long as the outcome is open nothing is printed.
        QCOMPARE(m_previews, 0);

        relay.refuseConnections(false);
        if (cleared) {
            QTest::mouseClick(form->SpeedButton10, Qt::LeftButton);
            QCOMPARE(form->Edit1->text(), QStringLiteral("XSCK-240301-001"));
            // 清空 emptied the header, so it is filled again with the same entries. In the last data
            // row the new sale then equals the first one in everything typed, and only the
            // clearing tells them apart.
            fillHeader(form.get());
            if (otherGoods) {
                pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("2"));
                retype(form->Edit10, QStringLiteral("10"));
            } else {
                pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
                retype(form->Edit10, QStringLiteral("30"));
            }
            form->CheckBox1->setChecked(true);
        }
        // Drops the box of the first press, so the one compared next belongs to the second.
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        // The number shown after 清空 is the one the first press took.
        QCOMPARE(boxes.texts(),
                 QStringList{cleared ? QStringLiteral("销售单保存成功！单据编号为XSCK-240301-002（原显示的XSCK-240301-001已被其他单据使用）")
                                     : QStringLiteral("单据XSCK-240301-001已保存")});
        const QString shown = cleared ? QStringLiteral("XSCK-240301-002") : QStringLiteral("XSCK-240301-001");
        QStringList sales{QStringLiteral("XSCK-240301-001")};
        // Without 清空 the second press must add no bill; after it there are two, even with the same
        // goods.
        if (cleared)
            sales << QStringLiteral("XSCK-240301-002");
        QCOMPARE(okvtest::rowTexts(db(), QStringLiteral("select 单据编号 from 销售单 order by 单据编号")), sales);
        // The first sale took 4 of 50, leaving 46. A second sale of the same goods leaves 42; one
        // of HP002, or the same sale recognised again, leaves it at 46.
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP001' and 仓位 = '一号仓'"))
                     .toDouble(),
                 cleared && !otherGoods ? 42.0 : 46.0);
        // One print in total, made by the second press, for the bill named in the box.
        QCOMPARE(m_previews, 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), shown);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")),
                 QStringList{otherGoods ? QStringLiteral("垫片") : QStringLiteral("六角螺栓")});
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        QCOMPARE(form->Edit1->text(), cleared ? QStringLiteral("XSCK-240301-003") : QStringLiteral("XSCK-240301-002"));
    }

    // A refused save keeps the bill: its message, the field focused,
    // nothing stored, no print, no reset; the attempt's ID is current.
    void refusalKeepsTheBill_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("setup");
        QTest::addColumn<QString>("message");
        // Missing entries are told in an information box with its own title; the other refusals
        // come in a box without an icon, titled with appTitle. An empty focus means that the focus
        // is not checked.
        QTest::addColumn<bool>("informationBox");
        QTest::addColumn<QString>("focus");
        QTest::newRow("no 经办人") << 1 << "noclerk" << "经办人不能为空！" << true << "ComboBox1";
        QTest::newRow("no customer") << 2 << "nocustomer" << "客户名称不能为空！" << true << "Edit3";
        // Three pieces of HP003 with 2 in stock.
        QTest::newRow("over stock") << 3 << "overstock" << "第1行库存不足操作被取消" << false << "";
        // Well formed but not in the calendar: a check of the pattern alone would let it through.
        // The next row has a word that is no date at all.
        QTest::newRow("制单日期 no day") << 3 << "baddate" << "制单日期“2024-02-30”不是有效的日期，请按 2024-03-01 的格式输入。"
                                      << false << "";
        QTest::newRow("制单日期 a word") << 1 << "worddate" << "制单日期“昨天”不是有效的日期，请按 2024-03-01 的格式输入。"
                                      << false << "";
    }
    void refusalKeepsTheBill()
    {
        QFETCH(int, mode);
        QFETCH(QString, setup);
        QFETCH(QString, message);
        QFETCH(bool, informationBox);
        QFETCH(QString, focus);
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(mode);
        const QString typedDate = setup == QLatin1String("baddate")    ? QStringLiteral("2024-02-30")
                                  : setup == QLatin1String("worddate") ? QStringLiteral("昨天")
                                                                       : QString();
        // For over stock and the dates the header is complete, so nothing else can be the cause of
        // the refusal. The last branch sets the clerk and leaves the customer out.
        if (setup == QLatin1String("overstock") || !typedDate.isEmpty())
            fillHeader(form.get());
        else if (setup == QLatin1String("noclerk"))
            fillHeaderWithoutClerk(form.get());
        else
            QVERIFY(okvtest::chooseFromList(form->ComboBox1, QStringLiteral("E01.张三"), okvtest::Choose::F4Keys));
        pick(form.get(), QStringLiteral("HP003"), QStringLiteral("一号仓"),
             setup == QLatin1String("overstock") ? QStringLiteral("3") : QStringLiteral("1"));
        form->CheckBox1->setChecked(true);
        const QString number = form->Edit1->text();
        if (!typedDate.isEmpty())
            okvtest::retype(form->Edit2, typedDate); // a character at a time, 昨天 too
        // Read after typing and before the save, so the comparison shows that the refused save did
        // not correct or empty what the clerk had entered.
        const QString date = form->Edit2->text();
        const QString customer = form->Edit3->text();
        const QStringList before = saleLines(form->StringGrid1);
        boxes.boxes.clear();
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        QCOMPARE(boxes.texts(), QStringList{message});
        QCOMPARE(form->Edit2->text(), date);
        QCOMPARE(form->Edit3->text(), customer);
        QCOMPARE(boxes.boxes.first().icon, informationBox ? msg::Icon::Information : msg::Icon::None);
        QCOMPARE(boxes.boxes.first().title, informationBox ? QStringLiteral("Quillon仓库管理") : appTitle);
        if (!focus.isEmpty())
            QCOMPARE(form->focusWidget()->objectName(), focus);
        QCOMPARE(saleLines(form->StringGrid1), before);
        QCOMPARE(form->Edit1->text(), number);
        QVERIFY(form->CheckBox1->isChecked());
        // The ID is made before the bill is checked, so it is there although nothing was stored
        // under it.
        QCOMPARE(currentBillId.size(), 18);
        QCOMPARE(m_previews, 0);
        QCOMPARE(countOf(db(), saleHeaderTable(mode)), 0);
        QCOMPARE(countOf(db(), saleLineTable(mode)), 0);
        // The stock bill is checked along with the sale's own tables, and the stock of 2 below: a
        // refusal found halfway must leave none of its parts behind.
        QCOMPARE(countOf(db(), QStringLiteral("出入库单")), 0);
        QCOMPARE(scalar(db(), QStringLiteral("select 库存 from 货品目录 where 编号 = 'HP003'")).toDouble(), 2.0);
    }

    // 打印单据(&P) prints the bill as entered and writes nothing.
    void printFromTheGrid()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(SaleOrder);
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        pick(form.get(), QStringLiteral("HP002"), QStringLiteral("一号仓"), QStringLiteral("2"));
        // Deletes HP001, so the grid has a blank row in front of the remaining line; the print
        // must pass over it.
        clickGridRow(form->StringGrid1, 0);
        QTest::mouseClick(form->SpeedButton13, Qt::LeftButton); // blanked: not printed
        const QStringList before = saleLines(form->StringGrid1);
        QTest::mouseClick(form->SpeedButton15, Qt::LeftButton);
        QCOMPARE(m_previews, 1);
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo9")).value(0), form->Edit1->text());
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo33")).value(0), QStringLiteral("KH001.东方商行"));
        // HP002 alone is left: 2x9=18, times 0.9 is 16.2, which is both the line's amount and the
        // total.
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo18")), QStringList{"垫片"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo24")), QStringList{"16.2"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo35")), QStringList{"0.9"});
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo27")).value(0), QStringLiteral("16.2"));
        QCOMPARE(textsOf(m_printed, QStringLiteral("Memo28")).value(0), QStringLiteral("开票员:E03.王五"));
        // The number printed is the one shown on the form, and no bill is stored under it.
        QCOMPARE(countOf(db(), QStringLiteral("销售订单")), 0);
        QCOMPARE(saleLines(form->StringGrid1), before);
    }

    // The bill is stored when its print fails: the form is cleared and the error shown.
    void failedPrintStillClears()
    {
        okvtest::ModalRecorder modal;
        modal.handler = [this](QDialog *d) { return answerSales(d); };
        okvtest::BoxRecorder boxes;
        auto form = openForm(DirectSale);
        fillHeader(form.get());
        pick(form.get(), QStringLiteral("HP001"), QStringLiteral("一号仓"), QStringLiteral("4"));
        form->CheckBox1->setChecked(true);
        QTemporaryDir noReports;
        // An empty directory in place of the program's own, so the report file is not found.
        // cleanup puts the right one back.
        config::setExecutableDir(noReports.path());
        QTest::mouseClick(form->SpeedButton9, Qt::LeftButton);
        // The notice of the save comes first, then the error naming the report. The order tells
        // the clerk that the bill is stored and must not be entered again.
        QCOMPARE(boxes.texts().size(), 2);
        QCOMPARE(boxes.texts().at(0), QStringLiteral("销售单保存成功！"));
        QVERIFY2(boxes.texts().at(1).contains(QStringLiteral("tongyong1")), qPrintable(boxes.texts().at(1)));
        QCOMPARE(countOf(db(), QStringLiteral("销售单")), 1);
        QCOMPARE(form->StringGrid1->rowCount(), 1);
        // The next number is shown: the form was reset as after a save that printed.
        QCOMPARE(form->Edit1->text(), QStringLiteral("XSCK-240301-002"));
    }

private:
    // The header of fillHeader but 经办人.
    void fillHeaderWithoutClerk(TfrmsaleBilling *form)
    {
        // Sets one staff box and the customer; department and note stay empty. That is enough
        // here, since the missing 经办人 is the refusal expected.
        QVERIFY(okvtest::chooseFromList(form->ComboBox2, QStringLiteral("E02.李四"), okvtest::Choose::MouseClick));
        pickCustomer(form, QStringLiteral("KH001"));
    }
};

// Makes a QApplication, which the widgets need, and runs the private slots, with init and cleanup
// around every data row.
QTEST_MAIN(TestSaleForm)
#include "tst_sale_form.moc"
