/*
 * Turns an order from the entry form into a stored header with its lines. saveOrder gives saveBill
 * a callback that checks rows, supplier, date and total in that order, so these refusals come
 * before the transaction is opened. Inside it insertHeader settles the number, and
 * insertGoodsLines writes the lines under the same ID. A Refusal thrown at either stage ends as
 * the result's message; other exceptions pass through to saveBill.
 */
#include "PurchaseOrders.h"

#include "BatchWrites.h"
#include "BillDate.h"
#include "BillNumbers.h"
#include "PostingLines.h"
#include "GoodsStock.h"
#include "RecordIds.h"
#include "platform/db/SaveRule.h"

#include <QStringList>
#include <cmath>

namespace okv::purchasing {

using namespace okv::lines;

namespace {

const QString numberColumn = QStringLiteral("单据编号");

// Returns the number really stored, which can differ from the one typed; callers must show and
// keep this one.
QString insertHeader(const QSqlDatabase &db, const OrderInput &o, const BillDate &date, const QString &orderId, double total)
{
    // A taken number makes this insert affect no row instead of failing, which the loop over
    // numbers below relies on. The :no value is left out of the bind because it changes with each
    // attempt.
    Sql q(db, QStringLiteral("insert into %1 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人, 原始编号) "
                             "values (:no, :date, :manager, :supplier, :total, :id, :remark, :state, :clerk, :applicant, '')")
                  .arg(orderTable)
              + onTakenNumberSkip(numberColumn));
    q.bind({{"date", date.text()},
            {"manager", storedText(o.manager)},
            {"supplier", storedText(o.supplier)},
            {"total", total},
            {"id", orderId},
            {"remark", storedText(o.remark)},
            {"state", pendingState},
            {"clerk", storedText(o.clerk)},
            {"applicant", storedText(o.applicant)}});
    QString number = o.orderNo.trimmed();
    // A number of blanks only counts as none, since it is trimmed first.
    if (number.isEmpty())
        number = nextOrderNumber(db);
    // Called for each candidate number: only :no is bound anew, the other values stay from above.
    // False, for no row inserted, means that the number is taken.
    const QString stored = insertWithFreeNumber(number, [&q](const QString &n) {
        q.bind("no", n);
        q.exec();
        return q.rowsAffected() > 0;
    });
    // Must follow the insert, as the number is not final before it.
    nameTransactionBill(db, stored);
    return stored;
}


} // namespace

QString nextOrderNumber(const QSqlDatabase &db)
{
    return okv::nextBillNumber(db, orderTable, numberColumn, orderPrefix);
}

QString checkOrderLines(const QList<GridRow> &rows, bool printTicked)
{
    // The tick changes the first text alone; the other four are the same either way.
    const RowCheckTexts texts{printTicked ? QStringLiteral("行编号不能为空") : QStringLiteral("行货品不能为空"),
                              QStringLiteral("行名称不能为空"), QStringLiteral("行数量不能为空"),
                              QStringLiteral("行单价不能为空"), QStringLiteral("行金额不能为空")};
    return checkLines(rows, texts);
}

SaveResult saveOrder(const QSqlDatabase &db, const OrderInput &order)
{
    // The number is handed over beside the content, not in it, so two presses that differ in the
    // number alone have the same content.
    const BillPress press{order.entry, billContent({order.date, order.manager, order.applicant, order.supplier,
                                                    order.clerk, order.remark, order.total},
                                                   order.rows),
                          order.orderNo};
    return saveBill<SaveResult>(db, {.table = orderTable, .cancellable = true}, press, [&](BillSave &save) {
        SaveResult result;
        // Chosen before the transaction, so a rerun writes header and lines under the same ID.
        result.billId = order.orderId.isEmpty() ? newRecordId() : order.orderId;
        try {
            if (const QString complaint = checkOrderLines(order.rows, order.printTicked); !complaint.isEmpty())
                throw Refusal{complaint};
            if (order.supplier.trimmed().isEmpty()) {
                // Set before the throw, as the catch below touches only number and message and so
                // keeps the flag.
                result.supplierMissing = true;
                throw Refusal{QStringLiteral("采购商不能为空!")};
            }
            const BillDate date = BillDate::read(order.date, QStringLiteral("制单日期"));
            const QList<PostedLine> lines = postedLines(order.rows);
            const double total = fieldAmount(order.total, QStringLiteral("金额合计"), 0.0);
            const QString supplier = storedText(order.supplier);
            // A transaction that the server ends for a deadlock runs again from the order as entered.
            save.transact([&] {
                result.billNo = insertHeader(db, order, date, result.billId, total);
                insertGoodsLines(db, orderLineTable, lines, result.billId, supplier);
                return result.billId;
            });
        } catch (const Refusal &r) {
            // A refusal from inside the transaction can come after insertHeader has returned a
            // number that is then not stored.
            result.billNo.clear();
            result.message = r.text;
        }
        return result;
    });
}

} // namespace okv::purchasing
