#pragma once
// The two transfer lists as lists of posted bills: every posted ("已审核")
// workshop or warehouse transfer newest first with the "合计：" row last, no
// date range, searched by 单据编号 or 负责人, the lines of one transfer; and
// what a workshop transfer saved beside it under its ID.

#include "PostedList.h"

namespace okv::transfers {

// Master grid columns of the workshop-transfer list, in grid order; ID, 流水号
// and 是否红冲 are hidden.
enum WorkshopListColumn {
    WlId, WlKey, WlBillNo, WlDate, WlFromDept, WlToDept, WlManager, WlRemark, WlShipper, WlReceiver, WlChecker,
    WlTotal, WlReversed, WorkshopListColumnCount
};

// Master grid columns of the warehouse-transfer list; ID, 流水号 and 是否红冲
// are hidden.
enum WarehouseListColumn {
    HlId, HlKey, HlBillNo, HlDate, HlFromLocation, HlToLocation, HlManager, HlRemark, HlTotal, HlReversed,
    WarehouseListColumnCount
};

// Items of ComboBox1, in this order; the last is empty and searches nothing.
enum class TransferSearch { All, ByBillNo, ByManager, Nothing };

const billlist::PostedListKind &workshopTransferListKind();
const billlist::PostedListKind &warehouseTransferListKind();

// A bill that a workshop transfer saved under its own ID: its header (the
// upper grid of its tab) and its lines.
struct LinkedBill {
    QString headerTable, lineTable;
    QStringList headerColumns; // ID and 流水号 first, then the shown fields
};
const LinkedBill &linkedReceipt(); // 成品入库单 with 成品入库明细
const LinkedBill &linkedIssue();   // 车间领用 with 车间领用明细

} // namespace okv::transfers
