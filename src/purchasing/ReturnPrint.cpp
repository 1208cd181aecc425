/*
 * Builds the printed purchase return, either from a header and lines handed in or from a stored
 * bill's ID. Both ways end in returnReport, which fixes the labels and the signature order. For a
 * stored bill the header is read first, then the line sums and the lines, and the style decides
 * the title, the colon and the source of the total.
 */
#include "ReturnPrint.h"

#include "ReturnBills.h"
#include "gUnitVemtrix.h"

namespace okv::purchasing {

namespace {

// The audit window signs with the full-width colon, the entry form with ":".
report::Report returnReport(const QString &title, const ReturnPrintHeader &h, const QList<PrintLine> &lines,
                            const QString &colon)
{
    return billprint::buildPartyBillReport(
        {h, title, QStringLiteral("退回单位:"), h.supplier, QStringLiteral("实收款:"), h.paid, h.total,
         billprint::returnSignatures({h.clerk, h.shipper, h.checker, h.deliverer}, colon)},
        lines);
}

} // namespace

report::Report buildReturnReport(const ReturnPrintHeader &h, const QList<PrintLine> &lines)
{
    return returnReport(companyName + QStringLiteral("进货退货单"), h, lines, QStringLiteral(":"));
}

QList<PrintLine> storedReturnLines(const QSqlDatabase &db, const QString &billId)
{
    return billprint::storedPrintLines(db, returnLineTable, billId);
}

std::optional<StoredReturnPrint> buildStoredReturnPrint(const QSqlDatabase &db, const QString &id,
                                                        StoredReturnStyle style)
{
    if (id.isEmpty())
        return std::nullopt;
    ReturnPrintHeader h;
    // Column names and targets pair up by position: 供应商, third in the text, goes to h.supplier,
    // third in the list. Adding a column means extending both sides at the same place.
    if (!billprint::readStoredHeader(
            db, returnTable, id,
            {QStringLiteral("单据编号 日期 供应商 备注 经办人 发货员 复核员 送货员"),
             {&h.billNo, &h.date, &h.supplier, &h.remark, &h.clerk, &h.shipper, &h.checker, &h.deliverer}},
            {QStringLiteral("实际收款 挂账金额 合计应收"), {&h.paid, &h.owed, &h.total}}))
        return std::nullopt;
    const billprint::LineSums sums = billprint::storedLineSums(db, returnLineTable, id, h);
    const QList<PrintLine> lines = storedReturnLines(db, id);
    if (style == StoredReturnStyle::List)
        return StoredReturnPrint{returnReport(companyName + QStringLiteral("进货退货单"), h, lines, QStringLiteral(":")),
                                 int(lines.size())};
    // The List style has returned by now with the stored total. If 合计应收 is 95 and the lines add up
    // to 100, the list prints 95 and the audit window 100; paid and owed stay as stored.
    h.total = sums.amount;
    return StoredReturnPrint{returnReport(companyName + QStringLiteral("公司进货退货单"), h, lines, QStringLiteral("：")),
                             int(lines.size())};
}

} // namespace okv::purchasing
