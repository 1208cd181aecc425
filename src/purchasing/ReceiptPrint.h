#pragma once
// The goods-receipt printout through the "tongyong2" template by the bill
// print convention (BillPrint.h): the receipt form's fields with its grid
// lines (打印), or a stored receipt read by its ID with its stored lines (the
// save's print and the receipt list's).

#include "BillPrint.h"

namespace okv::purchasing {

using okv::billprint::PrintLine;

// The receipt's header as it prints; every value is the text shown. The
// bill number is the 入库单号, the date the 制单日期.
struct ReceiptPrintHeader : billprint::PrintedHeader {
    QString supplier, payable, paid;                 // 供应商, 合计应付, 实际付款
    QString deliverer, inspector, receiver, checker; // 送货员, 验收员, 收货员, 复核员
};

// The report filled and built; the title is the company's name (first row of
// 基本信息) and "采购入库单". Throws report::ReportError when the template is
// missing or unreadable, DbError when the company cannot be read.
report::Report buildReceiptReport(const QSqlDatabase &db, const ReceiptPrintHeader &header,
                                  const QList<PrintLine> &lines);

using StoredReceiptPrint = billprint::StoredPrint;

// The receipt whose header has this ID, with its stored lines in the order
// entered (单位 printed) and the sums of their 辅助数量 and 数量 ("0" without
// lines). Nothing when no header has the ID. Throws report::ReportError and
// DbError.
std::optional<StoredReceiptPrint> buildStoredReceiptPrint(const QSqlDatabase &db, const QString &id);

} // namespace okv::purchasing
