#pragma once
// The sales-bill list as a list of posted bills: every sales bill whatever
// its state, newest first by 日期 with the "合计：" row last, searched in
// seven modes, with the lines of one bill.

#include "views/PostedList.h"

namespace okv::sales {

// Master grid columns, in grid order; ID, 流水号 and 是否红冲 are hidden.
enum SaleListColumn {
    SlId, SlKey, SlBillNo, SlDate, SlClerk, SlCustomerDiscount, SlCustomer, SlCustomerCode, SlDepartment,
    SlDepartmentCode, SlPhone, SlContact, SlReceivable, SlReceived, SlOwed, SlInvoiceNo, SlInvoiceDate,
    SlInvoiceAmount, SlDeliverer, SlInvoicer, SlShipper, SlChecker, SlRemark, SlReversed, SaleListColumnCount
};

// Items of ComboBox1, in this order.
enum class SaleSearch { All, ByBillNo, ByCustomer, ByPhone, ByReversalOperator, ByClerk, ByDepartment };

const billlist::PostedListKind &saleListKind();

} // namespace okv::sales
