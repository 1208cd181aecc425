#include "PurchaseOrderPrint.h"

#include "PurchaseOrders.h"
#include "Session.h"

namespace okv::purchasing {

report::Report buildOrderReport(const QSqlDatabase &db, const OrderPrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::BillPrint p;
    p.templateName = QStringLiteral("tongyong.json");
    p.texts = {{QStringLiteral("Memo1"), session::readCompanyInfo(db).name + QStringLiteral("采购订单")},
               {QStringLiteral("Memo2"), QStringLiteral("供应商单位:")},
               {QStringLiteral("Memo9"), h.orderNo},
               {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo3"), h.supplier},
               {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo26"), h.totalQuantity},
               {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo27"), h.totalAmount}};
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("开票员:"), h.clerk, QStringLiteral("开票员")},
                    {QStringLiteral("Memo30"), QStringLiteral("申请人:"), h.applicant, QStringLiteral("申请人")},
                    {QStringLiteral("Memo31"), QStringLiteral("负责人:"), h.manager, QStringLiteral("负责人")}};
    p.lines = lines;
    return billprint::buildBillReport(p);
}

QList<PrintLine> storedOrderLines(const QSqlDatabase &db, const QString &orderId)
{
    return billprint::storedPrintLines(db, orderLineTable, orderId);
}

} // namespace okv::purchasing
