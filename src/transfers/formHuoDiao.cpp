/*
 * Runs the entry form of a workshop transfer on top of TransferForm, which supplies the common
 * fields and calls the overrides here. getTaskNo proposes three numbers, pickers and lists fill
 * the staff and departments, and transferInput gathers everything for post. After posting, the
 * numbers in the result replace the proposed ones. The staff table decides which boxes are handled
 * as employee fields when picking and refilling.
 */
#include "formHuoDiao.h"

#include "ChoiceLists.h"
#include "Departments.h"
#include "FormHelpers.h"
#include "InternalBills.h"
#include "StaffBoxes.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "frmDuty.h"
#include "frmTime.h"
#include "frmYuanGongMuLu.h"
#include "platform/Modal.h"

#include <QComboBox>
#include <QGridLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QTableWidget>

using namespace okv::lines;
using namespace okv::transfers;
using okv::staff::StaffBox;

namespace {

// Passed to the department picker to tell which of the two department boxes it was opened for.
constexpr int fromDeptTarget = 3;
constexpr int toDeptTarget = 4;

// Employee picker target and role column of each staff box.
constexpr StaffBox staffBoxes[] = {{"ComboBox2", 23, ""},
                                   {"ComboBox1", 24, "发货员"},
                                   {"ComboBox4", 25, "收货员"},
                                   {"ComboBox3", 26, "复核员"}};

// Null means the widget is not a staff box; pickOnly, refill and openFieldPicker all branch on
// that.
const StaffBox *staffBox(const QWidget *w)
{
    return okv::staff::findStaffBox(staffBoxes, w);
}

constexpr okv::KeyRow keyTable[] = {
    {"Edit5", "*goods+StringGrid1", "*goods+StringGrid1", "Edit4"},
    {"StringGrid1", "*goods", "*goods", "Edit5"},
    {"CheckBox2", "*save", "*save", "Edit1"},
};

// Looks the form up at each call instead of storing a pointer. The QPointer turns null when the
// form is destroyed, so the static kind below never holds a dangling form.
QObject *currentForm()
{
    return frmHuoDiao.data();
}

// It has always walked with Ctrl or Alt held as well.
const TransferFormKind workshop{"车间调拨", "TfrmHuoDiao", currentForm, 9, 5, TransferKind::Workshop, keyTable, true};

} // namespace

TfrmHuoDiao::TfrmHuoDiao(QWidget *parent)
    : TransferForm(workshop, parent)
{
    setObjectName(QStringLiteral("frmHuoDiao"));
    transferPrintSource = 1;
    resize(900, 560);
    const CommonCells cells = makeCommonFields("调出单位：", "调入单位：");
    // Makes a read-only field of at most 50 characters; code can still set its text.
    const auto code = [this](const char *name) {
        QLineEdit *e = okv::makeEdit(name, this);
        e->setMaxLength(50);
        e->setReadOnly(true);
        return e;
    };
    EditStoreNo->setMaxLength(50);
    // The two hidden fields carry the receipt and requisition numbers from getTaskNo to
    // transferInput.
    EditStoreNo1 = code("EditStoreNo1");
    EditStoreNo1->hide();
    EditStoreNo2 = code("EditStoreNo2");
    EditStoreNo2->hide();
    ComboBox1 = makePickOnlyBox("ComboBox1", this);
    ComboBox4 = makePickOnlyBox("ComboBox4", this);
    ComboBox3 = makePickOnlyBox("ComboBox3", this);
    Edit3 = code("Edit3");
    Edit4 = code("Edit4");
    SpeedButton2 = makePickerButton("SpeedButton2", this);
    SpeedButton3 = makePickerButton("SpeedButton3", this);
    SpeedButton6 = makePickerButton("SpeedButton6", this);
    QLayout *header = fieldGrid(this,
                                {cells.number,
                                 cells.manager,
                                 {"发货员：", ComboBox1, SpeedButton2},
                                 {"收货员：", ComboBox4, SpeedButton3},
                                 cells.from,
                                 cells.to,
                                 cells.date,
                                 {"复核员：", ComboBox3, SpeedButton6},
                                 {"调出单位编号：", Edit3},
                                 {"调入单位编号：", Edit4},
                                 cells.remark},
                                Edit5);
    // Each pair ties a picker button to the field it serves, for example SpeedButton2 to ComboBox1
    // for 发货员. A new picker field needs its pair here and a branch in openFieldPicker.
    buildPage(header, true,
              {{SpeedButton1, ComboBox2}, {SpeedButton2, ComboBox1}, {SpeedButton3, ComboBox4},
               {SpeedButton6, ComboBox3}, {SpeedButton4, ComboBox5}, {SpeedButton7, ComboBoxRen},
               {SpeedButton5, Edit1Date}},
              {EditStoreNo, ComboBox2, ComboBox1, ComboBox4, ComboBox5, ComboBoxRen, Edit1Date, ComboBox3, Edit3, Edit4,
               Edit5});
}

// The numbers are fetched one after another. If the second call throws, EditStoreNo already has
// its new number while the two hidden fields keep their old text.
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

// Adds only the three signatures that a workshop transfer prints beyond the common header.
void TfrmHuoDiao::addPrintNames(TransferPrintHeader &h) const
{
    h.shipper = ComboBox1->currentText();
    h.receiver = ComboBox4->currentText();
    h.checker = ComboBox3->currentText();
}

// heldInput supplies the part shared with the other transfer form; the rest is read from the
// widgets as they stand, without any check here.
WorkshopTransferInput TfrmHuoDiao::transferInput() const
{
    auto t = heldInput<WorkshopTransferInput>();
    t.receiptNo = EditStoreNo1->text();
    t.requisitionNo = EditStoreNo2->text();
    t.shipper = ComboBox1->currentText();
    t.receiver = ComboBox4->currentText();
    t.checker = ComboBox3->currentText();
    t.fromDept = ComboBox5->currentText();
    t.toDept = ComboBoxRen->currentText();
    t.fromDeptCode = Edit3->text();
    t.toDeptCode = Edit4->text();
    return t;
}

TransferResult TfrmHuoDiao::post()
{
    return postWorkshopTransfer(okv::db(), transferInput());
}

// The stored numbers may differ from the proposed ones, so the hidden fields are overwritten too
// and match the posted bills.
void TfrmHuoDiao::showStoredNumbers(const TransferResult &r)
{
    TransferForm::showStoredNumbers(r);
    EditStoreNo1->setText(r.receiptNo);
    EditStoreNo2->setText(r.requisitionNo);
}

// The two department codes stay for the next transfer.
void TfrmHuoDiao::clearParties()
{
    // Index -1 drops the choice but keeps the list entries, so currentText becomes empty and the
    // boxes can be used again at once.
    for (QComboBox *c : {ComboBox2, ComboBox1, ComboBox4, ComboBox3, ComboBox5, ComboBoxRen})
        c->setCurrentIndex(-1);
}

// The staff and department boxes take their text from their lists or pickers alone.
bool TfrmHuoDiao::pickOnly(const QWidget *field) const
{
    return staffBox(field) || field == ComboBox5 || field == ComboBoxRen;
}

// The cast is unchecked, so only combo boxes may be passed. A field that is not in the staff table
// is filled with departments.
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
void TfrmHuoDiao::openFieldPicker(QWidget *field)
{
    // The table's target tells the employee picker which box asked: ComboBox1 gives 24, ComboBox4
    // gives 25. For departments, ComboBox5 gives 3 and ComboBoxRen 4. Other fields except the date
    // open nothing.
    if (const StaffBox *b = staffBox(field))
        openYuanGongMuLu(b->target);
    else if (field == ComboBox5 || field == ComboBoxRen)
        openDuty(field == ComboBox5 ? fromDeptTarget : toDeptTarget);
    else if (field == Edit1Date)
        okv::execModal(renewDialog(frmTime, this));
}

int openHuoDiao()
{
    return execBillForm(frmHuoDiao);
}
