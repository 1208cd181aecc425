#include "formHuoPinDiao.h"

#include "BillFormParts.h"
#include "BillPrint.h"
#include "CallerFields.h"
#include "FormHelpers.h"
#include "FormMessages.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "LineEditorOpener.h"
#include "ScannedLine.h"
#include "SmallCatalogues.h"
#include "StaffBoxes.h"
#include "TransferPosting.h"
#include "TransferPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmCamgWei.h"
#include "frmSelectFit.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QComboBox>
#include <QDate>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScopeGuard>
#include <QTableWidget>
#include <mutex>

using namespace okv::lines;

namespace {

const QString caption = QStringLiteral("仓库调拨");
constexpr int pickerTarget = 20;
constexpr int editorMode = 15;
constexpr int sourceMode = 24;
constexpr int destinationMode = 25;

constexpr okv::staff::StaffBox responsible{"ComboBox2", 37, ""};

// The form's keys: Enter, the forward arrows and the backward arrows per field.
constexpr okv::KeyRow keyTable[] = {
    {"EditStoreNo", "ComboBox2", "ComboBox2", ""},
    {"ComboBox2", "*picker+Edit1Date", "*picker+Edit1Date", "EditStoreNo"},
    {"Edit1Date", "*picker+ComboBox5", "*picker+ComboBox5", "ComboBox2"},
    {"ComboBox5", "*picker+ComboBoxRen", "*picker+ComboBoxRen", "Edit1Date"},
    {"ComboBoxRen", "*picker+Edit5", "*picker+Edit5", "ComboBox5"},
    {"Edit5", "StringGrid1+*goods", "StringGrid1+*goods", "ComboBoxRen"},
    {"StringGrid1", "*goods", "Edit2", "ComboBoxRen"},
    {"Edit2", "*scan", "Edit1", "StringGrid1"},
    {"Edit1", "CheckBox2", "CheckBox2", "Edit2"},
    {"CheckBox2", "*save", "BitBtn1", "Edit1"},
};

void registerReceivers()
{
    static std::once_flag once;
    std::call_once(once, [] {
        const auto form = [] { return static_cast<QObject *>(frmHuoPinDiao.data()); };
        okv::picker::registerPickerReceiver(pickerTarget, form);
        okv::lineeditor::registerLineEditedReceiver(editorMode, form);
        okv::smallcat::registerPickReceiver(QStringLiteral("TfrmHuoPinDiao"), form);
        okv::partners::registerCallerForm(QStringLiteral("TfrmHuoPinDiao"),
                                          [] { return static_cast<QWidget *>(frmHuoPinDiao.data()); });
    });
}

// A location box shows the one location picked; its list holds nothing else.
void showLocation(QComboBox *box, const QString &location)
{
    box->clear();
    okv::partners::writeField(box, location);
}

} // namespace

TfrmHuoPinDiao::TfrmHuoPinDiao(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint)
{
    registerReceivers();
    setObjectName(QStringLiteral("frmHuoPinDiao"));
    setWindowTitle(caption);

    QLayout *header = buildHeader();
    const GoodsBillPage page = buildGoodsBillPage(this, caption, QString(), nullptr, header, buildFooter(),
                                                  {"SpeedButton12", "SpeedButton14", "SpeedButton13"});
    SpeedButton12 = page.addButton;
    SpeedButton14 = page.editButton;
    SpeedButton13 = page.deleteButton;
    StringGrid1 = page.grid;
    setFixedSize(900, 560);

    connectPickerButtons(this,
                         {{SpeedButton1, ComboBox2}, {SpeedButton5, Edit1Date}, {SpeedButton4, ComboBox5},
                          {SpeedButton7, ComboBoxRen}},
                         [this](QWidget *field) { openFieldPicker(field); });
    connect(SpeedButton12, &QPushButton::clicked, this, &TfrmHuoPinDiao::SpeedButton12Click);
    connect(SpeedButton14, &QPushButton::clicked, this, &TfrmHuoPinDiao::SpeedButton14Click);
    connect(SpeedButton13, &QPushButton::clicked, this, &TfrmHuoPinDiao::SpeedButton13Click);
    connect(SpeedButton8, &QPushButton::clicked, this, &TfrmHuoPinDiao::SpeedButton8Click);
    connect(BitBtn1, &QPushButton::clicked, this, &TfrmHuoPinDiao::BitBtn1Click);
    connect(BitBtn2, &QPushButton::clicked, this, &TfrmHuoPinDiao::BitBtn2Click);
    connect(StringGrid1, &QTableWidget::cellDoubleClicked, this, [this] { SpeedButton14Click(); });

    m_keys.form = this;
    m_keys.grid = StringGrid1;
    m_keys.navigate = [this](QWidget *field, QKeyEvent *key) {
        return okv::walkKeyTable(keyTable, this, field, key, [this, field](const QString &a) { act(a, field); });
    };
    m_keys.pickOnly = [this](const QWidget *field) {
        return field == ComboBox2 || field == ComboBox5 || field == ComboBoxRen;
    };
    m_keys.entered = [this](QWidget *field) {
        if (field == ComboBox2)
            okv::staff::reloadStaffBox(ComboBox2, responsible, [this](const std::exception &e) { showError(e); });
    };
    watchBillFields(this, {EditStoreNo, ComboBox2, Edit1Date, ComboBox5, ComboBoxRen, Edit5, StringGrid1, Edit2,
                           Edit1, CheckBox2, BitBtn1, BitBtn2, SpeedButton8});
}

QLayout *TfrmHuoPinDiao::buildHeader()
{
    EditStoreNo = okv::makeEdit("EditStoreNo", this);
    EditStoreNo->setReadOnly(true);
    EditStoreNo->setBackgroundRole(QPalette::Button);
    QPalette face = EditStoreNo->palette();
    face.setColor(QPalette::Base, face.color(QPalette::Button));
    EditStoreNo->setPalette(face);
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
    return fieldGrid(this,
                     {{"调拨单号：", EditStoreNo},
                      {"负责人：", ComboBox2, SpeedButton1},
                      {"日期：", Edit1Date, SpeedButton5},
                      {"调出库：", ComboBox5, SpeedButton4},
                      {"调入库：", ComboBoxRen, SpeedButton7},
                      {"备注：", Edit5}},
                     Edit5);
}

QLayout *TfrmHuoPinDiao::buildFooter()
{
    Edit2 = okv::makeEdit("Edit2", this);
    Edit2->setMaxLength(200);
    Edit1 = okv::makeEdit("Edit1", this);
    Edit1->setReadOnly(true);
    CheckBox2 = new QCheckBox(QStringLiteral("打印单据"), this);
    CheckBox2->setObjectName(QStringLiteral("CheckBox2"));
    SpeedButton8 = okv::makeButton(QStringLiteral("打印单据(&P)"), "SpeedButton8", this);
    BitBtn1 = okv::makeButton(QStringLiteral("确定(&S)"), "BitBtn1", this);
    BitBtn2 = okv::makeButton(QStringLiteral("清空(&C)"), "BitBtn2", this);
    Label9 = makeHiddenSum("Label9", this);
    Label10 = makeHiddenSum("Label10", this);
    m_amounts.total = Edit1;
    m_amounts.quantity = Label9;
    m_amounts.auxQuantity = Label10;
    return amountBar(this, Edit2, {{"合计金额：", Edit1}}, {CheckBox2, SpeedButton8, BitBtn1, BitBtn2});
}

void TfrmHuoPinDiao::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TfrmHuoPinDiao::FormShow()
{
    showStatusCaption(caption);
    getTaskNo();
    currentFit.fitLineCount = 0;
    Edit1Date->setText(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")));
    ComboBox2->setFocus();
}

void TfrmHuoPinDiao::getTaskNo()
{
    try {
        EditStoreNo->setText(okv::transfers::nextWarehouseTransferNumber(okv::db()));
    } catch (const std::exception &e) {
        showError(e);
    }
}

void TfrmHuoPinDiao::showFit()
{
    // A goods already on the bill (编号, 名称, 仓位) reopens its line instead.
    if (!takeGoodsLine(StringGrid1, editorMode))
        return;
    StringGrid1->setFocus();
    m_amounts.recompute(StringGrid1);
}

void TfrmHuoPinDiao::mdf()
{
    m_amounts.recompute(StringGrid1);
}

void TfrmHuoPinDiao::wei()
{
    showLocation(ComboBox5, currentFit.fitLocation);
}

void TfrmHuoPinDiao::wei1()
{
    showLocation(ComboBoxRen, currentFit.fitLocation);
}

void TfrmHuoPinDiao::proSetTime()
{
    // The date alone: a blank after it would drop the day out of date ranges.
    Edit1Date->setText(pickedDate.pickedDateText);
}

void TfrmHuoPinDiao::openGoodsPickerForLines()
{
    okv::picker::openPurchaseGoodsPicker(pickerTarget);
}

void TfrmHuoPinDiao::SpeedButton12Click()
{
    openGoodsPickerForLines();
}

void TfrmHuoPinDiao::SpeedButton14Click()
{
    editCurrentLine(StringGrid1, editorMode);
}

void TfrmHuoPinDiao::SpeedButton13Click()
{
    const std::optional<LineTotals> line = removeGoodsLine(this, StringGrid1, StringGrid1->currentRow());
    if (!line)
        return;
    m_amounts.takeOff(*line);
    EditStoreNo->setFocus();
}

namespace {

// The header as the form shows it.
okv::transfers::TransferPrintHeader printHeader(const TfrmHuoPinDiao *f)
{
    okv::transfers::TransferPrintHeader h;
    h.kind = okv::transfers::TransferKind::Warehouse;
    h.billNo = f->EditStoreNo->text();
    h.date = f->Edit1Date->text();
    h.remark = f->Edit5->text();
    h.from = f->ComboBox5->currentText();
    h.to = f->ComboBoxRen->currentText();
    h.totalQuantity = f->Label9->text();
    h.totalAuxQuantity = f->Label10->text();
    h.total = f->Edit1->text();
    h.responsible = f->ComboBox2->currentText();
    return h;
}

} // namespace

// The bill as it stands, saved or not; the unit printed is 辅助单位.
void TfrmHuoPinDiao::SpeedButton8Click()
{
    transferPrintSource = 1;
    okv::billprint::previewPrint(this, [this] {
        return okv::transfers::buildTransferReport(printHeader(this), okv::billprint::gridPrintLines(StringGrid1));
    });
}

// After a save: the header as the form shows it, the lines as stored.
void TfrmHuoPinDiao::printStored()
{
    okv::billprint::previewPrint(this, [this] {
        return okv::transfers::buildTransferReport(
            printHeader(this),
            okv::transfers::storedTransferLines(okv::db(), okv::transfers::TransferKind::Warehouse, transferBillId));
    });
}

okv::transfers::WarehouseTransferInput TfrmHuoPinDiao::transferInput() const
{
    okv::transfers::WarehouseTransferInput t;
    t.billNo = EditStoreNo->text();
    t.manager = ComboBox2->currentText();
    t.fromLocation = ComboBox5->currentText();
    t.toLocation = ComboBoxRen->currentText();
    t.date = Edit1Date->text();
    t.remark = Edit5->text();
    t.total = Edit1->text();
    t.rows = gridRows(StringGrid1);
    return t;
}

void TfrmHuoPinDiao::BitBtn1Click()
{
    // A press while a save is still showing its notice or print saves nothing.
    if (m_saving)
        return;
    m_saving = true;
    const auto done = qScopeGuard([this] { m_saving = false; });
    transferPrintSource = 2;
    okv::transfers::TransferResult r;
    try {
        r = okv::transfers::postWarehouseTransfer(okv::db(), transferInput());
    } catch (const std::exception &e) {
        // Nothing was stored; the lines stay for the operator to correct.
        showError(e);
        return;
    }
    transferBillId = r.billId;
    okv::msg::inform(this, appTitle, r.message);
    if (!r.saved) {
        switch (r.focus) {
        case okv::transfers::TransferField::FromLocation: ComboBox5->setFocus(); break;
        case okv::transfers::TransferField::ToLocation: ComboBoxRen->setFocus(); break;
        case okv::transfers::TransferField::Lines: StringGrid1->setFocus(); break;
        default: break;
        }
        return;
    }
    EditStoreNo->setText(r.billNo); // as stored, for the print
    // The transfer is stored: the form is reset even when its print fails.
    if (CheckBox2->isChecked())
        printStored();
    clearForm();
    ComboBox2->setFocus();
}

void TfrmHuoPinDiao::clearForm()
{
    clearGoodsGrid(StringGrid1);
    currentFit.fitLineCount = 0;
    getTaskNo();
    ComboBox2->setCurrentIndex(-1);
    ComboBox5->clear();
    ComboBoxRen->clear();
    // The hidden sums go with the lines, or a print of the empty grid would show them.
    m_amounts.reset();
    Edit2->clear();
    CheckBox2->setChecked(false);
}

// 日期 and 备注 stay for the next transfer.
void TfrmHuoPinDiao::BitBtn2Click()
{
    clearForm();
}

void TfrmHuoPinDiao::Edit2KeyPress()
{
    if (okv::picker::enterScannedLine(this, StringGrid1, Edit2, editorMode, true))
        m_amounts.recompute(StringGrid1);
}

void TfrmHuoPinDiao::openFieldPicker(QWidget *field)
{
    if (field == ComboBox2) {
        openYuanGongMuLu(responsible.target);
    } else if (field == Edit1Date) {
        okv::execModal(renewDialog(frmTime, this));
    } else if (field == ComboBox5 || field == ComboBoxRen) {
        catalogPickerMode = field == ComboBox5 ? sourceMode : destinationMode;
        openLocationList();
    }
}

void TfrmHuoPinDiao::act(const QString &action, QWidget *field)
{
    if (action == QLatin1String("picker")) {
        openFieldPicker(field);
    } else if (action == QLatin1String("goods")) {
        openGoodsPickerForLines();
    } else if (action == QLatin1String("scan")) {
        Edit2KeyPress();
    } else if (action == QLatin1String("save")) {
        BitBtn1Click();
    }
}

bool TfrmHuoPinDiao::eventFilter(QObject *watched, QEvent *event)
{
    return okv::previewBillFormEvent(m_keys, watched, event) || QDialog::eventFilter(watched, event);
}

bool TfrmHuoPinDiao::event(QEvent *e)
{
    return okv::handleFormMessage(e, {{WM_GOODS_PICKED, [this] { showFit(); }},
                                      {WM_LINE_EDITED, [this] { mdf(); }},
                                      {WM_LOCATION_PICKED, [this] { wei(); }},
                                      {WM_LOCATION2_PICKED, [this] { wei1(); }},
                                      {WM_DATE_PICKED, [this] { proSetTime(); }}})
        || QDialog::event(e);
}

void TfrmHuoPinDiao::showError(const std::exception &e)
{
    okv::msg::warn(this, appTitle, okv::errorText(e));
}

int openHuoPinDiao()
{
    TfrmHuoPinDiao *form = renewDialog(frmHuoPinDiao);
    form->setAttribute(Qt::WA_DeleteOnClose);
    showStatusCaption(caption);
    return okv::execModal(form);
}
