/*
 * Describes the goods-receipt list as data, naming tables, state and columns for paidBillListKind.
 */
#include "ReceiptList.h"

#include "GoodsReceipt.h"
#include "PaidBillList.h"

namespace okv::purchasing {

const billlist::PostedListKind &receiptListKind()
{
    // Built at the first call and then kept, so the returned reference stays valid. The .staff
    // columns follow the order of RcDeliverer to RcOriginalNo.
    static const billlist::PostedListKind kind = paidBillListKind(
        {.headerTable = receiptTable,
         .lineTable = receiptLineTable,
         .state = QStringLiteral("已入库"),
         .date = QStringLiteral("开单日期"),
         .clerk = QStringLiteral("开单人"),
         .total = QStringLiteral("合计应付"),
         .paid = QStringLiteral("实际付款"),
         .staff = {QStringLiteral("送货员"), QStringLiteral("验收员"), QStringLiteral("收货员"), QStringLiteral("复核员"),
                   QStringLiteral("原始编号")},
         .totalsLabel = QStringLiteral("合计:")});
    return kind;
}

} // namespace okv::purchasing
