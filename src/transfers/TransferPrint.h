#pragma once
// The printout of a transfer, workshop (车间调拨单) or warehouse (仓库调拨单),
// through the "tongyong1" template by the bill print convention (BillPrint.h):
// the entry forms print their bill from the grid (打印单据(&P)) or, after a
// save, with the lines as stored; the transfer lists print the stored bill
// by its ID. Every transfer print goes through buildTransferReport.

#include "BillPrint.h"
#include "platform/print/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::transfers {

using okv::billprint::PrintLine;

enum class TransferKind {
    Workshop,  // 调拨单: between departments, four signatures
    Warehouse, // 货品调拨单: between storage locations, 负责人 alone
};

// The header of a transfer as it prints; every value is the text shown.
struct TransferPrintHeader {
    TransferKind kind = TransferKind::Workshop;
    QString billNo, date, remark;
    QString from, to; // 调出单位 / 调入单位 (workshop), 调出仓位 / 调入仓位 (warehouse)
    QString totalQuantity, totalAuxQuantity, total;
    QString responsible;                // 负责人
    QString shipper, receiver, checker; // 发货员, 收货员, 复核员 (workshop only)
    // As the warehouse-transfer list prints a stored bill: with printSignature
    // 1 its 负责人 caption ends in a full-width colon.
    bool listed = false;
};

// The report filled and built: companyName + the kind's title, the two
// sides' captions, the company's address line and main business, the
// signatures by the printSignature rule, one line band per line. Throws
// report::ReportError when the template is missing or unreadable.
report::Report buildTransferReport(const TransferPrintHeader &header, const QList<PrintLine> &lines);

// The stored lines of the transfer of `kind` with this ID, in the order
// entered; the unit printed is 单位. Throws DbError.
QList<PrintLine> storedTransferLines(const QSqlDatabase &db, TransferKind kind, const QString &billId);

// The transfer of `kind` with this ID as the lists print it: the stored
// header, the sums of its lines' 数量 and 辅助数量 computed by the database
// ("0" without lines), 金额合计 as stored, the stored lines. An ID that no
// transfer has prints the form with empty header values. Throws
// report::ReportError and DbError.
report::Report storedTransferReport(const QSqlDatabase &db, TransferKind kind, const QString &billId);

} // namespace okv::transfers
