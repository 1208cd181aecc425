#pragma once
// "修改客户信息": loads the customer of currentFit.editRowKey when shown,
// saves the changes and tells the customer list and picker.

#include "CustomerEditor.h"

#include <QPointer>

class TfrmMdfCustomer : public CustomerEditorForm {
    Q_OBJECT
public:
    explicit TfrmMdfCustomer(QWidget *parent = nullptr);

    void FormShow();
    void btnSaveClick() override;

protected:
    void showEvent(QShowEvent *event) override;

private:
    QString m_rowKey; // the row loaded when shown
};

inline QPointer<TfrmMdfCustomer> frmMdfCustomer;

// For the row of currentFit.editRowKey, which the caller sets; nothing
// happens when it is empty. Frees the form left from an earlier opening.
void openMdfCustomer();
