#include "SalesAuditLists.h"

namespace okv::sales {

AuditLists::AuditLists(const billlist::PostedListKind &base)
    : m_pending(base), m_audited(base)
{
    m_pending.state = pendingAuditState;
    m_audited.state = approvedAuditState;
    m_audited.totalsLabel = QStringLiteral("合计：");
}

billlist::PostedListKind auditListBase(const QString &headerTable, const QString &lineTable,
                                       const AuditHeaderNames &n)
{
    billlist::PostedListKind k;
    k.headerTable = headerTable;
    k.lineTable = lineTable;
    k.dateColumn = QStringLiteral("日期");
    QStringList &columns = k.columns;
    columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
               QStringLiteral("日期"),     n.party,                    n.person,
               QStringLiteral("联系电话"), n.due,                      n.paid,
               QStringLiteral("挂账金额"), QStringLiteral("单位编号"), QStringLiteral("联系人"),
               QStringLiteral("地址"),     QStringLiteral("客户折扣")};
    if (n.invoicer)
        columns << QStringLiteral("开票员");
    columns << QStringLiteral("送货员") << QStringLiteral("发货员") << QStringLiteral("复核员")
            << QStringLiteral("销售单位") << QStringLiteral("传真") << QStringLiteral("销售单位编号")
            << QStringLiteral("备注");
    const int due = columns.indexOf(n.due), paid = columns.indexOf(n.paid);
    const int owed = columns.indexOf(QStringLiteral("挂账金额"));
    k.numberColumns = {due, paid, owed, int(columns.indexOf(QStringLiteral("客户折扣")))};
    k.summedColumns = {due, paid, owed};
    return k;
}

QStringList auditLineColumns(const QStringList &tail)
{
    return QStringList{QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("编号"),
                       QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                       QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("金额"),
                       QStringLiteral("折扣"),     QStringLiteral("折后金额"), QStringLiteral("仓位"),
                       QStringLiteral("供应商"),   QStringLiteral("类别"),     QStringLiteral("辅助数量"),
                       QStringLiteral("辅助单位")}
        + tail;
}

void setAuditSearch(billlist::PostedListKind &k, const QStringList &columns)
{
    k.searchCaptions = {QStringLiteral("显示全部")};
    k.searchColumns = {QString()};
    for (const QString &column : columns) {
        k.searchCaptions << QStringLiteral("按照%1查询").arg(column);
        k.searchColumns << column;
    }
}

QList<billlist::ExportColumn> auditHeaderExport(const billlist::PostedListKind &k, int last,
                                                const QHash<int, double> &widths)
{
    QList<billlist::ExportColumn> columns;
    for (int c = k.billNoColumn; c <= last; ++c)
        columns.append({c, k.numberColumns.contains(c), widths.value(c)});
    return columns;
}

} // namespace okv::sales
