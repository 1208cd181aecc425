/*
 * Describes the direct sales bills to the shared posted-bill list as data: tables, columns,
 * totals, search modes and export layout. The column numbers come from SaleListColumn, so the enum
 * and the names here must change together.
 */
#include "SalesBillList.h"

#include "SalesAuditLists.h"
#include "SalesBills.h"

namespace okv::sales {

const billlist::PostedListKind &saleListKind()
{
    // Built on the first call and kept, so callers may hold the reference.
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k;
        k.headerTable = saleHeaderTable(DirectSale);
        k.lineTable = saleLineTable(DirectSale);
        k.dateColumn = QStringLiteral("日期");
        // A name's position is its SaleListColumn value: ID is 0 as SlId, 应收款 is 12 as
        // SlReceivable, 是否红冲 is 23 as SlReversed. A name inserted in the middle without its enum
        // entry would shift the totals, number formats and export.
        k.columns = QStringLiteral("ID 流水号 单据编号 日期 经办人 客户折扣 购买单位 单位编号 销售单位 销售单位编号 联系电话 "
                                   "联系人 应收款 实收款 挂账金额 发票号码 开票日期 开票金额 送货员 开票员 发货员 复核员 "
                                   "备注 是否红冲")
                        .split(u' ');
        k.numberColumns = {SlCustomerDiscount, SlReceivable, SlReceived, SlOwed, SlInvoiceAmount};
        k.reversedColumn = SlReversed;
        k.billNoColumn = SlBillNo;
        k.totalsLabel = QStringLiteral("合计：");
        k.summedColumns = {SlReceivable, SlReceived, SlOwed};
        // Six entries for the searches after SaleSearch::All, in the order of that enum. The last
        // one names two columns, 销售单位 and 部门.
        setSearchModes(k, {{QStringLiteral("单据编号")},
                           {QStringLiteral("购买单位")},
                           {QStringLiteral("联系电话")},
                           {QStringLiteral("红冲操作员")},
                           {QStringLiteral("经办人")},
                           {QStringLiteral("销售单位"), QStringLiteral("部门")}});
        k.lineColumns = QStringLiteral("流水号 ID 编号 名称 规格 单位 辅助单位 数量 辅助数量 单价 金额 折扣 折后金额 结存 "
                                       "原有库存数量 条码 仓位 供应商 类别 换算比率")
                            .split(u' ');
        // The sheet's columns 1, 2 and 4 are 15 wide, 6 and 21 are 20 wide.
        k.headerExport = {{SlBillNo, false, 15},  {SlDate, false, 15},      {SlClerk},
                          {SlCustomerDiscount, true, 15}, {SlCustomer},     {SlCustomerCode, false, 20},
                          {SlDepartment},         {SlDepartmentCode},       {SlPhone},
                          {SlContact},            {SlReceivable, true},     {SlReceived, true},
                          {SlOwed, true},         {SlInvoiceNo},            {SlInvoiceDate},
                          {SlInvoiceAmount, true}, {SlDeliverer},           {SlInvoicer},
                          {SlShipper},            {SlChecker},              {SlRemark, false, 20}};
        return k;
    }();
    return kind;
}

} // namespace okv::sales
