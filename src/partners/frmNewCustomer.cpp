/*
 * Runs the dialog that adds one customer. Opening it takes a privilege check first; showing it
 * proposes a code. Saving inserts the typed fields, then either reports a refusal and stays open
 * or notifies two other forms and closes. Closing clears the global pointer and schedules the
 * form's deletion.
 */
#include "frmNewCustomer.h"

#include "frmChooseCustom.h"
#include "frmCustom.h"

#include "FormMessages.h"
#include "FormHelpers.h"
#include "WindowHelpers.h"
#include "formDataModule.h"
#include "views/Workspace.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"
#include "platform/Modal.h"

#include <QLineEdit>

using namespace okv::customers;

TfrmNewCustomer::TfrmNewCustomer(QWidget *parent)
    : CustomerEditorForm(QStringLiteral("新建客户"), "frmNewCustomer",
                         {"Edit1", "Edit16", "Edit14", "ComboBox2", "Edit15", "Edit4", "Edit5", "Edit2", "Edit7",
                          "Edit9", "Edit3", "Edit8", "Edit13", "Edit6", "Edit10", "Edit11", "Edit12", "Memo1"},
                         parent)
{
}

void TfrmNewCustomer::showEvent(QShowEvent *event)
{
    CustomerEditorForm::showEvent(event);
    FormShow();
}

void TfrmNewCustomer::FormShow()
{
    getTaskNo();
    showStatusCaption(windowTitle());
    Edit1->setFocus();
}

void TfrmNewCustomer::getTaskNo()
{
    try {
        Edit15->setText(proposeCode(okv::db()));
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
}

void TfrmNewCustomer::btnSaveClick()
{
    SaveResult result;
    try {
        result = insertCustomer(okv::db(), fieldsAsCustomer());
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    // The code in the result goes into Edit15 before the refusal check, so a refused save shows it
    // as well.
    Edit15->setText(result.code);
    if (result.refusal) {
        refuse(*result.refusal);
        return;
    }
    sendFormMessage(frmCustom.data(), WM_CUSTOMER_ADDED);
    sendFormMessage(frmChooseCustom.data(), WM_CUSTOMER_ADDED);
    okv::msg::inform(this, appTitle, QStringLiteral("客户信息添加成功"));
    accept();
}

void TfrmNewCustomer::done(int result)
{
    // The form frees itself when it closes.
    if (frmNewCustomer == this)
        frmNewCustomer = nullptr;
    CustomerEditorForm::done(result);
    // Deletion is deferred because btnSaveClick gets here through accept() and is still running on
    // this object; a direct delete would pull the form from under it.
    deleteLater();
}

void openNewCustomer()
{
    if (!okv::mayDo(nullptr, customersFlag, QStringLiteral("新建客户")))
        return;
    okv::execModal(renewDialog(frmNewCustomer));
}
