#include "SalesOrderAudit.h"

#include "AuditLines.h"
#include "BillLines.h"
#include "GoodsStock.h"
#include "Numeric.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace okv::sales {

namespace {

const QString pendingState = QStringLiteral("待审核");
const QString approvedState = QStringLiteral("已审核");

billlist::PostedListKind baseKind()
{
    billlist::PostedListKind k;
    k.headerTable = orderTable;
    k.lineTable = orderLineTable;
    k.dateColumn = QStringLiteral("日期");
    k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                 QStringLiteral("日期"),     QStringLiteral("购买单位"), QStringLiteral("经办人"),
                 QStringLiteral("联系电话"), QStringLiteral("应收款"),   QStringLiteral("实收款"),
                 QStringLiteral("挂账金额"), QStringLiteral("单位编号"), QStringLiteral("联系人"),
                 QStringLiteral("地址"),     QStringLiteral("客户折扣"), QStringLiteral("开票员"),
                 QStringLiteral("送货员"),   QStringLiteral("发货员"),   QStringLiteral("复核员"),
                 QStringLiteral("销售单位"), QStringLiteral("传真"),     QStringLiteral("销售单位编号"),
                 QStringLiteral("备注")};
    k.numberColumns = {SoReceivable, SoReceived, SoOwed, SoDiscount};
    k.billNoColumn = SoBillNo;
    k.deletesLines = true;
    k.summedColumns = {SoReceivable, SoReceived, SoOwed};
    k.searchCaptions = {QStringLiteral("显示全部"),         QStringLiteral("按照单据编号查询"),
                        QStringLiteral("按照购买单位查询"), QStringLiteral("按照联系人查询"),
                        QStringLiteral("按照联系电话查询"), QStringLiteral("按照经办人查询")};
    k.searchColumns = {QString(),
                       QStringLiteral("单据编号"),
                       QStringLiteral("购买单位"),
                       QStringLiteral("联系人"),
                       QStringLiteral("联系电话"),
                       QStringLiteral("经办人")};
    k.lineColumns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("编号"),
                     QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                     QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("金额"),
                     QStringLiteral("折扣"),     QStringLiteral("折后金额"), QStringLiteral("仓位"),
                     QStringLiteral("供应商"),   QStringLiteral("类别"),     QStringLiteral("辅助数量"),
                     QStringLiteral("辅助单位"), QStringLiteral("换算比率")};
    // The sheet's columns 1, 2 and 4 are 15 wide, 6 is 20; 传真 is exported though hidden.
    k.headerExport = {{SoBillNo, false, 15}, {SoDate, false, 15}, {SoCustomer},       {SoClerk, false, 15},
                      {SoPhone},             {SoReceivable, true, 20}, {SoReceived, true}, {SoOwed, true},
                      {SoCustomerCode},      {SoContact},         {SoAddress},        {SoDiscount, true},
                      {SoInvoicer},          {SoDeliverer},       {SoShipper},        {SoChecker},
                      {SoDepartment},        {SoFax},             {SoDepartmentCode}, {SoRemark}};
    return k;
}

QString columnOf(OrderField field)
{
    switch (field) {
    case OrderField::Customer: return QStringLiteral("购买单位");
    case OrderField::Contact: return QStringLiteral("联系人");
    case OrderField::Phone: return QStringLiteral("联系电话");
    case OrderField::Fax: return QStringLiteral("传真");
    case OrderField::Address: return QStringLiteral("地址");
    case OrderField::Receivable: return QStringLiteral("应收款");
    case OrderField::Received: return QStringLiteral("实收款");
    case OrderField::Owed: return QStringLiteral("挂账金额");
    case OrderField::Remark: return QStringLiteral("备注");
    }
    return {};
}

bool isAmount(OrderField field)
{
    return field == OrderField::Receivable || field == OrderField::Received || field == OrderField::Owed;
}

// Inside the caller's transaction: the order locked, refused when not pending.
qlonglong lockedOrThrow(const QSqlDatabase &db, const QString &billId)
{
    const std::optional<LockedOrder> order = lockPendingOrder(db, billId);
    if (!order)
        throw AuditBillRefused(orderNotPendingText);
    return order->rowKey;
}

// Inside the caller's transaction, the order locked.
double rewriteTotals(const QSqlDatabase &db, const QString &billId, qlonglong key)
{
    const QVariant sum = scalar(db, QStringLiteral("select sum(折后金额) from %1 where ID = :id").arg(orderLineTable),
                                {{"id", billId}});
    const double total = round4(sum.isNull() ? 0.0 : sum.toDouble());
    execute(db, QStringLiteral("update %1 set 应收款 = :total, 实收款 = :received, 挂账金额 = 0 where 流水号 = :k")
                    .arg(orderTable),
            {{"total", total}, {"received", total}, {"k", key}});
    return total;
}

} // namespace

const billlist::PostedListKind &salesOrderKind(int auditListMode)
{
    static const billlist::PostedListKind pending = [] {
        billlist::PostedListKind k = baseKind();
        k.state = pendingState;
        return k;
    }();
    static const billlist::PostedListKind audited = [] {
        billlist::PostedListKind k = baseKind();
        k.state = approvedState;
        k.totalsLabel = QStringLiteral("合计：");
        return k;
    }();
    return auditListMode == 2 ? audited : pending;
}

double orderAmount(OrderField field, const QString &text)
{
    return lines::fieldAmount(text.trimmed(), columnOf(field), 0.0);
}

bool salesOrderPending(const QSqlDatabase &db, const QString &billId)
{
    return scalar(db, QStringLiteral("select 当前状态 from %1 where ID = :id").arg(orderTable), {{"id", billId}})
               .toString()
        == pendingState;
}

void registerSalesOrderGuard()
{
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
    return transact(db, [&] { return rewriteTotals(db, billId, lockedOrThrow(db, billId)); });
}

int deleteOrderLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey)
{
    return transact(db, [&] {
        const qlonglong key = lockedOrThrow(db, billId);
        const int deleted = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(orderLineTable),
                                    {{"k", rowKey.toLongLong()}, {"id", billId}});
        rewriteTotals(db, billId, key);
        return deleted;
    });
}

} // namespace okv::sales
