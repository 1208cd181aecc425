#pragma once
// 采购管理/采购单: the purchase bills, in the window of the audited order list
// (formAlPuchList.h) on the purchase-bill tables.

#include "formAlPuchList.h"

class TfrmALPuch : public PurchaseListForm {
    Q_OBJECT
public:
    explicit TfrmALPuch(QWidget *parent = nullptr);
};

inline QPointer<TfrmALPuch> frmALPuch;

void openALPuch();
