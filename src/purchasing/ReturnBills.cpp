/*
 * Turns the texts of an entry form into a stored purchase return. saveReturnBill gives saveBill a
 * lambda that runs checkReturnBill first, then converts date, rows and amounts, and last writes
 * lines and header in a transaction. Checks and conversion come before the inserts, so a bill
 * refused there has written no line. Refusals thrown as exceptions are caught in the lambda and go
 * back as the result's message.
 */
#include "ReturnBills.h"

#include "BillDate.h"
#include "BillNumbers.h"
#include "Clock.h"
#include "GoodsStock.h"
#include "PostingLines.h"
#include "PurchaseOrders.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"

#include <QStringList>

namespace okv::purchasing {

using namespace okv::lines;

namespace {

const QString numberColumn = QStringLiteral("单据编号");
const QString numberPrefix = QStringLiteral("CGTH-");


} // namespace

QString nextReturnNumber(const QSqlDatabase &db)
{
    return nextBillNumber(db, returnTable, numberColumn, numberPrefix);
}

ReturnResult checkReturnBill(const ReturnInput &bill)
{
    static const RowCheckTexts texts{QStringLiteral("行货品编号不能为空"), QStringLiteral("行货品名称不能为空"),
                                     QStringLiteral("行货品数量不能为空"), QStringLiteral("行货品单价不能为空"),
                                     QStringLiteral("行货品金额不能为空")};
    ReturnResult r;
    r.message = checkLines(bill.rows, texts);
    if (!r.message.isEmpty())
        return r;
    // The checks of the header clear the tick; those of the lines keep it.
    if (bill.supplier.trimmed().isEmpty()) {
        // trimmed() makes a field of spaces count as empty. The chain stops at the first gap: with
        // supplier and total both missing, the supplier alone is named.
        r.message = bill.printTicked ? QStringLiteral("供应商不能为空!") : QStringLiteral("采购商不能为空!");
        r.focus = ReturnField::Supplier;
    } else if (bill.total.trimmed().isEmpty()) {
        // Presence is all that is tested here; reading the text as a number is left to fieldAmount
        // in saveReturnBill.
        r.message = QStringLiteral("合计收款金额不能为空");
        r.focus = ReturnField::Total;
    } else if (bill.paid.trimmed().isEmpty()) {
        r.message = QStringLiteral("实际应收金额不能为空");
        r.focus = ReturnField::Paid;
    }
    r.untick = r.focus != ReturnField::None;
    return r;
}

ReturnResult saveReturnBill(const QSqlDatabase &db, const ReturnInput &bill)
{
    const BillPress press{bill.entry, billContent({bill.date, bill.clerk, bill.supplier, bill.supplierCode,
                                                   bill.remark, bill.shipper, bill.checker, bill.deliverer,
                                                   bill.total, bill.paid, bill.owed},
                                                  bill.rows),
                          bill.billNo};
    const SaveRule rule{.table = returnTable, .cancellable = true, .reversible = true};
    return saveBill<ReturnResult>(db, rule, press, [&](BillSave &save) {
        ReturnResult result = checkReturnBill(bill);
        // Set before the message is looked at, so a refusal carries the ID as well. It is made
        // outside the transaction, so a rerun writes lines and header under the same ID.
        result.billId = bill.billId.isEmpty() ? newRecordId() : bill.billId;
        if (!result.message.isEmpty())
            return result;
        QList<PostedLine> lines;
        QList<std::pair<QString, QVariant>> header;
        try {
            const BillDate date = BillDate::read(bill.date, QStringLiteral("制单日期"));
            lines = postedLines(bill.rows);
            const double total = fieldAmount(bill.total, QStringLiteral("合计应收"), std::nullopt);
            const double paid = fieldAmount(bill.paid, QStringLiteral("实际收款"), std::nullopt);
            const double owed = fieldAmount(bill.owed, QStringLiteral("挂账金额"), 0.0);
            // The bill number is not in this list because insertNumberedRow gets it separately. 时间
            // is local clock time while a new number carries the UTC day, so near midnight the two
            // can belong to different days.
            header = {{QStringLiteral("日期"), date.text()},
                      {QStringLiteral("经办人"), storedText(bill.clerk)},
                      {QStringLiteral("供应商"), storedText(bill.supplier)},
                      {QStringLiteral("合计应收"), total},
                      {QStringLiteral("ID"), result.billId},
                      {QStringLiteral("备注"), storedText(bill.remark)},
                      {QStringLiteral("当前状态"), QStringLiteral("待审核")},
                      {QStringLiteral("单据类别"), QStringLiteral("采购退货")},
                      {QStringLiteral("供应商编号"), storedText(bill.supplierCode)},
                      {QStringLiteral("发货员"), storedText(bill.shipper)},
                      {QStringLiteral("复核员"), storedText(bill.checker)},
                      {QStringLiteral("送货员"), storedText(bill.deliverer)},
                      {QStringLiteral("实际收款"), paid},
                      {QStringLiteral("挂账金额"), owed},
                      {QStringLiteral("时间"), utcNow().toLocalTime().toString(QStringLiteral("hh:mm:ss"))}};
        } catch (const Refusal &r) {
            // focus stays None, so a refused date or amount gives a message that points to no
            // field.
            result.message = r.text;
            return result;
        }
        const QString supplier = storedText(bill.supplier);
        try {
            // A transaction that the server ends for a deadlock runs again from the bill as entered.
            save.transact([&] {
                insertGoodsLines(db, returnLineTable, lines, result.billId, supplier);
                // With no number typed, nextReturnNumber is asked inside the transaction, so a
                // rerun looks for the next number afresh.
                const QString typed = bill.billNo.trimmed();
                const std::optional<QString> number = insertNumberedRow(
                    db, returnTable, numberColumn, typed.isEmpty() ? nextReturnNumber(db) : typed, header);
                // Throwing instead of returning keeps the transaction from finishing normally; the
                // lines inserted above must not stay without their header.
                if (!number)
                    throw Refusal{QStringLiteral("退货单号已存在")};
                // The number stored can differ from the one asked for, so the result takes the one
                // returned.
                result.billNo = *number;
                return result.billId;
            });
        } catch (const Refusal &r) {
            result.message = r.text;
            result.focus = ReturnField::BillNo;
            return result;
        }
        return result;
    });
}

} // namespace okv::purchasing
