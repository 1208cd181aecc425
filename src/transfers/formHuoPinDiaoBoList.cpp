/*
 * Sets up the list window of the warehouse transfers by giving the shared list its kind, title and
 * column widths; all behaviour comes from TransferListWindow.
 */
#include "formHuoPinDiaoBoList.h"

#include "TransferLists.h"

#include "views/PostedListForm.h"
#include "views/WindowHelpers.h"

using namespace okv::billlist;
using namespace okv::transfers;

namespace {

// Created once, on first use, then shared.
const PostedWindow &huoPinWindow()
{
    static const PostedWindow w =
        transferListTexts(TransferKind::Warehouse, QStringLiteral("仓库调拨单"), {0, 0, 100, 80, 70, 60, 60, 100, 60, 0});
    return w;
}

} // namespace

TfrmHuoPinDiaoBoList::TfrmHuoPinDiaoBoList(QWidget *parent)
    : TransferListWindow(warehouseTransferListKind(), huoPinWindow(), "frmHuoPinDiaoBoList", parent)
{
}

void openHuoPinDiaoBoList()
{
    openMaximizedList(frmHuoPinDiaoBoList);
}
