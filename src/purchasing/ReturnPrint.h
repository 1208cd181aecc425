#pragma once
// The purchase-return printouts through the "tongyong2" template by the bill
// print convention (BillPrint.h): the entry form's bill with the lines of its
// grid (打印) or with the lines just saved (the save's print), and a stored
// bill read by its ID (the audit window's 进货退货单, the return list's
// 采购退货单).

#include "BillPrint.h"
#include "platform/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::purchasing {

using okv::billprint::PrintLine;

// The entry form's header as it prints; every value is the field's text.
struct ReturnPrintHeader {
    QString billNo, date, supplier, remark;     // 退货单号, 制单日期, 供应商, 备注
    QString total, paid, owed;                  // 合计应收, 实际收款, 挂账金额
    QString clerk, shipper, checker, deliverer; // 经办人 (signs as 负责人), 发货员, 复核员, 送货员
    QString totalQuantity, totalAuxQuantity;    // the form's sums over its complete lines
};

// The entry form's print: companyName + "进货退货单", signature words with
// ":". Throws report::ReportError when the template is missing or unreadable.
report::Report buildReturnReport(const ReturnPrintHeader &header, const QList<PrintLine> &lines);

// The stored lines of the bill with this ID in the order entered, 单位
// printed: the lines of the save's print. Throws DbError.
QList<PrintLine> storedReturnLines(const QSqlDatabase &db, const QString &billId);

struct StoredReturnPrint {
    report::Report report;
    int lineCount = 0;
};

// Who prints a stored return: the audit window and the return list word it
// differently.
enum class StoredReturnStyle {
    // companyName + "公司进货退货单", "：", 合计 = sum of the lines' 金额
    Audit,
    // companyName + "进货退货单", ":", 合计 = the bill's stored 合计应收
    List,
};

// The print of the stored bill with this ID: the header as stored, the sums of
// 数量 and 辅助数量 (and for the audit window 金额) over its stored lines
// computed by the database ("0" without lines), one line band per stored line
// (单位 printed). Nothing when no bill has the ID. Throws report::ReportError
// and DbError.
std::optional<StoredReturnPrint> buildStoredReturnPrint(const QSqlDatabase &db, const QString &id,
                                                        StoredReturnStyle style = StoredReturnStyle::Audit);

} // namespace okv::purchasing
