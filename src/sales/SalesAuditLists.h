#pragma once
// What the lists of the sales windows share: the search modes of every one,
// the columns and states of the sales-order and the sales-return windows.

#include "views/PostedList.h"

#include <QHash>
#include <array>

namespace okv::sales {

inline const QString pendingAuditState = QStringLiteral("待审核");
inline const QString approvedAuditState = QStringLiteral("已审核");

// The base over the pending bills, no totals row (mode 1, index 0), and over
// the audited bills with the "合计：" row (mode 2, index 1).
std::array<billlist::PostedListKind, 2> auditLists(const billlist::PostedListKind &base);

// A search mode of a list: "按照<word>查询" over `column`; the word is the
// column's name unless given.
struct SearchMode {
    QString column;
    QString word = {};
};
// 显示全部, then each of `modes`, as the items of the list's ComboBox1.
void setSearchModes(billlist::PostedListKind &k, const QList<SearchMode> &modes);

// The header columns whose names differ between the bills.
struct AuditHeaderNames {
    QString party, person, due, paid;
    bool invoicer = false; // 开票员 before 送货员
};

// The bills of `headerTable` with their lines in `lineTable`, over 日期: the
// header columns ID to 备注, the amounts and 客户折扣 as numbers, the amounts
// summed; the line columns ID to 辅助单位, then `lineTail`; 显示全部, then
// "按照<column>查询" for each of `searchColumns`.
billlist::PostedListKind auditListBase(const QString &headerTable, const QString &lineTable,
                                       const AuditHeaderNames &names, const QStringList &lineTail,
                                       const QStringList &searchColumns);

// Every header column from 单据编号 to `last`, hidden ones too, the number
// columns as numbers; a column's width from `widths`, else the default.
QList<billlist::ExportColumn> auditHeaderExport(const billlist::PostedListKind &k, int last,
                                                const QHash<int, double> &widths);

} // namespace okv::sales
