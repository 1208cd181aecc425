#pragma once
// The purchase-return list as a list of posted bills: the approved returns
// ("已审核") newest first by 日期 with the "合计：" row last, searched in five
// modes, with the lines of one return.

#include "PostedList.h"

namespace okv::purchasing {

// Master grid columns, in grid order; ID, 流水号 and 是否红冲 are hidden.
enum ReturnListColumn {
    RtId, RtKey, RtBillNo, RtDate, RtClerk, RtSupplier, RtTotal, RtReceived, RtOwed, RtRemark, RtShipper, RtChecker,
    RtDeliverer, RtReversed, ReturnListColumnCount
};

// Items of ComboBox1, in this order.
enum class ReturnSearch { All, ByBillNo, BySupplier, ByClerk, ByReversalOperator };

const billlist::PostedListKind &returnListKind();

} // namespace okv::purchasing
