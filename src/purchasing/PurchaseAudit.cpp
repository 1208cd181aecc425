/*
 * Lists the pending purchase orders and changes them one at a time under a lock on the order's
 * row. A write opens a transaction, passes through lockPendingOrder and then updates the order by
 * the 流水号 the lock returned. Header edits, line deletions and recomputed totals go through
 * lockedOrThrow, which turns a lost order into AuditBillRefused; cancel and approve call
 * lockPendingOrder themselves and report it in their result. Dates are converted before the
 * transaction starts, so an unreadable one costs no lock.
 */
#include "PurchaseAudit.h"

#include "BillDate.h"
#include "BillNumbers.h"
#include "GoodsStock.h"
#include "Numeric.h"
#include "platform/db/Dialect.h"

namespace okv::purchasing {

namespace {

// These are the stored values of 当前状态. The list, orderPending and the lock compare with 待审核 as
// exact text, so a changed spelling would leave orders already stored out of reach.
const QString pending = QStringLiteral("待审核");
const QString approved = QStringLiteral("已审核");
const QString cancelled = QStringLiteral("取消");

// The columns an approval copies from 采购订单明细 into 采购明细, in this order.
const QStringList copiedLineColumns = {
    QStringLiteral("编号"),     QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
    QStringLiteral("辅助单位"), QStringLiteral("辅助数量"), QStringLiteral("数量"), QStringLiteral("单价"),
    QStringLiteral("金额"),     QStringLiteral("ID"),   QStringLiteral("条码"), QStringLiteral("仓位"),
    QStringLiteral("供应商"),   QStringLiteral("类别"), QStringLiteral("换算比率"),
};

// A column name cannot be a bound value, so it is put into the update's text; it comes from this
// fixed set and not from what the user typed. The empty return is reached only by a value outside
// the enum.
QString headerColumn(HeaderField field)
{
    switch (field) {
    case HeaderField::Manager: return QStringLiteral("负责人");
    case HeaderField::Date: return QStringLiteral("日期");
    case HeaderField::Supplier: return QStringLiteral("供应商");
    case HeaderField::Remark: return QStringLiteral("备注");
    }
    return QString();
}

// An empty name means the mode has no column to filter on, and search then lists every pending
// order.
QString searchColumn(OrderSearch mode)
{
    switch (mode) {
    case OrderSearch::ByBillNo: return QStringLiteral("单据编号");
    case OrderSearch::BySupplier: return QStringLiteral("供应商");
    case OrderSearch::ByManager: return QStringLiteral("负责人");
    case OrderSearch::All: break;
    }
    return QString();
}

// Inside the caller's transaction: the order locked, refused when not pending.
LockedOrder lockedOrThrow(const QSqlDatabase &db, const QString &orderId)
{
    std::optional<LockedOrder> order = lockPendingOrder(db, orderId);
    if (!order)
        throw AuditBillRefused(orderNotPendingText);
    return *order;
}

// A header field as stored: 日期 read as a bill's date (the order lists
// compare it), refused before anything is locked.
QString storedHeaderText(HeaderField field, const QString &text)
{
    return field == HeaderField::Date ? BillDate::read(text, QStringLiteral("日期")).text() : text;
}

} // namespace

PendingOrderList::PendingOrderList(const QSqlDatabase &db, QObject *parent) : PagedListModel(db, parent)
{
}

void PendingOrderList::search(OrderSearch mode, const QString &text)
{
    paged::ListQuery q;
    q.table = QStringLiteral("采购订单");
    // The order must match OrderColumn: orderId and data read fields by those indexes.
    q.columns = {{QStringLiteral("ID"), QStringLiteral("ID")},
                 {QStringLiteral("单据编号"), QStringLiteral("单据编号")},
                 {QStringLiteral("日期"), QStringLiteral("日期")},
                 {QStringLiteral("负责人"), QStringLiteral("负责人")},
                 {QStringLiteral("供应商"), QStringLiteral("供应商")},
                 {QStringLiteral("金额合计"), QStringLiteral("金额合计")},
                 {QStringLiteral("备注"), QStringLiteral("备注")},
                 {QStringLiteral("流水号"), QStringLiteral("流水号")}};
    q.condition = {QStringLiteral("当前状态 = :state"), {{QStringLiteral("state"), pending}}};
    const QString column = searchColumn(mode);
    if (!column.isEmpty() && !text.isEmpty()) {
        // The parentheses keep the clause a single operand of the "and", whatever likeClause puts
        // into it. The column name is one of searchColumn's constants; the user's text travels as
        // a bound value.
        q.condition.sql += QStringLiteral(" and (%1)").arg(dialect::likeClause(database(), column, QStringLiteral(":pattern")));
        q.condition.binds.insert(QStringLiteral("pattern"), dialect::containsPattern(text));
    }
    // In the order the orders were entered.
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    fill(q);
}

QString PendingOrderList::orderId(int row) const
{
    return isDataRow(row) ? field(row, OcId).toString() : QString();
}

int PendingOrderList::rowOfId(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    // Record IDs are digits: matched on the indexed column as they are.
    return rowWhere({QStringLiteral("ID = :rowid"), {{QStringLiteral("rowid"), id}}});
}

QVariant PendingOrderList::data(const QModelIndex &index, int role) const
{
    // Only the displayed text of 金额合计 is formatted here; its other roles and the remaining columns
    // come from the base model.
    if (role == Qt::DisplayRole && index.column() == OcTotal)
        return numberText(field(index.row(), OcTotal));
    return PagedListModel::data(index, role);
}

QList<OrderLine> orderLines(const QSqlDatabase &db, const QString &orderId)
{
    QList<OrderLine> lines;
    if (orderId.isEmpty())
        return lines;
    // The fields below are read by position, so a column added to or moved in this select shifts
    // their indexes: 6 is 数量, 11 is 换算比率.
    Sql q(db, QStringLiteral("select ID, 流水号, 编号, 名称, 规格, 单位, 数量, 单价, 金额, 仓位, 辅助数量, 换算比率 "
                             "from 采购订单明细 where ID = :id order by 流水号"));
    q.exec({{"id", orderId}});
    while (q.next()) {
        OrderLine l;
        l.id = q.text(0);
        l.rowKey = q.text(1);
        l.no = q.text(2);
        l.name = q.text(3);
        l.spec = q.text(4);
        l.unit = q.text(5);
        l.quantity = numberText(q.value(6));
        l.price = numberText(q.value(7));
        l.amount = numberText(q.value(8));
        l.location = q.text(9);
        l.auxQuantity = numberText(q.value(10));
        l.ratio = numberText(q.value(11));
        lines << l;
    }
    return lines;
}

bool orderPending(const QSqlDatabase &db, const QString &orderId)
{
    // Reads without a lock, so the answer may be outdated by the time it is used; the writes rely
    // on lockPendingOrder instead.
    return scalar(db, QStringLiteral("select 当前状态 from 采购订单 where ID = :id"), {{"id", orderId}}).toString() == pending;
}

QStringList warehouseKeeperNames(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select 姓名 from 员工目录 where 仓库管理员 = :on order by 流水号"));
    q.exec({{"on", 1}});
    QStringList names;
    while (q.next())
        names << q.text(0);
    return names;
}

// Must run inside the caller's transaction, since the lock and the state read under it hold only
// until that ends.
std::optional<LockedOrder> lockPendingOrder(const QSqlDatabase &db, const QString &orderId)
{
    // An approval or a cancel at another workstation since the list was read wins.
    Sql q(db, QStringLiteral("select 流水号, 金额合计, 开票员, 申请人, 当前状态, 单据编号 from 采购订单 where ID = :id")
                  + dialect::forUpdate(db));
    q.exec({{"id", orderId}});
    // The state is read only after next() has found a row. An empty ID, a deleted order and any
    // other state all give the same empty answer.
    if (orderId.isEmpty() || !q.next() || q.text(4) != pending)
        return std::nullopt;
    LockedOrder o;
    o.rowKey = q.value(0).toLongLong();
    // Kept as the database returned it, so an approval hands the order's total to the bill without
    // turning it into a double here.
    o.total = q.value(1);
    o.clerk = q.text(2);
    o.applicant = q.text(3);
    o.billNo = q.text(5);
    return o;
}

void registerPurchaseOrderGuard()
{
    // The returned order is dropped on purpose: the guard needs only the throw, and the lock
    // remains with the caller's transaction.
    setAuditBillGuard(1, [](const QSqlDatabase &db, const QString &orderId) { lockedOrThrow(db, orderId); });
}

void writeOrderHeader(const QSqlDatabase &db, const QString &orderId, HeaderField field, const QString &text)
{
    if (orderId.isEmpty())
        return;
    const QString stored = storedHeaderText(field, text);
    transact(db, [&] {
        const LockedOrder o = lockedOrThrow(db, orderId);
        execute(db, QStringLiteral("update 采购订单 set %1 = :text where 流水号 = :k").arg(headerColumn(field)),
                {{"text", stored}, {"k", o.rowKey}});
    });
}

namespace {

// Inside the caller's transaction, the order locked.
double rewriteTotal(const QSqlDatabase &db, const QString &orderId, qlonglong orderKey)
{
    // SQL gives null, not 0, for a sum over no rows, which is the case once the last line is
    // deleted; the total then becomes 0. Lines of 12.5 and 7.5 give 20.
    const QVariant sum = scalar(db, QStringLiteral("select sum(金额) from 采购订单明细 where ID = :id"), {{"id", orderId}});
    const double total = round4(sum.isNull() ? 0.0 : sum.toDouble());
    execute(db, QStringLiteral("update 采购订单 set 金额合计 = :total where 流水号 = :k"), {{"total", total}, {"k", orderKey}});
    return total;
}

} // namespace

double recomputeOrderTotal(const QSqlDatabase &db, const QString &orderId)
{
    // The lock is taken while the arguments are evaluated, hence before rewriteTotal reads the
    // lines; a refused order never reaches the sum.
    return transact(db, [&] { return rewriteTotal(db, orderId, lockedOrThrow(db, orderId).rowKey); });
}

int deleteOrderLine(const QSqlDatabase &db, const QString &orderId, const QString &rowKey)
{
    return transact(db, [&] {
        const LockedOrder o = lockedOrThrow(db, orderId);
        // The ID is matched besides the 流水号, so a key that belongs to another order deletes
        // nothing and the count is 0. The total is rewritten in either case.
        const int deleted = execute(db, QStringLiteral("delete from 采购订单明细 where 流水号 = :k and ID = :id"),
                                    {{"k", rowKey.toLongLong()}, {"id", orderId}});
        rewriteTotal(db, orderId, o.rowKey);
        return deleted;
    });
}

bool cancelPurchaseOrder(const QSqlDatabase &db, const QString &orderId)
{
    return transact(db, [&] {
        // An order lost to another workstation is an ordinary answer here, so the lock is asked
        // directly and no exception is raised.
        const std::optional<LockedOrder> o = lockPendingOrder(db, orderId);
        if (!o)
            return false;
        execute(db, QStringLiteral("update 采购订单 set 当前状态 = :state where 流水号 = :k"), {{"state", cancelled}, {"k", o->rowKey}});
        return true;
    });
}

OrderApprovalResult approvePurchaseOrder(const QSqlDatabase &db, const OrderApproval &a)
{
    // Only the field being edited is converted, and before the transaction. a.date matters just
    // when that field is 日期: the bill's own 日期 is always the approval day.
    std::optional<QString> edited;
    if (a.editing) {
        const HeaderField f = *a.editing;
        edited = storedHeaderText(f, f == HeaderField::Manager    ? a.manager
                                     : f == HeaderField::Date     ? a.date
                                     : f == HeaderField::Supplier ? a.supplier
                                                                  : a.remark);
    }
    const QString approvalDay = BillDate::read(a.approvalDate, QStringLiteral("审核日期")).text();
    return transact(db, [&] {
        OrderApprovalResult result;
        // An order that is no longer pending returns the untouched result, with approved false and
        // an empty billNo.
        const std::optional<LockedOrder> order = lockPendingOrder(db, a.orderId);
        if (!order)
            return result;
        nameTransactionBill(db, order->billNo, BillAction::Approval);
        // The field still being edited reaches the order as it does the bill.
        if (a.editing)
            execute(db, QStringLiteral("update 采购订单 set %1 = :text where 流水号 = :k").arg(headerColumn(*a.editing)),
                    {{"text", *edited}, {"k", order->rowKey}});
        // A second approval waiting for the lock finds this state once it gets the row, so one
        // order cannot yield two bills.
        execute(db, QStringLiteral("update 采购订单 set 当前状态 = :state, 审核人 = :auditor, 审核日期 = :date where 流水号 = :k"),
                {{"state", approved}, {"auditor", a.auditor}, {"date", approvalDay}, {"k", order->rowKey}});

        // The bill takes over the order's ID, which also ties it to the copied lines, since ID is
        // among copiedLineColumns.
        Sql bill(db, QStringLiteral("insert into 采购单 (单据编号, 日期, 负责人, 供应商, 金额合计, ID, 备注, 当前状态, 开票员, 申请人) "
                                    "values (:no, :date, :manager, :supplier, :total, :id, :remark, :state, :clerk, :applicant)")
                         + onTakenNumberSkip(QStringLiteral("单据编号")));
        bill.bind({{"date", approvalDay},
                   {"manager", a.manager},
                   {"supplier", a.supplier},
                   {"total", order->total},
                   {"id", a.orderId},
                   {"remark", a.remark},
                   {"state", approved},
                   {"clerk", order->clerk},
                   {"applicant", order->applicant}});
        // The lambda may run several times. Only the number is bound anew on each try, the other
        // values stay as bound above, and zero affected rows reports the number as taken.
        result.billNo = insertWithFreeNumber(nextBillNumber(db, QStringLiteral("采购单"), QStringLiteral("单据编号"),
                                                            purchaseBillPrefix),
                                             [&bill](const QString &n) {
                                                 bill.bind("no", n);
                                                 bill.exec();
                                                 return bill.rowsAffected() > 0;
                                             });

        // Every line copied by the database itself: one statement whatever
        // the number of lines, none of them read into the program.
        const QString columns = copiedLineColumns.join(QStringLiteral(", "));
        // arg replaces both %1 marks with the same list, so target and source columns cannot get
        // out of step. 流水号 is not copied; it only sets the order in which the lines are inserted.
        result.lineCount = execute(db, QStringLiteral("insert into 采购明细 (%1) select %1 from 采购订单明细 where ID = :id "
                                                      "order by 流水号")
                                           .arg(columns),
                                   {{"id", a.orderId}});
        result.approved = true;
        return result;
    });
}

} // namespace okv::purchasing
