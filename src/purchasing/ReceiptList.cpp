#include "ReceiptList.h"

#include "GoodsReceipt.h"

namespace okv::purchasing {

const billlist::PostedListKind &receiptListKind()
{
    static const billlist::PostedListKind kind = [] {
        billlist::PostedListKind k;
        k.headerTable = receiptTable;
        k.lineTable = receiptLineTable;
        k.state = QStringLiteral("已入库");
        k.dateColumn = QStringLiteral("开单日期");
        k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                     QStringLiteral("开单日期"), QStringLiteral("开单人"),   QStringLiteral("供应商"),
                     QStringLiteral("合计应付"), QStringLiteral("实际付款"), QStringLiteral("挂账金额"),
                     QStringLiteral("备注"),     QStringLiteral("送货员"),   QStringLiteral("验收员"),
                     QStringLiteral("收货员"),   QStringLiteral("复核员"),   QStringLiteral("原始编号"),
                     QStringLiteral("是否红冲")};
        k.numberColumns = {RcPayable, RcPaid, RcOwed};
        k.reversedColumn = RcReversed;
        k.billNoColumn = RcBillNo;
        k.totalsLabel = QStringLiteral("合计:");
        k.summedColumns = {RcPayable, RcPaid, RcOwed};
        k.searchCaptions = {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照供应商查询"),
                            QStringLiteral("按照开单人查询"), QStringLiteral("按照红冲操作员查询")};
        k.searchColumns = {QString(), QStringLiteral("单据编号"), QStringLiteral("供应商"), QStringLiteral("开单人"),
                           QStringLiteral("红冲操作员")};
        for (const billlist::LineField &f : billlist::postedLineFields())
            k.lineColumns << f.name;
        k.headerExport = {{RcBillNo, false, 15}, {RcDate, false, 15}, {RcClerk},       {RcSupplier, false, 15},
                          {RcPayable, true},     {RcPaid, true},      {RcOwed, true},  {RcRemark, false, 20},
                          {RcDeliverer},         {RcInspector},       {RcReceiver},    {RcChecker},
                          {RcOriginalNo}};
        return k;
    }();
    return kind;
}

} // namespace okv::purchasing
