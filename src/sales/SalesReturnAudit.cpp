#include "SalesReturnAudit.h"

#include "AuditLines.h"
#include "BillLines.h"
#include "Numeric.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace okv::sales {

namespace {

const QString returnTable = QStringLiteral("销售退货单");
const QString pendingState = QStringLiteral("待审核");

billlist::PostedListKind baseKind()
{
    billlist::PostedListKind k;
    k.headerTable = returnTable;
    k.lineTable = QStringLiteral("销售退货明细");
    k.dateColumn = QStringLiteral("日期");
    k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),       QStringLiteral("单据编号"),
                 QStringLiteral("日期"),     QStringLiteral("退回单位"),     QStringLiteral("负责人"),
                 QStringLiteral("联系电话"), QStringLiteral("应退款"),       QStringLiteral("实退款"),
                 QStringLiteral("挂账金额"), QStringLiteral("单位编号"),     QStringLiteral("联系人"),
                 QStringLiteral("地址"),     QStringLiteral("客户折扣"),     QStringLiteral("送货员"),
                 QStringLiteral("发货员"),   QStringLiteral("复核员"),       QStringLiteral("销售单位"),
                 QStringLiteral("传真"),     QStringLiteral("销售单位编号"), QStringLiteral("备注"),
                 QStringLiteral("是否红冲")};
    k.numberColumns = {SrDue, SrRefunded, SrOwed, SrDiscount};
    k.reversedColumn = SrReversed;
    k.billNoColumn = SrBillNo;
    k.summedColumns = {SrDue, SrRefunded, SrOwed};
    k.searchCaptions = {QStringLiteral("显示全部"),         QStringLiteral("按照单据编号查询"),
                        QStringLiteral("按照退回单位查询"), QStringLiteral("按照联系人查询"),
                        QStringLiteral("按照联系电话查询"), QStringLiteral("按照负责人查询"),
                        QStringLiteral("按照红冲操作员查询")};
    k.searchColumns = {QString(),
                       QStringLiteral("单据编号"),
                       QStringLiteral("退回单位"),
                       QStringLiteral("联系人"),
                       QStringLiteral("联系电话"),
                       QStringLiteral("负责人"),
                       QStringLiteral("红冲操作员")};
    k.lineColumns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("编号"),
                     QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                     QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("金额"),
                     QStringLiteral("折扣"),     QStringLiteral("折后金额"), QStringLiteral("仓位"),
                     QStringLiteral("供应商"),   QStringLiteral("类别"),     QStringLiteral("辅助数量"),
                     QStringLiteral("辅助单位"), QStringLiteral("结存"),     QStringLiteral("原有库存数量"),
                     QStringLiteral("换算比率")};
    // The sheet's columns 1, 2 and 4 are 15 wide, 6 is 22 and 19 is 20.
    k.headerExport = {{SrBillNo, false, 15}, {SrDate, false, 15}, {SrParty},         {SrManager, false, 15},
                      {SrPhone},             {SrDue, true, 22},   {SrRefunded, true}, {SrOwed, true},
                      {SrPartyCode},         {SrContact},         {SrAddress},        {SrDiscount, true},
                      {SrDeliverer},         {SrShipper},         {SrChecker},        {SrDepartment},
                      {SrFax},               {SrDepartmentCode},  {SrRemark, false, 20}};
    return k;
}

QString columnOf(ReturnField field)
{
    switch (field) {
    case ReturnField::Party: return QStringLiteral("退回单位");
    case ReturnField::Contact: return QStringLiteral("联系人");
    case ReturnField::Phone: return QStringLiteral("联系电话");
    case ReturnField::Address: return QStringLiteral("地址");
    case ReturnField::Remark: return QStringLiteral("备注");
    case ReturnField::Auditor: return QStringLiteral("审核人");
    case ReturnField::AuditDate: return QStringLiteral("审核日期");
    case ReturnField::Due: return QStringLiteral("应退款");
    case ReturnField::Refunded: return QStringLiteral("实退款");
    case ReturnField::Owed: return QStringLiteral("挂账金额");
    }
    return {};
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
    if (!q.next() || q.text(1) != pendingState)
        return std::nullopt;
    return q.value(0).toLongLong();
}

void writeField(const QSqlDatabase &db, qlonglong key, ReturnField field, const QString &text)
{
    const QVariant value = isMoney(field) ? QVariant(returnAmount(text, columnOf(field))) : QVariant(text);
    execute(db, QStringLiteral("update %1 set %2 = :v where 流水号 = :k").arg(returnTable, columnOf(field)),
            {{"v", value}, {"k", key}});
}

} // namespace

const billlist::PostedListKind &salesReturnKind(int auditListMode)
{
    static const billlist::PostedListKind pending = [] {
        billlist::PostedListKind k = baseKind();
        k.state = pendingState;
        return k;
    }();
    static const billlist::PostedListKind audited = [] {
        billlist::PostedListKind k = baseKind();
        k.state = QStringLiteral("已审核");
        k.totalsLabel = QStringLiteral("合计：");
        return k;
    }();
    return auditListMode == 2 ? audited : pending;
}

double returnAmount(const QString &text, const QString &name)
{
    const QString t = text.trimmed();
    return lines::fieldAmount(t == QLatin1String(".") ? QString() : t, name, 0.0);
}

QString remainingAmount(const QString &total, const QString &part)
{
    try {
        return numberText(returnAmount(total, QString()) - returnAmount(part, QString()));
    } catch (const lines::Refusal &) {
        return QString();
    }
}

void saveReturnField(const QSqlDatabase &db, const QString &billId, ReturnField field, const QString &text)
{
    if (billId.isEmpty())
        return;
    // A number refused before anything is locked.
    if (isMoney(field))
        returnAmount(text, columnOf(field));
    transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, billId);
        if (!key)
            throw AuditBillRefused(salesReturnNotPendingText);
        writeField(db, *key, field, text);
    });
}

bool approveSalesReturn(const QSqlDatabase &db, const SalesReturnApproval &a)
{
    const double refunded = returnAmount(a.refunded, QStringLiteral("实退款"));
    const double owed = returnAmount(a.owed, QStringLiteral("挂账金额"));
    if (a.editing && isMoney(a.editing->first))
        returnAmount(a.editing->second, columnOf(a.editing->first));
    return transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, a.billId);
        if (!key)
            return false;
        if (a.editing)
            writeField(db, *key, a.editing->first, a.editing->second);
        execute(db,
                QStringLiteral("update %1 set 当前状态 = :state, 实退款 = :refunded, 挂账金额 = :owed where 流水号 = :k")
                    .arg(returnTable),
                {{"state", QStringLiteral("已审核")}, {"refunded", refunded}, {"owed", owed}, {"k", *key}});
        return true;
    });
}

bool cancelSalesReturn(const QSqlDatabase &db, const QString &billId)
{
    return transact(db, [&] {
        const std::optional<qlonglong> key = lockPendingReturn(db, billId);
        if (!key)
            return false;
        execute(db, QStringLiteral("update %1 set 当前状态 = :state where 流水号 = :k").arg(returnTable),
                {{"state", QStringLiteral("取消")}, {"k", *key}});
        return true;
    });
}

} // namespace okv::sales
