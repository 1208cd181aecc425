/*
 * Builds the receipt printout in two ways that end in the same report. buildReceiptReport takes a
 * header and lines already at hand; buildStoredReceiptPrint reads both by ID and passes them to
 * it, so title, labels and signatures can't differ between the two.
 */
#include "ReceiptPrint.h"

#include "GoodsReceipt.h"
#include "Session.h"

namespace okv::purchasing {

report::Report buildReceiptReport(const QSqlDatabase &db, const ReceiptPrintHeader &h, const QList<PrintLine> &lines)
{
    const QString title = session::readCompanyInfo(db).name + QStringLiteral("采购入库单");
    // Paired by position with the four names given to partySignatures below; both lists must keep
    // the same order.
    const QStringList signers = {QStringLiteral("送货员:"), QStringLiteral("验收员:"), QStringLiteral("收货员:"),
                                 QStringLiteral("复核员:")};
    return billprint::buildPartyBillReport(
        {h, title, QStringLiteral("供应商单位:"), h.supplier, QStringLiteral("实付款:"), h.paid, h.payable,
         billprint::partySignatures(signers, {h.deliverer, h.inspector, h.receiver, h.checker})},
        lines);
}

std::optional<StoredReceiptPrint> buildStoredReceiptPrint(const QSqlDatabase &db, const QString &id)
{
    ReceiptPrintHeader h;
    // The ID is tested first, so an empty one reads nothing. Each column in the blank-separated
    // lists fills the pointer at the same position: 开单日期 is second and goes to h.date.
    if (id.isEmpty()
        || !billprint::readStoredHeader(
            db, receiptTable, id,
            {QStringLiteral("单据编号 开单日期 供应商 备注 送货员 验收员 收货员 复核员"),
             {&h.billNo, &h.date, &h.supplier, &h.remark, &h.deliverer, &h.inspector, &h.receiver, &h.checker}},
            {QStringLiteral("合计应付 实际付款 挂账金额"), {&h.payable, &h.paid, &h.owed}}))
        return std::nullopt;
    // Adds the line sums to the header, so it must run before the report is built from h.
    billprint::storedLineSums(db, receiptLineTable, id, h);
    const QList<PrintLine> lines = billprint::storedPrintLines(db, receiptLineTable, id);
    return StoredReceiptPrint{buildReceiptReport(db, h, lines), int(lines.size())};
}

} // namespace okv::purchasing
