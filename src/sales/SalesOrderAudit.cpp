/*
 * Configures the order lists of the audit window and carries out its writes on a pending order.
 * The writes share one path: a transaction opens, the order's row is locked and checked, and the
 * row key from that lock addresses the header update. Changing a line and rewriting the totals
 * happen under the same lock, so header and lines stay in step.
 */
#include "SalesOrderAudit.h"

#include "AuditLines.h"
#include "BillLines.h"
#include "GoodsStock.h"
#include "Numeric.h"
#include "SalesAuditLists.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"

namespace okv::sales {

namespace {

billlist::PostedListKind baseKind()
{
    billlist::PostedListKind k = auditListBase(
        orderTable, orderLineTable,
        {QStringLiteral("购买单位"), QStringLiteral("经办人"), QStringLiteral("应收款"), QStringLiteral("实收款"), true},
        {QStringLiteral("换算比率")},
        {QStringLiteral("单据编号"), QStringLiteral("购买单位"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
         QStringLiteral("经办人")});
    k.deletesLines = true;
    // The sheet's columns 1, 2 and 4 are 15 wide, 6 is 20; 传真 is exported though hidden.
    k.headerExport =
        auditHeaderExport(k, SoRemark, {{SoBillNo, 15}, {SoDate, 15}, {SoClerk, 15}, {SoReceivable, 20}});
    return k;
}

// In the order of OrderField.
const QStringList fieldColumns = {QStringLiteral("购买单位"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
                                  QStringLiteral("传真"),     QStringLiteral("地址"),   QStringLiteral("应收款"),
                                  QStringLiteral("实收款"),   QStringLiteral("挂账金额"), QStringLiteral("备注")};

// The enum value is the index into fieldColumns, for example Owed is 7 and gives 挂账金额. A new field
// needs its column at the same position, or texts are written to the wrong column.
QString columnOf(OrderField field)
{
    return fieldColumns.at(int(field));
}

// A field left out here is stored as text, without the number check.
bool isAmount(OrderField field)
{
    return field == OrderField::Receivable || field == OrderField::Received || field == OrderField::Owed;
}

// Inside the caller's transaction: the order locked, refused when not pending.
qlonglong lockedOrThrow(const QSqlDatabase &db, const QString &billId)
{
    // The lock holds until the transaction ends, so the state checked here cannot change before
    // the caller's write.
    QString refusal;
    const std::optional<LockedOrder> order = lockPendingOrder(db, billId, &refusal);
    if (!order)
        throw AuditBillRefused(refusal);
    return order->rowKey;
}

// Inside the caller's transaction, the order locked.
double rewriteTotals(const QSqlDatabase &db, const QString &billId, qlonglong key)
{
    const QVariant sum = scalar(db, QStringLiteral("select sum(折后金额) from %1 where ID = :id").arg(orderLineTable),
                                {{"id", billId}});
    // The sum over no lines is null and counts 0. Lines of 10.5 and 20 give 30.5 as 应收款 and 实收款,
    // replacing amounts typed earlier.
    const double total = round4(sum.isNull() ? 0.0 : sum.toDouble());
    execute(db, QStringLiteral("update %1 set 应收款 = :total, 实收款 = :received, 挂账金额 = 0 where 流水号 = :k")
                    .arg(orderTable),
            {{"total", total}, {"received", total}, {"k", key}});
    return total;
}

} // namespace

const billlist::PostedListKind &salesOrderKind(int auditListMode)
{
    static const auto lists = auditLists(baseKind());
    // The comparison serves as index: mode 2 takes the second list, every other value the first.
    return lists[auditListMode == 2];
}

double orderAmount(OrderField field, const QString &text)
{
    // Trimming comes first, so a text of blanks counts as empty and gives 0.
    return lines::fieldAmount(text.trimmed(), columnOf(field), 0.0);
}

bool salesOrderPending(const QSqlDatabase &db, const QString &billId)
{
    // Read without a lock, so the answer may be outdated at once; the writes check again under
    // their own.
    return scalar(db, QStringLiteral("select 当前状态 from %1 where ID = :id").arg(orderTable), {{"id", billId}})
               .toString()
        == pendingAuditState;
}

void registerSalesOrderGuard()
{
    // The row key is dropped; what counts is the lock and the exception that stops the caller's
    // change.
    setAuditBillGuard(2, [](const QSqlDatabase &db, const QString &billId) { lockedOrThrow(db, billId); });
}

void saveOrderField(const QSqlDatabase &db, const QString &billId, OrderField field, const QString &text)
{
    if (billId.isEmpty())
        return;
    // A number refused before anything is locked.
    const QVariant value = isAmount(field) ? QVariant(orderAmount(field, text)) : QVariant(lines::storedText(text));
    transact(db, [&] {
        const qlonglong key = lockedOrThrow(db, billId);
        execute(db, QStringLiteral("update %1 set %2 = :v where 流水号 = :k").arg(orderTable, columnOf(field)),
                {{"v", value}, {"k", key}});
    });
}

double recomputeOrderTotals(const QSqlDatabase &db, const QString &billId)
{
    // The lock is an argument, so it is taken before the lines are summed.
    return transact(db, [&] { return rewriteTotals(db, billId, lockedOrThrow(db, billId)); });
}

int deleteOrderLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey)
{
    return transact(db, [&] {
        const qlonglong key = lockedOrThrow(db, billId);
        // The ID condition keeps a row key of another order's line from deleting anything; the
        // count is then 0.
        const int deleted = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(orderLineTable),
                                    {{"k", rowKey.toLongLong()}, {"id", billId}});
        rewriteTotals(db, billId, key);
        return deleted;
    });
}

} // namespace okv::sales
