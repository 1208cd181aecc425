#pragma once
// The purchase-return list (采购管理/进货退货单): the approved returns with
// the 合计 row last and the lines of the current return below; search over a
// date range in five modes, delete a header (privilege flag 51), print
// 采购退货单, export, launch the red-ink reversal (kind 2). Logic in ReturnList.h.

#include "PostedListForm.h"
#include "ReturnList.h"

#include <QPointer>

class TfrmTuiList : public okv::billlist::PostedListForm {
    Q_OBJECT
public:
    explicit TfrmTuiList(QWidget *parent = nullptr);
};

inline QPointer<TfrmTuiList> frmTuiList;

// The main menu's opening: the other MDI children closed, the list maximised.
void openTuiList();
