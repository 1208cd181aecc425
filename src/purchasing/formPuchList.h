#pragma once
// The goods-receipt list (采购管理/采购入库单): the posted receipts with the
// 合计 row last and the lines of the current receipt below; search over a date
// range in five modes, delete a header (privilege flag 51), print 入库单,
// export, launch the red-ink reversal (kind 1). Logic in ReceiptList.h.

#include "PostedListForm.h"
#include "ReceiptList.h"

#include <QPointer>

class TfrmPuchList : public okv::billlist::PostedListForm {
    Q_OBJECT
public:
    explicit TfrmPuchList(QWidget *parent = nullptr);
};

inline QPointer<TfrmPuchList> frmPuchList;

// The main menu's opening: the other MDI children closed, the list maximised.
void openPuchList();
