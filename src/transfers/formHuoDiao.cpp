#include "formHuoDiao.h"

#include "BillPrint.h"
#include "CallerFields.h"
#include "ChoiceLists.h"
#include "Departments.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "InternalBills.h"
#include "LineEditorOpener.h"
#include "ScannedLine.h"
#include "StaffBoxes.h"
#include "TransferPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "formMain.h"
#include "frmDuty.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QGridLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <mutex>

using namespace okv::lines;
using namespace okv::transfers;
using okv::staff::StaffBox;

namespace {

const QString caption = QStringLiteral("车间调拨");
constexpr int editorMode = 5;
constexpr int pickerTarget = 9;
constexpr int fromDeptTarget = 3;
constexpr int toDeptTarget = 4;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox2", 23, ""},
                                   {"ComboBox1", 24, "发货员"},
                                   {"ComboBox4", 25, "收货员"},
                                   {"ComboBox3", 26, "复核员"}};

const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto form = [] { return static_cast<QObject *>(frmHuoDiao.data()); };
        okv::picker::registerPickerReceiver(pickerTarget, form);
        okv::lineeditor::registerLineEditedReceiver(editorMode, form);
        okv::partners::registerCallerForm(QStringLiteral("TfrmHuoDiao"),
                                          [] { return static_cast<QWidget *>(frmHuoDiao.data()); });
    });
}

} // namespace

TfrmHuoDiao::TfrmHuoDiao(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmHuoDiao"));
    setWindowTitle(caption);
    resize(900, 560);

    QLayout *header = buildHeader();
    const GoodsBillPage page = buildGoodsBillPage(this, caption, QString(), nullptr, header, buildFooter(),
                                                  {"SpeedButton12", "SpeedButton14", "SpeedButton13"});
    SpeedButton12 = page.addButton;
    SpeedButton14 = page.editButton;
    SpeedButton13 = page.deleteButton;
    StringGrid1 = page.grid;

    connectPickerButtons(this,
                         {{SpeedButton1, ComboBox2}, {SpeedButton2, ComboBox1}, {SpeedButton3, ComboBox4},
                          {SpeedButton6, ComboBox3}, {SpeedButton4, ComboBox5}, {SpeedButton7, ComboBoxRen},
                          {SpeedButton5, Edit1Date}},
                         [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmHuoDiao::SpeedButton12Click);
    connect(SpeedButton14, &QPushButton::clicked, this, &TfrmHuoDiao::SpeedButton14Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmHuoDiao::SpeedButton13Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmHuoDiao::SpeedButton8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmHuoDiao::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmHuoDiao::BitBtn2Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton14Click(); });

    m_chain = {EditStoreNo, ComboBox2, ComboBox1, ComboBox4, ComboBox5, ComboBoxRen,
               Edit1Date,   ComboBox3, Edit3,     Edit4,     Edit5};
    m_keys = {this, StringGrid1, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
              // The staff and department boxes take their text from their lists or pickers alone.
              [this](const QWidget *field) { return staffBox(field) || field == ComboBox5 || field == ComboBoxRen; },
              [this](QWidget *field) { refill(field); }};
    // Keyboard preview: the form sees every key of its fields first.
    watchBillFields(this, QList<QWidget *>(m_chain) << StringGrid1 << Edit2 << Edit1 << CheckBox2);
}

QLayout *TfrmHuoDiao::buildHeader()
{
    const auto edit = [this](const char *name, int maxLength, bool readOnly) {
        QLineEdit *e = okv::makeEdit(name, this);
        e->setMaxLength(maxLength);
        e->setReadOnly(readOnly);
        return e;
    };
    EditStoreNo = edit("EditStoreNo", 50, true);
    EditStoreNo1 = edit("EditStoreNo1", 50, true);
    EditStoreNo1->hide();
    EditStoreNo2 = edit("EditStoreNo2", 50, true);
    EditStoreNo2->hide();
    ComboBox2 = makePickOnlyBox("ComboBox2", this);
    ComboBox1 = makePickOnlyBox("ComboBox1", this);
    ComboBox4 = makePickOnlyBox("ComboBox4", this);
    ComboBox5 = makePickOnlyBox("ComboBox5", this);
    ComboBoxRen = makePickOnlyBox("ComboBoxRen", this);
    Edit1Date = edit("Edit1Date", 10, false); // yyyy-MM-dd
    ComboBox3 = makePickOnlyBox("ComboBox3", this);
    Edit3 = edit("Edit3", 50, true);
    Edit4 = edit("Edit4", 50, true);
    Edit5 = edit("Edit5", 200, false);
    SpeedButton1 = makePickerButton("SpeedButton1", this);
    SpeedButton2 = makePickerButton("SpeedButton2", this);
    SpeedButton3 = makePickerButton("SpeedButton3", this);
    SpeedButton4 = makePickerButton("SpeedButton4", this);
    SpeedButton5 = makePickerButton("SpeedButton5", this);
    SpeedButton6 = makePickerButton("SpeedButton6", this);
    SpeedButton7 = makePickerButton("SpeedButton7", this);
    return fieldGrid(this,
                     {{"调拨单号：", EditStoreNo},
                      {"负责人：", ComboBox2, SpeedButton1},
                      {"发货员：", ComboBox1, SpeedButton2},
                      {"收货员：", ComboBox4, SpeedButton3},
                      {"调出单位：", ComboBox5, SpeedButton4},
                      {"调入单位：", ComboBoxRen, SpeedButton7},
                      {"日期：", Edit1Date, SpeedButton5},
                      {"复核员：", ComboBox3, SpeedButton6},
                      {"调出单位编号：", Edit3},
                      {"调入单位编号：", Edit4},
                      {"备注：", Edit5}},
                     Edit5);
}

QLayout *TfrmHuoDiao::buildFooter()
{
    Edit2 = okv::makeEdit("Edit2", this);
    Edit2->setMaxLength(200);
    Edit1 = makeAmountEdit("Edit1", this);
    Edit1->setReadOnly(true);
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    SpeedButton8 = okv::makeButton(QStringLiteral("打印单据(&P)"), "SpeedButton8", this);
    BitBtn1 = okv::makeButton(QStringLiteral("确定(&S)"), "BitBtn1", this);
    BitBtn2 = okv::makeButton(QStringLiteral("清空(&C)"), "BitBtn2", this);
    QLayout *bar = amountBar(this, Edit2, {{"合计金额：", Edit1}}, {CheckBox2, SpeedButton8, BitBtn1, BitBtn2});
    Label9 = makeHiddenSum("Label9", this);
    Label10 = makeHiddenSum("Label10", this);
    m_amounts.total = Edit1;
    m_amounts.quantity = Label9;
    m_amounts.auxQuantity = Label10;
    return bar;
}

void TfrmHuoDiao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmHuoDiao::FormShow()
{
    showStatusCaption(caption);
    getTaskNo();
    currentFit.fitLineCount = 0;
    Edit1Date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
}

void TfrmHuoDiao::getTaskNo()
{
    try {
        const QSqlDatabase db = okv::db();
        EditStoreNo->setText(nextWorkshopTransferNumber(db));
        // The receipt and the requisition continue the internal bills' sequences.
        EditStoreNo1->setText(okv::internal::nextBillNumber(db, 2));
        EditStoreNo2->setText(okv::internal::nextBillNumber(db, 1));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmHuoDiao::showFit()
{
    // A goods already on the bill reopens its line; the editor's answer totals.
    if (!takeGoodsLine(StringGrid1, editorMode))
        return;
    StringGrid1->setFocus();
    m_amounts.recompute(StringGrid1);
}

void TfrmHuoDiao::mdf()
{
    m_amounts.recompute(StringGrid1);
}

void TfrmHuoDiao::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    Edit1Date->setText(pickedDate.pickedDateText);
}

void TfrmHuoDiao::openGoodsPickerForLines()
{
    okv::picker::openPurchaseGoodsPicker(pickerTarget);
}

void TfrmHuoDiao::SpeedButton12Click()
{
    openGoodsPickerForLines();
}

void TfrmHuoDiao::SpeedButton14Click()
{
    editCurrentLine(StringGrid1, editorMode);
}

void TfrmHuoDiao::SpeedButton13Click()
{
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    m_amounts.takeOff(*line);
    EditStoreNo->setFocus();
}

void TfrmHuoDiao::Edit2KeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, Edit2, editorMode, true))
        m_amounts.recompute(StringGrid1);
}

namespace {

TransferPrintHeader printHeader(const TfrmHuoDiao *f)
{
    TransferPrintHeader h;
    h.kind = TransferKind::Workshop;
    h.billNo = f->EditStoreNo->text();
    h.date = f->Edit1Date->text();
    h.remark = f->Edit5->text();
    h.from = f->ComboBox5->currentText();
    h.to = f->ComboBoxRen->currentText();
    h.totalQuantity = f->Label9->text();
    h.totalAuxQuantity = f->Label10->text();
    h.total = f->Edit1->text();
    h.responsible = f->ComboBox2->currentText();
    h.shipper = f->ComboBox1->currentText();
    h.receiver = f->ComboBox4->currentText();
    h.checker = f->ComboBox3->currentText();
    return h;
}

} // namespace

void TfrmHuoDiao::SpeedButton8Click()
{
    transferPrintSource = 1;
    okv::billprint::previewPrint(this, [this] {
        return buildTransferReport(printHeader(this), okv::billprint::gridPrintLines(StringGrid1));
    });
}

// The header as the form shows it, the lines as stored.
void TfrmHuoDiao::printSaved()
{
    okv::billprint::previewPrint(this, [this] {
        return buildTransferReport(printHeader(this),
                                   storedTransferLines(okv::db(), TransferKind::Workshop, transferBillId));
    });
}

WorkshopTransferInput TfrmHuoDiao::transferInput() const
{
    WorkshopTransferInput t;
    t.billNo = EditStoreNo->text();
    t.receiptNo = EditStoreNo1->text();
    t.requisitionNo = EditStoreNo2->text();
    t.manager = ComboBox2->currentText();
    t.shipper = ComboBox1->currentText();
    t.receiver = ComboBox4->currentText();
    t.checker = ComboBox3->currentText();
    t.fromDept = ComboBox5->currentText();
    t.toDept = ComboBoxRen->currentText();
    t.fromDeptCode = Edit3->text();
    t.toDeptCode = Edit4->text();
    t.date = Edit1Date->text();
    t.remark = Edit5->text();
    t.total = Edit1->text();
    t.rows = gridRows(StringGrid1);
    return t;
}

void TfrmHuoDiao::BitBtn1Click()
{
    // A press while a save is still showing its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    transferPrintSource = 2;
    TransferResult r;
    try {
        r = postWorkshopTransfer(okv::db(), transferInput());
    } catch (const std::exception &e) {
        // Nothing was stored; the lines stay for the operator to correct.
        showError(e);
        return;
    }
    transferBillId = r.billId;
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        switch (r.focus) {
        case TransferField::FromDept: ComboBox5->setFocus(); break;
        case TransferField::ToDept: ComboBoxRen->setFocus(); break;
        case TransferField::Lines: StringGrid1->setFocus(); break;
        default: break;
        }
        return;
    }
    // As stored, for the printout.
    EditStoreNo->setText(r.billNo);
    EditStoreNo1->setText(r.receiptNo);
    EditStoreNo2->setText(r.requisitionNo);
    okv::msg::inform(this, appTitle, transferSavedText);
    // The transfer is stored: the form is cleared even when its print fails.
    if (CheckBox2->isChecked())
        printSaved();
    clearForm();
    ComboBox2->setFocus();
}

// 日期, 备注 and the two department codes stay for the next transfer.
void TfrmHuoDiao::clearForm()
{
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    getTaskNo();
    for (QComboBox *c : {ComboBox2, ComboBox1, ComboBox4, ComboBox3, ComboBox5, ComboBoxRen})
        c->setCurrentIndex(-1);
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    Edit2->clear();
    CheckBox2->setChecked(false);
}

void TfrmHuoDiao::BitBtn2Click()
{
    clearForm();
}

void TfrmHuoDiao::refill(QWidget *field)
{
    auto *box = static_cast<QComboBox *>(field);
    if (const StaffBox *b = staffBox(field)) {
        okv::staff::reloadStaffBox(box, *b, [this](const std::exception &e) { showError(e); });
        return;
    }
    try {
        okv::refillChoices(box, okv::dept::departmentItems(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

// The picker of a field: employee picker, department picker or date dialog.
bool TfrmHuoDiao::openFieldPicker(QWidget *field)
{
    if (const StaffBox *b = staffBox(field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox5 || field == ComboBoxRen) {
        openDuty(field == ComboBox5 ? fromDeptTarget : toDeptTarget);
        return true;
    }
    if (field == Edit1Date) {
        okv::execModal(renewDialog(frmTime, this));
        return true;
    }
    return false;
}

bool TfrmHuoDiao::navigate(QWidget *field, QKeyEvent *key)
{
    if (field == CheckBox2) {
        // The last field: forward saves, back goes to 合计金额.
        const int step = okv::fieldStep(key->key());
        if (step > 0)
            BitBtn1Click();
        else if (step < 0)
            Edit1->setFocus();
        return step != 0;
    }
    okv::BillFormWalk walk;
    walk.header = m_chain;
    walk.grid = StringGrid1;
    walk.barcode = Edit2;
    walk.amounts = {Edit2, Edit1, CheckBox2};
    walk.gridBackToHeader = true;
    walk.remarkForwardToGrid = true;
    walk.pickGoods = [this] { openGoodsPickerForLines(); };
    walk.pickField = [this](QWidget *f) { return openFieldPicker(f); };
    walk.scan = [this] { Edit2KeyPress(); };
    return okv::walkBillForm(walk, field, key);
}

bool TfrmHuoDiao::eventFilter(QObject *watched, QEvent *event)
{
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmHuoDiao::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmHuoDiao::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openHuoDiao()
{
    TfrmHuoDiao *form = renewDialog(frmHuoDiao);
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    return okv::execModal(form);
}
