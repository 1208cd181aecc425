/*
 * Enters purchase orders in a fixed-size dialog: header boxes, a goods grid edited in place or
 * through pickers, running totals, then saving and printing. Keys reach eventFilter first, which
 * uses navigate to walk the fields and open their pickers; pickers and the line editor answer with
 * messages that event() turns into showFit, mdf and proSetTime. The shared currentFit.fitLineCount
 * has to match the grid, so it is reset whenever the grid is emptied. A save prints from the
 * stored lines but takes the header from the fields, so printing must precede clearForm.
 */
#include "formPuch.h"

#include "CallerFields.h"
#include "BillFormKeys.h"
#include "Employees.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "PurchaseOrderPrint.h"
#include "RecordIds.h"
#include "ScannedLine.h"
#include "StaffBoxes.h"
#include "UiHabits.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "frmChooseGYS.h"
#include "frmPushTime.h"
#include "frmSelectFit.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QStyledItemDelegate>
#include <QTableWidget>
#include <algorithm>
#include <mutex>

using namespace okv::lines;
using okv::amountText;
using okv::numberText;

namespace {

constexpr int formWidth = 876;
constexpr int formHeight = 529;
const QString caption = QStringLiteral("采购订货");

using okv::staff::StaffBox;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox2", 1, ""}, {"ComboBox3", 2, ""}, {"ComboBox4", 3, "开票员"}};

// Serves as lookup and as test: null means the widget is not one of the three staff boxes.
const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

// The one rule for which columns take typing; the delegate and the grid's edit triggers both ask
// it, so they cannot disagree.
bool isEditableColumn(int column)
{
    return column == ColQuantity || column == ColPrice;
}

// Blank text gives 0 with ok set to false, so a caller that must tell blank from a real zero has
// to look at ok.
double cellValue(const QString &text, bool *ok = nullptr)
{
    return text.trimmed().toDouble(ok);
}

void registerReceivers()
{
    // Registration happens once per run of the program, while the lambdas read frmPuch at each
    // call and so find whichever form is open, or null.
    static std::once_flag once;
    std::call_once(once, [] {
        // This 1 is the form's number as a receiver; openGoodsPickerForLines puts the same 1 into
        // fitPickerTarget, and the two must stay equal for picked goods to come back here.
        okv::picker::registerPickerReceiver(1, [] { return static_cast<QObject *>(frmPuch.data()); });
        okv::lineeditor::registerLineEditedReceiver(1, [] { return static_cast<QObject *>(frmPuch.data()); });
        okv::partners::registerCallerForm(QStringLiteral("TfrmPuch"), [] { return static_cast<QWidget *>(frmPuch.data()); });
    });
}

} // namespace

// 编号 drawn right-aligned; 数量 and 单价 edited in place, digits and points only.
class PuchCellDelegate : public QStyledItemDelegate {
public:
    explicit PuchCellDelegate(TfrmPuch *form) : QStyledItemDelegate(form), m_form(form) {}

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &, const QModelIndex &index) const override
    {
        // Without an editor the cell cannot be typed into, whatever edit triggers are set.
        if (!isEditableColumn(index.column()))
            return nullptr;
        auto *editor = new QLineEdit(parent);
        editor->setObjectName(QStringLiteral("CellEditor"));
        // Refuses signs and letters, but lets through text that is no number, such as "." or
        // "1.2.3". cellTextEdited therefore still checks the conversion.
        editor->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9.]*")), editor));
        editor->setFrame(false);
        // Row and column are copied out because a QModelIndex is not meant to be kept beyond the
        // call.
        const int row = index.row();
        const int column = index.column();
        // textEdited fires for typing only, not for setText, so setEditorData writing into the
        // editor does not call back into the form. With the form as context the connection ends
        // when the form is destroyed.
        QObject::connect(editor, &QLineEdit::textEdited, m_form,
                         [form = m_form, row, column](const QString &text) { form->cellTextEdited(row, column, text); });
        return editor;
    }

    void setEditorData(QWidget *editor, const QModelIndex &index) const override
    {
        // The cell follows the editor as it is typed; the editor keeps its cursor.
        auto *line = static_cast<QLineEdit *>(editor);
        const QString text = index.data(Qt::EditRole).toString();
        // setText would move the cursor to the end even for equal text, so typing in the middle of
        // a number would jump after each key.
        if (line->text() != text)
            line->setText(text);
    }

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (index.column() == ColNo)
            option->displayAlignment = Qt::AlignRight | Qt::AlignVCenter;
    }

private:
    TfrmPuch *m_form;
};

TfrmPuch::TfrmPuch(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmPuch"));
    setWindowTitle(caption);
    setFixedSize(formWidth, formHeight);

    // Comes first: the connections, the field chain and the tab order below use the widgets it
    // creates.
    buildHeader();

    SpeedButton4 = okv::makeButton(QStringLiteral("增加新的货品"), "SpeedButton4", this);
    SpeedButton5 = okv::makeButton(QStringLiteral("根据警戒库存查询(&A)"), "SpeedButton5", this);
    SpeedButton10 = okv::makeButton(QStringLiteral("修改"), "SpeedButton10", this);
    SpeedButton11 = okv::makeButton(QStringLiteral("删除"), "SpeedButton11", this);
    auto *hint = new QLabel(QStringLiteral("你可以在下面的空行上直接按 回车键 (Enter)和 方向键 进行选择"), this);
    hint->setObjectName(QStringLiteral("LabelHint"));
    hint->setStyleSheet(QStringLiteral("color: red"));
    const int buttonsY = 112;
    SpeedButton4->setGeometry(10, buttonsY, 110, 26);
    SpeedButton5->setGeometry(125, buttonsY, 150, 26);
    SpeedButton10->setGeometry(280, buttonsY, 70, 26);
    SpeedButton11->setGeometry(355, buttonsY, 70, 26);
    hint->setGeometry(435, buttonsY, 430, 26);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    setupGoodsGrid(StringGrid1, true);
    QFont bold = StringGrid1->horizontalHeader()->font();
    bold.setBold(true);
    StringGrid1->horizontalHeader()->setFont(bold);
    StringGrid1->horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    StringGrid1->setItemDelegate(new PuchCellDelegate(this));
    const int gridY = buttonsY + 32;
    // The grid fills what the button row and the bottom row leave: from y = 112 + 32 = 144 it is
    // 529 - 50 - 144 = 335 high and 876 - 20 = 856 wide.
    StringGrid1->setGeometry(10, gridY, formWidth - 20, formHeight - 50 - gridY);

    auto *barcodeLabel = new QLabel(QStringLiteral("条码/编号："), this);
    barcodeLabel->setObjectName(QStringLiteral("lblEdit1"));
    Edit1 = okv::makeEdit("Edit1", this);
    Edit1->setMaxLength(200);
    barcodeLabel->setBuddy(Edit1);
    auto *totalLabel = new QLabel(QStringLiteral("金额合计："), this);
    totalLabel->setObjectName(QStringLiteral("lblLabel4"));
    Label4 = new QLabel(QStringLiteral("0"), this);
    Label4->setObjectName(QStringLiteral("Label4"));
    // Label7 and Label12 are hidden but needed: they hold the quantity and auxiliary quantity
    // totals, which printOrder reads and a line's removal reduces.
    Label7 = new QLabel(QStringLiteral("0"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->hide();
    Label12 = new QLabel(QStringLiteral("0"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->hide();
    CheckBox1 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox1->setObjectName(QStringLiteral("CheckBox1"));
    SpeedButton12 = okv::makeButton(QStringLiteral("打印(&P)"), "SpeedButton12", this);
    BitBtn1 = okv::makeButton(QStringLiteral("确定(&S)"), "BitBtn1", this);
    BitBtn2 = okv::makeButton(QStringLiteral("清空(&C)"), "BitBtn2", this);

    const int bottomY = formHeight - 40;
    barcodeLabel->setGeometry(10, bottomY, 70, 24);
    Edit1->setGeometry(80, bottomY, 140, 24);
    totalLabel->setGeometry(235, bottomY, 70, 24);
    Label4->setGeometry(305, bottomY, 110, 24);
    CheckBox1->setGeometry(430, bottomY, 90, 24);
    SpeedButton12->setGeometry(525, bottomY, 110, 26);
    BitBtn1->setGeometry(645, bottomY, 105, 26);
    BitBtn2->setGeometry(760, bottomY, 105, 26);

    connect(SpeedButton1, &QPushButton::clicked, this, &TfrmPuch::SpeedButton1Click);
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmPuch::SpeedButton4Click);
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmPuch::SpeedButton5Click);
    connect(SpeedButton10, &QPushButton::clicked, this, &TfrmPuch::SpeedButton10Click);
    connect(SpeedButton11, &QPushButton::clicked, this, &TfrmPuch::SpeedButton11Click);
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmPuch::SpeedButton12Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmPuch::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmPuch::BitBtn2Click);
    // The picker buttons take no focus themselves, so the click first puts it into the field the
    // picker is opened for.
    for (auto [button, field] : {std::pair{SpeedButton7, ComboBox2}, std::pair{SpeedButton8, ComboBox3},
                                 std::pair{SpeedButton3, ComboBox1}, std::pair{SpeedButton9, ComboBox4}}) {
        connect(button, &QPushButton::clicked, this, [this, field] {
            field->setFocus();
            openFieldPicker(field);
        });
    }
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton10Click(); });
    // Only the cells of 数量 and 单价 take typing, and only while one of them is selected.
    connect(StringGrid1, &QTableWidget::currentCellChanged, this, [this](int, int column) {
        // Typing starts at once; a click then a key would otherwise wait out the double-click time.
        StringGrid1->setEditTriggers(isEditableColumn(column)
                                         ? QAbstractItemView::AnyKeyPressed | QAbstractItemView::EditKeyPressed
                                         : QAbstractItemView::NoEditTriggers);
    });

    // The order in which Enter and the arrow keys walk. Edit1 and CheckBox1 are not in it, because
    // navigate gives them key rules of their own.
    m_chain = {EditNo, ComboBox2, EditDate, ComboBox3, ComboBox1, ComboBox4, EditMemo, StringGrid1};
    // What the shared key preview needs from this form: how to move between fields, which boxes
    // refuse free typing and how to refill a staff box.
    m_keys = {this, StringGrid1, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
              // The staff and supplier boxes take a value only from their list or picker.
              [this](const QWidget *field) { return staffBox(field) || field == ComboBox1; },
              [this](QWidget *field) { reloadStaff(static_cast<QComboBox *>(field)); }};
    // Tab takes a slightly different way from the Enter chain: after EditMemo it visits the
    // barcode field before the grid, and it ends at CheckBox1.
    setTabOrder(EditNo, ComboBox2);
    setTabOrder(ComboBox2, EditDate);
    setTabOrder(EditDate, ComboBox3);
    setTabOrder(ComboBox3, ComboBox1);
    setTabOrder(ComboBox1, ComboBox4);
    setTabOrder(ComboBox4, EditMemo);
    setTabOrder(EditMemo, Edit1);
    setTabOrder(Edit1, StringGrid1);
    setTabOrder(StringGrid1, CheckBox1);
    // Keyboard preview: the form sees every key of its fields first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

// Creates the header widgets and places them in two rows by arithmetic, without a layout manager.
// The table of places decides the order on screen; the chain and tab order are set apart from it
// in the constructor, so a moved field needs changes in both.
void TfrmPuch::buildHeader()
{
    auto *title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    title->setGeometry(10, 6, 500, 36);

    auto combo = [this](const char *name) {
        auto *c = new QComboBox(this);
        c->setObjectName(QLatin1String(name));
        c->setEditable(false);
        return c;
    };
    EditNo = okv::makeEdit("EditNo", this);
    EditNo->setReadOnly(true);
    ComboBox2 = combo("ComboBox2");
    EditDate = okv::makeEdit("EditDate", this);
    EditDate->setMaxLength(10); // yyyy-MM-dd
    ComboBox3 = combo("ComboBox3");
    ComboBox1 = combo("ComboBox1");
    ComboBox4 = combo("ComboBox4");
    EditMemo = okv::makeEdit("EditMemo", this);
    EditMemo->setMaxLength(2000);
    Edit2 = okv::makeEdit("Edit2", this);
    Edit2->hide();
    // Has to come before the placing loop, which widens a field to its minimumWidth where its
    // share of the row is too small.
    for (QComboBox *staff : {ComboBox2, ComboBox3, ComboBox4})
        okv::fitField(staff, okv::FieldKind::Staff);
    okv::fitField(ComboBox1, okv::FieldKind::Partner);
    okv::fitField(EditDate, okv::FieldKind::Date);

    SpeedButton7 = okv::makeButton(QStringLiteral("…"), "SpeedButton7", this);
    SpeedButton1 = okv::makeButton(QStringLiteral("…"), "SpeedButton1", this);
    SpeedButton1->setToolTip(QStringLiteral("点击选择日期"));
    SpeedButton8 = okv::makeButton(QStringLiteral("…"), "SpeedButton8", this);
    SpeedButton3 = okv::makeButton(QStringLiteral("…"), "SpeedButton3", this);
    SpeedButton9 = okv::makeButton(QStringLiteral("…"), "SpeedButton9", this);

    struct Place {
        QWidget *field;
        const char *label;
        QPushButton *button;
    };
    const Place rows[2][4] = {
        {{EditNo, "订单号：", nullptr}, {ComboBox2, "负责人：", SpeedButton7}, {EditDate, "制单日期：", SpeedButton1},
         {ComboBox3, "申请人：", SpeedButton8}},
        {{ComboBox1, "供应商：", SpeedButton3}, {ComboBox4, "开票员：", SpeedButton9}, {EditMemo, "备注：", nullptr},
         {nullptr, nullptr, nullptr}},
    };
    // A quarter of the usable width: (876 - 20) / 4 = 214. After the label (66) and the gap (6), a
    // field without a button gets 142, and one with a button (22) gets 120.
    const int unit = (formWidth - 20) / 4;
    for (int r = 0; r < 2; ++r) {
        int x = 10;
        const int y = 50 + r * 30;
        for (const Place &p : rows[r]) {
            if (!p.field)
                break;
            // 备注 takes the rest of its row.
            const int width = p.field == EditMemo ? formWidth - 10 - x : unit;
            auto *label = new QLabel(QString::fromUtf8(p.label), this);
            label->setObjectName(QStringLiteral("lbl") + p.field->objectName());
            label->setBuddy(p.field);
            const int labelWidth = 66;
            const int buttonWidth = p.button ? 22 : 0;
            // A field too narrow for its kind takes room from 备注.
            const int fieldWidth = std::max(width - labelWidth - buttonWidth - 6, p.field->minimumWidth());
            label->setGeometry(x, y, labelWidth, 24);
            p.field->setGeometry(x + labelWidth, y, fieldWidth, 24);
            if (p.button) {
                p.button->setGeometry(x + labelWidth + fieldWidth, y, buttonWidth, 24);
                // Keeps the picker buttons out of the Tab walk and leaves the focus in the field
                // when one is clicked.
                p.button->setFocusPolicy(Qt::NoFocus);
            }
            x += labelWidth + fieldWidth + buttonWidth + 6;
        }
    }
}

void TfrmPuch::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

// Prepares a new order each time the dialog is shown: a number, today's date and a line count of
// zero to match the empty grid. Focus goes to ComboBox2 because the order number is read-only.
void TfrmPuch::FormShow()
{
    showStatusCaption(caption);
    getTaskNo();
    currentFit.fitLineCount = 0;
    EditDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
}

// If no number can be fetched the error is shown and EditNo keeps its old text; the form stays
// open.
void TfrmPuch::getTaskNo()
{
    try {
        EditNo->setText(okv::purchasing::nextOrderNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

QString TfrmPuch::cell(int row, int column) const
{
    return gridCell(StringGrid1, row, column);
}

int TfrmPuch::shifoucunzai() const
{
    return findGoodsLine(StringGrid1, currentFit);
}

// A line already on the order reopens in the editor; a new one goes below
// the last line handed out, then opens in the editor.
void TfrmPuch::placeFitLine()
{
    // The totals are summed again only when takeGoodsLine reports a change. The 1 is this form's
    // receiver number, as in editCurrentLine.
    if (takeGoodsLine(StringGrid1, 1))
        recomputeTotals();
}

// Runs when the goods picker reports a choice. An unchanged fitLineCount means no new line was
// handed out, for instance because the goods were already on the order; the focus then returns to
// the grid.
void TfrmPuch::showFit()
{
    const int before = currentFit.fitLineCount;
    placeFitLine();
    if (currentFit.fitLineCount == before)
        StringGrid1->setFocus();
}

// Runs when the line editor reports a change, which can touch several figures of a line, so
// everything is summed afresh.
void TfrmPuch::mdf()
{
    recomputeTotals();
}

void TfrmPuch::proSetTime()
{
    // The date window leaves its choice in the shared pickedDate; SpeedButton1Click empties that
    // before opening it.
    EditDate->setText(pickedDate.pickedDateText);
}

// Sums the whole grid rather than adjusting the old totals, so it is right after any kind of
// change to the lines.
void TfrmPuch::recomputeTotals()
{
    const LineTotals t = gridTotals(StringGrid1);
    Label4->setText(amountText(t.amount));
    Label7->setText(numberText(t.quantity));
    Label12->setText(numberText(t.auxQuantity));
}

// Follows each keystroke in 数量 or 单价. The new text is stored in the cell first, because both
// figures are then read back from the grid; one of them is the text just typed. While either is
// blank, 金额 and the totals are left alone.
void TfrmPuch::cellTextEdited(int row, int column, const QString &text)
{
    setGridCell(StringGrid1, row, column, text);
    const QString quantity = cell(row, ColQuantity);
    const QString price = cell(row, ColPrice);
    if (quantity.isEmpty() || price.isEmpty())
        return;
    // A cell that is no number yet (a lone ".") leaves 金额 as it is.
    bool quantityOk = false, priceOk = false;
    const double q = cellValue(quantity, &quantityOk);
    const double p = cellValue(price, &priceOk);
    // A quantity of 3 and a price of 2.5 set 金额 to 7.5, formatted by amountText; with "." in
    // either cell the conversion fails and the old amount remains.
    if (quantityOk && priceOk)
        setGridCell(StringGrid1, row, ColAmount, amountText(q * p));
    recomputeTotals();
}

// The picker takes its settings from shared variables, so all of them are set anew before it
// opens; another form may have left different values. The two buttons differ only in listFilter, 1
// for adding goods and 2 for the warning-stock query.
void TfrmPuch::openGoodsPickerForLines(int listFilter)
{
    fitListLayout = 2;
    fitPickerTarget = 1;
    fitPriceBasis = 2;
    fitHandover = 1;
    fitListFilter = listFilter;
    openGoodsPicker();
}

void TfrmPuch::SpeedButton1Click()
{
    // Emptied first so that a date picked earlier, perhaps for another form, cannot pass for this
    // choice. The new date arrives through WM_DATE_PICKED and proSetTime.
    pickedDate.pickedDateText.clear();
    okv::execModal(renewDialog(frmPushTime, this));
}

void TfrmPuch::SpeedButton4Click()
{
    openGoodsPickerForLines(1);
}

void TfrmPuch::SpeedButton5Click()
{
    openGoodsPickerForLines(2);
}

void TfrmPuch::SpeedButton10Click()
{
    editCurrentLine(StringGrid1, 1);
}

void TfrmPuch::SpeedButton11Click()
{
    // Gives the figures of the removed line, or nothing when no line was removed, in which case
    // the totals stay.
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    // Takes off only the removed line's share: a total of 100 less a line of 30 leaves 70. This
    // relies on the labels being up to date before the removal.
    Label4->setText(totalLess(Label4->text(), line->amount));
    Label7->setText(totalLess(Label7->text(), line->quantity));
    Label12->setText(totalLess(Label12->text(), line->auxQuantity));
    EditNo->setFocus();
}

void TfrmPuch::SpeedButton12Click()
{
    // A save leaves the source at 2, so it is set back to 1 here to print what the grid shows now.
    m_printSource = 1;
    printOrder();
}

// The header and the totals come from the form's fields for both sources; only the lines may come
// from the database. The form must therefore still be filled when this runs, after a save as well.
void TfrmPuch::printOrder()
{
    okv::purchasing::OrderPrintHeader h;
    h.orderNo = EditNo->text();
    h.date = EditDate->text();
    h.supplier = ComboBox1->currentText();
    h.remark = EditMemo->text();
    h.clerk = ComboBox4->currentText();
    h.applicant = ComboBox3->currentText();
    h.manager = ComboBox2->currentText();
    h.totalQuantity = Label7->text();
    h.totalAuxQuantity = Label12->text();
    h.totalAmount = Label4->text();
    try {
        // Source 2 reads the lines stored under m_savedOrderId, so that ID has to be the one the
        // order was stored under; otherwise the grid's lines are used.
        const QList<okv::billprint::PrintLine> lines = m_printSource == 2
            ? okv::purchasing::storedOrderLines(okv::db(), m_savedOrderId)
            : okv::billprint::gridPrintLines(StringGrid1);
        okv::purchasing::buildOrderReport(okv::db(), h, lines).preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmPuch::BitBtn1Click()
{
    savesuoyou();
}

// What a save and 清空 both clear; 制单日期, 申请人 and 开票员 stay.
void TfrmPuch::clearForm()
{
    // The next save then counts as a different order. As long as this is not called, repeated
    // presses of the save button send the same entry ID.
    m_entry.renew();
    clearGoodsGrid(StringGrid1);
    for (QLabel *total : {Label4, Label7, Label12})
        total->setText(QStringLiteral("0"));
    ComboBox1->setCurrentIndex(-1);
    ComboBox2->setCurrentIndex(-1);
    EditMemo->clear();
    Edit1->clear();
    CheckBox1->setChecked(false);
    // The next picked line is placed by this count, so it must return to zero along with the
    // emptied grid.
    currentFit.fitLineCount = 0;
}

void TfrmPuch::BitBtn2Click()
{
    clearForm();
    // Clearing by hand also resets the date to today, whereas a save keeps the date typed. The
    // order number is not fetched again, since the current one has not been used.
    EditDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmPuch::Edit1KeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, Edit1, 1))
        recomputeTotals();
}

// Takes a snapshot of the form for saveOrder. It expects savesuoyou to have set m_savedOrderId
// already; the total goes over as the label's text, so the label must match the grid.
okv::purchasing::OrderInput TfrmPuch::orderInput() const
{
    okv::purchasing::OrderInput o;
    o.orderNo = EditNo->text();
    o.orderId = m_savedOrderId;
    o.entry = m_entry.id();
    o.date = EditDate->text();
    o.manager = ComboBox2->currentText();
    o.applicant = ComboBox3->currentText();
    o.supplier = ComboBox1->currentText();
    o.clerk = ComboBox4->currentText();
    o.remark = EditMemo->text();
    o.total = Label4->text();
    o.printTicked = CheckBox1->isChecked();
    o.rows = gridRows(StringGrid1);
    return o;
}

// Checks that there are goods, asks for confirmation, stores the order and then prints and clears.
// Each early exit leaves the lines in place except one: answering no to the question empties the
// form and fetches a number.
void TfrmPuch::savesuoyou()
{
    m_printSource = 2;
    // A new record ID is made at each press, while the entry ID from m_entry stays the same until
    // the form is cleared. Together they let a second press for the same order be matched with the
    // first.
    m_savedOrderId = okv::newRecordId();
    if (!hasGoods(gridRows(StringGrid1))) {
        okv::msg::inform(this, appTitle, QStringLiteral("请输入货品"));
        return;
    }
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确实开单吗?"))) {
        clearForm();
        getTaskNo();
        return;
    }
    okv::purchasing::SaveResult r;
    try {
        r = okv::purchasing::saveOrder(okv::db(), orderInput());
    } catch (const std::exception &e) {
        // Not stored, or not known whether: the lines stay for the operator.
        showError(e);
        // m_entry is not renewed here, so pressing save again sends the same entry ID and the
        // order can be recognised if the first attempt did reach the database.
        okv::views::showUnknownSave(m_entry, EditNo);
        return;
    }
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        // Of the refusals only a missing supplier moves the focus, to the box that needs filling.
        if (r.supplierMissing)
            ComboBox1->setFocus();
        return;
    }
    // The printout reads the stored order by its ID: the first press's, when it stored it.
    m_savedOrderId = r.billId;
    // Read now and copied into the callback, because clearForm unticks the box.
    const bool print = CheckBox1->isChecked();
    okv::views::settleOnSave(m_entry, r,
                             {EditNo, print ? QStringLiteral("采购订单保存成功") : QStringLiteral("采购单保存成功"),
                              [this](const QString &text) { okv::msg::inform(this, appTitle, text); },
                              [this, print] {
                                  // The form is cleared even when its print fails.
                                  if (print)
                                      printOrder();
                                  // Must follow printOrder, which still needs the header fields,
                                  // the totals and the saved order's ID.
                                  clearForm();
                                  // Only now is the old number used up, so a new one is fetched
                                  // for the next order.
                                  getTaskNo();
                              }});
}

// A box that is not a staff box, such as the supplier's, is passed over without an error.
void TfrmPuch::reloadStaff(QComboBox *box)
{
    if (const StaffBox *b = staffBox(box))
        okv::staff::reloadStaffBox(box, *b, [this](const std::exception &e) { showError(e); });
}

// Opens the picker that belongs to the field and tells whether there is one. Staff boxes share one
// window and differ by the target number from their table entry.
bool TfrmPuch::openFieldPicker(QWidget *field)
{
    if (const StaffBox *b = staffBox(field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox1) {
        // The supplier picker reads its target from a shared variable, so it is set before the
        // window opens.
        supplierPickerTarget = 0;
        openSupplierPicker();
        return true;
    }
    if (field == EditDate) {
        SpeedButton1Click();
        return true;
    }
    return false;
}

// Decides what a key does in a field; true means it is used up and the field never sees it. The
// barcode field and the print box come first because they are not in the chain and would otherwise
// be turned away by the test on it.
bool TfrmPuch::navigate(QWidget *field, QKeyEvent *key)
{
    const int k = key->key();
    if (field == Edit1) {
        if (okv::isEnterKey(k))
            Edit1KeyPress();
        else if (k == Qt::Key_Down || k == Qt::Key_Right)
            CheckBox1->setFocus();
        else if (k == Qt::Key_Up || k == Qt::Key_Left)
            StringGrid1->setFocus();
        else
            return false;
        return true;
    }
    if (field == CheckBox1) {
        // Enter on the print box saves the order, so the whole form can be completed from the
        // keyboard. Other keys are left to the box, so Space can still tick it.
        if (!okv::isEnterKey(k))
            return false;
        savesuoyou();
        return true;
    }
    // A step of 0 means the key does not move between fields, for example a letter or digit; it
    // goes on to the field.
    const int step = okv::fieldStep(k);
    if (step == 0 || !m_chain.contains(field))
        return false;
    // Going back opens no picker, so earlier fields can be reached without choosing their values
    // again.
    if (step < 0) {
        okv::focusField(m_chain, field, -1);
        return true;
    }
    // The grid is the end of the chain, so going forward from it adds another line through the
    // goods picker instead of moving on.
    if (field == StringGrid1) {
        openGoodsPickerForLines(1);
        return true;
    }
    if (field == EditMemo) {
        // Focus reaches the grid before the picker opens, so the operator is already among the
        // lines when it closes.
        StringGrid1->setFocus();
        openGoodsPickerForLines(1);
        return true;
    }
    // The result does not matter here: a field without a picker, such as EditNo, simply passes the
    // focus on to the next one.
    openFieldPicker(field);
    okv::focusField(m_chain, field, 1);
    return true;
}

// QDialog is asked only about events the shared preview did not use. Cell editors are created
// later than the constructor's filter loop, so that loop does not cover them.
bool TfrmPuch::eventFilter(QObject *watched, QEvent *event)
{
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmPuch::event(QEvent *e)
{
    // The other windows report back with these messages and carry no data of their own into the
    // handlers; what was picked is read from the shared variables or the grid.
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmPuch::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openPuch()
{
    return execBillForm(renewDialog(frmPuch), caption);
}
