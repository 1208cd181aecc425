/*
 * Sets up the purchase-return entry form and connects it to the save and print functions. Constant
 * tables describe the fields, staff boxes and buttons, and PurchaseLineForm gets them through
 * returnForm. Saving collects the fields with returnInput, stores them and translates a refusal
 * into the widget concerned; saved then prints if ticked and clears the form. returnBillId carries
 * the stored bill's ID from the save to the print.
 */
#include "formCaiGouTui.h"

#include "BillPrint.h"
#include "ReturnPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "platform/Modal.h"

#include <QMap>

using okv::purchasing::PurchaseLineForm;
using okv::purchasing::ReturnField;
using okv::staff::StaffBox;

namespace {

constexpr PurchaseLineForm::Footer footer{
    "EditMa", {{{"合计应收：", "EditHe"}, {"实际收款：", "Edit3"}, {"挂账金额：", "Edit4"}}},
    {"LabelQuantity", "LabelAuxQuantity"},
    {"打印(&P)", "SpeedButton13"}, {"退货(&S)", "SpeedButton9"}, {"清空(&C)", "SpeedButton12"}};

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {
    {"ComboBox2", 9, ""}, {"ComboBox1", 10, "送货员"}, {"ComboBox6", 11, "发货员"}, {"ComboBox7", 12, "复核员"}};

// The header, three fields to a row as the form lays them out.
using Field = PurchaseLineForm::Field;
constexpr Field header[] = {
    {"退货单号：", Field::BillNo, "EditNo"}, {"经办人：", Field::Box, "ComboBox2", "SpeedButton2"},
    {"制单日期：", Field::Date, "EditDate", "SpeedButton1"},
    {"送货员：", Field::Box, "ComboBox1", "SpeedButton5"}, {"供应商：", Field::Box, "ComboBox3", "SpeedButton3"},
    {"发货员：", Field::Box, "ComboBox6", "SpeedButton10"},
    {"复核员：", Field::Box, "ComboBox7", "SpeedButton11"}, {"备注：", Field::Memo, "EditMemo"}};

// current is a lambda because frmCaiGouTui changes over time: it is read at each call, and the
// QPointer gives null once the form is destroyed.
const PurchaseLineForm::Kind returnForm{
    .objectName = "frmCaiGouTui", .className = "TfrmCaiGouTui", .caption = "采购退货",
    .savedText = "采购退货单保存成功", .current = [] { return static_cast<QWidget *>(frmCaiGouTui.data()); },
    .nextNumber = okv::purchasing::nextReturnNumber,
    .targets = {.editor = 3, .goodsPicker = 2, .billPicker = 2, .supplierPicker = 1},
    .staffBoxes = staffBoxes, .header = header, .footer = footer,
    .import = {"从采购入库单导入(&A)", "SpeedButton4"}, .firstField = "ComboBox2", .afterDelete = "EditNo",
    .importFocusesGrid = true, .unknownCodeEmptied = true, .gridBackToHeader = true};

} // namespace

TfrmCaiGouTui::TfrmCaiGouTui(QWidget *parent) : PurchaseLineForm(returnForm, parent)
{
    connectClicks<TfrmCaiGouTui>(
        {{SpeedButton4, &TfrmCaiGouTui::SpeedButton4Click}, {SpeedButton13, &TfrmCaiGouTui::SpeedButton13Click},
         {SpeedButton9, &TfrmCaiGouTui::SpeedButton9Click}, {SpeedButton12, &TfrmCaiGouTui::SpeedButton12Click}});
}

okv::purchasing::ReturnPrintHeader TfrmCaiGouTui::returnPrintHeader() const
{
    auto h = printHeader(&okv::purchasing::ReturnPrintHeader::total);
    // printHeader fills the shared part, told by the member pointer where the total goes; clerk
    // and shipper are added here.
    h.clerk = ComboBox2->currentText();
    h.shipper = ComboBox6->currentText();
    return h;
}

void TfrmCaiGouTui::SpeedButton13Click()
{
    printSource = 1;
    okv::billprint::previewPrint(this, [this] {
        // The report is built inside previewPrint's callback, so an error thrown for the template
        // arises there and not in this slot.
        return okv::purchasing::buildReturnReport(returnPrintHeader(), okv::billprint::gridPrintLines(StringGrid1));
    });
}

void TfrmCaiGouTui::saveReturnBill()
{
    saveBill([this] {
        printSource = 2;
        // The full qualification is needed: inside the class the plain name would find this
        // member, not the function that stores the bill.
        const okv::purchasing::ReturnResult r = okv::purchasing::saveReturnBill(okv::db(), returnInput());
        if (r.saved)
            returnBillId = r.billId;
        // ReturnField::None has no entry, so value() gives a null widget for it. That is the case
        // for row complaints and for a refused date or amount.
        const QMap<ReturnField, QWidget *> fields{{ReturnField::BillNo, EditNo}, {ReturnField::Supplier, ComboBox3},
                                                  {ReturnField::Total, EditHe}, {ReturnField::Paid, Edit3}};
        return Saved{r, r.message, fields.value(r.focus), r.untick};
    });
}

okv::purchasing::ReturnInput TfrmCaiGouTui::returnInput() const
{
    auto r = billInput(&okv::purchasing::ReturnInput::total);
    r.shipper = ComboBox6->currentText();
    // The tick is not stored with the bill; it goes along because the check words the missing
    // supplier by it.
    r.printTicked = CheckBox2->isChecked();
    return r;
}

// The bill is stored: the form is cleared even when its print fails; the
// header as the form shows it prints with the lines as stored. Only 制单日期
// stays.
void TfrmCaiGouTui::saved(const QString &billId)
{
    returnBillId = billId;
    if (CheckBox2->isChecked()) {
        // This has to come before clearAfterSave, because the header is still read from the form's
        // fields; the lines come from the database under returnBillId, set above.
        okv::billprint::previewPrint(this, [this] {
            return okv::purchasing::buildReturnReport(returnPrintHeader(),
                                                      okv::purchasing::storedReturnLines(okv::db(), returnBillId));
        });
    }
    clearAfterSave({ComboBox1, ComboBox6, ComboBox7});
    ComboBox2->setFocus();
}

int openCaiGouTui()
{
    // The caption is a plain char literal in UTF-8, so it is converted explicitly.
    return execBillForm(renewDialog(frmCaiGouTui), QString::fromUtf8(returnForm.caption));
}
