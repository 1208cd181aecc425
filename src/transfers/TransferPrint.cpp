/*
 * Lays out both kinds of transfer as a printed report, from a header and lines the caller holds or
 * from a stored bill found by its ID. The stored path reads the header, the quantity sums and the
 * lines, then ends in the same buildTransferReport, so both share one layout. What differs between
 * workshop and warehouse is kept in kindPrint and signatures.
 */
#include "TransferPrint.h"

#include "TransferPosting.h"
#include "gUnitVemtrix.h"

namespace okv::transfers {

namespace {

using billprint::Signature;

struct KindPrint {
    QString title, fromCaption, toCaption;
    // References, not copies: they are bound to the table names of TransferPosting.h, which last
    // as long as the program.
    const QString &headerTable, &lineTable;
    // The header's columns for 调出, 调入, 负责人 and, of a workshop
    // transfer, 发货员, 收货员 and 复核员.
    QString columns;
};

const KindPrint &kindPrint(TransferKind kind)
{
    // The last string is matched by position with the pointers in storedTransferReport, so
    // reordering it would print names under the wrong captions.
    static const KindPrint workshop{QStringLiteral("车间调拨单"), QStringLiteral("调出单位:"), QStringLiteral("调入单位:"),
                                    workshopTransferTable, workshopTransferLineTable,
                                    QStringLiteral("调出车间 调入车间 负责人 发货员 收货员 复核员")};
    static const KindPrint warehouse{QStringLiteral("仓库调拨单"), QStringLiteral("调出仓库:"), QStringLiteral("调入仓库:"),
                                     warehouseTransferTable, warehouseTransferLineTable,
                                     QStringLiteral("调出仓位 调入仓位 负责人")};
    return kind == TransferKind::Workshop ? workshop : warehouse;
}

// Returns four entries for either kind. A warehouse transfer has one signer, so its other three
// memos are given empty texts.
QList<Signature> signatures(const TransferPrintHeader &h)
{
    const QString responsible = QStringLiteral("负责人:");
    if (h.kind == TransferKind::Warehouse)
        return {{QStringLiteral("Memo28"), responsible, h.responsible, h.listed ? QStringLiteral("负责人：") : QString()},
                {QStringLiteral("Memo29"), {}, {}, {}},
                {QStringLiteral("Memo30"), {}, {}, {}},
                {QStringLiteral("Memo31"), {}, {}, {}}};
    return {{QStringLiteral("Memo28"), responsible, h.responsible, {}},
            {QStringLiteral("Memo29"), QStringLiteral("发货员:"), h.shipper, {}},
            {QStringLiteral("Memo30"), QStringLiteral("收货员:"), h.receiver, {}},
            {QStringLiteral("Memo31"), QStringLiteral("复核员:"), h.checker, {}}};
}

} // namespace

report::Report buildTransferReport(const TransferPrintHeader &h, const QList<PrintLine> &lines)
{
    const KindPrint &k = kindPrint(h.kind);
    billprint::BillPrint p = billprint::letterheadPrint(h.billNo);
    // Added to the texts that letterheadPrint has already set. Memo12 to Memo15 are emptied, as a
    // transfer has nothing to show there.
    p.texts += {{QStringLiteral("Memo1"), companyName + k.title}, {QStringLiteral("Memo2"), k.fromCaption},
                {QStringLiteral("Memo10"), k.toCaption}, {QStringLiteral("Memo12"), QString()},
                {QStringLiteral("Memo13"), QString()}, {QStringLiteral("Memo14"), QString()},
                {QStringLiteral("Memo15"), QString()}, {QStringLiteral("Memo9"), h.billNo},
                {QStringLiteral("Memo5"), h.date}, {QStringLiteral("Memo3"), h.from},
                {QStringLiteral("Memo33"), h.to}, {QStringLiteral("Memo7"), h.remark},
                {QStringLiteral("Memo26"), h.totalQuantity}, {QStringLiteral("Memo25"), h.totalAuxQuantity},
                {QStringLiteral("Memo27"), h.total}};
    p.signatures = signatures(h);
    p.lines = lines;
    return billprint::buildBillReport(p);
}

QList<PrintLine> storedTransferLines(const QSqlDatabase &db, TransferKind kind, const QString &billId)
{
    return billprint::storedPrintLines(db, kindPrint(kind).lineTable, billId);
}

report::Report storedTransferReport(const QSqlDatabase &db, TransferKind kind, const QString &billId)
{
    const KindPrint &k = kindPrint(kind);
    TransferPrintHeader h;
    h.kind = kind;
    h.listed = true;
    // Must match the column list below one to one: three common columns and three from the kind
    // make 6 for a warehouse transfer, and the three added next make 9 for a workshop transfer.
    QList<QString *> texts = {&h.billNo, &h.date, &h.remark, &h.from, &h.to, &h.responsible};
    if (kind == TransferKind::Workshop)
        texts << &h.shipper << &h.receiver << &h.checker;
    // An ID that no transfer has prints the empty header.
    billprint::readStoredHeader(db, k.headerTable, billId, {QStringLiteral("单据编号 日期 摘要 ") + k.columns, texts},
                                {QStringLiteral("金额合计"), {&h.total}});
    // The stored header holds only the money total, so the quantity totals are summed from the
    // bill's lines.
    const billprint::LineSums sums = billprint::storedLineSums(db, k.lineTable, billId);
    h.totalQuantity = sums.quantity;
    h.totalAuxQuantity = sums.auxQuantity;
    return buildTransferReport(h, storedTransferLines(db, kind, billId));
}

} // namespace okv::transfers
