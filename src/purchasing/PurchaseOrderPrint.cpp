/*
 * Turns an order or bill into a filled report for the shared template. Two paths meet in
 * purchaseReport: the entry form hands over its own header texts and lines, while a stored
 * document is first read back by its ID. For a stored one the print kind picks the header, sum and
 * band tables separately, then the source of the total and of the company name, and last the style
 * of the signature words.
 */
#include "PurchaseOrderPrint.h"

#include "Numeric.h"
#include "PurchaseOrders.h"
#include "Session.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"

namespace okv::purchasing {

namespace {

// `colon`: the signature words keep their colon when printSignature is 1.
report::Report purchaseReport(const QString &title, const OrderPrintHeader &h, const QList<PrintLine> &lines,
                              bool colon)
{
    billprint::BillPrint p;
    p.templateName = QStringLiteral("tongyong.json");
    p.billNo = h.orderNo;
    p.texts = {{QStringLiteral("Memo1"), title},
               {QStringLiteral("Memo2"), QStringLiteral("供应商单位:")},
               {QStringLiteral("Memo9"), h.orderNo},
               {QStringLiteral("Memo5"), h.date},
               {QStringLiteral("Memo3"), h.supplier},
               {QStringLiteral("Memo7"), h.remark},
               {QStringLiteral("Memo26"), h.totalQuantity},
               {QStringLiteral("Memo25"), h.totalAuxQuantity},
               {QStringLiteral("Memo27"), h.totalAmount}};
    // The captioned word always carries the colon; the last field is empty when the colon is to
    // stay, otherwise the bare word. For 开票员 that gives "开票员:" with an empty text or with "开票员".
    const auto sign = [colon](const char *object, const QString &word, const QString &person) {
        return billprint::Signature{QString::fromLatin1(object), word + QStringLiteral(":"), person,
                                    colon ? QString() : word};
    };
    p.signatures = {sign("Memo28", QStringLiteral("开票员"), h.clerk),
                    sign("Memo30", QStringLiteral("申请人"), h.applicant),
                    sign("Memo31", QStringLiteral("负责人"), h.manager)};
    p.lines = lines;
    return billprint::buildBillReport(p);
}

} // namespace

report::Report buildOrderReport(const QSqlDatabase &db, const OrderPrintHeader &h, const QList<PrintLine> &lines)
{
    return purchaseReport(session::readCompanyInfo(db).name + QStringLiteral("采购订单"), h, lines, false);
}

QList<PrintLine> storedOrderLines(const QSqlDatabase &db, const QString &orderId)
{
    return billprint::storedPrintLines(db, orderLineTable, orderId);
}

std::optional<StoredPurchasePrint> buildStoredPurchasePrint(const QSqlDatabase &db, PurchasePrint kind,
                                                            const QString &id)
{
    // The two flags cut the four kinds in different ways: Approval is neither an order header nor
    // a list print, OrderList is both.
    const bool orderHeader = kind == PurchasePrint::AuditOrder || kind == PurchasePrint::OrderList;
    const bool listPrint = kind == PurchasePrint::OrderList || kind == PurchasePrint::BillList;
    const QString headerTable = orderHeader ? orderTable : purchaseBillTable;
    // The sums come from the header's own lines; the line bands of all but the
    // bill list from the order's lines, which an approval copies unchanged.
    const QString sumTable = orderHeader ? orderLineTable : purchaseBillLineTable;
    // An approval print therefore reads the bill's header and sums but the order's lines, all
    // under the one id, so it relies on the bill and its order sharing that ID.
    const QString bandTable = kind == PurchasePrint::BillList ? purchaseBillLineTable : orderLineTable;

    OrderPrintHeader h;
    QVariant storedTotal;
    {
        // The order decides which header is printed should several share the ID: the one with the
        // lowest 流水号. The columns are read by position below, so the select list and the
        // initialiser of h must change together.
        Sql q(db, QStringLiteral("select 单据编号, 日期, 供应商, 备注, 开票员, 申请人, 负责人, 金额合计 from %1 "
                                 "where ID = :id order by 流水号").arg(headerTable));
        q.exec({{"id", id}});
        // An empty id gives no print even if a header with an empty ID is stored.
        if (id.isEmpty() || !q.next())
            return std::nullopt;
        h = {q.text(0), q.text(1), q.text(2), q.text(3), q.text(4), q.text(5), q.text(6), {}, {}, {}};
        storedTotal = q.value(7);
    }
    const billprint::LineSums sums = billprint::storedLineSums(db, sumTable, id);
    h.totalQuantity = sums.quantity;
    h.totalAuxQuantity = sums.auxQuantity;
    // The lists print the total stored in the header, blank when it is NULL; the audit and
    // approval prints add up the lines instead. If the two differ, the same order shows different
    // totals in the two places.
    h.totalAmount = listPrint ? (storedTotal.isNull() ? QString() : numberText(storedTotal.toDouble())) : sums.amount;
    const QString company = listPrint ? companyName : session::readCompanyInfo(db).name;
    const QString title = company + (orderHeader ? QStringLiteral("采购订单") : QStringLiteral("采购单"));
    const QList<PrintLine> lines = billprint::storedPrintLines(db, bandTable, id);
    // The count is that of the printed bands, not of the lines summed above.
    return StoredPurchasePrint{purchaseReport(title, h, lines, kind != PurchasePrint::OrderList), int(lines.size())};
}

} // namespace okv::purchasing
