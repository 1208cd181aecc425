/*
 * Enters goods receipts, with the layout given as tables that the base class PurchaseLineForm
 * builds and drives. Printing from the grid uses the fields as they stand; saving gathers them in
 * receiptInput, posts them through saveBill, and a stored receipt comes back to saved(), which
 * prints it from the database and clears the form. Widgets are found by the object names in the
 * tables, so a name changed here must also change in the class's child() calls.
 */
#include "formPuStore.h"

#include "BillPrint.h"
#include "ReceiptPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "platform/Modal.h"

#include <QMap>

using okv::purchasing::PurchaseLineForm;
using okv::staff::StaffBox;

namespace {

constexpr PurchaseLineForm::Footer footer{
    "Edit3", {{{"合计应付", "Edit1"}, {"实际付款：", "Edit2"}, {"挂账金额：", "Edit9"}}}, {"Label7", "Label12"},
    {"打印(&P)", "SpeedButton17"}, {"确定(&S)", "SpeedButton12"}, {"清空(&C)", "SpeedButton13"}};

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {
    {"ComboBox2", 4, ""}, {"ComboBox1", 5, "送货员"}, {"ComboBox4", 6, "验收员"}, {"ComboBox6", 7, "收货员"},
    {"ComboBox7", 8, "复核员"}};

// The header, three fields to a row as the form lays them out.
using Field = PurchaseLineForm::Field;
constexpr Field header[] = {
    {"原始编号：", Field::Text, "Edit8"}, {"入库单号：", Field::ShownBillNo, "EditStoreNo"},
    {"经办人：", Field::Box, "ComboBox2", "SpeedButton2"},
    {"制单日期：", Field::Date, "Edit1Date", "SpeedButton1"}, {"送货员：", Field::Box, "ComboBox1", "SpeedButton4"},
    {"验收员：", Field::Box, "ComboBox4", "SpeedButton5"},
    {"供应商：", Field::Box, "ComboBox3", "SpeedButton9"}, {"收货员：", Field::Box, "ComboBox6", "SpeedButton10"},
    {"复核员：", Field::Box, "ComboBox7", "SpeedButton11"},
    {"备注：", Field::Memo, "EditMemo"}};

// The current lambda reads frmPuStore at each call, so this one constant serves every form opened,
// and gives null when none is open.
const PurchaseLineForm::Kind receiptForm{
    .objectName = "frmPuStore", .className = "TfrmPuStore", .caption = "验收入库", .savedText = "采购货品已经入库",
    .current = [] { return static_cast<QWidget *>(frmPuStore.data()); },
    .nextNumber = okv::purchasing::nextReceiptNumber,
    .targets = {.editor = 2, .goodsPicker = 3, .billPicker = 1, .supplierPicker = 2},
    .staffBoxes = staffBoxes, .header = header, .footer = footer, .import = {"从采购单导入(&A)", "SpeedButton3"},
    .firstField = "Edit8", .printTicked = true};

} // namespace

TfrmPuStore::TfrmPuStore(QWidget *parent) : PurchaseLineForm(receiptForm, parent)
{
    connectClicks<TfrmPuStore>({{SpeedButton3, &TfrmPuStore::SpeedButton3Click},
                                {SpeedButton17, &TfrmPuStore::SpeedButton17Click},
                                {SpeedButton12, &TfrmPuStore::SpeedButton12Click},
                                {SpeedButton13, &TfrmPuStore::SpeedButton13Click}});
}

void TfrmPuStore::SpeedButton17Click()
{
    auto h = printHeader(&okv::purchasing::ReceiptPrintHeader::payable);
    h.inspector = ComboBox4->currentText();
    h.receiver = ComboBox6->currentText();
    // The header is copied into the lambda with the inspector and receiver already added, whereas
    // the goods lines are read from the grid when the report is built.
    okv::billprint::previewPrint(this, [this, h] {
        return okv::purchasing::buildReceiptReport(okv::db(), h, okv::billprint::gridPrintLines(StringGrid1));
    });
}

// 清空 keeps the number, the date, 验收员, 收货员 and 复核员.
void TfrmPuStore::SpeedButton13Click()
{
    // The purchase return shares clearLines and keeps 送货员, so this form empties that box itself.
    clearLines();
    ComboBox1->setCurrentIndex(-1);
}

okv::purchasing::ReceiptInput TfrmPuStore::receiptInput() const
{
    auto r = billInput(&okv::purchasing::ReceiptInput::payable);
    r.inspector = ComboBox4->currentText();
    r.receiver = ComboBox6->currentText();
    r.originalNo = Edit8->text();
    return r;
}

void TfrmPuStore::savesuoyou()
{
    saveBill([this] {
        const okv::purchasing::ReceiptResult r = okv::purchasing::postGoodsReceipt(okv::db(), receiptInput());
        // Turns the field name in the result into the widget to focus. A name not listed, or an
        // empty one, gives a null pointer, meaning no field.
        const QMap<QString, QWidget *> fields{{QStringLiteral("合计应付"), Edit1}, {QStringLiteral("实际付款"), Edit2}};
        return Saved{r, r.message, fields.value(r.focus)};
    });
}

// The receipt is stored: the form is cleared even when its print fails.
// 原始编号, 制单日期 and 送货员 stay for the next receipt.
void TfrmPuStore::saved(const QString &receiptId)
{
    // Prints by ID from the stored receipt rather than from the form, so the paper shows what was
    // posted. An ID with no stored print yields an empty result.
    if (CheckBox2->isChecked()) {
        okv::billprint::previewPrint(this, [receiptId]() -> std::optional<okv::report::Report> {
            if (auto p = okv::purchasing::buildStoredReceiptPrint(okv::db(), receiptId))
                return std::move(p->report);
            return std::nullopt;
        });
    }
    // The boxes listed are emptied: 验收员, 收货员 and 复核员. 送货员 is left out, which is why it stays.
    clearAfterSave({ComboBox4, ComboBox6, ComboBox7});
}

int openPuStore()
{
    // Set before the form is created, so the form finds mode 1 from the start.
    storeMode = 1;
    return execBillForm(renewDialog(frmPuStore), QString::fromUtf8(receiptForm.caption));
}
