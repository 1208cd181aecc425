/*
 * Runs a transfer bill from entry through save to print, leaving posting, numbering and the extra
 * fields to the derived form. A derived form first calls makeCommonFields, then buildPage, which
 * makes the footer, wires the buttons and builds the key table from the header order. Goods picks,
 * line edits and dates come back as window messages, which event() turns into showFit, mdf and
 * proSetTime; the first two bring the totals up to date. BitBtn1Click posts what the widgets hold,
 * prints from the stored lines if asked, and clears the form for the next entry. The widgets
 * themselves are the bill's state until it is posted.
 */
#include "TransferForm.h"

#include "BillPrint.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "ScannedLine.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QSet>
#include <QTableWidget>

using namespace okv::lines;

namespace okv::transfers {

namespace {

// The footer's keys, alike in both forms.
constexpr okv::KeyRow footerKeys[] = {
    {"Edit2", "*scan", "Edit1", "StringGrid1"},
    {"Edit1", "CheckBox2", "CheckBox2", "Edit2"},
};

// Registers a kind once per process, however often its form is opened, using the address of the
// kind as the key. The receivers get the function that finds the open form, not a form pointer, so
// they hold nothing that dies with a dialog.
void registerReceivers(const TransferFormKind &kind)
{
    static QSet<const TransferFormKind *> registered;
    if (registered.contains(&kind))
        return;
    registered.insert(&kind);
    // Copied out so that the lambda below captures the function pointer itself and not the
    // reference to the kind.
    const auto current = kind.current;
    okv::picker::registerPickerReceiver(kind.pickerTarget, current);
    okv::lineeditor::registerLineEditedReceiver(kind.editorMode, current);
    okv::partners::registerCallerForm(QString::fromUtf8(kind.formClass),
                                      [current] { return static_cast<QWidget *>(current()); });
}

} // namespace

// Only a reference to the kind is kept, here and by address in registerReceivers, so it must
// outlive the form.
TransferForm::TransferForm(const TransferFormKind &kind, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
    , m_kind(kind)
{
    registerReceivers(kind);
    setWindowTitle(QString::fromUtf8(kind.caption));
}

TransferForm::CommonCells TransferForm::makeCommonFields(const char *fromLabel, const char *toLabel)
{
    EditStoreNo = okv::makeEdit("EditStoreNo", this);
    EditStoreNo->setReadOnly(true);
    ComboBox2 = makePickOnlyBox("ComboBox2", this);
    Edit1Date = okv::makeEdit("Edit1Date", this);
    Edit1Date->setMaxLength(10); // yyyy-MM-dd
    ComboBox5 = makePickOnlyBox("ComboBox5", this);
    ComboBoxRen = makePickOnlyBox("ComboBoxRen", this);
    Edit5 = okv::makeEdit("Edit5", this);
    Edit5->setMaxLength(200);
    SpeedButton1 = makePickerButton("SpeedButton1", this);
    SpeedButton5 = makePickerButton("SpeedButton5", this);
    SpeedButton4 = makePickerButton("SpeedButton4", this);
    SpeedButton7 = makePickerButton("SpeedButton7", this);
    return {{"调拨单号：", EditStoreNo},
            {"负责人：", ComboBox2, SpeedButton1},
            {"日期：", Edit1Date, SpeedButton5},
            {fromLabel, ComboBox5, SpeedButton4},
            {toLabel, ComboBoxRen, SpeedButton7},
            {"备注：", Edit5}};
}

// The widgets in `order` must already exist and carry their object names, because the key table
// refers to fields by name.
void TransferForm::buildPage(QLayout *header, bool amountTotal,
                             const QList<std::pair<QPushButton *, QWidget *>> &pickers, const QList<QWidget *> &order,
                             const QList<QWidget *> &trailing)
{
    // buildFooter runs while these arguments are evaluated, so Edit2, SpeedButton8 and the two
    // BitBtn buttons exist before the connections below use them.
    const GoodsBillPage page = buildGoodsBillPage(this, windowTitle(), QString(), nullptr, header,
                                                  buildFooter(amountTotal),
                                                  {"SpeedButton12", "SpeedButton14", "SpeedButton13"});
    SpeedButton12 = page.addButton;
    SpeedButton14 = page.editButton;
    SpeedButton13 = page.deleteButton;
    StringGrid1 = page.grid;

    connectPickerButtons(this, pickers, [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton12, &QPushButton::clicked, this, &TransferForm::SpeedButton12Click);
    connect(SpeedButton14, &QPushButton::clicked, this, &TransferForm::SpeedButton14Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TransferForm::SpeedButton13Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TransferForm::SpeedButton8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TransferForm::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TransferForm::BitBtn2Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton14Click(); });

    m_keys.form = this;
    m_keys.grid = StringGrid1;
    // The header's fields but the last each open their picker and move on, or go back.
    const auto name = [&order](qsizetype i) { return i < 0 ? QByteArray("") : order[i]->objectName().toUtf8(); };
    // For an order of A, B, C this gives A: picker, then B, nothing before it; and B: picker, then
    // C, back to A. The last field, C, gets no row here; its keys come from m_kind.keys.
    for (qsizetype i = 0; i + 1 < order.size(); ++i)
        m_keySteps << std::array{name(i), "*picker+" + name(i + 1), name(i - 1)};
    m_keyRows << QList<KeyRow>(m_kind.keys.begin(), m_kind.keys.end())
              << QList<KeyRow>(std::begin(footerKeys), std::end(footerKeys));
    // The rows hold raw pointers into the byte arrays of m_keySteps, so they are made only once
    // that list is complete, and it must stay unchanged for as long as m_keyRows is in use. The
    // forward step fills both middle places of a row.
    for (const auto &[field, forward, backward] : m_keySteps)
        m_keyRows << KeyRow{field.constData(), forward.constData(), forward.constData(), backward.constData()};
    m_keys.navigate = [this](QWidget *field, QKeyEvent *key) {
        // The this-> is needed: inside its own initialiser the bare name would mean the local
        // variable.
        const auto act = [this, field](const QString &a) { this->act(a, field); };
        if (!m_kind.walkWithModifiers)
            return okv::walkKeyTable(m_keyRows, this, field, key, act);
        // A copy of the event with the same type and key but no modifiers, so that a held Ctrl or
        // Alt does not keep a row from matching.
        const QKeyEvent bare(key->type(), key->key(), Qt::NoModifier);
        return okv::walkKeyTable(m_keyRows, this, field, &bare, act);
    };
    m_keys.pickOnly = [this](const QWidget *field) { return pickOnly(field); };
    m_keys.entered = [this](QWidget *field) { refill(field); };
    watchBillFields(this, QList<QWidget *>(order) << StringGrid1 << Edit2 << Edit1 << CheckBox2 << trailing);
}

QLayout *TransferForm::buildFooter(bool amountTotal)
{
    Edit2 = okv::makeEdit("Edit2", this);
    Edit2->setMaxLength(200);
    Edit1 = amountTotal ? makeAmountEdit("Edit1", this) : okv::makeEdit("Edit1", this);
    Edit1->setReadOnly(true);
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    SpeedButton8 = okv::makeButton(QStringLiteral("打印单据(&P)"), "SpeedButton8", this);
    BitBtn1 = okv::makeButton(QStringLiteral("确定(&S)"), "BitBtn1", this);
    BitBtn2 = okv::makeButton(QStringLiteral("清空(&C)"), "BitBtn2", this);
    Label9 = makeHiddenSum("Label9", this);
    Label10 = makeHiddenSum("Label10", this);
    // m_amounts works on these three widgets directly, and printHeader reads the sums back from
    // them, so the labels matter although they are hidden.
    m_amounts.total = Edit1;
    m_amounts.quantity = Label9;
    m_amounts.auxQuantity = Label10;
    return amountBar(this, Edit2, {{"合计金额：", Edit1}}, {CheckBox2, SpeedButton8, BitBtn1, BitBtn2});
}

// FormShow runs on each show event, not just the first: a form hidden and shown again gets its
// numbers afresh and today's date.
void TransferForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TransferForm::FormShow()
{
    showStatusCaption(windowTitle());
    getTaskNo();
    // currentFit is not a member of the form, so a count left over from earlier picking is dropped
    // before entry starts.
    currentFit.fitLineCount = 0;
    Edit1Date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
}

// When takeGoodsLine returns false, focus and totals stay as they were; otherwise the sums are
// worked out again from the whole grid.
void TransferForm::showFit()
{
    // A goods already on the bill (编号, 名称, 仓位) reopens its line instead.
    if (!takeGoodsLine(StringGrid1, m_kind.editorMode))
        return;
    StringGrid1->setFocus();
    m_amounts.recompute(StringGrid1);
}

void TransferForm::mdf()
{
    m_amounts.recompute(StringGrid1);
}

void TransferForm::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    Edit1Date->setText(pickedDate.pickedDateText);
}

// The choice does not come back as a return value. It arrives as WM_GOODS_PICKED through the
// receiver registered under the same pickerTarget, and showFit takes it from there.
void TransferForm::SpeedButton12Click()
{
    okv::picker::openPurchaseGoodsPicker(m_kind.pickerTarget);
}

// Changes made in the line editor are announced by WM_LINE_EDITED, so the totals are recomputed in
// mdf and not here.
void TransferForm::SpeedButton14Click()
{
    editCurrentLine(StringGrid1, m_kind.editorMode);
}

void TransferForm::SpeedButton13Click()
{
    // Empty when no line was removed; totals and focus are then left alone.
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    // Works from the removed line's own totals, where the other line changes recompute from the
    // grid.
    m_amounts.takeOff(*line);
    EditStoreNo->setFocus();
}

void TransferForm::Edit2KeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, Edit2, m_kind.editorMode, true))
        m_amounts.recompute(StringGrid1);
}

// The header as the form shows it.
TransferPrintHeader TransferForm::printHeader() const
{
    TransferPrintHeader h;
    h.kind = m_kind.printKind;
    h.billNo = EditStoreNo->text();
    h.date = Edit1Date->text();
    h.remark = Edit5->text();
    h.from = ComboBox5->currentText();
    h.to = ComboBoxRen->currentText();
    h.totalQuantity = Label9->text();
    h.totalAuxQuantity = Label10->text();
    h.total = Edit1->text();
    h.responsible = ComboBox2->currentText();
    // Called last, so an override finds the common fields filled and can add to them or replace
    // them.
    addPrintNames(h);
    return h;
}

// Empty by default, so a form with nothing to add to the printed header need not override it.
void TransferForm::addPrintNames(TransferPrintHeader &) const {}

// The bill as it stands, saved or not; the unit printed is 辅助单位.
void TransferForm::SpeedButton8Click()
{
    transferPrintSource = 1;
    okv::billprint::previewPrint(
        this, [this] { return buildTransferReport(printHeader(), okv::billprint::gridPrintLines(StringGrid1)); });
}

// After a save: the header as the form shows it, the lines as stored.
void TransferForm::printStored()
{
    // Needs transferBillId from the save just made, and must run before clearForm, because the
    // header is still read from the widgets.
    okv::billprint::previewPrint(this, [this] {
        return buildTransferReport(printHeader(), storedTransferLines(okv::db(), m_kind.printKind, transferBillId));
    });
}

// Collects the widget texts unconverted; nothing is checked here. Input can be any type with these
// seven members. The entry id goes along so that presses for the same entry can be told from a new
// bill.
template <class Input>
Input TransferForm::heldInput() const
{
    Input t;
    t.entry = m_entry.id();
    t.billNo = EditStoreNo->text();
    t.manager = ComboBox2->currentText();
    t.date = Edit1Date->text();
    t.remark = Edit5->text();
    t.total = Edit1->text();
    t.rows = gridRows(StringGrid1);
    return t;
}
// The template body is visible in this source file alone, so each input type a derived form posts
// needs its own instantiation here, or linking fails.
template WorkshopTransferInput TransferForm::heldInput() const;
template WarehouseTransferInput TransferForm::heldInput() const;

// Shows the bill number only; a form with further numbers overrides this.
void TransferForm::showStoredNumbers(const TransferResult &r)
{
    EditStoreNo->setText(r.billNo);
}

void TransferForm::BitBtn1Click()
{
    // A press while a save is still showing its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    // Lowers the flag on each way out, including the early returns, so a failed or refused save
    // can be tried again.
    const auto done = qScopeGuard([this] { m_saving = false; });
    transferPrintSource = 2;
    TransferResult r;
    try {
        r = post();
    } catch (const std::exception &e) {
        // Not stored, or not known whether: the lines stay for the operator.
        showError(e);
        okv::views::showUnknownSave(m_entry, EditStoreNo);
        return;
    }
    // Set before the outcome is looked at, so a refused attempt also replaces the ID of the one
    // before.
    transferBillId = r.billId;
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        // Departments and locations share a box because each form has just one pair of ends. A
        // field without a case leaves the focus where it is.
        switch (r.focus) {
        case TransferField::FromDept:
        case TransferField::FromLocation: ComboBox5->setFocus(); break;
        case TransferField::ToDept:
        case TransferField::ToLocation: ComboBoxRen->setFocus(); break;
        case TransferField::Lines: StringGrid1->setFocus(); break;
        default: break;
        }
        return;
    }
    // As stored, for the print; a first press's other numbers are not known here.
    if (!r.byFirstPress)
        showStoredNumbers(r);
    // The last function keeps a fixed order: print first, since clearForm empties the grid, takes
    // new numbers and unticks CheckBox2, then clear, then put the focus on 负责人 for the next bill.
    okv::views::settleOnSave(m_entry, r,
                             {EditStoreNo, r.message,
                              [this](const QString &text) { okv::msg::inform(this, appTitle, text); },
                              [this] {
                                  // The form is reset even when its print fails.
                                  if (CheckBox2->isChecked())
                                      printStored();
                                  clearForm();
                                  ComboBox2->setFocus();
                              }});
}

// 日期 and 备注 stay for the next transfer.
void TransferForm::clearForm()
{
    // Starts a new entry, so the next save is not taken for a repeat of this one.
    m_entry.renew();
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    getTaskNo();
    clearParties();
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    Edit2->clear();
    CheckBox2->setChecked(false);
}

// Clears at once without asking, and unlike the path after a save it does not move the focus.
void TransferForm::BitBtn2Click()
{
    clearForm();
}

// Carries out the starred words of the key tables, such as the scan step of Edit2. Only the picker
// step uses `field`; a word without a branch here does nothing.
void TransferForm::act(const QString &action, QWidget *field)
{
    if (action == QLatin1String("picker"))
        openFieldPicker(field);
    else if (action == QLatin1String("goods"))
        SpeedButton12Click();
    else if (action == QLatin1String("scan"))
        Edit2KeyPress();
    else if (action == QLatin1String("save"))
        BitBtn1Click();
}

// The key handling sees the event first; the dialog gets it only when that did not consume it.
bool TransferForm::eventFilter(QObject *watched, QEvent *event)
{
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TransferForm::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TransferForm::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

} // namespace okv::transfers
