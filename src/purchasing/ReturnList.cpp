/*
 * Describes the purchase-return list as data: the table pair, the line columns, the approved state
 * and the header columns, which paidBillListKind turns into a PostedListKind. No query runs here.
 */
#include "ReturnList.h"

#include "PaidBillList.h"
#include "PurchaseReturns.h"

namespace okv::purchasing {

const billlist::PostedListKind &returnListKind()
{
    // Built on the first call and kept until the program ends, so the returned reference stays
    // valid for lists that hold on to it.
    static const billlist::PostedListKind kind = paidBillListKind(
        {.headerTable = returnTable,
         .lineTable = returnLineTable,
         // Their own order, without 类别.
         .lineColumns = {QStringLiteral("流水号"), QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("名称"),
                         QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                         QStringLiteral("金额"), QStringLiteral("结存"), QStringLiteral("原有库存数量"),
                         QStringLiteral("辅助数量"), QStringLiteral("辅助单位"), QStringLiteral("仓位"),
                         QStringLiteral("供应商"), QStringLiteral("条码"), QStringLiteral("换算比率")},
         .state = QStringLiteral("已审核"),
         .date = QStringLiteral("日期"),
         .clerk = QStringLiteral("经办人"),
         .total = QStringLiteral("合计应收"),
         .paid = QStringLiteral("实际收款"),
         .staff = {QStringLiteral("发货员"), QStringLiteral("复核员"), QStringLiteral("送货员")},
         .totalsLabel = QStringLiteral("合计：")});
    return kind;
}

} // namespace okv::purchasing
