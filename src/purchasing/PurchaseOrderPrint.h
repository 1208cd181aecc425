#pragma once
// The printouts of purchase orders and purchase bills through the "tongyong"
// template by the bill print convention (BillPrint.h): the entry form's order
// from its grid or as just saved, and the stored order or bill printed from
// the audit, after an approval and from the two lists. One build serves all;
// the print kind chooses the title, the tables, 金额合计 and the signature words.

#include "BillPrint.h"
#include "platform/print/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::purchasing {

using okv::billprint::PrintLine;

// The form's fields as they are when printing; nothing of the header is read back.
struct OrderPrintHeader {
    QString orderNo, date, supplier, remark;
    QString clerk, applicant, manager; // 开票员, 申请人, 负责人
    QString totalQuantity, totalAuxQuantity, totalAmount;
};

// The report filled and built; the title is the company's name (first row
// of 基本信息) and "采购订单". Throws ReportError when the template is
// missing or unreadable, DbError when the company cannot be read.
report::Report buildOrderReport(const QSqlDatabase &db, const OrderPrintHeader &header, const QList<PrintLine> &lines);

// The stored lines of the order, in their stored order; the unit printed is 单位.
QList<PrintLine> storedOrderLines(const QSqlDatabase &db, const QString &orderId);

// The prints of a stored order or bill.
enum class PurchasePrint {
    AuditOrder, // the audit's current order
    Approval,   // the purchase bill an approval has just made
    OrderList,  // the audited order list's current order
    BillList,   // the purchase-bill list's current bill
};

struct StoredPurchasePrint {
    report::Report report;
    int lineCount = 0;
};

// The header read by its ID, the sums of 数量, 辅助数量 (and for the audit and
// approval prints 金额) over the print's lines ("0" without lines), one line
// band per stored line. Nothing when no header has the ID. Throws ReportError
// and DbError.
std::optional<StoredPurchasePrint> buildStoredPurchasePrint(const QSqlDatabase &db, PurchasePrint kind,
                                                            const QString &id);

} // namespace okv::purchasing
