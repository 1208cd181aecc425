#include "ReturnPrint.h"

#include "Numeric.h"
#include "ReturnBills.h"
#include "gUnitVemtrix.h"
#include "platform/Database.h"

namespace okv::purchasing {

namespace {

// The audit window signs with the full-width colon, the entry form with ":".
report::Report returnReport(const QString &title, const ReturnPrintHeader &h, const QList<PrintLine> &lines,
                            const QString &colon)
{
    billprint::PartyBillHeader p;
    p.title = title;
    p.partyCaption = QStringLiteral("退回单位:");
    p.party = h.supplier;
    p.date = h.date;
    p.remark = h.remark;
    p.billNo = h.billNo;
    p.paidCaption = QStringLiteral("实收款:");
    p.paid = h.paid;
    p.owed = h.owed;
    p.totalAuxQuantity = h.totalAuxQuantity;
    p.totalQuantity = h.totalQuantity;
    p.total = h.total;
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("负责人") + colon, h.clerk, {}},
                    {QStringLiteral("Memo29"), QStringLiteral("发货员") + colon, h.shipper, {}},
                    {QStringLiteral("Memo30"), QStringLiteral("复核员") + colon, h.checker, {}},
                    {QStringLiteral("Memo31"), QStringLiteral("送货员") + colon, h.deliverer, {}}};
    return billprint::buildPartyBillReport(p, lines);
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
    {
        Sql q(db, QStringLiteral("select 单据编号, 日期, 供应商, 备注, 实际收款, 挂账金额, 经办人, 发货员, 复核员, 送货员, "
                                 "合计应收 "
                                 "from %1 where ID = :id order by 流水号")
                      .arg(returnTable));
        q.exec({{"id", id}});
        if (!q.next())
            return std::nullopt;
        h.billNo = q.text(0);
        h.date = q.text(1);
        h.supplier = q.text(2);
        h.remark = q.text(3);
        h.paid = numberText(q.value(4));
        h.owed = numberText(q.value(5));
        h.clerk = q.text(6);
        h.shipper = q.text(7);
        h.checker = q.text(8);
        h.deliverer = q.text(9);
        h.total = numberText(q.value(10));
    }
    const billprint::LineSums sums = billprint::storedLineSums(db, returnLineTable, id);
    h.totalQuantity = sums.quantity;
    h.totalAuxQuantity = sums.auxQuantity;
    const QList<PrintLine> lines = storedReturnLines(db, id);
    if (style == StoredReturnStyle::List)
        return StoredReturnPrint{returnReport(companyName + QStringLiteral("进货退货单"), h, lines, QStringLiteral(":")),
                                 int(lines.size())};
    h.total = sums.amount;
    return StoredReturnPrint{returnReport(companyName + QStringLiteral("公司进货退货单"), h, lines, QStringLiteral("：")),
                             int(lines.size())};
}

} // namespace okv::purchasing
