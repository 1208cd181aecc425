#pragma once
// "新建客户": proposes a code, saves a new customer and tells the customer
// list and picker; closes after a save.

#include "CustomerEditor.h"

#include <QPointer>

class TfrmNewCustomer : public CustomerEditorForm {
    Q_OBJECT
public:
    explicit TfrmNewCustomer(QWidget *parent = nullptr);

    void FormShow();
    // Proposes the next customer code of today into Edit15.
    void getTaskNo();
    void btnSaveClick() override;

protected:
    void showEvent(QShowEvent *event) override;
    void done(int result) override;
};

inline QPointer<TfrmNewCustomer> frmNewCustomer;

// Frees a form left from an earlier opening, creates a new one, centres it
// and runs it modally.
void openNewCustomer();
