/*
 * Runs a purchasing bill's entry form from a Kind, which supplies the header fields, footer,
 * picker targets and texts. The pickers and the line editor answer with form messages, which
 * event() hands to the methods that take over a line or a date; after a change of lines the
 * amounts are brought up to date. Keys arrive through eventFilter and reach navigate by way of
 * m_keys. For a save, saveBill runs the function it is given and deals with the outcome, while
 * saved() receives the ID of a stored bill.
 */
#include "PurchaseLineForm.h"

#include "BillPicker.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "PurchaseBillForms.h"
#include "ScannedLine.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmChooseGYS.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QScopeGuard>
#include <optional>

namespace okv::purchasing {

using namespace okv::lines;

namespace {

void registerReceivers(const PurchaseLineForm::Kind &kind)
{
    // The flag belongs to the Kind, so each kind registers once however many forms are opened. The
    // receivers keep the function kind.current and not a form, and so find whichever form is
    // current when an answer arrives.
    std::call_once(kind.registered, [&kind] {
        const auto form = [current = kind.current] { return static_cast<QObject *>(current()); };
        okv::picker::registerPickerReceiver(kind.targets.goodsPicker, form);
        okv::lineeditor::registerLineEditedReceiver(kind.targets.editor, form);
        okv::billpicker::registerLineReceiver(kind.targets.billPicker, form);
        okv::partners::registerCallerForm(QLatin1String(kind.className), kind.current);
    });
}

QWidget *makeField(const PurchaseLineForm::Field &f, QWidget *parent)
{
    using Field = PurchaseLineForm::Field;
    if (f.type == Field::Box)
        return makePickOnlyBox(f.name, parent);
    QLineEdit *edit = okv::makeEdit(f.name, parent);
    switch (f.type) {
    case Field::ShownBillNo: edit->setReadOnly(true); break;
    case Field::Date: edit->setMaxLength(10); break; // yyyy-MM-dd
    case Field::Memo: edit->setMaxLength(200); break;
    // BillNo ends up here as well: unlike ShownBillNo it stays editable.
    default: edit->setMaxLength(50); break;
    }
    return edit;
}

} // namespace

PurchaseLineForm::PurchaseLineForm(const Kind &kind, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      m_kind(kind)
{
    registerReceivers(kind);
    setObjectName(QLatin1String(kind.objectName));
    setWindowTitle(caption());
    resize(900, 560);

    // Both builders also fill members: the header sets m_chain, m_number, m_date and EditMemo, the
    // footer m_barcode, m_amounts and CheckBox2. The lookups by name and the key handling below
    // need them, so this has to come first.
    QLayout *header = buildHeader();
    const GoodsBillPage page = buildGoodsBillPage(this, caption(), QString::fromUtf8(kind.import.caption),
                                                  kind.import.name, header, buildFooter());
    // Without an opener for the bill picker there is nothing to import from. The state is read
    // once, at construction; importBill tests it again.
    page.importButton->setEnabled(bool(selectPuchOpener));
    SpeedButton6 = page.addButton;
    SpeedButton7 = page.editButton;
    SpeedButton8 = page.deleteButton;
    StringGrid1 = page.grid;
    ComboBox1 = child("ComboBox1");
    ComboBox2 = child("ComboBox2");
    ComboBox3 = child("ComboBox3");
    ComboBox6 = child("ComboBox6");
    ComboBox7 = child("ComboBox7");
    SpeedButton1 = child("SpeedButton1");
    SpeedButton2 = child("SpeedButton2");
    SpeedButton10 = child("SpeedButton10");
    SpeedButton11 = child("SpeedButton11");

    // Header fields that name a picker are paired with their button here; which picker opens is
    // decided by the field, in openFieldPicker.
    QList<std::pair<QPushButton *, QWidget *>> pickerButtons;
    for (const Field &f : kind.header) {
        if (f.picker)
            pickerButtons.append({child(f.picker), child(f.name)});
    }
    connectPickerButtons(this, pickerButtons, [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton6, &QPushButton::clicked, this, &PurchaseLineForm::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &PurchaseLineForm::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &PurchaseLineForm::SpeedButton8Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton7Click(); });

    m_keys = okv::staff::pickOnlyFormKeys(
        this, StringGrid1, kind.staffBoxes, ComboBox3,
        [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
        [this](const std::exception &e) { showError(e); });
    // Keyboard preview: the form sees every key of its fields first.
    watchBillFields(this, m_chain + QList<QWidget *>{StringGrid1, m_barcode, m_amounts.total, m_amounts.paid,
                                                     m_amounts.owed, CheckBox2});
}

QString PurchaseLineForm::caption() const
{
    return QString::fromUtf8(m_kind.caption);
}

QLayout *PurchaseLineForm::buildHeader()
{
    QList<FieldCell> cells;
    for (const Field &f : m_kind.header) {
        QWidget *field = makeField(f, this);
        // The Kind's field order becomes the order in which navigate walks the header.
        m_chain.append(field);
        cells.append({f.label, field});
        // A Kind has to list a number, a Date and a Memo field, because getTaskNo, showForm and
        // clearLines use these three pointers as they are.
        if (f.type == Field::BillNo || f.type == Field::ShownBillNo)
            m_number = static_cast<QLineEdit *>(field);
        else if (f.type == Field::Date)
            m_date = static_cast<QLineEdit *>(field);
        else if (f.type == Field::Memo)
            EditMemo = static_cast<QLineEdit *>(field);
    }
    // The first loop added one cell per field, so both lists share their indexes. The buttons are
    // made after all fields because Qt's default tab order follows creation, and they would
    // otherwise stand between the fields.
    for (qsizetype i = 0; i < cells.size(); ++i) {
        if (const char *picker = m_kind.header[i].picker)
            cells[i].button = makePickerButton(picker, this);
    }
    return fieldGrid(this, cells, EditMemo);
}

QLayout *PurchaseLineForm::buildFooter()
{
    const Footer &f = m_kind.footer;
    m_barcode = okv::makeEdit(f.barcode, this);
    m_barcode->setMaxLength(200);
    QList<std::pair<const char *, QLineEdit *>> amounts;
    for (const auto &[label, name] : f.amounts)
        amounts.append({label, makeAmountEdit(name, this)});
    // The amounts and the two hidden sums are taken by position, so the order in the Kind's footer
    // decides which edit plays which part.
    m_amounts = {amounts[0].second, amounts[1].second, amounts[2].second, makeHiddenSum(f.sums[0], this),
                 makeHiddenSum(f.sums[1], this)};
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(m_kind.printTicked);
    QList<QWidget *> trailing{CheckBox2};
    for (const Button &b : {f.print, f.save, f.clear})
        trailing.append(okv::makeButton(QString::fromUtf8(b.caption), b.name, this));
    return amountBar(this, m_barcode, amounts, trailing);
}

void PurchaseLineForm::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    showForm();
}

// Runs on each show event and prepares a new bill: a newly read number, today's date and a line
// count of 0. currentFit is shared with the pickers, so its count has to be reset here.
void PurchaseLineForm::showForm()
{
    showStatusCaption(caption());
    getTaskNo();
    currentFit.fitLineCount = 0;
    static_cast<QWidget *>(child(m_kind.firstField))->setFocus();
    m_date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void PurchaseLineForm::getTaskNo()
{
    // A failed read is shown and leaves the number field as it was; the form stays open.
    try {
        m_number->setText(m_kind.nextNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void PurchaseLineForm::showFit()
{
    // When no line was taken, focus and amounts stay as they are, including a paid amount the user
    // has typed.
    if (!takeGoodsLine(StringGrid1, m_kind.targets.editor))
        return;
    StringGrid1->setFocus();
    recomputeTotals();
}

// An imported line is never merged and not edited; the supplier is the line's.
void PurchaseLineForm::showSelectPuchFit()
{
    takeImportedLine(StringGrid1, ComboBox3);
    recomputeTotals();
    if (m_kind.importFocusesGrid)
        StringGrid1->setFocus();
    else
        activateWindow();
}

void PurchaseLineForm::mdf()
{
    recomputeTotals();
}

void PurchaseLineForm::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    m_date->setText(pickedDate.pickedDateText);
}

// Any recompute sets what is paid to the total, nothing owed.
void PurchaseLineForm::recomputeTotals()
{
    m_amounts.recompute(StringGrid1);
}

void PurchaseLineForm::openGoodsPicker()
{
    okv::picker::openPurchaseGoodsPicker(m_kind.targets.goodsPicker);
}

void PurchaseLineForm::importBill()
{
    if (!selectPuchOpener)
        return;
    // Set before the picker opens: this is the target under which registerReceivers registered the
    // form, so the chosen line finds its way back here.
    billPickerMode = m_kind.targets.billPicker;
    selectPuchOpener(QStringLiteral("选择采购单"), QStringLiteral("双击选择采购单"));
}

void PurchaseLineForm::SpeedButton6Click()
{
    openGoodsPicker();
}

void PurchaseLineForm::SpeedButton7Click()
{
    editCurrentLine(StringGrid1, m_kind.targets.editor);
}

void PurchaseLineForm::SpeedButton8Click()
{
    // Nothing comes back when no line was removed, and then amounts and focus stay. Otherwise the
    // removed line's totals are taken off the amounts, without the recompute that other line
    // changes go through.
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    m_amounts.takeOff(*line);
    static_cast<QWidget *>(child(m_kind.afterDelete))->setFocus();
}

void PurchaseLineForm::scanBarcode()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, m_barcode, m_kind.targets.editor, m_kind.unknownCodeEmptied))
        recomputeTotals();
}

void PurchaseLineForm::paidKeyUp()
{
    m_amounts.paidKeyUp();
}

void PurchaseLineForm::clearLines()
{
    // The cleared form starts a new entry, so the next bill is not saved under the entry of the
    // previous one.
    m_entry.renew();
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    for (QLineEdit *e : {m_barcode, EditMemo})
        e->clear();
    for (QComboBox *c : {ComboBox2, ComboBox3})
        c->setCurrentIndex(-1);
    CheckBox2->setChecked(false);
}

// Adds what clearLines leaves alone: the boxes the caller names and the next bill number. 制单日期
// keeps its text for the following bill.
void PurchaseLineForm::clearAfterSave(std::initializer_list<QComboBox *> emptied)
{
    clearLines();
    for (QComboBox *c : emptied)
        c->setCurrentIndex(-1);
    getTaskNo();
}

// There are three ways out: an exception from post, a refusal, and a stored bill. The first two
// return with the lines still in the grid; only the third goes on to settleOnSave and from there
// to saved().
void PurchaseLineForm::saveBill(const std::function<Saved()> &post)
{
    // A press while a save is still showing its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    // The guard lowers the flag on every return and on an exception; left raised, it would make
    // this form ignore all later saves.
    const auto done = qScopeGuard([this] { m_saving = false; });
    std::optional<Saved> answered;
    // Only post stands inside the try, so an exception from the notices or the print further down
    // is not mistaken for a save of unknown outcome. The optional carries the answer out of the
    // block.
    try {
        answered = post();
    } catch (const std::exception &e) {
        // Not stored, or not known whether: the lines stay for the operator.
        showError(e);
        okv::views::showUnknownSave(m_entry, m_number);
        return;
    }
    const Saved &r = *answered;
    // A refusal may also untick printing and name the field to correct; focus is null when it
    // concerns no particular field.
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        if (r.untick)
            CheckBox2->setChecked(false);
        if (r.focus)
            r.focus->setFocus();
        return;
    }
    // The last callback holds r by reference, so it has to run before this method returns.
    okv::views::settleOnSave(m_entry, r,
                             {m_number, QString::fromUtf8(m_kind.savedText),
                              [this](const QString &text) { okv::msg::inform(this, appTitle, text); },
                              [this, &r] { saved(r.billId); }});
}

// Serves both the picker buttons and the key walk; false tells the walk that the field has no
// picker.
bool PurchaseLineForm::openFieldPicker(QWidget *field)
{
    if (const okv::staff::StaffBox *b = okv::staff::findStaffBox(m_kind.staffBoxes, field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox3) {
        // The target is set before the picker opens, so that the choice is meant for this kind of
        // form.
        supplierPickerTarget = m_kind.targets.supplierPicker;
        openSupplierPicker();
        return true;
    }
    if (field == m_date) {
        // The chosen day does not come back from this call: WM_DATE_PICKED leads to proSetTime,
        // which reads it from pickedDate.
        okv::execModal(renewDialog(frmTime, this));
        return true;
    }
    return false;
}

bool PurchaseLineForm::navigate(QWidget *field, QKeyEvent *key)
{
    // Built anew for each key from the current widgets. The last stretch runs from the barcode
    // through total, paid and owed to CheckBox2.
    okv::BillFormWalk walk;
    walk.header = m_chain;
    walk.grid = StringGrid1;
    walk.barcode = m_barcode;
    walk.amounts = {m_barcode, m_amounts.total, m_amounts.paid, m_amounts.owed, CheckBox2};
    walk.gridBackToHeader = m_kind.gridBackToHeader;
    walk.pickGoods = [this] { openGoodsPicker(); };
    walk.pickField = [this](QWidget *f) { return openFieldPicker(f); };
    walk.scan = [this] { scanBarcode(); };
    return okv::walkBillForm(walk, field, key);
}

bool PurchaseLineForm::eventFilter(QObject *watched, QEvent *event)
{
    // Handled on release because the edit has by then taken in the key pressed. The event is not
    // consumed here: it still goes to m_keys and, if not used there, to QDialog.
    if (event->type() == QEvent::KeyRelease && watched == m_amounts.paid)
        paidKeyUp();
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool PurchaseLineForm::event(QEvent *e)
{
    // The messages only announce that something was chosen; showSelectPuchFit and proSetTime fetch
    // the data from currentFit and pickedDate. Events not handled here go on to QDialog.
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_BILL_LINE_IMPORTED, [this] { showSelectPuchFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void PurchaseLineForm::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

} // namespace okv::purchasing
