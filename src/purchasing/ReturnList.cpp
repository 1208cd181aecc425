#include "ReturnList.h"

#include "PurchaseReturns.h"

namespace okv::purchasing {

const billlist::PostedListKind &returnListKind()
{
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k;
        k.headerTable = returnTable;
        k.lineTable = returnLineTable;
        k.state = QStringLiteral("已审核");
        k.dateColumn = QStringLiteral("日期");
        k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                     QStringLiteral("日期"),     QStringLiteral("经办人"),   QStringLiteral("供应商"),
                     QStringLiteral("合计应收"), QStringLiteral("实际收款"), QStringLiteral("挂账金额"),
                     QStringLiteral("备注"),     QStringLiteral("发货员"),   QStringLiteral("复核员"),
                     QStringLiteral("送货员"),   QStringLiteral("是否红冲")};
        k.numberColumns = {RtTotal, RtReceived, RtOwed};
        k.reversedColumn = RtReversed;
        k.billNoColumn = RtBillNo;
        k.totalsLabel = QStringLiteral("合计：");
        k.summedColumns = {RtTotal, RtReceived, RtOwed};
        k.searchCaptions = {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照供应商查询"),
                            QStringLiteral("按照经办人查询"), QStringLiteral("按照红冲操作员查询")};
        k.searchColumns = {QString(), QStringLiteral("单据编号"), QStringLiteral("供应商"), QStringLiteral("经办人"),
                           QStringLiteral("红冲操作员")};
        k.lineColumns = {QStringLiteral("流水号"),   QStringLiteral("ID"),       QStringLiteral("编号"),
                         QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                         QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("金额"),
                         QStringLiteral("结存"),     QStringLiteral("原有库存数量"), QStringLiteral("辅助数量"),
                         QStringLiteral("辅助单位"), QStringLiteral("仓位"),     QStringLiteral("供应商"),
                         QStringLiteral("条码"),     QStringLiteral("换算比率")};
        k.headerExport = {{RtBillNo, false, 15}, {RtDate, false, 15}, {RtClerk},      {RtSupplier, false, 15},
                          {RtTotal, true},       {RtReceived, true},  {RtOwed, true}, {RtRemark, false, 20},
                          {RtShipper},           {RtChecker},         {RtDeliverer}};
        return k;
    }();
    return kind;
}

} // namespace okv::purchasing
