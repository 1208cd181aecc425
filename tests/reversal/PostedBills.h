/*
 * Turns short comma-separated texts into goods, posted bills and comparable snapshots of the
 * database. A line text is parsed into a LineSpec, from which both the rows of a bill and its
 * total are built, so the two agree. post() picks the posting by the reversal kind, fills that
 * posting's input with fixed people and partners, and reduces the different result types to one
 * Posted. Goods have to be added before a bill is meant to move their stock, and a snapshot is
 * taken before and after the step under test. Nothing is kept here between calls: all state is in
 * the database passed in.
 */
#pragma once
// Bills posted by the program's own postings, for the tests of their
// reversal: goods rows, lines given as short specs, one bill of any
// reversal kind through its save (and approval, where the stock moves only
// then), and a snapshot of everything a reversal may write.

#include "GoodsReceipt.h"
#include "InternalPosting.h"
#include "LossAudit.h"
#include "PurchaseReturns.h"
#include "ReturnBills.h"
#include "SalesBills.h"
#include "TestSupport.h"
#include "TransferPosting.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <algorithm>

namespace okvtest::posted {

using okv::lines::GridRow;
using enum okv::lines::GridColumn;
using okvtest::readRows;
using okvtest::rowTexts;

inline const QString postDate = QStringLiteral("2024-03-01");
// Where a warehouse transfer takes its lines from and puts them.
inline const QString transferFrom = QStringLiteral("一号仓");
inline const QString transferTo = QStringLiteral("三号仓");

// "编号,名称,仓位,库存,辅助库存"
inline void addGoods(const QSqlDatabase &db, const QString &spec)
{
    // All five parts must be present, since each is read by index. "HP001,螺栓,一号仓,100,10" becomes
    // the goods G-HP001 with mnemonic M-HP001, stock 100 and auxiliary stock 10. The ID comes from
    // the number alone, so the location does not make it different.
    const QStringList f = spec.split(QLatin1Char(','));
    okv::execute(db,
            QStringLiteral("insert into 货品目录 (ID, 编号, 名称, 仓位, 库存, 辅助库存, 助记码, 规格, 单位, 辅助单位, 换算比率, "
                           "进货价, 出货价, 警戒库存) values (:id, :no, :name, :loc, :stock, :aux, :m, 'M8', '个', '盒', 10, 1, 2, 0)"),
            {{"id", QStringLiteral("G-") + f[0]}, {"no", f[0]}, {"name", f[1]}, {"loc", f[2]}, {"stock", f[3].toDouble()},
             {"aux", f[4].toDouble()}, {"m", QStringLiteral("M-") + f[0]}});
}

// A line spec "编号,名称,仓位,数量,辅助数量,单价[,换算比率]".
struct LineSpec {
    // Kept as text because the bill rows hold text, so a quantity reaches the posting exactly as
    // the test wrote it. Only the amount is calculated.
    QString no, name, location, quantity, auxQuantity, price, amount, ratio;
};

inline LineSpec lineSpec(const QString &spec)
{
    // Six parts are required and the seventh is optional: "HP001,螺栓,一号仓,4,0.5,2.5" gives the
    // amount 4 × 2.5 = "10" and the default ratio "10". A text that is not a number counts as 0 in
    // the amount, and QString::number keeps six significant digits.
    const QStringList f = spec.split(QLatin1Char(','));
    return {f[0], f[1], f[2], f[3], f[4], f[5], QString::number(f[3].toDouble() * f[5].toDouble()),
            f.size() > 6 ? f[6] : QStringLiteral("10")};
}

inline QList<GridRow> gridRows(const QStringList &specs)
{
    QList<GridRow> rows;
    for (const QString &spec : specs) {
        const LineSpec l = lineSpec(spec);
        GridRow r;
        // Counted before the row is appended, so the numbering starts at 1.
        r[ColLineNo] = QString::number(rows.size() + 1);
        r[ColNo] = l.no;
        r[ColName] = l.name;
        r[ColSpec] = QStringLiteral("M8");
        r[ColUnit] = QStringLiteral("个");
        r[ColAuxUnit] = QStringLiteral("盒");
        r[ColAuxQuantity] = l.auxQuantity;
        r[ColQuantity] = l.quantity;
        r[ColPrice] = l.price;
        r[ColAmount] = l.amount;
        // Trimmed here but not in ColNo, so a spec may carry spaces round its number into the bill
        // while the barcode stays plain.
        r[ColBarcode] = QStringLiteral("690") + l.no.trimmed();
        r[ColLocation] = l.location;
        r[ColSupplier] = QStringLiteral("DW01.东方五金");
        r[ColCategory] = QStringLiteral("紧固件");
        r[ColRatio] = l.ratio;
        rows << r;
    }
    return rows;
}

// The same specs as gridRows() takes, laid out in the columns of a sales bill.
inline QList<okv::sales::SaleRow> saleRows(const QStringList &specs)
{
    using namespace okv::sales;
    QList<SaleRow> rows;
    for (const QString &spec : specs) {
        const LineSpec l = lineSpec(spec);
        SaleRow r;
        r[SaleLineNo] = QString::number(rows.size() + 1);
        r[SaleNo] = l.no;
        r[SaleName] = l.name;
        r[SaleSpec] = QStringLiteral("M8");
        r[SaleUnit] = QStringLiteral("个");
        // A discount of 1 takes nothing off, which is why the net amount below equals the amount.
        r[SaleDiscount] = QStringLiteral("1");
        r[SaleAuxQuantity] = l.auxQuantity;
        r[SaleQuantity] = l.quantity;
        r[SalePrice] = l.price;
        r[SaleAmount] = l.amount;
        r[SaleNetAmount] = l.amount;
        r[SaleBarcode] = QStringLiteral("690") + l.no.trimmed();
        r[SaleLocation] = l.location;
        r[SaleSupplier] = QStringLiteral("DW01.东方五金");
        r[SaleCategory] = QStringLiteral("紧固件");
        r[SaleAuxUnit] = QStringLiteral("盒");
        // Cost and selling price are the same here, so a line carries no margin.
        r[SaleCostPrice] = l.price;
        r[SaleRatio] = l.ratio;
        rows << r;
    }
    return rows;
}

// Adds up the amounts as the rows carry them, after their rounding to text, so the header total
// matches the lines. No specs give "0".
inline QString amountSum(const QStringList &specs)
{
    double sum = 0.0;
    for (const QString &spec : specs)
        sum += lineSpec(spec).amount.toDouble();
    return QString::number(sum);
}

struct Posted {
    QString id;
    // Also holds a failed approval. In that case the bill was saved, and id and billNo are set all
    // the same.
    QString error;  // why the posting failed; empty when it did not
    QString billNo; // the number the save answered
    QString notice; // what the save told of an earlier press (SaveOutcome::repeatNotice), if anything
    QString renumbered; // that the number shown was raised (SaveOutcome::renumberedNotice), if it was
};

// Posts a bill of the kind through the program's own save (and approval,
// where the stock moves only then), under `billId` when given, dated `date`,
// numbered `billNo` as a form shows it (the next free one when empty), pressed
// in the form's `entry` (none when empty: okv::BillPress).
inline Posted post(const QSqlDatabase &db, int reversalKind, int billKind, const QStringList &lines,
            const QString &billId = QString(), const QString &date = postDate, const QString &billNo = QString(),
            const QString &entry = QString())
{
    Posted p;
    // The save's answer, whatever its result type.
    const auto answered = [&p](const okv::SaveOutcome &o) {
        p.billNo = o.billNo;
        p.notice = o.repeatNotice();
        p.renumbered = o.renumberedNotice();
    };
    // `billKind` matters only to reversal kind 3; the other cases ignore it.
    switch (reversalKind) {
    case 1: {
        okv::purchasing::ReceiptInput r;
        r.billId = billId;
        r.billNo = billNo;
        r.entry = entry;
        r.date = date;
        r.clerk = QStringLiteral("E01.张三");
        r.supplier = QStringLiteral("DW01.东方五金");
        r.supplierCode = QStringLiteral("DW01");
        r.remark = QStringLiteral("进货");
        // Paid in full, so the bill leaves nothing owing.
        r.payable = r.paid = amountSum(lines);
        r.rows = gridRows(lines);
        const okv::purchasing::ReceiptResult res = okv::purchasing::postGoodsReceipt(db, r);
        answered(res);
        p.id = res.billId;
        if (!res.saved)
            p.error = res.message;
        break;
    }
    case 2: {
        okv::purchasing::ReturnInput r;
        r.billId = billId;
        r.billNo = billNo;
        r.entry = entry;
        r.date = date;
        r.clerk = QStringLiteral("E01.张三");
        r.supplier = QStringLiteral("DW01.东方五金");
        r.supplierCode = QStringLiteral("DW01");
        r.remark = QStringLiteral("退货");
        r.total = r.paid = amountSum(lines);
        r.rows = gridRows(lines);
        const okv::purchasing::ReturnResult saved = okv::purchasing::saveReturnBill(db, r);
        answered(saved);
        p.id = saved.billId;
        if (!saved.saved) {
            p.error = saved.message;
            // Without a saved bill there is nothing to approve, and the save's own message must
            // stay as the error.
            break;
        }
        const okv::purchasing::ReturnApprovalResult a = okv::purchasing::approveReturn(
            db, {p.id, QStringLiteral("E05.审核员"), date, amountSum(lines), QStringLiteral("0")});
        if (!a.approved)
            p.error = a.message;
        break;
    }
    case 3: {
        okv::internal::BillInput b;
        b.kind = billKind;
        b.billId = billId;
        b.billNo = billNo;
        b.entry = entry;
        b.date = date;
        b.total = amountSum(lines);
        b.remark = QStringLiteral("内部");
        // The posting receives these by the names of the form's controls; the same four are given
        // whatever the bill kind.
        b.controls = {{QStringLiteral("ComboBox2"), QStringLiteral("E01.张三")},
                      {QStringLiteral("ComboBox5"), QStringLiteral("一车间")},
                      {QStringLiteral("Edit8"), QStringLiteral("BM01")},
                      {QStringLiteral("Edit4"), QStringLiteral("王经理")}};
        b.rows = gridRows(lines);
        const okv::internal::PostingResult res = okv::internal::postInternalBill(db, b);
        answered(res);
        p.id = res.billId;
        if (!res.saved) {
            p.error = res.message;
            break;
        }
        // Among the internal kinds a loss report (4) needs its approval as well; the others are
        // complete with the save.
        if (billKind == 4) {
            const okv::internal::LossApprovalResult a =
                okv::internal::approveLossReport(db, {p.id, QStringLiteral("E05.审核员"), date});
            if (!a.approved)
                p.error = a.message;
        }
        break;
    }
    case 4:
    case 5: {
        using namespace okv::sales;
        SaleInput s;
        // Kinds 4 and 5 share one input and one posting and differ only in this mode.
        s.mode = reversalKind == 4 ? DirectSale : SaleReturn;
        s.billId = billId;
        s.billNo = billNo;
        s.entry = entry;
        s.date = date;
        s.clerk = QStringLiteral("E01.张三");
        s.customer = QStringLiteral("KH01.客户甲");
        s.customerCode = QStringLiteral("KH01");
        s.contact = QStringLiteral("李四");
        s.phone = QStringLiteral("0571-1234");
        s.department = QStringLiteral("销售一部");
        s.remark = QStringLiteral("销售");
        s.receivable = s.received = amountSum(lines);
        s.rows = saleRows(lines);
        const SaleResult res = postSalesBill(db, s);
        answered(res);
        p.id = res.billId;
        if (!res.saved)
            p.error = res.message;
        break;
    }
    case 6: {
        okv::transfers::WorkshopTransferInput w;
        w.billId = billId;
        w.billNo = billNo;
        w.entry = entry;
        w.manager = QStringLiteral("E01.张三");
        w.shipper = QStringLiteral("E02.发货员");
        w.receiver = QStringLiteral("E03.收货员");
        w.checker = QStringLiteral("E04.复核员");
        w.fromDept = QStringLiteral("BM01.一车间");
        w.fromDeptCode = QStringLiteral("BM01");
        w.toDept = QStringLiteral("BM02.二车间");
        w.toDeptCode = QStringLiteral("BM02");
        w.date = date;
        w.remark = QStringLiteral("调拨");
        w.total = amountSum(lines);
        w.rows = gridRows(lines);
        const okv::transfers::TransferResult res = okv::transfers::postWorkshopTransfer(db, w);
        answered(res);
        p.id = res.billId;
        if (!res.saved)
            p.error = res.message;
        break;
    }
    case 7: {
        okv::transfers::WarehouseTransferInput w;
        w.billId = billId;
        w.billNo = billNo;
        w.entry = entry;
        w.manager = QStringLiteral("E01.张三");
        // The two locations are fixed in the header, while the rows keep the location given in
        // their specs.
        w.fromLocation = transferFrom;
        w.toLocation = transferTo;
        w.date = date;
        w.remark = QStringLiteral("调拨");
        w.total = amountSum(lines);
        w.rows = gridRows(lines);
        const okv::transfers::TransferResult res = okv::transfers::postWarehouseTransfer(db, w);
        answered(res);
        p.id = res.billId;
        if (!res.saved)
            p.error = res.message;
        break;
    }
    default:
        // Nothing is written for an unknown kind; id and billNo stay empty.
        p.error = QStringLiteral("unknown kind");
    }
    return p;
}

inline QString num(const QVariant &v)
{
    // Null is kept apart from 0, so a stock that changes from one to the other shows in a
    // comparison. Going through double drops trailing zeros: 10.00 reads as 10.
    return v.isNull() ? QStringLiteral("null") : QString::number(v.toDouble());
}

// Every goods row as "编号@仓位=库存/辅助库存", sorted.
inline QStringList goodsRows(const QSqlDatabase &db)
{
    QStringList parts;
    for (const QVariantMap &g : readRows(db, QStringLiteral("select 编号, 仓位, 库存, 辅助库存 from 货品目录")))
        parts << QStringLiteral("%1@%2=%3/%4").arg(g["编号"].toString(), g["仓位"].toString(), num(g["库存"]), num(g["辅助库存"]));
    // Sorted here and not in SQL, so the order does not depend on the database's collation. An
    // entry looks like "HP001@一号仓=100/10".
    std::sort(parts.begin(), parts.end());
    return parts;
}


// Everything a reversal may write, to compare before and after one that must
// leave no trace.
inline QStringList everything(const QSqlDatabase &db, const QString &headerTable)
{
    // The short stock texts come first, so a difference in stock is easy to read; the full rows
    // that follow show a change in any other column.
    QStringList s = goodsRows(db);
    // PostgreSQL promises no row order without "order by", and an updated row may move, so two
    // equal states could otherwise differ as lists.
    s << rowTexts(db, QStringLiteral("select * from 货品目录 order by 编号, 名称, 仓位"));
    s << rowTexts(db, QStringLiteral("select * from 出入库单 order by 流水号"));
    s << rowTexts(db, QStringLiteral("select * from 出入库明细 order by 流水号"));
    // Covers just the one header table named by the caller, so pass that of the bill being
    // reversed. An identifier cannot be bound, hence arg().
    s << rowTexts(db, QStringLiteral("select * from %1 order by 流水号").arg(headerTable));
    return s;
}

} // namespace okvtest::posted
