/*
 * Turns a PostedListKind into the queries, deletes and export tables of one list of posted bills.
 * The kind supplies table and column names; the models keep only a pointer to it, so it must
 * outlive them, and setKind takes effect at the next fill.
 */
#include "PostedList.h"

#include "platform/db/Database.h"

namespace okv::billlist {

HeaderFilter postedSearchFilter(const PostedListKind &kind, int mode, const QString &text, const QDate &from,
                                const QDate &to)
{
    // A mode outside the list gives an empty column name instead of failing.
    const QString column = kind.searchColumns.value(mode);
    return kind.dated ? HeaderFilter::search(column, text, from, to) : HeaderFilter::search(column, text);
}

PostedListModel::PostedListModel(const QSqlDatabase &db, const PostedListKind &kind, QObject *parent)
    : HeaderListModel(db, kind.titles.isEmpty() ? kind.columns : kind.titles, kind.numberColumns,
                      kind.reversedColumn, parent),
      m_kind(&kind)
{
}

void PostedListModel::fill(const HeaderFilter &filter)
{
    const PostedListKind &k = *m_kind;
    paged::ListQuery q;
    q.table = k.headerTable;
    // Titles fall back to the field name position by position, so a kind may leave them out.
    for (int c = 0; c < k.columns.size(); ++c)
        q.columns.append({k.titles.value(c, k.columns.at(c)), k.columns.at(c)});
    // The same kind supplies the state and date column here and the order below.
    q.condition = headerCondition(database(), k.state, filter, k.dateColumn);
    // The header table's list index has this order.
    q.order = newestFirst(k.dateColumn);
    q.totals.labelColumn = k.billNoColumn;
    q.totals.label = k.totalsLabel;
    q.totals.shown = !k.totalsLabel.isEmpty();
    // Each sum is tied to its grid column by index: an entry 5 sums the field columns[5] and shows
    // it in column 5.
    for (int c : k.summedColumns)
        q.totals.sums.append({c, k.columns.at(c)});
    PagedListModel::fill(q);
}

PostedLinesModel::PostedLinesModel(const QSqlDatabase &db, const PostedListKind &kind, QObject *parent)
    : StoredLinesModel(db, lineFields(kind.lineColumns), parent), m_kind(&kind)
{
}

void PostedLinesModel::fill(const QString &billId)
{
    fillFrom(m_kind->lineTable, billId);
}

int deletePostedHeader(const QSqlDatabase &db, const PostedListKind &kind, qlonglong key, const QString &billId)
{
    Transaction tx(db);
    // Both 流水号 and ID must match. If no header does, n is 0 and the lines are left alone, even for
    // a kind that deletes them.
    const int n = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(kind.headerTable),
                          {{"k", key}, {"id", billId}});
    if (n > 0 && kind.deletesLines)
        execute(db, QStringLiteral("delete from %1 where ID = :id").arg(kind.lineTable), {{"id", billId}});
    tx.commit();
    return n;
}

workbook::Table postedHeadersExport(const PostedListModel &list)
{
    return headersExportTable(list, list.kind().headerExport);
}

workbook::Table postedLinesExport(const PostedLinesModel &lines)
{
    return linesExportTable(lines, FirstLineColumn);
}

} // namespace okv::billlist
