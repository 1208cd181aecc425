#pragma once
// The goods-receipt list as a list of posted bills: the posted receipts
// ("已入库") newest first by 开单日期 with the "合计:" row last, searched in
// five modes, with the lines of one receipt.

#include "PostedList.h"

namespace okv::purchasing {

// Master grid columns, in grid order; ID, 流水号 and 是否红冲 are hidden.
enum ReceiptListColumn {
    RcId, RcKey, RcBillNo, RcDate, RcClerk, RcSupplier, RcPayable, RcPaid, RcOwed, RcRemark, RcDeliverer,
    RcInspector, RcReceiver, RcChecker, RcOriginalNo, RcReversed, ReceiptListColumnCount
};

// Items of ComboBox1, in this order.
enum class ReceiptSearch { All, ByBillNo, BySupplier, ByClerk, ByReversalOperator };

const billlist::PostedListKind &receiptListKind();

} // namespace okv::purchasing
