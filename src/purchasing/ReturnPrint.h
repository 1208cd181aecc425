#pragma once
// Purchase returns as printed by the bill print convention (BillPrint.h),
// template "tongyong2". The entry form prints its bill with its grid's lines
// (打印) or with the lines just saved (the save's print); the audit window
// (进货退货单) and the return list (采购退货单) print a stored bill by its ID.

#include "BillPrint.h"

namespace okv::purchasing {

using okv::billprint::PrintLine;

// The entry form's header as it prints, each value the field's text: the
// 退货单号, the 制单日期 and the form's sums over its complete lines.
struct ReturnPrintHeader : billprint::PrintedHeader {
    QString supplier;
    QString total, paid;                        // 合计应收, 实际收款
    QString clerk, shipper, checker, deliverer; // 经办人 (signs as 负责人), 发货员, 复核员, 送货员
};

// The entry form's print: companyName + "进货退货单", signature words with
// ":". Throws report::ReportError when the template is missing or unreadable.
report::Report buildReturnReport(const ReturnPrintHeader &header, const QList<PrintLine> &lines);

// The stored lines of the bill with this ID in the order entered, 单位
// printed: the lines of the save's print. Throws DbError.
QList<PrintLine> storedReturnLines(const QSqlDatabase &db, const QString &billId);

using StoredReturnPrint = billprint::StoredPrint;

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
