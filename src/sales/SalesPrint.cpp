/*
 * Turns a sales bill, taken from the form's grid or from the database, into a report. Both sources
 * are brought to the same header and line list, and buildSaleReport then picks the layout by the
 * header's mode. The stored path reads the header, then the sums, then the lines, and gives
 * nothing when the ID is empty or no header is read. Mode decides the table, the column names and
 * the amount column, so one mode value has to run through the whole build.
 */
#include "SalesPrint.h"

#include "gUnitVemtrix.h"

namespace okv::sales {

namespace {

report::Report returnReport(const SalePrintHeader &h, const QList<PrintLine> &lines)
{
    // The values go in by position: the received amount stands before the receivable one, and the
    // signatures run clerk, shipper, checker, deliverer, another order than in saleReport.
    return billprint::buildPartyBillReport(
        {h, companyName + QStringLiteral("销售退货单"), QStringLiteral("退回单位:"), h.customer, QStringLiteral("实退款:"),
         h.received, h.receivable, billprint::returnSignatures({h.clerk, h.shipper, h.checker, h.deliverer})},
        lines);
}

report::Report saleReport(const SalePrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::BillPrint p = billprint::letterheadPrint(h.billNo);
    // Only SaleOrder has a title of its own; any other mode that gets here prints as a direct
    // sale.
    const QString title = h.mode == SaleOrder ? QStringLiteral("货品销售订单") : QStringLiteral("货品销售单");
    // Added with += so that texts already set by letterheadPrint stay in the list.
    p.texts += {{QStringLiteral("Memo1"), companyName + title}, {QStringLiteral("Memo2"), QStringLiteral("销售单位:")},
                {QStringLiteral("Memo3"), h.department}, {QStringLiteral("Memo5"), h.date},
                {QStringLiteral("Memo7"), h.remark}, {QStringLiteral("Memo9"), h.billNo},
                {QStringLiteral("Memo10"), QStringLiteral("购买单位:")}, {QStringLiteral("Memo12"), QStringLiteral("实收款:")},
                {QStringLiteral("Memo13"), h.received}, {QStringLiteral("Memo15"), h.owed},
                {QStringLiteral("Memo33"), h.customer}, {QStringLiteral("Memo25"), h.totalAuxQuantity},
                {QStringLiteral("Memo26"), h.totalQuantity}, {QStringLiteral("Memo27"), h.receivable}};
    // Captions and names are paired by position, so a change in one list needs the same change in
    // the other.
    p.signatures = billprint::partySignatures(
        {QStringLiteral("开票员:"), QStringLiteral("送货员:"), QStringLiteral("发货员:"), QStringLiteral("复核员:")},
        {h.invoicer, h.deliverer, h.shipper, h.checker});
    p.lineObjects << QStringLiteral("Memo35");
    p.lines = lines;
    return billprint::buildBillReport(p);
}

} // namespace

report::Report buildSaleReport(const SalePrintHeader &h, const QList<PrintLine> &lines)
{
    return h.mode == SaleReturn ? returnReport(h, lines) : saleReport(h, lines);
}

QList<PrintLine> gridSaleLines(const QList<SaleRow> &rows)
{
    QList<PrintLine> lines;
    for (const SaleRow &r : rows)
        if (!r[SaleNo].isEmpty())
            lines.append({r[SaleName], r[SaleSpec], r[SaleAuxQuantity], r[SaleQuantity], r[SaleUnit], r[SalePrice],
                          r[SaleNetAmount], r[SaleDiscount]});
    return lines;
}

QList<PrintLine> storedSaleLines(const QSqlDatabase &db, int mode, const QString &billId)
{
    // A return takes 金额 where a sale takes 折后金额, and the last argument is false for it, as a
    // return prints no discount.
    const bool isReturn = mode == SaleReturn;
    return billprint::storedPrintLines(db, saleLineTable(mode), billId,
                                       isReturn ? QStringLiteral("金额") : QStringLiteral("折后金额"), !isReturn);
}

std::optional<StoredSalePrint> buildStoredSalePrint(const QSqlDatabase &db, int mode, const QString &billId,
                                                    StoredSaleStyle style)
{
    if (billId.isEmpty())
        return std::nullopt;
    const bool isReturn = mode == SaleReturn;
    SalePrintHeader h;
    h.mode = mode;
    // The columns that a return names by its own words; a return has no 开票员.
    QList<QString *> texts = {&h.billNo, &h.date,    &h.remark,   &h.department, &h.deliverer,
                              &h.shipper, &h.checker, &h.customer, &h.clerk};
    if (!isReturn)
        texts << &h.invoicer;
    // The names stand in the order of the pointers in texts: nine for a return, ten for a sale
    // with 开票员 last. A column added here needs its pointer at the same place there.
    const QString names = QStringLiteral("单据编号 日期 备注 销售单位 送货员 发货员 复核员 ")
                          + (isReturn ? QStringLiteral("退回单位 负责人") : QStringLiteral("购买单位 经办人 开票员"));
    const QString numbers = isReturn ? QStringLiteral("挂账金额 应退款 实退款") : QStringLiteral("挂账金额 应收款 实收款");
    if (!billprint::readStoredHeader(db, saleHeaderTable(mode), billId, {names, texts},
                                     {numbers, {&h.owed, &h.receivable, &h.received}}))
        return std::nullopt;
    const billprint::LineSums sums = billprint::storedLineSums(
        db, saleLineTable(mode), billId, h, isReturn ? QStringLiteral("金额") : QStringLiteral("折后金额"));
    // With a stored total of 95 and lines that add up to 100, the listed style prints 100 and the
    // style after a save prints 95.
    if (style == StoredSaleStyle::Listed)
        h.receivable = sums.amount;
    const QList<PrintLine> lines = storedSaleLines(db, mode, billId);
    return StoredSalePrint{buildSaleReport(h, lines), int(lines.size())};
}

std::optional<report::Report> listedSalePrint(const QSqlDatabase &db, int mode, const QString &billId)
{
    if (std::optional<StoredSalePrint> p = buildStoredSalePrint(db, mode, billId, StoredSaleStyle::Listed))
        return std::move(p->report);
    return std::nullopt;
}

} // namespace okv::sales
