#include "ReceiptPrint.h"

#include "GoodsReceipt.h"
#include "Numeric.h"
#include "Session.h"
#include "platform/Database.h"

namespace okv::purchasing {

report::Report buildReceiptReport(const QSqlDatabase &db, const ReceiptPrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::PartyBillHeader p;
    p.title = session::readCompanyInfo(db).name + QStringLiteral("采购入库单");
    p.partyCaption = QStringLiteral("供应商单位:");
    p.party = h.supplier;
    p.date = h.date;
    p.remark = h.remark;
    p.billNo = h.billNo;
    p.paidCaption = QStringLiteral("实付款:");
    p.paid = h.paid;
    p.owed = h.owed;
    p.totalAuxQuantity = h.totalAuxQuantity;
    p.totalQuantity = h.totalQuantity;
    p.total = h.payable;
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("送货员:"), h.deliverer, {}},
                    {QStringLiteral("Memo29"), QStringLiteral("验收员:"), h.inspector, {}},
                    {QStringLiteral("Memo30"), QStringLiteral("收货员:"), h.receiver, {}},
                    {QStringLiteral("Memo31"), QStringLiteral("复核员:"), h.checker, {}}};
    return billprint::buildPartyBillReport(p, lines);
}

std::optional<StoredReceiptPrint> buildStoredReceiptPrint(const QSqlDatabase &db, const QString &id)
{
    if (id.isEmpty())
        return std::nullopt;
    ReceiptPrintHeader h;
    {
        Sql q(db, QStringLiteral("select 单据编号, 开单日期, 供应商, 备注, 合计应付, 实际付款, 挂账金额, "
                                 "送货员, 验收员, 收货员, 复核员 from %1 where ID = :id order by 流水号")
                      .arg(receiptTable));
        q.exec({{"id", id}});
        if (!q.next())
            return std::nullopt;
        h = {q.text(0), q.text(1), q.text(2), q.text(3), numberText(q.value(4)), numberText(q.value(5)),
             numberText(q.value(6)), q.text(7), q.text(8), q.text(9), q.text(10), {}, {}};
    }
    const billprint::LineSums sums = billprint::storedLineSums(db, receiptLineTable, id);
    h.totalAuxQuantity = sums.auxQuantity;
    h.totalQuantity = sums.quantity;
    const QList<PrintLine> lines = billprint::storedPrintLines(db, receiptLineTable, id);
    return StoredReceiptPrint{buildReceiptReport(db, h, lines), int(lines.size())};
}

} // namespace okv::purchasing
