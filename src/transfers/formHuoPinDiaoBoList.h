#pragma once
// "仓库调拨单": the posted warehouse transfers with the "合计：" row and the
// lines of the selected one; search, print, exports, delete (privilege flag
// 51) and the red-ink reversal (kind 7). Logic in TransferLists.h.

#include "TransferListWindow.h"

#include <QPointer>

class TfrmHuoPinDiaoBoList : public okv::transfers::TransferListWindow {
    Q_OBJECT
public:
    explicit TfrmHuoPinDiaoBoList(QWidget *parent = nullptr);
};

inline QPointer<TfrmHuoPinDiaoBoList> frmHuoPinDiaoBoList;

// The main menu's 仓库调拨单: the other MDI children closed, the list maximised.
void openHuoPinDiaoBoList();
