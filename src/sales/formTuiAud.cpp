/*
 * Works on one selected sales return. The constructor takes over widgets made by the base window
 * and the shared list form, and adds the auditor and audit date. In mode 1 a field that is left
 * goes through fieldValue to saveReturnField, while approval gathers the two amounts and the field
 * still being edited into one SalesReturnApproval. The top bar's handlers only pass the click on
 * to the list form.
 */
#include "formTuiAud.h"

#include "AuditLines.h"
#include "BillFormParts.h"
#include "BillLines.h"
#include "FormHelpers.h"
#include "PostedListForm.h"
#include "SalesPrint.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QDate>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

using namespace okv::sales;

TfrmTuiAud::TfrmTuiAud(QWidget *parent)
    : SalesAuditWindow(
          "frmTuiAud", salesReturnKind,
          textsOf<TfrmTuiAud>(
              {QStringLiteral("销售退货审核"), QStringLiteral("销售退货单"), QStringLiteral("销售退货明细"), QStringLiteral("销售退货单"),
               {0, 0, 140, 90, 200, 100, 100, 80, 80, 80, 80, 80, 160, 60, 80, 80, 80, 0, 80, 80, 160, 0}, SaleReturn, 5}),
          parent)
{
    // The list form has to be built first, as its widgets become this window's under shifted
    // names: its DateTimePicker1 is DateTimePicker2 here, where DateTimePicker1 is the audit date
    // in the panel.
    buildList();
    okv::billlist::PostedListForm *list = listForm();
    DateTimePicker2 = named(list->DateTimePicker1, "DateTimePicker2");
    DateTimePicker3 = named(list->DateTimePicker2, "DateTimePicker3");
    SpeedButton8 = named(list->SpeedButton6, "SpeedButton8");
    SpeedButton7 = named(list->SpeedButton5, "SpeedButton7");
    SpeedButton6 = named(list->SpeedButton1, "SpeedButton6");

    Edit5 = buildSideFields("Panel5", "Edit5");
    Panel5 = sidePanel();
    for (QLineEdit *e : {Edit5, Edit8, Edit9})
        e->clear();
    buildRemark();
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Edit7 = okv::makeEdit("Edit7", Panel5);
    SpeedButton2 = okv::lines::makePickerButton("SpeedButton2", Panel5);
    DateTimePicker1 = okv::makeDateEdit("DateTimePicker1", Panel5);
    DateTimePicker1->setDate(QDate::currentDate());
    buildApproveButtons();

    auto *grid = new QGridLayout(Panel5);
    int r = layFieldRows(grid, {QStringLiteral("应退款："), QStringLiteral("实退款："), QStringLiteral("退回单位：")}, 2);
    grid->addWidget(new QLabel(QStringLiteral("审核人："), Panel5), r, 0);
    grid->addWidget(Edit7, r, 1);
    grid->addWidget(SpeedButton2, r++, 2);
    grid->addWidget(new QLabel(QStringLiteral("审核日期："), Panel5), r, 0);
    grid->addWidget(DateTimePicker1, r++, 1, 1, 2);
    closeSidePanel(grid, r, 2);
    using F = ReturnField;
    // The int beside each widget comes back as value.first from fieldValue and is cast to
    // ReturnField again, so it must be the enumerator of the field that widget holds.
    watchFields({{Edit5, int(F::Due), SrDue},        {Edit8, int(F::Refunded), SrRefunded}, {Edit9, int(F::Owed), SrOwed},
                 {Edit2, int(F::Party), SrParty},    {Edit3, int(F::Contact), SrContact},   {Edit4, int(F::Phone), SrPhone},
                 {Edit6, int(F::Address), SrAddress}, {Memo1, int(F::Remark), SrRemark},   {Edit7, int(F::Auditor)},
                 {DateTimePicker1, int(F::AuditDate)}});

    // The panel's buttons; the bar's handlers are the list's.
    connect(SpeedButton5, &QPushButton::clicked, this, &TfrmTuiAud::SpeedButton5Click);
    connect(SpeedButton3, &QPushButton::clicked, this, &TfrmTuiAud::SpeedButton3Click);
    enterMode(mode());
}

// The refunded and owed amounts are worked out from each other against the amount due in Edit5. An
// emptied box or an empty result leaves the other one as it is.
void TfrmTuiAud::amountKeyUp(QWidget *field)
{
    if (field == Edit8 && !Edit8->text().isEmpty()) {
        const QString owed = remainingAmount(Edit5->text(), Edit8->text());
        if (!owed.isEmpty())
            Edit9->setText(owed);
    } else if (field == Edit9 && !Edit9->text().isEmpty()) {
        const QString refunded = remainingAmount(Edit5->text(), Edit9->text());
        if (!refunded.isEmpty())
            Edit8->setText(refunded);
    }
}

bool TfrmTuiAud::saveField(QWidget *field)
{
    if (mode() != 1)
        return true;
    // Blank amounts become 0 before fieldValue reads the field, so an emptied box is not stored as
    // empty text.
    for (QLineEdit *e : {Edit5, Edit8, Edit9})
        if (e->text().isEmpty())
            e->setText(QStringLiteral("0"));
    const std::pair<int, QString> value = fieldValue(field);
    return storeField([&] { saveReturnField(okv::db(), selectedReturnId(), ReturnField(value.first), value.second); });
}

void TfrmTuiAud::SpeedButton5Click()
{
    const QString id = selectedReturnId();
    if (mode() != 1 || id.isEmpty())
        return;
    // With 120 due and both boxes blank, the approval takes 120 as refunded and 0 as owed.
    if (Edit8->text().isEmpty())
        Edit8->setText(Edit5->text());
    if (Edit9->text().isEmpty())
        Edit9->setText(QStringLiteral("0"));
    // The selected return, whatever another window left in currentBillId.
    currentBillId = id;
    SalesReturnApproval a;
    a.billId = id;
    a.refunded = Edit8->text();
    a.owed = Edit9->text();
    // A field still being edited may hold text that saveField has not stored yet, so its value
    // travels with the approval.
    if (QWidget *editing = fieldBeingEdited()) {
        const std::pair<int, QString> value = fieldValue(editing);
        a.editing = std::pair{ReturnField(value.first), value.second};
    }
    // False without an exception means the return was no longer pending. Both results reload the
    // list, while a refusal or a database error returns early and leaves the entries on screen.
    bool approved = false;
    try {
        approved = approveSalesReturn(okv::db(), a);
    } catch (const okv::lines::Refusal &e) {
        okv::msg::warn(this, appTitle, e.text);
        return;
    } catch (const okv::DbError &e) {
        showError(e); // nothing was stored
        return;
    }
    okv::msg::inform(this, appTitle, approved ? salesReturnApprovedText : salesReturnNotPendingText);
    reloadOn(id);
}

void TfrmTuiAud::SpeedButton3Click()
{
    // Copied before the question, so the return cancelled is the one selected at the click.
    const QString id = selectedReturnId();
    if (mode() != 1 || id.isEmpty())
        return;
    if (!okv::msg::ask(this, QStringLiteral("系统提示"), QStringLiteral("您确定要取消吗?")))
        return;
    currentBillId = id;
    try {
        // Approved or cancelled meanwhile at another workstation: it stays as it is.
        if (!cancelSalesReturn(okv::db(), id))
            okv::msg::inform(this, appTitle, salesReturnNotPendingText);
    } catch (const okv::DbError &e) {
        showError(e);
    }
    // Reached after a database error too, unlike the reload in the approval.
    reloadOn(QString());
}

void TfrmTuiAud::SpeedButton6Click()
{
    // The list form numbers its buttons differently: 6, 7, 8 and 4 here are 1, 5, 6 and 3 there.
    listForm()->SpeedButton1Click();
}

void TfrmTuiAud::SpeedButton7Click()
{
    listForm()->SpeedButton5Click();
}

void TfrmTuiAud::SpeedButton8Click()
{
    listForm()->SpeedButton6Click();
}

void TfrmTuiAud::SpeedButton4Click()
{
    listForm()->SpeedButton3Click();
}

void openTuiAud(int mode)
{
    okv::sales::openAuditWindow(frmTuiAud, mode);
}
