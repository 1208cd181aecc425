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

// An amount field's text as a number; nothing for a text that is none (a lone ".").
std::optional<double> amount(const QLineEdit *field)
{
    bool ok = false;
    const double v = field->text().trimmed().toDouble(&ok);
    return ok ? std::optional<double>(v) : std::nullopt;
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

QComboBox *pickOnlyBox(const char *name, QWidget *parent)
{
    auto *box = new QComboBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEditable(false);
    box->setMinimumWidth(120);
    return box;
}

// Digits and one decimal point.
QLineEdit *amountEdit(const char *name, QWidget *parent)
{
    QLineEdit *e = okv::makeEdit(name, parent);
    e->setText(QStringLiteral("0"));
    e->setMaxLength(20);
    e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*\\.?[0-9]*")), e));
    return e;
}

} // namespace

TfrmPuStore::TfrmPuStore(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmPuStore"));
    setWindowTitle(caption);
    resize(900, 560);

    auto *page = new QVBoxLayout(this);
    auto *top = new QHBoxLayout;
    auto *title = new QLabel(caption, this);
    title->setObjectName(QStringLiteral("LabelTitle"));
    QFont big = title->font();
    big.setPointSize(18);
    big.setBold(true);
    title->setFont(big);
    SpeedButton3 = okv::makeButton(QStringLiteral("从采购单导入(&A)"), "SpeedButton3", this);
    SpeedButton3->setEnabled(bool(selectPuchOpener));
    top->addWidget(title);
    top->addStretch();
    top->addWidget(SpeedButton3);
    page->addLayout(top);

    page->addLayout(buildHeader());

    auto *lineButtons = new QHBoxLayout;
    SpeedButton6 = okv::makeButton(QStringLiteral("增加新的货品"), "SpeedButton6", this);
    SpeedButton7 = okv::makeButton(QStringLiteral("修改"), "SpeedButton7", this);
    SpeedButton8 = okv::makeButton(QStringLiteral("删除"), "SpeedButton8", this);
    auto *hint = new QLabel(QStringLiteral("你可以在下面的空行上直接按 回车键 (Enter)和 方向键 进行选择"), this);
    hint->setObjectName(QStringLiteral("LabelHint"));
    hint->setStyleSheet(QStringLiteral("color: red"));
    for (QWidget *w : std::initializer_list<QWidget *>{SpeedButton6, SpeedButton7, SpeedButton8, hint})
        lineButtons->addWidget(w);
    lineButtons->addStretch();
    page->addLayout(lineButtons);

    StringGrid1 = new QTableWidget(this);
    StringGrid1->setObjectName(QStringLiteral("StringGrid1"));
    setupGoodsGrid(StringGrid1, false);
    StringGrid1->setToolTip(QStringLiteral("双击修改货品"));
    page->addWidget(StringGrid1, 1);

    page->addLayout(buildFooter());

    connect(SpeedButton1, &QPushButton::clicked, this, [this] {
        Edit1Date->setFocus();
        openFieldPicker(Edit1Date);
    });
    for (auto [button, field] : {std::pair{SpeedButton2, ComboBox2}, std::pair{SpeedButton4, ComboBox1},
                                 std::pair{SpeedButton5, ComboBox4}, std::pair{SpeedButton9, ComboBox3},
                                 std::pair{SpeedButton10, ComboBox6}, std::pair{SpeedButton11, ComboBox7}}) {
        connect(button, &QPushButton::clicked, this, [this, field] {
            field->setFocus();
            openFieldPicker(field);
        });
    }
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
    m_keys = {this, StringGrid1, [this](QWidget *field, QKeyEvent *key) { return navigate(field, key); },
              // The staff and supplier boxes take a value only from their list or picker.
              [this](const QWidget *field) { return staffBox(field) || field == ComboBox3; },
              [this](QWidget *field) {
                  if (const StaffBox *b = staffBox(field))
                      okv::staff::reloadStaffBox(static_cast<QComboBox *>(field), *b,
                                                 [this](const std::exception &e) { showError(e); });
              }};
    QWidget *order[] = {Edit8,     EditStoreNo, ComboBox2, Edit1Date,   ComboBox1, ComboBox4, ComboBox3, ComboBox6,
                        ComboBox7, EditMemo,    StringGrid1, Edit3, Edit1, Edit2, Edit9, CheckBox2};
    for (size_t i = 1; i < std::size(order); ++i)
        setTabOrder(order[i - 1], order[i]);
    // Keyboard preview: the form sees every key of its fields first.
    for (QWidget *w : findChildren<QWidget *>())
        w->installEventFilter(this);
}

QLayout *TfrmPuStore::buildHeader()
{
    Edit8 = okv::makeEdit("Edit8", this);
    Edit8->setMaxLength(50);
    EditStoreNo = okv::makeEdit("EditStoreNo", this);
    EditStoreNo->setReadOnly(true);
    ComboBox2 = pickOnlyBox("ComboBox2", this);
    Edit1Date = okv::makeEdit("Edit1Date", this);
    Edit1Date->setMaxLength(10); // yyyy-MM-dd
    ComboBox1 = pickOnlyBox("ComboBox1", this);
    ComboBox4 = pickOnlyBox("ComboBox4", this);
    ComboBox3 = pickOnlyBox("ComboBox3", this);
    ComboBox6 = pickOnlyBox("ComboBox6", this);
    ComboBox7 = pickOnlyBox("ComboBox7", this);
    EditMemo = okv::makeEdit("EditMemo", this);
    EditMemo->setMaxLength(200);

    const auto pickerButton = [this](const char *name) {
        QPushButton *b = okv::makeButton(QStringLiteral("…"), name, this);
        b->setFocusPolicy(Qt::NoFocus);
        b->setFixedWidth(24);
        return b;
    };
    SpeedButton1 = pickerButton("SpeedButton1");
    SpeedButton2 = pickerButton("SpeedButton2");
    SpeedButton4 = pickerButton("SpeedButton4");
    SpeedButton5 = pickerButton("SpeedButton5");
    SpeedButton9 = pickerButton("SpeedButton9");
    SpeedButton10 = pickerButton("SpeedButton10");
    SpeedButton11 = pickerButton("SpeedButton11");

    struct Cell {
        const char *label;
        QWidget *field;
        QPushButton *button;
    };
    // Three rows of three fields; 备注 spans the last row.
    const Cell cells[] = {{"原始编号：", Edit8, nullptr},         {"入库单号：", EditStoreNo, nullptr},
                          {"经办人：", ComboBox2, SpeedButton2},   {"制单日期：", Edit1Date, SpeedButton1},
                          {"送货员：", ComboBox1, SpeedButton4},   {"验收员：", ComboBox4, SpeedButton5},
                          {"供应商：", ComboBox3, SpeedButton9},   {"收货员：", ComboBox6, SpeedButton10},
                          {"复核员：", ComboBox7, SpeedButton11},  {"备注：", EditMemo, nullptr}};
    auto *grid = new QGridLayout;
    int i = 0;
    for (const Cell &c : cells) {
        auto *label = new QLabel(QString::fromUtf8(c.label), this);
        label->setObjectName(QStringLiteral("lbl") + c.field->objectName());
        label->setBuddy(c.field);
        const int row = i / 3;
        const int column = (i % 3) * 3;
        const bool wide = c.field == EditMemo;
        grid->addWidget(label, row, column);
        grid->addWidget(c.field, row, column + 1, 1, wide ? 8 : (c.button ? 1 : 2));
        if (c.button)
            grid->addWidget(c.button, row, column + 2);
        ++i;
    }
    return grid;
}

QLayout *TfrmPuStore::buildFooter()
{
    auto *bar = new QHBoxLayout;
    auto *barcodeLabel = new QLabel(QStringLiteral("条码/编号："), this);
    barcodeLabel->setObjectName(QStringLiteral("lblEdit3"));
    barcodeLabel->setStyleSheet(QStringLiteral("color: red"));
    Edit3 = okv::makeEdit("Edit3", this);
    Edit3->setMaxLength(200);
    barcodeLabel->setBuddy(Edit3);
    Edit1 = amountEdit("Edit1", this);
    Edit2 = amountEdit("Edit2", this);
    Edit9 = amountEdit("Edit9", this);
    Label7 = new QLabel(QStringLiteral("0"), this);
    Label7->setObjectName(QStringLiteral("Label7"));
    Label7->hide();
    Label12 = new QLabel(QStringLiteral("0"), this);
    Label12->setObjectName(QStringLiteral("Label12"));
    Label12->hide();
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    CheckBox2->setChecked(true);
    SpeedButton17 = okv::makeButton(QStringLiteral("打印(&P)"), "SpeedButton17", this);
    SpeedButton12 = okv::makeButton(QStringLiteral("确定(&S)"), "SpeedButton12", this);
    SpeedButton13 = okv::makeButton(QStringLiteral("清空(&C)"), "SpeedButton13", this);

    bar->addWidget(barcodeLabel);
    bar->addWidget(Edit3);
    for (auto [text, field] : {std::pair{"合计应付", Edit1}, std::pair{"实际付款：", Edit2},
                               std::pair{"挂账金额：", Edit9}}) {
        auto *label = new QLabel(QString::fromUtf8(text), this);
        label->setObjectName(QStringLiteral("lbl") + field->objectName());
        label->setBuddy(field);
        field->setMaximumWidth(90);
        bar->addWidget(label);
        bar->addWidget(field);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{CheckBox2, SpeedButton17, SpeedButton12, SpeedButton13})
        bar->addWidget(w);
    return bar;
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
    okv::partners::writeField(ComboBox3, currentFit.fitSupplier);
    const int row = okv::lines::placeFitLine(StringGrid1, currentFit);
    selectGridLine(StringGrid1, row + 1);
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
    const LineTotals t = gridTotals(StringGrid1);
    Edit1->setText(numberText(t.amount));
    Edit2->setText(numberText(t.amount));
    Edit9->setText(QStringLiteral("0"));
    Label7->setText(numberText(t.quantity));
    Label12->setText(numberText(t.auxQuantity));
}

void TfrmPuStore::openGoodsPickerForLines()
{
    fitPickerTarget = pickerTarget;
    fitPriceBasis = 2;
    fitListFilter = 1;
    fitHandover = 1;
    fitListLayout = 2;
    openGoodsPicker();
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
    Edit1->setText(totalLess(Edit1->text(), line->amount));
    Edit2->setText(totalLess(Edit2->text(), line->amount));
    Edit9->setText(QStringLiteral("0"));
    Label7->setText(totalLess(Label7->text(), line->quantity));
    Label12->setText(totalLess(Label12->text(), line->auxQuantity));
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
    try {
        okv::purchasing::buildReceiptReport(okv::db(), h, okv::billprint::gridPrintLines(StringGrid1)).preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmPuStore::printStored(const QString &receiptId)
{
    try {
        if (const auto p = okv::purchasing::buildStoredReceiptPrint(okv::db(), receiptId))
            p->report.preview(this);
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(this, appTitle, e.message());
    } catch (const std::exception &e) {
        showError(e);
    }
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
    for (QLineEdit *e : {Edit1, Edit2, Edit9})
        e->setText(QStringLiteral("0"));
    Label7->setText(QStringLiteral("0"));
    Label12->setText(QStringLiteral("0"));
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
    if (okv::purchasing::enterScannedLine(this, StringGrid1, Edit3, editorMode))
        recomputeTotals();
}

void TfrmPuStore::Edit2KeyUp()
{
    if (Edit1->text().isEmpty())
        return;
    if (Edit2->text().isEmpty()) {
        Edit2->setText(QStringLiteral("0"));
        Edit9->setText(Edit1->text());
        return;
    }
    const std::optional<double> payable = amount(Edit1);
    const std::optional<double> paid = amount(Edit2);
    if (payable && paid)
        Edit9->setText(numberText(*payable - *paid));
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
    const int k = key->key();
    const int step = okv::fieldStep(k);
    if (step == 0)
        return false;
    if (field == Edit3) {
        if (okv::isEnterKey(k))
            Edit3KeyPress();
        else if (step > 0)
            Edit1->setFocus();
        else
            StringGrid1->setFocus();
        return true;
    }
    // The amounts walk 条码/编号, 合计应付, 实际付款, 挂账金额 and on to 打印单据.
    const QList<QWidget *> amounts = {Edit3, Edit1, Edit2, Edit9, CheckBox2};
    if (field != CheckBox2 && amounts.contains(field)) {
        okv::focusField(amounts, field, step);
        return true;
    }
    if (field == StringGrid1) {
        if (step < 0)
            return false; // moves within the grid
        openGoodsPickerForLines();
        return true;
    }
    if (!m_chain.contains(field))
        return false;
    if (step < 0) {
        okv::focusField(m_chain, field, -1);
        return true;
    }
    if (field == EditMemo) {
        openGoodsPickerForLines();
        if (okv::isEnterKey(k))
            StringGrid1->setFocus();
        return true;
    }
    openFieldPicker(field);
    okv::focusField(m_chain, field, 1);
    return true;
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
    okv::msg::warn(this, appTitle, okv::picker::errorText(e));
}

int openPuStore()
{
    storeMode = 1;
    TfrmPuStore *form = renewDialog(frmPuStore);
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    return okv::execModal(form);
}
