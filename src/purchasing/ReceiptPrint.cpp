#include "ReceiptPrint.h"

#include "GoodsReceipt.h"
#include "Numeric.h"
#include "Session.h"
#include "platform/Database.h"

namespace okv::purchasing {

report::Report buildReceiptReport(const QSqlDatabase &db, const ReceiptPrintHeader &h, const QList<PrintLine> &lines)
{
    billprint::BillPrint p;
    p.templateName = QStringLiteral("tongyong2.json");
    p.texts = {{QStringLiteral("Memo1"), session::readCompanyInfo(db).name + QStringLiteral("采购入库单")},
               {QStringLiteral("Memo2"), QStringLiteral("供应商单位:")},
               {QStringLiteral("Memo3"), h.supplier},
               {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo6"), QStringLiteral("实付款:")},
               {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo8"), h.paid},
               {QStringLiteral("Memo9"), h.billNo},
               {QStringLiteral("Memo11"), h.owed},
               {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo26"), h.totalQuantity},
               {QStringLiteral("Memo27"), h.payable}};
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("送货员:"), h.deliverer, {}},
                    {QStringLiteral("Memo29"), QStringLiteral("验收员:"), h.inspector, {}},
                    {QStringLiteral("Memo30"), QStringLiteral("收货员:"), h.receiver, {}},
                    {QStringLiteral("Memo31"), QStringLiteral("复核员:"), h.checker, {}}};
    p.lines = lines;
    return billprint::buildBillReport(p);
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
    {
        Sql q(db, QStringLiteral("select sum(辅助数量), sum(数量) from %1 where ID = :id").arg(receiptLineTable));
        q.exec({{"id", id}});
        const bool any = q.next();
        h.totalAuxQuantity = numberText(any ? q.value(0).toDouble() : 0.0);
        h.totalQuantity = numberText(any ? q.value(1).toDouble() : 0.0);
    }
    const QList<PrintLine> lines = billprint::storedPrintLines(db, receiptLineTable, id);
    return StoredReceiptPrint{buildReceiptReport(db, h, lines), int(lines.size())};
}

} // namespace okv::purchasing
