#include "formPuStore.h"

#include "BillPicker.h"
#include "BillPrint.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "Numeric.h"
#include "PurchaseBillForms.h"
#include "ReceiptPrint.h"
#include "ScannedLine.h"
#include "StaffBoxes.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmChooseGYS.h"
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
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

using namespace okv::lines;
using namespace okv::purchasing;
using okv::numberText;
using okv::staff::StaffBox;

namespace {

const QString caption = QStringLiteral("验收入库");
constexpr int editorMode = 2;
constexpr int pickerTarget = 3;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox2", 4, ""},
                                   {"ComboBox1", 5, "送货员"},
                                   {"ComboBox4", 6, "验收员"},
                                   {"ComboBox6", 7, "收货员"},
                                   {"ComboBox7", 8, "复核员"}};

const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto form = [] { return static_cast<QObject *>(frmPuStore.data()); };
        okv::picker::registerPickerReceiver(pickerTarget, form);
        okv::lineeditor::registerLineEditedReceiver(editorMode, form);
        okv::billpicker::registerLineReceiver(1, form);
        okv::partners::registerCallerForm(QStringLiteral("TfrmPuStore"),
                                          [] { return static_cast<QWidget *>(frmPuStore.data()); });
    });
}

} // namespace

TfrmPuStore::TfrmPuStore(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmPuStore"));
    setWindowTitle(caption);
    resize(900, 560);

    QLayout *header = buildHeader();
    const GoodsBillPage page =
        buildGoodsBillPage(this, caption, QStringLiteral("从采购单导入(&A)"), "SpeedButton3", header, buildFooter());
    SpeedButton3 = page.importButton;
    SpeedButton3->setEnabled(bool(selectPuchOpener));
    SpeedButton6 = page.addButton;
    SpeedButton7 = page.editButton;
    SpeedButton8 = page.deleteButton;
    StringGrid1 = page.grid;

    const QList<std::pair<QPushButton *, QWidget *>> pickerButtons = {
        {SpeedButton1, Edit1Date}, {SpeedButton2, ComboBox2}, {SpeedButton4, ComboBox1},
        {SpeedButton5, ComboBox4}, {SpeedButton9, ComboBox3}, {SpeedButton10, ComboBox6},
        {SpeedButton11, ComboBox7}};
    connectPickerButtons(this, pickerButtons, [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton3Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton8Click);
    connect(SpeedButton17, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton17Click);
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton12Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmPuStore::SpeedButton13Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton7Click(); });

    m_chain = {Edit8, EditStoreNo, ComboBox2, Edit1Date, ComboBox1, ComboBox4,
               ComboBox3, ComboBox6, ComboBox7, EditMemo};
    m_keys = okv::staff::pickOnlyFormKeys(
        this, StringGrid1, staffBoxes, ComboBox3, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
        [this](const std::exception &e) { showError(e); });
    // Keyboard preview: the form sees every key of its fields first.
    watchBillFields(this, {Edit8, EditStoreNo, ComboBox2, Edit1Date, ComboBox1, ComboBox4, ComboBox3, ComboBox6, ComboBox7,
                           EditMemo, StringGrid1, Edit3, Edit1, Edit2, Edit9, CheckBox2});
}

QLayout *TfrmPuStore::buildHeader()
{
    Edit8 = okv::makeEdit("Edit8", this);
    Edit8->setMaxLength(50);
    EditStoreNo = okv::makeEdit("EditStoreNo", this);
    EditStoreNo->setReadOnly(true);
    ComboBox2 = makePickOnlyBox("ComboBox2", this);
    Edit1Date = okv::makeEdit("Edit1Date", this);
    Edit1Date->setMaxLength(10); // yyyy-MM-dd
    ComboBox1 = makePickOnlyBox("ComboBox1", this);
    ComboBox4 = makePickOnlyBox("ComboBox4", this);
    ComboBox3 = makePickOnlyBox("ComboBox3", this);
    ComboBox6 = makePickOnlyBox("ComboBox6", this);
    ComboBox7 = makePickOnlyBox("ComboBox7", this);
    EditMemo = okv::makeEdit("EditMemo", this);
    EditMemo->setMaxLength(200);

    SpeedButton1 = makePickerButton("SpeedButton1", this);
    SpeedButton2 = makePickerButton("SpeedButton2", this);
    SpeedButton4 = makePickerButton("SpeedButton4", this);
    SpeedButton5 = makePickerButton("SpeedButton5", this);
    SpeedButton9 = makePickerButton("SpeedButton9", this);
    SpeedButton10 = makePickerButton("SpeedButton10", this);
    SpeedButton11 = makePickerButton("SpeedButton11", this);

    return fieldGrid(this,
                     {{"原始编号：", Edit8},
                      {"入库单号：", EditStoreNo},
                      {"经办人：", ComboBox2, SpeedButton2},
                      {"制单日期：", Edit1Date, SpeedButton1},
                      {"送货员：", ComboBox1, SpeedButton4},
                      {"验收员：", ComboBox4, SpeedButton5},
                      {"供应商：", ComboBox3, SpeedButton9},
                      {"收货员：", ComboBox6, SpeedButton10},
                      {"复核员：", ComboBox7, SpeedButton11},
                      {"备注：", EditMemo}},
                     EditMemo);
}

QLayout *TfrmPuStore::buildFooter()
{
    Edit3 = okv::makeEdit("Edit3", this);
    Edit3->setMaxLength(200);
    Edit1 = makeAmountEdit("Edit1", this);
    Edit2 = makeAmountEdit("Edit2", this);
    Edit9 = makeAmountEdit("Edit9", this);
    Label7 = makeHiddenSum("Label7", this);
    Label12 = makeHiddenSum("Label12", this);
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    SpeedButton17 = okv::makeButton(QStringLiteral("打印(&P)"), "SpeedButton17", this);
    SpeedButton12 = okv::makeButton(QStringLiteral("确定(&S)"), "SpeedButton12", this);
    SpeedButton13 = okv::makeButton(QStringLiteral("清空(&C)"), "SpeedButton13", this);
    m_amounts = {Edit1, Edit2, Edit9, Label7, Label12};
    return amountBar(this, Edit3, {{"合计应付", Edit1}, {"实际付款：", Edit2}, {"挂账金额：", Edit9}},
                     {CheckBox2, SpeedButton17, SpeedButton12, SpeedButton13});
}

void TfrmPuStore::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmPuStore::FormShow()
{
    showStatusCaption(caption);
    getTaskNo();
    currentFit.fitLineCount = 0;
    Edit8->setFocus();
    Edit1Date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
}

void TfrmPuStore::getTaskNo()
{
    try {
        EditStoreNo->setText(okv::purchasing::nextReceiptNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmPuStore::showFit()
{
    if (!takeGoodsLine(StringGrid1, editorMode))
        return;
    StringGrid1->setFocus();
    recomputeTotals();
}

// An imported line is never merged and not edited; the supplier is the line's.
void TfrmPuStore::showSelectPuchFit()
{
    takeImportedLine(StringGrid1, ComboBox3);
    recomputeTotals();
    activateWindow();
}

void TfrmPuStore::mdf()
{
    recomputeTotals();
}

void TfrmPuStore::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    Edit1Date->setText(pickedDate.pickedDateText);
}

// Any recompute sets what is paid to what is payable, nothing owed.
void TfrmPuStore::recomputeTotals()
{
    m_amounts.recompute(StringGrid1);
}

void TfrmPuStore::openGoodsPickerForLines()
{
    okv::picker::openPurchaseGoodsPicker(pickerTarget);
}

void TfrmPuStore::SpeedButton3Click()
{
    if (!selectPuchOpener)
        return;
    billPickerMode = 1;
    selectPuchOpener(QStringLiteral("选择采购单"), QStringLiteral("双击选择采购单"));
}

void TfrmPuStore::SpeedButton6Click()
{
    openGoodsPickerForLines();
}

void TfrmPuStore::SpeedButton7Click()
{
    editCurrentLine(StringGrid1, editorMode);
}

void TfrmPuStore::SpeedButton8Click()
{
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    m_amounts.takeOff(*line);
    StringGrid1->setFocus();
}

void TfrmPuStore::SpeedButton17Click()
{
    okv::purchasing::ReceiptPrintHeader h;
    h.billNo = EditStoreNo->text();
    h.date = Edit1Date->text();
    h.supplier = ComboBox3->currentText();
    h.remark = EditMemo->text();
    h.payable = Edit1->text();
    h.paid = Edit2->text();
    h.owed = Edit9->text();
    h.deliverer = ComboBox1->currentText();
    h.inspector = ComboBox4->currentText();
    h.receiver = ComboBox6->currentText();
    h.checker = ComboBox7->currentText();
    h.totalAuxQuantity = Label12->text();
    h.totalQuantity = Label7->text();
    okv::billprint::previewPrint(this, [this, h] {
        return okv::purchasing::buildReceiptReport(okv::db(), h, okv::billprint::gridPrintLines(StringGrid1));
    });
}

void TfrmPuStore::printStored(const QString &receiptId)
{
    okv::billprint::previewPrint(this, [receiptId]() -> std::optional<okv::report::Report> {
        if (auto p = okv::purchasing::buildStoredReceiptPrint(okv::db(), receiptId))
            return std::move(p->report);
        return std::nullopt;
    });
}

void TfrmPuStore::SpeedButton12Click()
{
    savesuoyou();
}

void TfrmPuStore::clearAmounts()
{
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    // The hidden totals go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    Edit3->clear();
    EditMemo->clear();
    CheckBox2->setChecked(false);
    ComboBox2->setCurrentIndex(-1);
    ComboBox3->setCurrentIndex(-1);
}

// After a save 原始编号, 制单日期 and 送货员 stay for the next receipt.
void TfrmPuStore::clearAfterSave()
{
    clearAmounts();
    for (QComboBox *c : {ComboBox4, ComboBox6, ComboBox7})
        c->setCurrentIndex(-1);
    getTaskNo();
}

// 清空 keeps the number, the date, 验收员, 收货员 and 复核员.
void TfrmPuStore::SpeedButton13Click()
{
    clearAmounts();
    ComboBox1->setCurrentIndex(-1);
}

void TfrmPuStore::Edit3KeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, Edit3, editorMode))
        recomputeTotals();
}

void TfrmPuStore::Edit2KeyUp()
{
    m_amounts.paidKeyUp();
}

okv::purchasing::ReceiptInput TfrmPuStore::receiptInput() const
{
    okv::purchasing::ReceiptInput r;
    r.billNo = EditStoreNo->text();
    r.date = Edit1Date->text();
    r.clerk = ComboBox2->currentText();
    r.supplier = ComboBox3->currentText();
    r.supplierCode = currentCustom.partnerCode;
    r.remark = EditMemo->text();
    r.deliverer = ComboBox1->currentText();
    r.inspector = ComboBox4->currentText();
    r.receiver = ComboBox6->currentText();
    r.checker = ComboBox7->currentText();
    r.originalNo = Edit8->text();
    r.payable = Edit1->text();
    r.paid = Edit2->text();
    r.owed = Edit9->text();
    r.rows = gridRows(StringGrid1);
    return r;
}

void TfrmPuStore::savesuoyou()
{
    // A press while a save is still showing its notice or print posts nothing.
    if (m_saving)
        return;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    okv::purchasing::ReceiptResult r;
    try {
        r = okv::purchasing::postGoodsReceipt(okv::db(), receiptInput());
    } catch (const std::exception &e) {
        // Nothing was stored; the lines stay for the operator to correct.
        showError(e);
        return;
    }
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        if (r.focus == QStringLiteral("合计应付"))
            Edit1->setFocus();
        else if (r.focus == QStringLiteral("实际付款"))
            Edit2->setFocus();
        return;
    }
    EditStoreNo->setText(r.billNo); // as stored
    okv::msg::inform(this, appTitle, QStringLiteral("采购货品已经入库"));
    // The receipt is stored: the form is cleared even when its print fails.
    if (CheckBox2->isChecked())
        printStored(r.billId);
    clearAfterSave();
}

bool TfrmPuStore::openFieldPicker(QWidget *field)
{
    if (const StaffBox *b = staffBox(field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox3) {
        supplierPickerTarget = 2;
        openSupplierPicker();
        return true;
    }
    if (field == Edit1Date) {
        okv::execModal(renewDialog(frmTime, this));
        return true;
    }
    return false;
}

bool TfrmPuStore::navigate(QWidget *field, QKeyEvent *key)
{
    okv::BillFormWalk walk;
    walk.header = m_chain;
    walk.grid = StringGrid1;
    walk.barcode = Edit3;
    walk.amounts = {Edit3, Edit1, Edit2, Edit9, CheckBox2};
    walk.pickGoods = [this] { openGoodsPickerForLines(); };
    walk.pickField = [this](QWidget *f) { return openFieldPicker(f); };
    walk.scan = [this] { Edit3KeyPress(); };
    return okv::walkBillForm(walk, field, key);
}

bool TfrmPuStore::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && watched == Edit2)
        Edit2KeyUp();
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmPuStore::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_BILL_LINE_IMPORTED, [this] { showSelectPuchFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmPuStore::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openPuStore()
{
    storeMode = 1;
    TfrmPuStore *form = renewDialog(frmPuStore);
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    return okv::execModal(form);
}
