#include "SalesPrint.h"

#include "Numeric.h"
#include "gUnitVemtrix.h"
#include "platform/Database.h"

namespace okv::sales {

namespace {

using billprint::Signature;

report::Report returnReport(const SalePrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::PartyBillHeader p;
    p.title = companyName + QStringLiteral("销售退货单");
    p.partyCaption = QStringLiteral("退回单位:");
    p.party = h.customer;
    p.date = h.date;
    p.remark = h.remark;
    p.billNo = h.billNo;
    p.paidCaption = QStringLiteral("实退款:");
    p.paid = h.received;
    p.owed = h.owed;
    p.totalAuxQuantity = h.totalAuxQuantity;
    p.totalQuantity = h.totalQuantity;
    p.total = h.receivable;
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("负责人:"), h.clerk, {}},
                    {QStringLiteral("Memo29"), QStringLiteral("发货员:"), h.shipper, {}},
                    {QStringLiteral("Memo30"), QStringLiteral("复核员:"), h.checker, {}},
                    {QStringLiteral("Memo31"), QStringLiteral("送货员:"), h.deliverer, {}}};
    return billprint::buildPartyBillReport(p, lines);
}

report::Report saleReport(const SalePrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::BillPrint p;
    p.templateName = QStringLiteral("tongyong1.json");
    p.bannerObject = QStringLiteral("Memo11");
    p.billNo = h.billNo;
    const QString title = h.mode == SaleOrder ? QStringLiteral("货品销售订单") : QStringLiteral("货品销售单");
    const QString gap = h.listed ? QString() : QStringLiteral("  ");
    p.texts = {{QStringLiteral("Memo1"), companyName + title},
               {QStringLiteral("Memo2"), QStringLiteral("销售单位:")},
               {QStringLiteral("Memo3"), h.department},
               {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo6"), QStringLiteral("地址：") + companyAddress + gap + QStringLiteral("电话：")
                                             + companyPhone + QStringLiteral(" ") + gap + QStringLiteral("传真:")
                                             + companyFax},
               {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo8"), mainBusiness},
               {QStringLiteral("Memo9"), h.billNo},
               {QStringLiteral("Memo10"), QStringLiteral("购买单位:")},
               {QStringLiteral("Memo12"), QStringLiteral("实收款:")},
               {QStringLiteral("Memo13"), h.received},
               {QStringLiteral("Memo15"), h.owed},
               {QStringLiteral("Memo33"), h.customer},
               {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo26"), h.totalQuantity},
               {QStringLiteral("Memo27"), h.receivable}};
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("开票员:"), h.invoicer, {}},
                    {QStringLiteral("Memo29"), QStringLiteral("送货员:"), h.deliverer, {}},
                    {QStringLiteral("Memo30"), QStringLiteral("发货员:"), h.shipper, {}},
                    {QStringLiteral("Memo31"), QStringLiteral("复核员:"), h.checker, {}}};
    p.headBands = {QStringLiteral("报表标题1"), QStringLiteral("主项头1"), QStringLiteral("主项头2"),
                   QStringLiteral("主项头3")};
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
    // The columns that a return names by its own words; a return has no 开票员.
    const QString columns = isReturn ? QStringLiteral("退回单位, 应退款, 实退款, 负责人, ''")
                                     : QStringLiteral("购买单位, 应收款, 实收款, 经办人, 开票员");
    SalePrintHeader h;
    h.mode = mode;
    {
        Sql q(db, QStringLiteral("select 单据编号, 日期, 备注, 销售单位, 挂账金额, 送货员, 发货员, 复核员, %2 "
                                 "from %1 where ID = :id order by 流水号")
                      .arg(saleHeaderTable(mode), columns));
        q.exec({{"id", billId}});
        if (!q.next())
            return std::nullopt;
        h.billNo = q.text(0);
        h.date = q.text(1);
        h.remark = q.text(2);
        h.department = q.text(3);
        h.owed = numberText(q.value(4));
        h.deliverer = q.text(5);
        h.shipper = q.text(6);
        h.checker = q.text(7);
        h.customer = q.text(8);
        h.receivable = numberText(q.value(9));
        h.received = numberText(q.value(10));
        h.clerk = q.text(11);
        h.invoicer = q.text(12);
    }
    const billprint::LineSums sums = billprint::storedLineSums(
        db, saleLineTable(mode), billId, isReturn ? QStringLiteral("金额") : QStringLiteral("折后金额"));
    h.totalQuantity = sums.quantity;
    h.totalAuxQuantity = sums.auxQuantity;
    if (style == StoredSaleStyle::Listed) {
        h.listed = true;
        h.receivable = sums.amount;
    }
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
