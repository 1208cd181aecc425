#pragma once
// The printouts of sales orders and direct sales (template "tongyong1") and
// of sales returns ("tongyong2") by the bill print convention (BillPrint.h):
// the sales form's bill with the lines of its grid (打印单据), and a stored
// bill read by its mode and ID with its stored lines (the save's print; the
// lists and audit windows print through the same build).

#include "BillPrint.h"
#include "SalesBills.h"

namespace okv::sales {

using okv::billprint::PrintLine;

// The header of a sales bill as it prints; every value is the text shown.
struct SalePrintHeader : billprint::PrintedHeader {
    int mode = DirectSale;
    QString customer;   // 购买单位 (退回单位 in a return)
    QString department; // 销售单位
    QString receivable, received; // 应收款, 实收款 (应退款, 实退款 in a return)
    QString clerk, deliverer, shipper, checker, invoicer; // 经办人 (负责人), 送货员, 发货员, 复核员, 开票员
};

// The report of the mode's template filled and built: companyName +
// "货品销售订单" / "货品销售单" with the company's address line and main
// business and the band "主项头2" for an order or a sale, companyName +
// "销售退货单" for a return; the signatures by the printSignature rule; one
// line band per line (折扣 printed for an order or a sale). Throws
// report::ReportError when the template is missing or unreadable.
report::Report buildSaleReport(const SalePrintHeader &header, const QList<PrintLine> &lines);

// The grid's rows that have a 编号, top to bottom, as they print: 单位, the
// amount after discount, the discount.
QList<PrintLine> gridSaleLines(const QList<SaleRow> &rows);

// The stored lines of the bill of `mode` with this ID in the order entered:
// 单位, the amount after discount (金额 for a return), the discount. Throws DbError.
QList<PrintLine> storedSaleLines(const QSqlDatabase &db, int mode, const QString &billId);

using StoredSalePrint = billprint::StoredPrint;

// How a stored bill prints: as the sales form prints it after its save
// (the total is the header's 应收款 / 应退款), or as the lists and the audit
// windows print it (the total is the sum of the lines' 折后金额, a return's
// 金额, computed by the database).
enum class StoredSaleStyle { AfterSave, Listed };

// The bill of `mode` whose header has this ID, as stored, with its stored
// lines and the sums of their 数量 and 辅助数量 computed by the database ("0"
// without lines). Nothing when no header has the ID. Throws
// report::ReportError and DbError.
std::optional<StoredSalePrint> buildStoredSalePrint(const QSqlDatabase &db, int mode, const QString &billId,
                                                    StoredSaleStyle style = StoredSaleStyle::AfterSave);

// The printout the sales-bill list and the sales-return window give their
// print button: the stored bill of `mode` in the listed style.
std::optional<report::Report> listedSalePrint(const QSqlDatabase &db, int mode, const QString &billId);

} // namespace okv::sales
