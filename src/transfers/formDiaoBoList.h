#pragma once
// "调拨单": the posted workshop transfers with the "合计：" row, the lines of
// the selected one, and on two more tabs the 成品入库单 and the 车间领用 that
// its save wrote under the same ID; search, print, exports, delete (privilege
// flag 51) and the red-ink reversal (kind 6). Logic in TransferLists.h.

#include "TransferListWindow.h"

#include <QPointer>

namespace okv::billlist {
class StoredLinesModel;
}

class TfrmDiao : public okv::transfers::TransferListWindow {
    Q_OBJECT
public:
    explicit TfrmDiao(QWidget *parent = nullptr);

    QWidget *TabSheet2 = nullptr; // 成品入库明细
    QTableView *DBGrid5 = nullptr; // the 成品入库单
    QTableView *DBGrid3 = nullptr; // its lines
    QWidget *TabSheet3 = nullptr; // 车间领用明细
    QTableView *DBGrid6 = nullptr; // the 车间领用
    QTableView *DBGrid4 = nullptr; // its lines

    void showLinkedReceipt(); // TabSheet2Show
    void showLinkedIssue();   // TabSheet3Show

protected:
    void transferSelected() override;

private:
    okv::billlist::StoredLinesModel *m_receipt = nullptr;      // ADOQuery13
    okv::billlist::StoredLinesModel *m_receiptLines = nullptr; // ADOQuery14
    okv::billlist::StoredLinesModel *m_issue = nullptr;        // ADOQuery12
    okv::billlist::StoredLinesModel *m_issueLines = nullptr;   // ADOQuery11
};

inline QPointer<TfrmDiao> frmDiao;

// The main menu's 车间调拨单: the other MDI children closed, the list maximised.
void openDiao();
