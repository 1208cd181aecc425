// The bill picker as the requisition form opens it: the source bills of each
// mode and their searches, selecting a bill, importing its lines into the
// form (rows, line count, supplier code), the keys, and a receiver of mode 1.

#include "BillLines.h"
#include "BillPicker.h"
#include "FormMessages.h"
#include "PurchasingMenu.h"
#include "TestSupport.h"
#include "formMain.h"
#include "formSelectPuch.h"
#include "frmDiaobo.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>
#include <QTableWidget>
#include <QWheelEvent>
#include <QtTest>

using namespace okv;
using namespace okv::lines;
using namespace okv::purchasing;

namespace {

// Aggregate initialisation goes by position, so {"HP001", "六角螺栓", "一号仓", 10, 2, 0, 12} means
// quantity 10, price 2, no auxiliary quantity and ratio 12. The amount is not given here; addBill
// works it out.
struct Line {
    const char *no, *name, *location;
    double quantity, price, auxQuantity, ratio;
};

// `mode` must be 1, 2 or 3, because it indexes both tables below. `total` is stored as passed and
// not summed from the lines, so a caller keeps the two in step itself: P1 has 10 × 2 + 10 × 1 =
// 30. An empty `lines` leaves a header without lines.
void addBill(const QSqlDatabase &db, int mode, const QString &id, const QString &billNo, const QString &state,
             const QString &manager, const QString &supplier, double total, const QList<Line> &lines)
{
    // The three tables name the same facts by different columns (日期 or 开单日期, 供应商 or 相关单位), but the
    // placeholders are alike, so one set of values fits each statement.
    static const char *headers[] = {
        "insert into 采购单 (ID, 单据编号, 当前状态, 日期, 负责人, 供应商, 金额合计, 备注) "
        "values (:id, :no, :state, '2024-03-01', :manager, :supplier, :total, '备注')",
        "insert into 采购入库单 (ID, 单据编号, 当前状态, 开单日期, 开单人, 供应商, 合计应付, 备注) "
        "values (:id, :no, :state, '2024-03-01', :manager, :supplier, :total, '备注')",
        "insert into 成品入库单 (ID, 单据编号, 当前状态, 日期, 开单员, 相关单位, 金额合计, 摘要) "
        "values (:id, :no, :state, '2024-03-01', :manager, :supplier, :total, '备注')"};
    // Must stay in the order of `headers`, since both are indexed by mode - 1.
    static const char *lineTables[] = {"采购明细", "采购入库明细", "成品入库明细"};
    execute(db, QString::fromUtf8(headers[mode - 1]),
            {{"id", id}, {"no", billNo}, {"state", state}, {"manager", manager}, {"supplier", supplier}, {"total", total}});
    // A line belongs to its bill by carrying the bill's ID in its own ID column. Amount and
    // barcode are derived: 4 × 2.5 gives 10 and HP001 gives 69HP001, values that
    // importIntoRequisition looks for in the form. The table name goes in by arg() because SQL
    // cannot bind an identifier.
    for (const Line &l : lines)
        execute(db,
                QStringLiteral("insert into %1 (ID, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, 仓位, "
                               "供应商, 类别, 换算比率) values (:id, :no, :name, 'M8', '个', '盒', :aux, :q, :p, :amount, "
                               ":barcode, :loc, :supplier, '五金', :ratio)")
                    .arg(QString::fromUtf8(lineTables[mode - 1])),
                {{"id", id}, {"no", QString::fromUtf8(l.no)}, {"name", QString::fromUtf8(l.name)},
                 {"aux", l.auxQuantity}, {"q", l.quantity}, {"p", l.price}, {"amount", l.quantity * l.price},
                 {"barcode", QStringLiteral("69") + QString::fromUtf8(l.no)}, {"loc", QString::fromUtf8(l.location)},
                 {"supplier", supplier}, {"ratio", l.ratio}});
}

// A QTableWidget has no item for a cell that was never set; such a cell reads as empty text here
// instead of a null pointer.
QString cellText(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

// Reads the model from the top down, so comparing the result checks the order of the bills as well
// as which ones are there.
QStringList billNumbers(const TfrmSelectPuch *p)
{
    QStringList out;
    for (int r = 0; r < p->billList()->billCount(); ++r)
        out << p->billList()->field(r, PcBillNo).toString();
    return out;
}

// Types ASCII key by key; pastes a Chinese text, as a person brings it in
// from an input method.
void typeInto(QWidget *field, const QString &text)
{
    field->setFocus();
    bool ascii = true;
    // One character outside ASCII sends the whole text by paste: "O'Neil" is typed, "%五" is
    // pasted. An empty text counts as ASCII and sends no key at all, which leaves the field as it
    // was.
    for (QChar c : text)
        ascii = ascii && c.unicode() < 128;
    if (ascii)
        QTest::keyClicks(field, text);
    else
        okvtest::pasteInto(field, text);
}

// Measured on the bill number because that column is shown, while a hidden one has no area to
// click. The point is in viewport coordinates, so clicks at it must go to the grid's viewport().
QPoint rowCentre(QTableView *grid, int row)
{
    return grid->visualRect(grid->model()->index(row, PcBillNo)).center();
}

// `dy` is in eighths of a degree, so 120 is one notch. The event is sent straight to `target`,
// wherever the mouse pointer is, and has been handled when this returns.
void wheel(QWidget *target, int dy)
{
    QWheelEvent e(QPointF(5, 5), target->mapToGlobal(QPointF(5, 5)), QPoint(), QPoint(0, dy), Qt::NoButton,
                  Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(target, &e);
}

// Counts the lines that reach it as the goods receipt form would take them.
class LineCatcher : public QObject {
public:
    // One entry for each line received, as "编号@line count", for example "HP002@2".
    QStringList numbers;

protected:
    bool event(QEvent *e) override
    {
        // The message announces a line whose data is in the global currentFit, so it is read here,
        // at delivery; by the next line it may have been overwritten. The count recorded shows
        // that it was already raised when the message came.
        if (isFormMessage(e, WM_BILL_LINE_IMPORTED)) {
            numbers << currentFit.fitNo + QLatin1Char('@') + QString::number(currentFit.fitLineCount);
            return true;
        }
        return QObject::event(e);
    }
};
// Looked up anew by the receiver function registered in initTestCase. As a QPointer it turns null
// when the catcher is destroyed, so that function then answers null and not a stale address.
QPointer<LineCatcher> frmPuStoreStandIn;

} // namespace

// The database, its bills and the main window last for the whole run, while the modal recorder and
// the requisition form are renewed for each test. runPicker stores a test's action and opens the
// picker; the handler set in init() runs the action inside it and notes whether it stayed open. A
// failed QCOMPARE inside an action leaves only the action, so the checks after runPicker still
// run.
class TestSelectPuch : public QObject {
    Q_OBJECT
    std::unique_ptr<okvtest::TestDatabase> m_db;
    std::unique_ptr<TfrmMain> m_main;
    std::unique_ptr<okvtest::ModalRecorder> m_modal;
    std::unique_ptr<TfrmDiaobo> m_form;
    // What the test does in the open picker; it sees the picker shown and active.
    std::function<void(TfrmSelectPuch *)> m_act;
    // Whether the action left the picker open, taken before the handler hides it.
    bool m_pickerOpenAfter = false;
    QSqlDatabase db() const { return m_db->db(); }
    QSqlDatabase fixture() const { return m_db->fixture(); }

    // The requisition form (车间领用) as the menu opens it.
    TfrmDiaobo *openRequisition()
    {
        billKind = 1;
        m_form = std::make_unique<TfrmDiaobo>();
        // The global points at the object that m_form owns, so the two are cleared together in
        // cleanup().
        frmDiaobo = m_form.get();
        m_form->show();
        // qFail is called directly because QVERIFY returns without a value, which a function
        // returning a pointer cannot do.
        if (!QTest::qWaitForWindowActive(m_form.get()))
            QTest::qFail("the form did not become active", __FILE__, __LINE__);
        return m_form.get();
    }

    // Opens the picker of `mode` as its opener does and runs `act` in it:
    // modes 2 and 3 by the requisition form's buttons, mode 1 as the goods
    // receipt form will.
    void runPicker(int mode, std::function<void(TfrmSelectPuch *)> act)
    {
        // Must be set before the picker opens, since the handler calls it during the opening.
        m_act = std::move(act);
        // A test may open the picker more than once; names kept from an earlier opening would
        // break the comparison with a single one below.
        m_modal->shown.clear();
        if (mode == 1) {
            billPickerMode = 1;
            selectPuchOpener(QStringLiteral("选择采购单"), QStringLiteral("双击选择采购单"));
        } else {
            // A form that is already open is used again, so a second import in the same test adds
            // to the rows of the first.
            TfrmDiaobo *form = m_form ? m_form.get() : openRequisition();
            QPushButton *button = mode == 2 ? form->BitBtn2 : form->BitBtn3;
            // A hidden or disabled button would ignore the click; checking it first makes the
            // failure show its cause.
            QVERIFY(button->isVisible() && button->isEnabled());
            QTest::mouseClick(button, Qt::LeftButton);
        }
        // Exactly one dialog may have come up, so a message box beside the picker fails the test
        // too.
        QCOMPARE(m_modal->shown, QStringList{"frmSelectPuch"});
        QCOMPARE(billPickerMode, mode);
    }

private slots:
    void initTestCase()
    {
        // A skip in initTestCase skips all the test functions of the class.
        if (!okvtest::engineAvailable())
            QSKIP("PostgreSQL test server not configured");
        m_db = std::make_unique<okvtest::TestDatabase>();
        appTitle = QStringLiteral("仓库系统");
        m_main = std::make_unique<TfrmMain>();
        frmMain = m_main.get();
        registerPurchasingMenu(m_main.get());
        // Registered once as a function, not as an object, because the catcher exists only during
        // receiverOfMode1.
        okv::billpicker::registerLineReceiver(1, [] { return static_cast<QObject *>(frmPuStoreStandIn.data()); });

        Transaction t(fixture());
        // The names are chosen for their edges: a quote in DW003, a "." inside DW004, and DW005,
        // whose name is the beginning of DW001's, so that only a comparison of whole names gives
        // one answer.
        execute(fixture(), QStringLiteral("insert into 往来单位 (ID, 单位名称) values ('DW001', '东方五金'), ('DW002', '西山机械'), "
                                     "('DW003', :quoted), ('DW004', '华.东'), ('DW005', '东方')"),
                {{"quoted", QStringLiteral("O'Neil五金")}});
        addBill(fixture(), 1, "P1", "CG-240301-001", "已审核", "张三", "DW001.东方五金", 30,
                {{"HP001", "六角螺栓", "一号仓", 10, 2, 0, 12}, {"HP002", "垫片", "二号仓", 10, 1, 0, 0}});
        // 作废 keeps this bill out of the mode 1 lists, although a search for 张三 would otherwise
        // find it.
        addBill(fixture(), 1, "P2", "CG-240301-002", "作废", "张三", "DW001.东方五金", 4, {{"HP003", "弹簧", "一号仓", 1, 4, 0, 0}});
        addBill(fixture(), 1, "P3", "CG-240302-003", "已审核", "李四", "DW002.西山机械", 12.5,
                {{"HP003", "弹簧", "一号仓", 5, 2.5, 0, 0}});
        addBill(fixture(), 2, "R1", "CGJH-240301-001", "已入库", "E01.张三", "DW002.西山机械", 20,
                {{"HP001", "六角螺栓", "一号仓", 4, 2.5, 0.5, 8}, {"HP002", "垫片", "一号仓", 10, 1, 0, 0}});
        addBill(fixture(), 2, "R2", "CGJH-240301-002", "已入库", "E02.王五", "DW003.O'Neil五金", 5,
                {{"HP004", "螺母", "二号仓", 5, 1, 0, 0}});
        // 待审核 is not listed in mode 2, so the rows of the full list are R1, R2, R4 and R5,
        // numbered 0 to 3. The row numbers used in the tests below rest on this.
        addBill(fixture(), 2, "R3", "CGJH-240301-003", "待审核", "E01.张三", "DW002.西山机械", 7, {{"HP005", "铆钉", "一号仓", 7, 1, 0, 0}});
        // The bill without lines, with a supplier name that itself contains a ".".
        addBill(fixture(), 2, "R4", "CGJH-240302-004", "已入库", "E01.张三", "DW004.华.东", 0, {});
        // DW009 is not among the rows of 往来单位, so importing this bill finds no supplier code. The
        // "%" in the name is there for the literal search.
        addBill(fixture(), 2, "R5", "CGJH-240302-005", "已入库", "E02.王五", "DW009.百分%五金", 3, {{"HP006", "垫圈", "一号仓", 3, 1, 0, 0}});
        addBill(fixture(), 3, "F1", "CPRK-240301-001", "已审核", "E03.钱七", "D01.装配车间", 8,
                {{"CP001", "支架", "成品仓", 2, 4, 0, 0}});
        addBill(fixture(), 3, "F2", "CPRK-240301-002", "待审核", "E03.钱七", "D01.装配车间", 9, {{"CP002", "底座", "成品仓", 1, 9, 0, 0}});
        addBill(fixture(), 3, "F3", "CPRK-240302-003", "已审核", "E04.周八", "D02.喷涂车间", 6, {{"CP003", "盖板", "成品仓", 3, 2, 0, 0}});
        t.commit();
    }

    void init()
    {
        m_modal = std::make_unique<okvtest::ModalRecorder>();
        // Stands in for the modal loop of the dialogs. Any dialog other than the picker is
        // answered with Rejected at once.
        m_modal->handler = [this](QDialog *d) {
            auto *picker = qobject_cast<TfrmSelectPuch *>(d);
            if (!picker)
                return int(QDialog::Rejected);
            // Focus and key handling need a shown, active window, and the recorder's caller
            // expects an answer, so the handler shows the picker itself and waits.
            picker->show();
            picker->activateWindow();
            if (!QTest::qWaitForWindowActive(picker))
                QTest::qFail("the picker did not become active", __FILE__, __LINE__);
            if (m_act)
                m_act(picker);
            // Has to be read before hide(), after which it would be false in each case.
            m_pickerOpenAfter = picker->isVisible();
            picker->hide();
            // Rejected is answered after an import too; the tests still find the imported rows in
            // the form.
            return int(QDialog::Rejected);
        };
        // The line count is global and grows with each import, and the tests compare it with
        // absolute numbers, so it starts from zero each time.
        currentFit = repairFit{};
        // A marker that tells "not written" from "written as empty": nothingToImport expects it
        // untouched, while an import with an unknown supplier must replace it with "".
        currentCustom.partnerCode = QStringLiteral("unchanged");
        m_pickerOpenAfter = false;
    }

    void cleanup()
    {
        // The stored action may refer to local variables of the finished test, so it must not
        // outlive it.
        m_act = nullptr;
        m_form.reset();
        frmDiaobo = nullptr;
        m_modal.reset();
    }

    void cleanupTestCase()
    {
        // Goes before the main window and the database, which are taken down in the reverse order
        // of their creation. Deleting null does nothing if no test opened the picker.
        delete frmSelectPuch.data(); // the picker stays, hidden, until its next opening
        m_main.reset();
        frmMain = nullptr;
        m_db.reset();
    }

    // Each mode lists its own bills in the state it imports from, and each
    // search kind searches its own column, the text taken literally.
    void listsAndSearches_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("bills");
        QTest::addColumn<int>("lines"); // rows in the lines grid: those of the first bill
        QTest::addColumn<QString>("total"); // 合计 of the first bill

        QTest::newRow("1 all") << 1 << "显示全部" << "" << QStringList{"CG-240301-001", "CG-240302-003"} << 2 << "30";
        // 西山 occurs only in P3's supplier; both bills are expected because 显示全部 takes no notice of
        // the text.
        QTest::newRow("1 all ignores text") << 1 << "显示全部" << "西山" << QStringList{"CG-240301-001", "CG-240302-003"} << 2 << "30";
        // The text may stand anywhere in the number: "0302" is found inside CG-240302-003.
        QTest::newRow("1 bill no") << 1 << "按单据编号查询" << "0302" << QStringList{"CG-240302-003"} << 1 << "12.5";
        QTest::newRow("1 supplier") << 1 << "按供应商查询" << "西山" << QStringList{"CG-240302-003"} << 1 << "12.5";
        QTest::newRow("1 manager") << 1 << "按经办人查询" << "张三" << QStringList{"CG-240301-001"} << 2 << "30";
        QTest::newRow("2 all") << 2 << "显示全部" << ""
                               << QStringList{"CGJH-240301-001", "CGJH-240301-002", "CGJH-240302-004", "CGJH-240302-005"}
                               << 2 << "20";
        // The first bill found is R4, which has no lines and a total of 0, hence the empty lines
        // grid.
        QTest::newRow("2 bill no") << 2 << "按单据编号查询" << "0302" << QStringList{"CGJH-240302-004", "CGJH-240302-005"} << 0 << "0";
        QTest::newRow("2 supplier quote") << 2 << "按供应商查询" << "O'Neil" << QStringList{"CGJH-240301-002"} << 1 << "5";
        // As a wildcard "%五" would also match R2's O'Neil五金; taken literally it leaves R5 alone.
        QTest::newRow("2 supplier percent") << 2 << "按供应商查询" << "%五" << QStringList{"CGJH-240302-005"} << 1 << "3";
        // As a wildcard "_" would match any supplier that is not empty; literally it occurs in
        // none.
        QTest::newRow("2 supplier underscore") << 2 << "按供应商查询" << "_" << QStringList{} << 0 << "";
        QTest::newRow("2 manager") << 2 << "按经办人查询" << "王五" << QStringList{"CGJH-240301-002", "CGJH-240302-005"} << 1 << "5";
        // 西山 is in R1's supplier but in no manager's name, so a search of the wrong column would
        // show up here.
        QTest::newRow("2 manager is not supplier") << 2 << "按经办人查询" << "西山" << QStringList{} << 0 << "";
        QTest::newRow("3 all") << 3 << "显示全部" << "" << QStringList{"CPRK-240301-001", "CPRK-240302-003"} << 1 << "8";
        // Finished goods bills have no 供应商 column; the supplier kind searches 相关单位 instead.
        QTest::newRow("3 unit") << 3 << "按供应商查询" << "喷涂" << QStringList{"CPRK-240302-003"} << 1 << "6";
        QTest::newRow("3 manager") << 3 << "按经办人查询" << "钱七" << QStringList{"CPRK-240301-001"} << 1 << "8";
    }

    void listsAndSearches()
    {
        QFETCH(int, mode);
        QFETCH(QString, kind);
        QFETCH(QString, text);
        QFETCH(QStringList, bills);
        QFETCH(int, lines);
        QFETCH(QString, total);
        runPicker(mode, [&](TfrmSelectPuch *p) {
            static const QString prompts[] = {QStringLiteral("双击选择采购单"), QStringLiteral("双击选择采购入库单"),
                                              QStringLiteral("双击选择成品入库单")};
            // mid(2) drops the leading 双击, so the prompt 双击选择采购单 gives the title 选择采购单.
            QCOMPARE(p->windowTitle(), QString(prompts[mode - 1]).mid(2));
            QCOMPARE(p->Label1->text(), prompts[mode - 1]);
            // Nothing is chosen for 显示全部, so those rows also check that the picker opens with it,
            // though the same hidden picker was left on another kind by an earlier row.
            if (kind != QStringLiteral("显示全部"))
                QVERIFY(okvtest::chooseFromList(p->ComboBoxQuery, kind, okvtest::Choose::MouseClick));
            p->EditContent->setFocus();
            // Neither Enter nor the button follows: the list has to change as the text does.
            typeInto(p->EditContent, text);
            QCOMPARE(billNumbers(p), bills);
            // The first bill found is the selected one, its lines shown.
            QCOMPARE(p->DBGrid1->currentIndex().row(), bills.isEmpty() ? -1 : 0);
            QCOMPARE(p->selectedBill().isEmpty(), bills.isEmpty());
            QCOMPARE(p->DBGrid2->rowCount(), lines);
            if (!bills.isEmpty())
                QCOMPARE(p->billList()->data(p->billList()->index(0, PcTotal)).toString(), total);
            QVERIFY(p->DBGrid1->isColumnHidden(PcId) && p->DBGrid1->isColumnHidden(PcKey));
        });
        QVERIFY(m_pickerOpenAfter);
    }

    // Importing a bill into the requisition form: every line appended as
    // stored, the line count raised by each, the supplier code taken from the
    // exact name after the first "."; the picker closes. The same bill
    // imported again is appended again.
    void importIntoRequisition_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<QString>("how");
        QTest::addColumn<QStringList>("numbers"); // 编号 of the rows the form gains
        QTest::addColumn<QString>("partner");

        QTest::newRow("Enter in the list") << 2 << "enter" << QStringList{"HP001", "HP002"} << "DW002";
        QTest::newRow("double-click") << 2 << "dclick 1" << QStringList{"HP004"} << "DW003";
        QTest::newRow("Down then Enter") << 2 << "down enter" << QStringList{"HP004"} << "DW003";
        // Row 2 is R4, without lines, yet its supplier code is still taken. Cutting DW004.华.东 at
        // the first "." gives the name 华.东; cutting at the last would give 东, which no supplier
        // has.
        QTest::newRow("dot in the name") << 2 << "dclick 2" << QStringList{} << "DW004";
        // The bill's text does contain DW009, but the code expected is empty: it comes from the
        // supplier's record and not from the text before the ".".
        QTest::newRow("no such supplier") << 2 << "dclick 3" << QStringList{"HP006"} << "";
        // A workshop is not among the rows of 往来单位, so the code is empty here as well.
        QTest::newRow("finished goods") << 3 << "enter" << QStringList{"CP001"} << "";
        QTest::newRow("search then Enter") << 2 << "search O'Neil" << QStringList{"HP004"} << "DW003";
    }

    void importIntoRequisition()
    {
        QFETCH(int, mode);
        QFETCH(QString, how);
        QFETCH(QStringList, numbers);
        QFETCH(QString, partner);
        TfrmDiaobo *form = openRequisition();
        // Left over from an earlier pick of goods. The imported line has no goods ID, so the
        // import must clear this; the empty entry among the expected cells below checks it.
        currentFit.fitGoodsId = QStringLiteral("G-left-from-a-pick");
        // The first word names the action; a second one, where it is read, is the row to
        // double-click or the text to search for.
        const QStringList step = how.split(QLatin1Char(' '));
        for (int round = 1; round <= 2; ++round) {
            runPicker(mode, [&](TfrmSelectPuch *p) {
                if (step[0] == QLatin1String("enter")) {
                    QTest::keyClick(p->DBGrid1, Qt::Key_Return);
                } else if (step[0] == QLatin1String("down")) {
                    QTest::keyClick(p->DBGrid1, Qt::Key_Down);
                    QTest::keyClick(p->DBGrid1, Qt::Key_Return);
                } else if (step[0] == QLatin1String("dclick")) {
                    const QPoint at = rowCentre(p->DBGrid1, step[1].toInt());
                    // A real double-click begins with a single click, which selects the row, so
                    // both are sent.
                    QTest::mouseClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, at);
                    QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, at);
                } else {
                    QVERIFY(okvtest::chooseFromList(p->ComboBoxQuery, QStringLiteral("按供应商查询"), okvtest::Choose::F4Keys));
                    p->EditContent->setFocus();
                    typeInto(p->EditContent, step[1]);
                    // With a bill found, Enter in the search box imports it directly;
                    // nothingToImport covers the case where none is found.
                    QTest::keyClick(p->EditContent, Qt::Key_Return);
                }
            });
            QVERIFY(!m_pickerOpenAfter);
            QCOMPARE(currentCustom.partnerCode, partner);
            // Two lines make 2 after the first round and 4 after the second; a bill without lines
            // stays at 0.
            QCOMPARE(currentFit.fitLineCount, round * numbers.size());
            QStringList shown;
            for (int r = 0; r < currentFit.fitLineCount; ++r)
                shown << cellText(form->StringGrid1, r, ColNo);
            QCOMPARE(shown, numbers + (round == 2 ? numbers : QStringList{}));
            // The form keeps at least one empty row below the last imported one.
            QVERIFY(form->StringGrid1->rowCount() > currentFit.fitLineCount);
            QVERIFY(cellText(form->StringGrid1, currentFit.fitLineCount, ColNo).isEmpty());
        }
        if (how == QLatin1String("enter") && mode == 2) {
            // The first line as stored, each field in its column, no goods ID.
            const QStringList expected = {"1", "HP001", "六角螺栓", "M8", "个", "盒", "0.5", "4", "2.5", "10", "",
                                          "69HP001", "一号仓", "DW002.西山机械", "五金", "8"};
            // `expected` needs one entry for each grid column, since at() does not allow an index
            // past the end.
            for (int c = 0; c < GridColumnCount; ++c)
                QCOMPARE(cellText(form->StringGrid1, 0, c), expected.at(c));
            // The numbering goes on across imports: the first line of the second round is 3, not
            // 1.
            QCOMPARE(cellText(form->StringGrid1, 2, ColLineNo), QStringLiteral("3"));
            // Each round adds 4 × 2.5 + 10 × 1 = 20.
            QCOMPARE(form->Edit1->text(), QStringLiteral("40")); // both lines twice
        }
    }

    // Nothing to import: an empty list takes neither Enter nor a double-click,
    // and Enter in the search box searches and moves to the list; a bill
    // without lines sends nothing and closes the picker.
    void nothingToImport()
    {
        TfrmDiaobo *form = openRequisition();
        runPicker(2, [&](TfrmSelectPuch *p) {
            QVERIFY(okvtest::chooseFromList(p->ComboBoxQuery, QStringLiteral("按单据编号查询"), okvtest::Choose::AltDownKeys));
            p->EditContent->setFocus();
            typeInto(p->EditContent, QStringLiteral("无此单"));
            QCOMPARE(p->billList()->billCount(), 0);
            QTest::keyClick(p->DBGrid1, Qt::Key_Return);
            QTest::mouseDClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, QPoint(10, 10));
            p->EditContent->setFocus();
            QTest::keyClick(p->EditContent, Qt::Key_Return);
            QCOMPARE(p->focusWidget(), static_cast<QWidget *>(p->DBGrid1));
            QVERIFY(p->isVisible());
            // 查询 runs the search again: a bill received meanwhile is found.
            addBill(fixture(), 2, "R6", "无此单-1", "已入库", "E01.张三", "DW001.东方五金", 1, {{"HP007", "销钉", "一号仓", 1, 1, 0, 0}});
            // The text in the box has not changed, so it is the button alone that brings the new
            // bill into the list.
            QTest::mouseClick(p->SpeedButton1, Qt::LeftButton);
            QCOMPARE(billNumbers(p), QStringList{"无此单-1"});
            QCOMPARE(p->DBGrid2->rowCount(), 1);
        });
        QVERIFY(m_pickerOpenAfter);
        // The marker from init() is still there, so no part of an import took place.
        QCOMPARE(currentCustom.partnerCode, QStringLiteral("unchanged"));
        QCOMPARE(currentFit.fitLineCount, 0);
        QVERIFY(cellText(form->StringGrid1, 0, ColNo).isEmpty());
        // The bills are shared by the whole run; with R6 left behind, selectingBills would count
        // five bills instead of four.
        execute(fixture(), QStringLiteral("delete from 采购入库单 where ID = 'R6'"));
        execute(fixture(), QStringLiteral("delete from 采购入库明细 where ID = 'R6'"));

        runPicker(2, [&](TfrmSelectPuch *p) {
            // No key is sent here, so the full list comes from the opening itself, although the
            // last search had left only one bill.
            typeInto(p->EditContent, QString()); // nothing typed: the whole list
            QTest::mouseClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, rowCentre(p->DBGrid1, 2));
            QCOMPARE(p->billList()->field(2, PcBillNo).toString(), QStringLiteral("CGJH-240302-004"));
            QCOMPARE(p->DBGrid2->rowCount(), 0);
            QTest::keyClick(p->DBGrid1, Qt::Key_Return);
        });
        QVERIFY(!m_pickerOpenAfter);
        // The supplier code is set even though no line was sent.
        QCOMPARE(currentCustom.partnerCode, QStringLiteral("DW004"));
        QCOMPARE(currentFit.fitLineCount, 0);
    }

    // The selected bill follows a click, Up and Down wherever the focus is,
    // and the wheel over the focused list or search box; switching the kind
    // back to 显示全部 shows the whole list; Esc does not close the picker.
    void selectingBills()
    {
        runPicker(2, [&](TfrmSelectPuch *p) {
            // Gives the number in the grid's current row, to check that it agrees with
            // selectedBill(), which answers the ID.
            const auto selected = [p] { return p->billList()->field(p->DBGrid1->currentIndex().row(), PcBillNo).toString(); };
            QCOMPARE(p->selectedBill(), QStringLiteral("R1"));
            QCOMPARE(p->focusWidget(), static_cast<QWidget *>(p->EditContent));
            QCOMPARE(cellText(p->DBGrid2, 1, TfrmSelectPuch::LnNo), QStringLiteral("HP002"));
            QTest::mouseClick(p->DBGrid1->viewport(), Qt::LeftButton, {}, rowCentre(p->DBGrid1, 1));
            QCOMPARE(p->selectedBill(), QStringLiteral("R2"));
            QCOMPARE(cellText(p->DBGrid2, 0, TfrmSelectPuch::LnNo), QStringLiteral("HP004"));
            p->EditContent->setFocus();
            QTest::keyClick(p->EditContent, Qt::Key_Down);
            QCOMPARE(p->selectedBill(), QStringLiteral("R4"));
            QCOMPARE(selected(), QStringLiteral("CGJH-240302-004"));
            QCOMPARE(p->DBGrid2->rowCount(), 0);
            p->ComboBoxQuery->setFocus();
            QTest::keyClick(p->ComboBoxQuery, Qt::Key_Up);
            QCOMPARE(p->selectedBill(), QStringLiteral("R2"));
            // Up moved the list and left the kind in the combo box alone.
            QCOMPARE(p->ComboBoxQuery->currentIndex(), 0);
            p->EditContent->setFocus();
            wheel(p->EditContent, -120); // towards the user: the next bill
            QCOMPARE(p->selectedBill(), QStringLiteral("R4"));
            wheel(p->DBGrid1->viewport(), 120); // list not focused: nothing
            QCOMPARE(p->selectedBill(), QStringLiteral("R4"));
            p->DBGrid1->setFocus();
            wheel(p->DBGrid1->viewport(), 120);
            QCOMPARE(p->selectedBill(), QStringLiteral("R2"));
            QCOMPARE(cellText(p->DBGrid2, 0, TfrmSelectPuch::LnName), QStringLiteral("螺母"));
            // From R2 in row 1 two presses reach R5 in row 3; the other four must neither move nor
            // wrap round.
            for (int i = 0; i < 6; ++i)
                QTest::keyClick(p->DBGrid1, Qt::Key_Down); // stops at the last bill
            QCOMPARE(p->selectedBill(), QStringLiteral("R5"));

            QVERIFY(okvtest::chooseFromList(p->ComboBoxQuery, QStringLiteral("按经办人查询"), okvtest::Choose::MouseClick));
            typeInto(p->EditContent, QStringLiteral("张三"));
            QCOMPARE(billNumbers(p), (QStringList{"CGJH-240301-001", "CGJH-240302-004"}));
            QVERIFY(okvtest::chooseFromList(p->ComboBoxQuery, QStringLiteral("显示全部"), okvtest::Choose::MouseClick));
            QCOMPARE(p->billList()->billCount(), 4);
            // Showing the whole list again selects its first bill and does not keep the one
            // selected before.
            QCOMPARE(p->selectedBill(), QStringLiteral("R1"));

            // Sent to the list and to the dialog itself, because a QDialog closes on Esc by
            // default.
            QTest::keyClick(p->DBGrid1, Qt::Key_Escape);
            QTest::keyClick(p, Qt::Key_Escape);
            QVERIFY(p->isVisible());
        });
        QVERIFY(m_pickerOpenAfter);
    }

    // Ctrl+End in the list of bills: the last bill, the bill numbers in view.
    void ctrlEndKeepsTheBillNumbersInView()
    {
        runPicker(2, [&](TfrmSelectPuch *p) {
            QTableView *grid = p->DBGrid1;
            // Narrower than its columns, as a person may make it.
            p->resize(p->width() / 3, p->height());
            // The scroll bar's range is worked out when the resize is handled, so events must run
            // before it is read.
            QCoreApplication::processEvents();
            QVERIFY(grid->horizontalScrollBar()->maximum() > 0);
            // By default Ctrl+End in a QTableView goes to the last column as well as the last row,
            // which would scroll the bill numbers out of view. The column must stay the same.
            const int column = grid->currentIndex().column();
            grid->setFocus();
            QTest::keyClick(grid, Qt::Key_End, Qt::ControlModifier);
            QCOMPARE(p->selectedBill(), QStringLiteral("R5"));
            QCOMPARE(grid->currentIndex().column(), column);
            QCOMPARE(grid->horizontalScrollBar()->value(), 0);
            QVERIFY(grid->viewport()->rect().contains(grid->visualRect(grid->model()->index(3, PcBillNo))));
        });
    }

    // Mode 1 hands its lines to the goods receipt form's variable, in order,
    // and the menu registration enables the requisition form's import buttons.
    void receiverOfMode1()
    {
        LineCatcher catcher;
        catcher.setObjectName(QStringLiteral("frmPuStore"));
        frmPuStoreStandIn = &catcher;
        TfrmDiaobo *form = openRequisition(); // open, but not a receiver of mode 1
        runPicker(1, [&](TfrmSelectPuch *p) { QTest::keyClick(p->EditContent, Qt::Key_Return); });
        QVERIFY(!m_pickerOpenAfter);
        // The first bill in the list is P1. The counts 1 and 2 show that each line was announced
        // on its own, after the count was raised for it.
        QCOMPARE(catcher.numbers, (QStringList{"HP001@1", "HP002@2"}));
        QCOMPARE(currentCustom.partnerCode, QStringLiteral("DW001"));
        // An open requisition form must not take lines that are meant for mode 1.
        QVERIFY(cellText(form->StringGrid1, 0, ColNo).isEmpty());
        frmPuStoreStandIn = nullptr;
    }
};

// The class with Q_OBJECT is defined in a .cpp file, so the .moc output has to be included after
// it.
QTEST_MAIN(TestSelectPuch)
#include "tst_select_puch.moc"
