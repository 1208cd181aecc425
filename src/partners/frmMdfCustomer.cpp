/*
 * Edits one stored customer in the shared customer form. FormShow reads the row named by
 * currentFit.editRowKey into the fields, btnSaveClick writes them back under the same key, and the
 * list and picker are then told to reload. openMdfCustomer is the entry and expects that key to be
 * set.
 */
#include "frmMdfCustomer.h"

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

TfrmMdfCustomer::TfrmMdfCustomer(QWidget *parent)
    : CustomerEditorForm(QStringLiteral("修改客户信息"), "frmMdfCustomer",
                         {"Edit1", "Edit16", "Edit14", "ComboBox2", "Edit15", "Edit4", "Edit5", "Edit2", "Edit7",
                          "Edit8", "Edit3", "Edit10", "Edit6", "Edit12", "Edit9", "Edit13", "Edit11", "Memo1"},
                         parent)
{
    Edit15->setReadOnly(true);
}

void TfrmMdfCustomer::showEvent(QShowEvent *event)
{
    CustomerEditorForm::showEvent(event);
    FormShow();
}

void TfrmMdfCustomer::FormShow()
{
    // Keeps its own copy, so a save goes to the row that was loaded even if currentFit changes
    // meanwhile.
    m_rowKey = currentFit.editRowKey;
    std::optional<Customer> c;
    try {
        c = readCustomer(okv::db(), m_rowKey);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
    }
    // A row that is gone leaves every field empty; each save is refused then.
    showCustomer(c.value_or(Customer{}));
    showStatusCaption(windowTitle());
    Edit1->setFocus();
}

void TfrmMdfCustomer::btnSaveClick()
{
    Customer c = fieldsAsCustomer();
    c.rowKey = m_rowKey;
    SaveResult result;
    try {
        result = updateCustomer(okv::db(), c);
    } catch (const okv::DbError &e) {
        okv::msg::warn(this, appTitle, e.message());
        return;
    }
    // A refused save leaves the form open with the typed values.
    if (result.refusal) {
        refuse(*result.refusal);
        return;
    }
    // Set before the two messages, so a receiver that reads it finds the customer just saved.
    currentFit.editRowKey = m_rowKey;
    sendFormMessage(frmCustom.data(), WM_CUSTOMER_CHANGED);
    sendFormMessage(frmChooseCustom.data(), WM_CUSTOMER_CHANGED);
    okv::msg::inform(this, appTitle, QStringLiteral("客户更新成功"));
    accept();
}

// Both checks come before renewDialog, so a declined opening leaves an earlier form alone.
void openMdfCustomer()
{
    if (currentFit.editRowKey.isEmpty())
        return;
    if (!okv::mayDo(nullptr, customersFlag, QStringLiteral("修改客户")))
        return;
    okv::execModal(renewDialog(frmMdfCustomer));
}
