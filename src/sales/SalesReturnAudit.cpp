/*
 * Configures the two lists of sales returns and carries out the writes on a single return. Saving
 * a field, approving and cancelling share one path: values, where there are any, are checked
 * first, then a transaction opens, lockPendingReturn reads and locks the row, and the update goes
 * by the 流水号 it gives. The state has to be tested under the lock, or another workstation could
 * change it between test and write. When the return is no longer pending, saving a field throws,
 * while approving and cancelling return false.
 */
#include "SalesReturnAudit.h"

#include "AuditLines.h"
#include "BillDate.h"
#include "BillLines.h"
#include "Numeric.h"
#include "SalesAuditLists.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"

namespace okv::sales {

namespace {

const QString returnTable = QStringLiteral("销售退货单");

billlist::PostedListKind baseKind()
{
    billlist::PostedListKind k = auditListBase(
        returnTable, QStringLiteral("销售退货明细"),
        {QStringLiteral("退回单位"), QStringLiteral("负责人"), QStringLiteral("应退款"), QStringLiteral("实退款")},
        {QStringLiteral("结存"), QStringLiteral("原有库存数量"), QStringLiteral("换算比率")},
        {QStringLiteral("单据编号"), QStringLiteral("退回单位"), QStringLiteral("联系人"), QStringLiteral("联系电话"),
         QStringLiteral("负责人"), QStringLiteral("红冲操作员")});
    // Appended last, as SrReversed is the last column of the enum; a column added after it would
    // need the enum changed too.
    k.columns << QStringLiteral("是否红冲");
    k.reversedColumn = SrReversed;
    // The sheet's columns 1, 2 and 4 are 15 wide, 6 is 22 and 19 is 20.
    k.headerExport =
        auditHeaderExport(k, SrRemark, {{SrBillNo, 15}, {SrDate, 15}, {SrManager, 15}, {SrDue, 22}, {SrRemark, 20}});
    return k;
}

// In the order of ReturnField.
const QStringList fieldColumns = {QStringLiteral("退回单位"), QStringLiteral("联系人"),   QStringLiteral("联系电话"),
                                  QStringLiteral("地址"),     QStringLiteral("备注"),     QStringLiteral("审核人"),
                                  QStringLiteral("审核日期"), QStringLiteral("应退款"),   QStringLiteral("实退款"),
                                  QStringLiteral("挂账金额")};

// The enum's value is the index: Party is 0 and gives 退回单位, Owed is 9 and gives 挂账金额. A new field
// needs its column at the same place in the list.
QString columnOf(ReturnField field)
{
    return fieldColumns.at(int(field));
}

bool isMoney(ReturnField field)
{
    return field == ReturnField::Due || field == ReturnField::Refunded || field == ReturnField::Owed;
}

// The return's row read again and locked until the transaction ends; its
// 流水号, or nothing when it is no longer pending (approved, cancelled, deleted).
std::optional<qlonglong> lockPendingReturn(const QSqlDatabase &db, const QString &billId)
{
    if (billId.isEmpty())
        return std::nullopt;
    // An approval or a cancel at another workstation since the list was read wins.
    Sql q(db, QStringLiteral("select 流水号, 当前状态 from %1 where ID = :id").arg(returnTable) + dialect::forUpdate(db));
    q.exec({{"id", billId}});
    // A deleted row and a row in another state look the same to the callers: both give nothing.
    if (!q.next() || q.text(1) != pendingAuditState)
        return std::nullopt;
    return q.value(0).toLongLong();
}

// The text a field stores: an amount as a number, 审核日期 as a day (a
// Refusal otherwise), the rest as typed.
QVariant storedValue(ReturnField field, const QString &text)
{
    if (isMoney(field))
        return returnAmount(text, columnOf(field));
    if (field == ReturnField::AuditDate)
        return BillDate::read(text, columnOf(field)).text();
    return text;
}

void writeField(const QSqlDatabase &db, qlonglong key, ReturnField field, const QString &text)
{
    const QVariant value = storedValue(field, text);
    // Table and column names can't be bound as parameters, so they are put into the text from the
    // fixed names above; the value and the key are bound.
    execute(db, QStringLiteral("update %1 set %2 = :v where 流水号 = :k").arg(returnTable, columnOf(field)),
            {{"v", value}, {"k", key}});
}

} // namespace

const billlist::PostedListKind &salesReturnKind(int auditListMode)
{
    // Built at the first call and kept until the program ends, so the returned reference stays
    // valid.
    static const auto lists = auditLists(baseKind());
    // The comparison is the index: mode 2 gives entry 1, any other mode entry 0.
    return lists[auditListMode == 2];
}

double returnAmount(const QString &text, const QString &name)
{
    // Trimmed first, so " . " is also taken as a lone point and gives 0.
    const QString t = text.trimmed();
    return lines::fieldAmount(t == QLatin1String(".") ? QString() : t, name, 0.0);
}

QString remainingAmount(const QString &total, const QString &part)
{
    try {
        // The names are empty because a refusal is caught right here and its message is never
        // shown. "100" and "30" leave 70, "100" and "." leave 100.
        return numberText(returnAmount(total, QString()) - returnAmount(part, QString()));
    } catch (const lines::Refusal &) {
        return QString();
    }
}

void saveReturnField(const QSqlDatabase &db, const QString &billId, ReturnField field, const QString &text)
{
    if (billId.isEmpty())
        return;
    // A number or a date refused before anything is locked.
    storedValue(field, text);
    transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, billId);
        // Thrown before any write, so leaving the transaction here loses nothing.
        if (!key)
            throw AuditBillRefused(salesReturnNotPendingText);
        writeField(db, *key, field, text);
    });
}

bool approveSalesReturn(const QSqlDatabase &db, const SalesReturnApproval &a)
{
    // Both amounts are converted before the transaction, so a refusal reaches the caller with no
    // row locked.
    const double refunded = returnAmount(a.refunded, QStringLiteral("实退款"));
    const double owed = returnAmount(a.owed, QStringLiteral("挂账金额"));
    if (a.editing)
        storedValue(a.editing->first, a.editing->second);
    return transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, a.billId);
        if (!key)
            return false;
        if (a.editing)
            writeField(db, *key, a.editing->first, a.editing->second);
        // Runs after the edited field's write, so for 实退款 and 挂账金额 the values in refunded and owed
        // are the ones that remain.
        execute(db,
                QStringLiteral("update %1 set 当前状态 = :state, 实退款 = :refunded, 挂账金额 = :owed where 流水号 = :k")
                    .arg(returnTable),
                {{"state", approvedAuditState}, {"refunded", refunded}, {"owed", owed}, {"k", *key}});
        return true;
    });
}

bool cancelSalesReturn(const QSqlDatabase &db, const QString &billId)
{
    return transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, billId);
        if (!key)
            return false;
        // Only the state changes; the amounts stay in the row. An empty ID never gets here, since
        // lockPendingReturn gives nothing for it.
        execute(db, QStringLiteral("update %1 set 当前状态 = :state where 流水号 = :k").arg(returnTable),
                {{"state", QStringLiteral("取消")}, {"k", *key}});
        return true;
    });
}

} // namespace okv::sales
