#pragma once
// The goods-receipt printout through the "tongyong2" template by the bill
// print convention (BillPrint.h): the receipt form's fields with its grid
// lines (打印), or a stored receipt read by its ID with its stored lines (the
// save's print and the receipt list's).

#include "BillPrint.h"
#include "platform/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::purchasing {

using okv::billprint::PrintLine;

// The receipt's header as it prints; every value is the text shown.
struct ReceiptPrintHeader {
    QString billNo, date, supplier, remark;           // 入库单号, 制单日期, 供应商, 备注
    QString payable, paid, owed;                      // 合计应付, 实际付款, 挂账金额
    QString deliverer, inspector, receiver, checker; // 送货员, 验收员, 收货员, 复核员
    QString totalAuxQuantity, totalQuantity;
};

// The report filled and built; the title is the company's name (first row of
// 基本信息) and "采购入库单". Throws report::ReportError when the template is
// missing or unreadable, DbError when the company cannot be read.
report::Report buildReceiptReport(const QSqlDatabase &db, const ReceiptPrintHeader &header,
                                  const QList<PrintLine> &lines);

struct StoredReceiptPrint {
    report::Report report;
    int lineCount = 0;
};

// The receipt whose header has this ID, with its stored lines in the order
// entered (单位 printed) and the sums of their 辅助数量 and 数量 ("0" without
// lines). Nothing when no header has the ID. Throws report::ReportError and
// DbError.
std::optional<StoredReceiptPrint> buildStoredReceiptPrint(const QSqlDatabase &db, const QString &id);

} // namespace okv::purchasing
