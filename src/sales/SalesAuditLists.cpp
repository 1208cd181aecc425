/*
 * Builds the list descriptions (PostedListKind) that the sales windows hand to the shared bill
 * list. auditListBase fills in tables, columns and search modes, and auditLists copies that base
 * into a pending and an audited variant. Column roles are kept as indexes into k.columns, so the
 * order of the names there matters. auditHeaderExport later reads those same indexes.
 */
#include "SalesAuditLists.h"

namespace okv::sales {

std::array<billlist::PostedListKind, 2> auditLists(const billlist::PostedListKind &base)
{
    std::array<billlist::PostedListKind, 2> lists{base, base};
    // Both copies start equal, so whatever must hold for both lists has to be set in the base
    // beforehand.
    lists[0].state = pendingAuditState;
    lists[1].state = approvedAuditState;
    lists[1].totalsLabel = QStringLiteral("合计：");
    return lists;
}

billlist::PostedListKind auditListBase(const QString &headerTable, const QString &lineTable,
                                       const AuditHeaderNames &n, const QStringList &lineTail,
                                       const QStringList &searchColumns)
{
    billlist::PostedListKind k;
    k.headerTable = headerTable;
    k.lineTable = lineTable;
    k.dateColumn = QStringLiteral("日期");
    k.columns = {QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("单据编号"),
                 QStringLiteral("日期"),     n.party,                    n.person,
                 QStringLiteral("联系电话"), n.due,                      n.paid,
                 QStringLiteral("挂账金额"), QStringLiteral("单位编号"), QStringLiteral("联系人"),
                 QStringLiteral("地址"),     QStringLiteral("客户折扣")};
    // Inserting 开票员 moves all later columns by one: 备注 is index 20 without it and 21 with it.
    // Indexes passed in for export have to allow for that.
    if (n.invoicer)
        k.columns << QStringLiteral("开票员");
    k.columns << QStringLiteral("送货员") << QStringLiteral("发货员") << QStringLiteral("复核员")
              << QStringLiteral("销售单位") << QStringLiteral("传真") << QStringLiteral("销售单位编号")
              << QStringLiteral("备注");
    // With the columns above, due is index 7, so 7, 8 and 9 are summed and 客户折扣 at 13 is a number
    // too. This relies on due, paid and 挂账金额 staying adjacent, and on n.due not repeating an
    // earlier column name, since indexOf returns the first match.
    const int due = int(k.columns.indexOf(n.due)); // then paid and 挂账金额
    k.summedColumns = {due, due + 1, due + 2};
    k.numberColumns = {due, due + 1, due + 2, int(k.columns.indexOf(QStringLiteral("客户折扣")))};
    k.lineColumns = QStringList{QStringLiteral("ID"),       QStringLiteral("流水号"),   QStringLiteral("编号"),
                                QStringLiteral("名称"),     QStringLiteral("规格"),     QStringLiteral("单位"),
                                QStringLiteral("数量"),     QStringLiteral("单价"),     QStringLiteral("金额"),
                                QStringLiteral("折扣"),     QStringLiteral("折后金额"), QStringLiteral("仓位"),
                                QStringLiteral("供应商"),   QStringLiteral("类别"),     QStringLiteral("辅助数量"),
                                QStringLiteral("辅助单位")}
        + lineTail;
    QList<SearchMode> modes;
    for (const QString &column : searchColumns)
        modes.append({column});
    setSearchModes(k, modes);
    return k;
}

void setSearchModes(billlist::PostedListKind &k, const QList<SearchMode> &modes)
{
    // Captions and columns run in parallel, so a combo box index picks its column directly; 显示全部
    // takes index 0 with no column. Both lists are replaced, not extended, so a later call
    // overrides the modes set by auditListBase.
    k.searchCaptions = {QStringLiteral("显示全部")};
    k.searchColumns = {QString()};
    for (const SearchMode &m : modes) {
        k.searchCaptions << QStringLiteral("按照%1查询").arg(m.word.isEmpty() ? m.column : m.word);
        k.searchColumns << m.column;
    }
}

QList<billlist::ExportColumn> auditHeaderExport(const billlist::PostedListKind &k, int last,
                                                const QHash<int, double> &widths)
{
    QList<billlist::ExportColumn> columns;
    // `last` is included; a value below billNoColumn gives an empty list. A column missing from
    // `widths` gets 0.
    for (int c = k.billNoColumn; c <= last; ++c)
        columns.append({c, k.numberColumns.contains(c), widths.value(c)});
    return columns;
}

} // namespace okv::sales
