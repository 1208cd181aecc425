#pragma once
// The purchase order's printout through the "tongyong" template by the bill
// print convention (BillPrint.h): from the entry form's grid before saving,
// or from the stored lines of the order just saved.

#include "BillPrint.h"
#include "platform/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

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

} // namespace okv::purchasing
