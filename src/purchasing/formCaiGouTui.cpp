#include "formCaiGouTui.h"

#include "BillPicker.h"
#include "BillPrint.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "PurchaseBillForms.h"
#include "ReturnPrint.h"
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
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <QVBoxLayout>
#include <mutex>

using namespace okv::lines;
using namespace okv::purchasing;
using okv::purchasing::ReturnField;
using okv::staff::StaffBox;

namespace {

const QString caption = QStringLiteral("采购退货");
constexpr int editorMode = 3;
constexpr int pickerTarget = 2;
constexpr int billPickerModeReturn = 2;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox2", 9, ""},
                                   {"ComboBox1", 10, "送货员"},
                                   {"ComboBox6", 11, "发货员"},
                                   {"ComboBox7", 12, "复核员"}};

const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto form = [] { return static_cast<QObject *>(frmCaiGouTui.data()); };
        okv::picker::registerPickerReceiver(pickerTarget, form);
        okv::lineeditor::registerLineEditedReceiver(editorMode, form);
        okv::billpicker::registerLineReceiver(billPickerModeReturn, form);
        okv::partners::registerCallerForm(QStringLiteral("TfrmCaiGouTui"),
                                          [] { return static_cast<QWidget *>(frmCaiGouTui.data()); });
    });
}

} // namespace

TfrmCaiGouTui::TfrmCaiGouTui(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmCaiGouTui"));
    setWindowTitle(caption);
    resize(900, 560);

    QLayout *header = buildHeader();
    const GoodsBillPage page =
        buildGoodsBillPage(this, caption, QStringLiteral("从采购入库单导入(&A)"), "SpeedButton4", header, buildFooter());
    SpeedButton4 = page.importButton;
    SpeedButton4->setEnabled(bool(selectPuchOpener));
    SpeedButton6 = page.addButton;
    SpeedButton7 = page.editButton;
    SpeedButton8 = page.deleteButton;
    StringGrid1 = page.grid;

    const QList<std::pair<QPushButton *, QWidget *>> pickerButtons = {
        {SpeedButton1, EditDate}, {SpeedButton2, ComboBox2}, {SpeedButton5, ComboBox1},
        {SpeedButton3, ComboBox3}, {SpeedButton10, ComboBox6}, {SpeedButton11, ComboBox7}};
    connectPickerButtons(this, pickerButtons, [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton4, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton4Click);
    connect(SpeedButton6, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton6Click);
    connect(SpeedButton7, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton7Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton8Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton13Click);
    connect(SpeedButton9, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton9Click);
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmCaiGouTui::SpeedButton12Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton7Click(); });

    m_chain = {EditNo, ComboBox2, EditDate, ComboBox1, ComboBox3, ComboBox6, ComboBox7, EditMemo};
    m_keys = okv::staff::pickOnlyFormKeys(
        this, StringGrid1, staffBoxes, ComboBox3, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
        [this](const std::exception &e) { showError(e); });
    // Keyboard preview: the form sees every key of its fields first.
    watchBillFields(this, {EditNo, ComboBox2, EditDate, ComboBox1, ComboBox3, ComboBox6, ComboBox7, EditMemo,
                           StringGrid1, EditMa, EditHe, Edit3, Edit4, CheckBox2});
}

QLayout *TfrmCaiGouTui::buildHeader()
{
    EditNo = okv::makeEdit("EditNo", this);
    EditNo->setMaxLength(50);
    ComboBox2 = makePickOnlyBox("ComboBox2", this);
    EditDate = okv::makeEdit("EditDate", this);
    EditDate->setMaxLength(10); // yyyy-MM-dd
    ComboBox1 = makePickOnlyBox("ComboBox1", this);
    ComboBox3 = makePickOnlyBox("ComboBox3", this);
    ComboBox6 = makePickOnlyBox("ComboBox6", this);
    ComboBox7 = makePickOnlyBox("ComboBox7", this);
    EditMemo = okv::makeEdit("EditMemo", this);
    EditMemo->setMaxLength(200);
    SpeedButton1 = makePickerButton("SpeedButton1", this);
    SpeedButton2 = makePickerButton("SpeedButton2", this);
    SpeedButton5 = makePickerButton("SpeedButton5", this);
    SpeedButton3 = makePickerButton("SpeedButton3", this);
    SpeedButton10 = makePickerButton("SpeedButton10", this);
    SpeedButton11 = makePickerButton("SpeedButton11", this);
    return fieldGrid(this,
                     {{"退货单号：", EditNo},
                      {"经办人：", ComboBox2, SpeedButton2},
                      {"制单日期：", EditDate, SpeedButton1},
                      {"送货员：", ComboBox1, SpeedButton5},
                      {"供应商：", ComboBox3, SpeedButton3},
                      {"发货员：", ComboBox6, SpeedButton10},
                      {"复核员：", ComboBox7, SpeedButton11},
                      {"备注：", EditMemo}},
                     EditMemo);
}

QLayout *TfrmCaiGouTui::buildFooter()
{
    EditMa = okv::makeEdit("EditMa", this);
    EditMa->setMaxLength(200);
    EditHe = makeAmountEdit("EditHe", this);
    Edit3 = makeAmountEdit("Edit3", this);
    Edit4 = makeAmountEdit("Edit4", this);
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    SpeedButton13 = okv::makeButton(QStringLiteral("打印(&P)"), "SpeedButton13", this);
    SpeedButton9 = okv::makeButton(QStringLiteral("退货(&S)"), "SpeedButton9", this);
    SpeedButton12 = okv::makeButton(QStringLiteral("清空(&C)"), "SpeedButton12", this);
    QLayout *bar = amountBar(this, EditMa, {{"合计应收：", EditHe}, {"实际收款：", Edit3}, {"挂账金额：", Edit4}},
                             {CheckBox2, SpeedButton13, SpeedButton9, SpeedButton12});
    LabelQuantity = makeHiddenSum("LabelQuantity", this);
    LabelAuxQuantity = makeHiddenSum("LabelAuxQuantity", this);
    m_amounts = {EditHe, Edit3, Edit4, LabelQuantity, LabelAuxQuantity};
    return bar;
}

void TfrmCaiGouTui::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    formShow();
}

void TfrmCaiGouTui::formShow()
{
    showStatusCaption(caption);
    getTaskNo();
    EditDate->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
    currentFit.fitLineCount = 0;
}

void TfrmCaiGouTui::getTaskNo()
{
    try {
        EditNo->setText(okv::purchasing::nextReturnNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmCaiGouTui::showFit()
{
    if (!takeGoodsLine(StringGrid1, editorMode))
        return;
    StringGrid1->setFocus();
    recomputeReturnTotals();
}

// An imported line is never merged and not edited; the supplier is the line's.
void TfrmCaiGouTui::showSelectPuchFit()
{
    takeImportedLine(StringGrid1, ComboBox3);
    StringGrid1->setFocus();
    recomputeReturnTotals();
}

void TfrmCaiGouTui::mdf()
{
    recomputeReturnTotals();
}

void TfrmCaiGouTui::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    EditDate->setText(pickedDate.pickedDateText);
}

void TfrmCaiGouTui::recomputeReturnTotals()
{
    m_amounts.recompute(StringGrid1);
}

void TfrmCaiGouTui::openGoodsPickerForLines()
{
    okv::picker::openPurchaseGoodsPicker(pickerTarget);
}

void TfrmCaiGouTui::SpeedButton4Click()
{
    if (!selectPuchOpener)
        return;
    billPickerMode = billPickerModeReturn;
    selectPuchOpener(QStringLiteral("选择采购单"), QStringLiteral("双击选择采购单"));
}

void TfrmCaiGouTui::SpeedButton6Click()
{
    openGoodsPickerForLines();
}

void TfrmCaiGouTui::SpeedButton7Click()
{
    editCurrentLine(StringGrid1, editorMode);
}

void TfrmCaiGouTui::SpeedButton8Click()
{
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    m_amounts.takeOff(*line);
    EditNo->setFocus();
}

namespace {

okv::purchasing::ReturnPrintHeader returnPrintHeader(const TfrmCaiGouTui *f)
{
    okv::purchasing::ReturnPrintHeader h;
    h.billNo = f->EditNo->text();
    h.date = f->EditDate->text();
    h.supplier = f->ComboBox3->currentText();
    h.remark = f->EditMemo->text();
    h.total = f->EditHe->text();
    h.paid = f->Edit3->text();
    h.owed = f->Edit4->text();
    h.clerk = f->ComboBox2->currentText();
    h.shipper = f->ComboBox6->currentText();
    h.checker = f->ComboBox7->currentText();
    h.deliverer = f->ComboBox1->currentText();
    h.totalQuantity = f->LabelQuantity->text();
    h.totalAuxQuantity = f->LabelAuxQuantity->text();
    return h;
}

} // namespace

void TfrmCaiGouTui::SpeedButton13Click()
{
    printSource = 1;
    okv::billprint::previewPrint(this, [this] {
        return okv::purchasing::buildReturnReport(returnPrintHeader(this), okv::billprint::gridPrintLines(StringGrid1));
    });
}

// The header as the form shows it, the lines as stored.
void TfrmCaiGouTui::printSaved()
{
    okv::billprint::previewPrint(this, [this] {
        return okv::purchasing::buildReturnReport(returnPrintHeader(this),
                                                  okv::purchasing::storedReturnLines(okv::db(), returnBillId));
    });
}

void TfrmCaiGouTui::SpeedButton9Click()
{
    saveReturnBill();
}

void TfrmCaiGouTui::clearLines()
{
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    for (QLineEdit *e : {EditMa, EditMemo})
        e->clear();
    for (QComboBox *c : {ComboBox2, ComboBox3})
        c->setCurrentIndex(-1);
    CheckBox2->setChecked(false);
}

// After a save only 制单日期 stays; a new number for the next bill.
void TfrmCaiGouTui::clearAfterSave()
{
    clearLines();
    for (QComboBox *c : {ComboBox1, ComboBox6, ComboBox7})
        c->setCurrentIndex(-1);
    getTaskNo();
    ComboBox2->setFocus();
}

// 清空 keeps the number, the date, 送货员, 发货员 and 复核员.
void TfrmCaiGouTui::SpeedButton12Click()
{
    clearLines();
}

void TfrmCaiGouTui::EditMaKeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, EditMa, editorMode, true))
        recomputeReturnTotals();
}

void TfrmCaiGouTui::Edit3KeyUp()
{
    m_amounts.paidKeyUp();
}

okv::purchasing::ReturnInput TfrmCaiGouTui::returnInput() const
{
    okv::purchasing::ReturnInput r;
    r.billNo = EditNo->text();
    r.date = EditDate->text();
    r.clerk = ComboBox2->currentText();
    r.supplier = ComboBox3->currentText();
    r.supplierCode = currentCustom.partnerCode;
    r.remark = EditMemo->text();
    r.shipper = ComboBox6->currentText();
    r.checker = ComboBox7->currentText();
    r.deliverer = ComboBox1->currentText();
    r.total = EditHe->text();
    r.paid = Edit3->text();
    r.owed = Edit4->text();
    r.printTicked = CheckBox2->isChecked();
    r.rows = gridRows(StringGrid1);
    return r;
}

void TfrmCaiGouTui::saveReturnBill()
{
    // A press while a save is still showing its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    printSource = 2;
    okv::purchasing::ReturnResult r;
    try {
        r = okv::purchasing::saveReturnBill(okv::db(), returnInput());
    } catch (const std::exception &e) {
        // Nothing was stored; the lines stay for the operator to correct.
        showError(e);
        return;
    }
    if (!r.saved) {
        okv::msg::inform(this, appTitle, r.message);
        if (r.untick)
            CheckBox2->setChecked(false);
        switch (r.focus) {
        case ReturnField::BillNo: EditNo->setFocus(); break;
        case ReturnField::Supplier: ComboBox3->setFocus(); break;
        case ReturnField::Total: EditHe->setFocus(); break;
        case ReturnField::Paid: Edit3->setFocus(); break;
        case ReturnField::None: break;
        }
        return;
    }
    returnBillId = r.billId;
    EditNo->setText(r.billNo); // as stored
    okv::msg::inform(this, appTitle, QStringLiteral("采购退货单保存成功"));
    // The bill is stored: the form is cleared even when its print fails.
    if (CheckBox2->isChecked())
        printSaved();
    clearAfterSave();
}

bool TfrmCaiGouTui::openFieldPicker(QWidget *field)
{
    if (const StaffBox *b = staffBox(field)) {
        openYuanGongMuLu(b->target);
        return true;
    }
    if (field == ComboBox3) {
        supplierPickerTarget = 1;
        openSupplierPicker();
        return true;
    }
    if (field == EditDate) {
        okv::execModal(renewDialog(frmTime, this));
        return true;
    }
    return false;
}

bool TfrmCaiGouTui::navigate(QWidget *field, QKeyEvent *key)
{
    okv::BillFormWalk walk;
    walk.header = m_chain;
    walk.grid = StringGrid1;
    walk.barcode = EditMa;
    walk.amounts = {EditMa, EditHe, Edit3, Edit4, CheckBox2};
    walk.gridBackToHeader = true;
    walk.pickGoods = [this] { openGoodsPickerForLines(); };
    walk.pickField = [this](QWidget *f) { return openFieldPicker(f); };
    walk.scan = [this] { EditMaKeyPress(); };
    return okv::walkBillForm(walk, field, key);
}

bool TfrmCaiGouTui::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyRelease && watched == Edit3)
        Edit3KeyUp();
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmCaiGouTui::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_BILL_LINE_IMPORTED, [this] { showSelectPuchFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmCaiGouTui::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openCaiGouTui()
{
    TfrmCaiGouTui *form = renewDialog(frmCaiGouTui);
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    return okv::execModal(form);
}
