#pragma once
// What the lists of the sales-order and the sales-return windows share: the
// pending and the audited form of one list, the header and line columns that
// both bills store, the search modes and the header export.

#include "app/PostedList.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

namespace okv::sales {

inline const QString pendingAuditState = QStringLiteral("待审核");
inline const QString approvedAuditState = QStringLiteral("已审核");

// Mode 1: the base over the pending bills, no totals row. Mode 2: over the
// audited bills, with the "合计：" row.
class AuditLists {
public:
    explicit AuditLists(const billlist::PostedListKind &base);
    const billlist::PostedListKind &of(int auditListMode) const
    {
        return auditListMode == 2 ? m_audited : m_pending;
    }

private:
    billlist::PostedListKind m_pending, m_audited;
};

// The header columns whose names differ between the bills.
struct AuditHeaderNames {
    QString party, person, due, paid;
    bool invoicer = false; // 开票员 before 送货员
};

// The list of the bills in `headerTable` with their lines in `lineTable`
// over 日期: the header columns in grid order, ID to 备注; the amounts and
// 客户折扣 as numbers; the amounts summed in the "合计：" row.
billlist::PostedListKind auditListBase(const QString &headerTable, const QString &lineTable,
                                       const AuditHeaderNames &names);

// The line columns ID to 辅助单位, then `tail`.
QStringList auditLineColumns(const QStringList &tail);

// 显示全部, then "按照<column>查询" for each column.
void setAuditSearch(billlist::PostedListKind &k, const QStringList &columns);

// Every header column from 单据编号 to `last`, hidden ones too, the number
// columns as numbers; the sheet's width of a column from `widths`, else its
// default.
QList<billlist::ExportColumn> auditHeaderExport(const billlist::PostedListKind &k, int last,
                                                const QHash<int, double> &widths);

} // namespace okv::sales
