#include "SalesBillList.h"

#include "SalesBills.h"

namespace okv::sales {

const billlist::PostedListKind &saleListKind()
{
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k;
        k.headerTable = saleHeaderTable(DirectSale);
        k.lineTable = saleLineTable(DirectSale);
        k.dateColumn = QStringLiteral("日期");
        k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                     QStringLiteral("日期"),     QStringLiteral("经办人"),   QStringLiteral("客户折扣"),
                     QStringLiteral("购买单位"), QStringLiteral("单位编号"), QStringLiteral("销售单位"),
                     QStringLiteral("销售单位编号"), QStringLiteral("联系电话"), QStringLiteral("联系人"),
                     QStringLiteral("应收款"),   QStringLiteral("实收款"),   QStringLiteral("挂账金额"),
                     QStringLiteral("发票号码"), QStringLiteral("开票日期"), QStringLiteral("开票金额"),
                     QStringLiteral("送货员"),   QStringLiteral("开票员"),   QStringLiteral("发货员"),
                     QStringLiteral("复核员"),   QStringLiteral("备注"),     QStringLiteral("是否红冲")};
        k.numberColumns = {SlCustomerDiscount, SlReceivable, SlReceived, SlOwed, SlInvoiceAmount};
        k.reversedColumn = SlReversed;
        k.billNoColumn = SlBillNo;
        k.totalsLabel = QStringLiteral("合计：");
        k.summedColumns = {SlReceivable, SlReceived, SlOwed};
        k.searchCaptions = {QStringLiteral("显示全部"),         QStringLiteral("按照单据编号查询"),
                            QStringLiteral("按照购买单位查询"), QStringLiteral("按照联系电话查询"),
                            QStringLiteral("按照红冲操作员查询"), QStringLiteral("按照经办人查询"),
                            QStringLiteral("按照部门查询")};
        k.searchColumns = {QString(),
                           QStringLiteral("单据编号"),
                           QStringLiteral("购买单位"),
                           QStringLiteral("联系电话"),
                           QStringLiteral("红冲操作员"),
                           QStringLiteral("经办人"),
                           QStringLiteral("销售单位")};
        k.lineColumns = {QStringLiteral("流水号"),   QStringLiteral("ID"),       QStringLiteral("编号"),
                         QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                         QStringLiteral("辅助单位"), QStringLiteral("数量"),     QStringLiteral("辅助数量"),
                         QStringLiteral("单价"),     QStringLiteral("金额"),     QStringLiteral("折扣"),
                         QStringLiteral("折后金额"), QStringLiteral("结存"),     QStringLiteral("原有库存数量"),
                         QStringLiteral("条码"),     QStringLiteral("仓位"),     QStringLiteral("供应商"),
                         QStringLiteral("类别"),     QStringLiteral("换算比率")};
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
