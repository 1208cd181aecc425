/*
 * Builds the SQL of a sorted, filtered list and serves its rows to a Qt view in pages of 200.
 * Small helpers turn a ListQuery into select list, WHERE and ORDER BY text; readRow and readKeys
 * then decode results by position, so they depend on the order selectList writes. An opening
 * (count, sums, first page) is read in full before take() installs it, and field() later finds or
 * loads the page a row lies on. Pages keep the sort keys of their rows, and beyond() turns such
 * keys into the condition for the next page or for a row's place. The page cache is mutable
 * because const lookups fill it.
 */
#include "PagedList.h"

#include "platform/db/Dialect.h"

#include <QStringList>

#include <algorithm>

#include <atomic>

namespace okv::paged {

namespace {

// The last key counts as never null whatever its flag says, by the rule on ListQuery::order. A
// SortKey left at its default therefore still sorts plainly in last place, and a list ordered by
// one key can use the plain comparison in beyond().
bool nullable(const QList<SortKey> &order, int j)
{
    return order.at(j).nullable && j < order.size() - 1;
}

QString orderTerm(const QSqlDatabase &db, const QString &expression, const SortKey &key, bool nullable)
{
    // SQLite puts nulls last in a descending order of its own, which keeps
    // the order open to an index.
    if (!nullable || (key.descending && driverOf(db) == Driver::SQLite))
        return expression + (key.descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC"));
    return dialect::nullsLast(db, expression, key.descending);
}

// Needs at least one key, or the text ends after ORDER BY. With an alias the terms name the k<i>
// outputs of a subquery, as the outer level of readOpening needs; without one they repeat the
// key's own expression.
QString orderBy(const QSqlDatabase &db, const QList<SortKey> &order, const QString &alias = QString())
{
    QStringList terms;
    for (int i = 0; i < order.size(); ++i) {
        const QString expression = alias.isEmpty() ? order.at(i).column : QStringLiteral("%1.k%2").arg(alias).arg(i);
        terms << orderTerm(db, expression, order.at(i), nullable(order, i));
    }
    return QStringLiteral(" ORDER BY ") + terms.join(QStringLiteral(", "));
}

// The fields and then the sort keys, as c<i> and k<j>.
QString selectList(const ListQuery &q)
{
    // A column without an expression is left out but its number is not reused: with fields in
    // columns 0 and 2 the list is c0, c2, k0, k1. Keys must stay behind the fields, where readKeys
    // looks for them.
    QStringList items;
    for (int i = 0; i < q.columns.size(); ++i)
        if (!q.columns.at(i).expression.isEmpty())
            items << QStringLiteral("%1 AS c%2").arg(q.columns.at(i).expression).arg(i);
    for (int j = 0; j < q.order.size(); ++j)
        items << QStringLiteral("%1 AS k%2").arg(q.order.at(j).column).arg(j);
    return items.join(QStringLiteral(", "));
}

QString where(const Condition &c, const QString &more = QString())
{
    QStringList parts;
    // The parentheses keep an OR inside the condition from being split by the AND that joins the
    // paging part.
    if (!c.sql.trimmed().isEmpty())
        parts << QLatin1Char('(') + c.sql + QLatin1Char(')');
    if (!more.isEmpty())
        parts << more;
    return parts.isEmpty() ? QString() : QStringLiteral(" WHERE ") + parts.join(QStringLiteral(" AND "));
}

void bindAll(Sql &q, const QVariantMap &binds)
{
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key().toUtf8().constData(), it.value());
}

// Rows strictly after (or before) the row whose sort keys are `anchor`, in
// list order with nulls last, and that row too when `inclusive`; its values go
// into `binds` as pg_a<j>.
QString beyond(const QList<SortKey> &order, const QVector<QVariant> &anchor, bool after, QVariantMap &binds,
               bool inclusive = false)
{
    bool plain = true; // no nulls and one direction: a row comparison, which an index serves
    for (int j = 0; j < order.size(); ++j)
        plain = plain && !nullable(order, j) && order.at(j).descending == order.first().descending
                && !anchor.value(j).isNull();
    QStringList keys, values;
    for (int j = 0; j < order.size(); ++j) {
        keys << order.at(j).column;
        values << QStringLiteral(":pg_a%1").arg(j);
        // A null key gets no bind, because the terms below test it with IS NULL or IS NOT NULL and
        // its placeholder does not occur in them. mid(1) drops the colon, as bind names are kept
        // without it.
        if (!anchor.value(j).isNull())
            binds.insert(values.last().mid(1), anchor.value(j));
    }
    if (plain) {
        // Descending and after, or ascending and before, means smaller values. For keys d and n,
        // both descending, the rows after the anchor are d <= :pg_a0 AND (d, n) < (:pg_a0,
        // :pg_a1).
        const QString strict = (order.first().descending == after) ? QStringLiteral("<") : QStringLiteral(">");
        const QString op = inclusive ? strict + QLatin1Char('=') : strict;
        if (order.size() == 1)
            return QStringLiteral("%1 %2 %3").arg(keys.first(), op, values.first());
        // The first key alone as well: an engine starts the index of a key
        // from another table of a join there rather than at its beginning.
        return QStringLiteral("%1 %2= %3 AND (%4) %5 (%6)")
            .arg(keys.first(), strict, values.first(), keys.join(QStringLiteral(", ")), op,
                 values.join(QStringLiteral(", ")));
    }
    // The general form has one alternative per key: equal on the keys before it, beyond the anchor
    // on this one. For a nullable ascending key a, then n, after an anchor without nulls: (a >
    // :pg_a0 OR a IS NULL) OR (a = :pg_a0 AND n > :pg_a1).
    QStringList terms;
    QStringList equal;
    for (int j = 0; j < order.size(); ++j) {
        const QString &k = keys.at(j);
        const QString &a = values.at(j);
        const bool null = anchor.value(j).isNull();
        const bool canBeNull = nullable(order, j);
        const QString op = (order.at(j).descending == after) ? QStringLiteral("<") : QStringLiteral(">");
        QString step;
        // Nulls sort last, so nothing follows a null on the same key and the step stays empty;
        // later keys may still decide. Going backwards, every non-null value lies before a null.
        if (after && !null)
            step = canBeNull ? QStringLiteral("(%1 %2 %3 OR %1 IS NULL)").arg(k, op, a) : QStringLiteral("%1 %2 %3").arg(k, op, a);
        else if (!after)
            step = null ? QStringLiteral("%1 IS NOT NULL").arg(k) : QStringLiteral("%1 %2 %3").arg(k, op, a);
        if (!step.isEmpty())
            terms << QLatin1Char('(') + QStringList(equal + QStringList{step}).join(QStringLiteral(" AND ")) + QLatin1Char(')');
        equal << (null ? QStringLiteral("%1 IS NULL").arg(k) : QStringLiteral("%1 = %2").arg(k, a));
    }
    if (inclusive)
        terms << QLatin1Char('(') + equal.join(QStringLiteral(" AND ")) + QLatin1Char(')');
    // No term is left when going after an anchor whose keys are all null; no row can follow it,
    // hence the false condition.
    return terms.isEmpty() ? QStringLiteral("1 = 0") : QLatin1Char('(') + terms.join(QStringLiteral(" OR ")) + QLatin1Char(')');
}

// What the count and sums read: the list's rows, under the condition written
// for reading them all, with the binds of both.
QString totalsWhere(const ListQuery &query)
{
    return where(query.totalsCondition.sql.trimmed().isEmpty() ? query.condition : query.totalsCondition);
}

void bindTotals(Sql &q, const ListQuery &query)
{
    // Both sets of binds go into one map, so a totals condition can use the condition's names
    // without repeating the values. Where both give a name, the totals condition's value wins.
    QVariantMap binds = query.condition.binds;
    binds.insert(query.totalsCondition.binds);
    bindAll(q, binds);
}

// COUNT(*) AS n, then the sums of the totals row as s<i>.
QStringList aggregateList(const ListQuery &query)
{
    QStringList aggregate{QStringLiteral("COUNT(*) AS n")};
    for (int i = 0; i < query.totals.sums.size(); ++i)
        aggregate << QStringLiteral("SUM(%1) AS s%2").arg(query.totals.sums.at(i).second).arg(i);
    return aggregate;
}

void labelTotals(const ListQuery &query, QVector<QVariant> &sums)
{
    if (query.totals.labelColumn >= 0 && query.totals.labelColumn < sums.size())
        sums[query.totals.labelColumn] = query.totals.label;
}

} // namespace

PagedListModel::PagedListModel(const QSqlDatabase &db, QObject *parent) : QAbstractTableModel(parent), m_db(db) {}

PagedListModel::Row PagedListModel::readRow(const ListQuery &query, Sql &q, int first)
{
    // One entry per list column, whether selected or not: a column without an expression stays
    // null, so callers can index the row by list column. `first` is the position of the first
    // field, after any count and sums.
    Row row(query.columns.size());
    int at = first;
    for (int i = 0; i < query.columns.size(); ++i)
        if (!query.columns.at(i).expression.isEmpty())
            row[i] = q.value(at++);
    return row;
}

PagedListModel::Row PagedListModel::readKeys(const ListQuery &query, Sql &q, int first)
{
    // Keys start behind the selected fields: with three columns, one of them without an
    // expression, and `first` 0, key 0 is value 2.
    int fields = 0;
    for (const Column &c : query.columns)
        fields += !c.expression.isEmpty();
    Row keys(query.order.size());
    for (int j = 0; j < keys.size(); ++j)
        keys[j] = q.value(first + fields + j);
    return keys;
}

PagedListModel::Opening PagedListModel::readOpening(const QSqlDatabase &db, const ListQuery &query, int *statements)
{
    // Without sums, a search that fills less than a page has its count at
    // hand: a search with few hits or none reads the table once, not twice.
    if (query.totals.sums.isEmpty()) {
        Opening o = readFirstPage(db, query);
        if (statements)
            *statements = 1;
        // A page that is not full proves its own count: 37 rows found means 37 in all. A full one
        // needs a second statement in a counted list, and in an uncounted list marks that more may
        // follow.
        o.more = !query.counted && o.rows.size() == pageSize;
        if (query.counted && o.rows.size() == pageSize) {
            o.count = readTotals(db, query).count;
            if (statements)
                *statements = 2;
        }
        return o;
    }
    if (statements)
        *statements = 1;
    Opening o;
    o.query = query;
    o.sums = Row(query.columns.size());
    // The aggregate joined with the first page: totals and rows from one reading.
    const QStringList aggregate = aggregateList(query);
    QStringList outer{QStringLiteral("a.n")};
    for (int i = 0; i < query.totals.sums.size(); ++i)
        outer << QStringLiteral("a.s%1").arg(i);
    for (int i = 0; i < query.columns.size(); ++i)
        if (!query.columns.at(i).expression.isEmpty())
            outer << QStringLiteral("g.c%1").arg(i);
    for (int j = 0; j < query.order.size(); ++j)
        outer << QStringLiteral("g.k%1").arg(j);
    // The join on 1 = 1 repeats the single aggregate row beside each row of the page, and LEFT
    // keeps it when the page is empty, so the count and sums arrive in either case. The outer
    // ORDER BY is needed because a join does not promise to keep the subquery's order. Passing the
    // texts to one arg() call replaces them in a single pass, so a percent sign inside a condition
    // is not taken for a place to fill.
    const QString statement =
        QStringLiteral("SELECT %1 FROM (SELECT %2 FROM %3%4) a LEFT JOIN (SELECT %5 FROM %3%6%7 LIMIT :pg_lim) g "
                       "ON 1 = 1%8")
            .arg(outer.join(QStringLiteral(", ")), aggregate.join(QStringLiteral(", ")), query.table,
                 totalsWhere(query), selectList(query), where(query.condition), orderBy(db, query.order),
                 orderBy(db, query.order, QStringLiteral("g")));
    Sql q(db, statement);
    bindTotals(q, query);
    q.bind("pg_lim", pageSize);
    q.exec();
    // Value 0 is the count and the sums follow it, so with two sums the page's fields begin at 3.
    const int first = 1 + int(query.totals.sums.size());
    bool counted = false;
    while (q.next()) {
        if (!counted) {
            o.count = q.value(0).toInt();
            for (int i = 0; i < query.totals.sums.size(); ++i)
                o.sums[query.totals.sums.at(i).first] = q.value(1 + i);
            counted = true;
        }
        // An empty list still returns one joined row, with nulls in place of the page's fields; it
        // must not become a row of the list.
        if (o.count == 0)
            continue;
        o.rows.append(readRow(query, q, first));
        o.keys.append(readKeys(query, q, first));
    }
    labelTotals(query, o.sums);
    return o;
}

PagedListModel::Opening PagedListModel::readFirstPage(const QSqlDatabase &db, const ListQuery &query)
{
    Opening o;
    o.query = query;
    o.sums = Row(query.columns.size());
    labelTotals(query, o.sums);
    Sql q(db, QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT :pg_lim")
                  .arg(selectList(query), query.table, where(query.condition), orderBy(db, query.order)));
    bindAll(q, query.condition.binds);
    q.bind("pg_lim", pageSize);
    q.exec();
    while (q.next()) {
        o.rows.append(readRow(query, q, 0));
        o.keys.append(readKeys(query, q, 0));
    }
    o.count = int(o.rows.size());
    return o;
}

PagedListModel::Totals PagedListModel::readTotals(const QSqlDatabase &db, const ListQuery &query)
{
    Totals t;
    t.sums = Row(query.columns.size());
    labelTotals(query, t.sums);
    Sql q(db, QStringLiteral("SELECT %1 FROM %2%3")
                  .arg(aggregateList(query).join(QStringLiteral(", ")), query.table, totalsWhere(query)));
    bindTotals(q, query);
    q.exec();
    if (q.next()) {
        t.count = q.value(0).toInt();
        for (int i = 0; i < query.totals.sums.size(); ++i)
            t.sums[query.totals.sums.at(i).first] = q.value(1 + i);
    }
    return t;
}

void PagedListModel::takeTotals(Totals totals)
{
    // Totals may be read long after the first page; if the list was closed meanwhile they are
    // dropped.
    if (!m_open)
        return;
    m_sums = std::move(totals.sums);
    // With 200 rows shown and a count of 5000, rows 200 to 4999 are added, or 201 to 5000 below a
    // leading totals row. m_count has to change between the begin and end calls, because
    // rowCount() is computed from it.
    if (totals.count > m_count) {
        beginInsertRows({}, firstDataRow() + m_count, firstDataRow() + totals.count - 1);
        m_count = totals.count;
        endInsertRows();
    } else if (totals.count < m_count) {
        beginRemoveRows({}, firstDataRow() + totals.count, firstDataRow() + m_count - 1);
        m_count = totals.count;
        endRemoveRows();
    }
    // The sums may differ even when the count does not, so the totals row is repainted in either
    // case.
    if (totalsRow() >= 0)
        emit dataChanged(index(totalsRow(), 0), index(totalsRow(), columnCount() - 1));
}

void PagedListModel::take(Opening opening)
{
    // Query, count and pages change together inside the reset, so a view does not meet the new
    // count with old pages. Clearing the failed pages lets them be tried again.
    beginResetModel();
    m_query = std::move(opening.query);
    m_count = opening.count;
    m_more = opening.more;
    m_sums = std::move(opening.sums);
    m_pages.clear();
    m_failedPages.clear();
    if (!opening.rows.isEmpty())
        m_pages.insert(0, Page{std::move(opening.rows), std::move(opening.keys)});
    m_open = true;
    endResetModel();
}

PagedListModel::Opening PagedListModel::readCounted(const ListQuery &query) const
{
    // Starts at 1 so that a first statement that throws is counted as well; readOpening may set
    // the number only after that statement has succeeded.
    int statements = 1;
    try {
        Opening opening = readOpening(m_db, query, &statements);
        m_statements += statements;
        return opening;
    } catch (...) {
        m_statements += statements;
        throw;
    }
}

void PagedListModel::fill(const ListQuery &query)
{
    Opening opening;
    // Reading comes before any change to the model. On failure the new query is still installed,
    // so columns and titles are those of the list asked for, but m_open stays false and there are
    // no rows.
    try {
        opening = readCounted(query);
    } catch (...) {
        beginResetModel();
        m_query = query;
        m_open = false;
        m_count = 0;
        m_more = false;
        m_sums = Row(query.columns.size());
        m_pages.clear();
        m_failedPages.clear();
        endResetModel();
        throw;
    }
    take(std::move(opening));
}

void PagedListModel::fillOrKeep(const ListQuery &query)
{
    // When the reading throws, take() is not reached and the present list stays untouched.
    take(readCounted(query));
}

void PagedListModel::refresh()
{
    if (!m_open)
        return;
    Opening opening = readCounted(m_query);
    // The same count and the same `more` allow an update in place. An uncounted list that has
    // grown to 400 rows compares that with an opening of 200, so it is reset to its first page.
    if (opening.count != m_count || opening.more != m_more) {
        take(std::move(opening));
        return;
    }
    m_sums = std::move(opening.sums);
    // Pages beyond the first are dropped rather than reread; field() loads them again when a view
    // asks for them.
    m_pages.clear();
    m_failedPages.clear();
    if (!opening.rows.isEmpty())
        m_pages.insert(0, Page{std::move(opening.rows), std::move(opening.keys)});
    if (rowCount() > 0)
        emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
}

void PagedListModel::removeDeletedRows(QList<int> rows)
{
    if (!m_open)
        return;
    // Totals row and out-of-range numbers go first. The descending order serves both unique(),
    // which removes only neighbouring duplicates, and the loop below; a duplicate left in would
    // make the expected count too low.
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !isDataRow(r); }), rows.end());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const int expected = m_count - int(rows.size());
    // A deletion shifts later rows across page borders, so no held page can be trusted to match
    // its number any more. The cache is emptied before the removals are signalled, since views may
    // ask for fields in response.
    m_pages.clear();
    m_failedPages.clear();
    // Contiguous runs from the bottom up, so that earlier rows keep their numbers.
    for (qsizetype i = 0; i < rows.size();) {
        const int last = rows.at(i);
        // Rows 9, 8 and 5 are removed as 8 to 9 and then 5.
        int first = last;
        while (++i < rows.size() && rows.at(i) == first - 1)
            first = rows.at(i);
        beginRemoveRows({}, first, last);
        m_count -= last - first + 1;
        endRemoveRows();
    }
    ++m_statements;
    Totals now = readTotals(m_db, m_query);
    // After deleting 3 of 500 rows the table should count 497. Another number means that other
    // rows came or went too, so the places kept so far may be wrong.
    if (now.count != expected) {
        refresh();
        return;
    }
    takeTotals(std::move(now));
}

void PagedListModel::close()
{
    // m_query is kept, so the columns and their titles remain while the rows and the totals row
    // disappear.
    beginResetModel();
    m_open = false;
    m_count = 0;
    m_more = false;
    m_pages.clear();
    m_failedPages.clear();
    endResetModel();
}

bool PagedListModel::columnHasField(int column) const
{
    return column >= 0 && column < m_query.columns.size() && !m_query.columns.at(column).expression.isEmpty();
}

const PagedListModel::Page *PagedListModel::page(int index) const
{
    // The pointer returned leads into m_pages, so a later insertion or clearing of the cache may
    // invalidate it.
    const auto it = m_pages.constFind(index);
    if (it != m_pages.constEnd())
        return &*it;
    // A failed page is not tried again until the marks are cleared by a new opening, a refresh, a
    // deletion or close(). Otherwise each repaint would run the failing statement and report it
    // once more.
    if (m_failedPages.contains(index))
        return nullptr;
    try {
        return loadPage(index);
    } catch (const DbError &e) {
        m_failedPages.insert(index, true);
        emit const_cast<PagedListModel *>(this)->loadFailed(e.message());
        return nullptr;
    }
}

const PagedListModel::Page *PagedListModel::loadPage(int index) const
{
    // Scrolling down reads on from the page above by its last row; a jump uses the offset.
    const auto above = m_pages.constFind(index - 1);
    // Reading on by key costs the same at any depth, while an offset walks over all the rows it
    // skips: 1400 for page 7. The page above must be full, or its last row would not be the one
    // just before this page.
    const bool byKey = above != m_pages.constEnd() && above->rows.size() == pageSize;
    QVariantMap binds = m_query.condition.binds;
    const QString more = byKey ? beyond(m_query.order, above->keys.last(), true, binds) : QString();
    const QString statement = QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT :pg_lim%5")
                                  .arg(selectList(m_query), m_query.table, where(m_query.condition, more),
                                       orderBy(m_db, m_query.order), byKey ? QString() : QStringLiteral(" OFFSET :pg_off"));
    Sql q(m_db, statement);
    bindAll(q, binds);
    q.bind("pg_lim", pageSize);
    // The product is taken in 64 bits, as page number times page size could exceed an int.
    if (!byKey)
        q.bind("pg_off", qlonglong(index) * pageSize);
    ++m_statements;
    q.exec();
    Page p;
    while (q.next()) {
        p.rows.append(readRow(m_query, q, 0));
        p.keys.append(readKeys(m_query, q, 0));
    }
    // Keep memory bounded when someone scrolls through everything.
    if (m_pages.size() >= 64) {
        // At 64 pages, or 12,800 rows, the cache is emptied except for the page above, which lets
        // a reader scrolling down go on by key. It is copied out before clear() destroys it; if it
        // was not held, value() gives an empty page and nothing is put back.
        const Page keep = m_pages.value(index - 1);
        m_pages.clear();
        if (!keep.rows.isEmpty())
            m_pages.insert(index - 1, keep);
    }
    return &*m_pages.insert(index, p);
}

QVariant PagedListModel::field(int row, int column) const
{
    if (column < 0 || column >= m_query.columns.size())
        return {};
    if (row >= 0 && row == totalsRow())
        return m_sums.value(column);
    if (!isDataRow(row))
        return {};
    // From here on `row` counts data rows only. In a list with a leading totals row, row 451
    // becomes 450, which is entry 50 of page 2.
    row -= firstDataRow();
    const Page *p = page(row / pageSize);
    const int at = row % pageSize;
    // A page can hold fewer rows than the count promised when rows were deleted elsewhere since
    // the opening; the missing fields read as null.
    if (!p || at >= p->rows.size())
        return {};
    return p->rows.at(at).at(column);
}

int PagedListModel::rowWhere(const Condition &condition) const
{
    if (!m_open)
        return -1;
    Condition both = m_query.condition;
    if (!condition.sql.trimmed().isEmpty()) {
        both.sql = both.sql.trimmed().isEmpty() ? condition.sql
                                                : QStringLiteral("(%1) AND (%2)").arg(both.sql, condition.sql);
        // A name used by both conditions takes the new condition's value for both, so the two must
        // not use one name for different values.
        both.binds.insert(condition.binds);
    }
    Row anchor;
    {
        // Only the keys are needed, but the whole select list is read because readKeys expects the
        // keys behind the fields. The statement ends with this block, before rowOfAnchor runs its
        // own.
        Sql q(m_db, QStringLiteral("SELECT %1 FROM %2%3%4 LIMIT 1")
                        .arg(selectList(m_query), m_query.table, where(both), orderBy(m_db, m_query.order)));
        bindAll(q, both.binds);
        ++m_statements;
        q.exec();
        if (!q.next())
            return -1;
        anchor = readKeys(m_query, q, 0);
    }
    return rowOfAnchor(anchor);
}

int PagedListModel::rowOfValue(const QString &column, const QVariant &value) const
{
    if (!m_open)
        return -1;
    // The rows holding the value are taken apart first, so that neither
    // engine walks the list's own index (which serves the condition and the
    // order as well) looking for them.
    Row anchor;
    {
        // The condition and sort keys are applied to pg_held here, so they must name columns
        // without a table prefix. `column` becomes part of the SQL text as written, whereas the
        // value is bound.
        Sql q(m_db, QStringLiteral("WITH pg_held AS MATERIALIZED (SELECT * FROM %1 WHERE %2 = :pg_value) "
                                   "SELECT %3 FROM pg_held%4%5 LIMIT 1")
                        .arg(m_query.table, column, selectList(m_query), where(m_query.condition),
                             orderBy(m_db, m_query.order)));
        bindAll(q, m_query.condition.binds);
        q.bind("pg_value", value);
        ++m_statements;
        q.exec();
        if (!q.next())
            return -1;
        anchor = readKeys(m_query, q, 0);
    }
    return rowOfAnchor(anchor);
}

int PagedListModel::rowOfAnchor(const Row &anchor) const
{
    // Counted in the order's index, an entry at a time: the rows on one side
    // of it, `limit` at most.
    auto count = [this, &anchor](bool after, qint64 limit) {
        QVariantMap binds = m_query.condition.binds;
        const QString side = beyond(m_query.order, anchor, after, binds);
        const QString rows = m_query.table + where(m_query.condition, side);
        // A limited count stops after `limit` rows, so a result equal to the limit means "at least
        // that many" and only a smaller one is exact.
        Sql q(m_db, limit < 0 ? QStringLiteral("SELECT COUNT(*) FROM %1").arg(rows)
                              : QStringLiteral("SELECT COUNT(*) FROM (SELECT 1 FROM %1%2 LIMIT :pg_lim) pg_rows")
                                    .arg(rows, orderBy(m_db, m_query.order)));
        bindAll(q, binds);
        if (limit >= 0)
            q.bind("pg_lim", limit);
        ++m_statements;
        q.exec();
        return q.next() ? q.value(0).toLongLong() : -1;
    };
    // A walk to a row deep in a long list costs as many entries as lie
    // before it. In a counted list the rows after it tell its place as well:
    // both sides are counted in steps growing eightfold, and the nearer end
    // answers after a walk of a few times its distance. The last step stops
    // at half the list, where one side must answer (an unbounded count is
    // planned as a scan of the whole table), unless the list has grown since.
    const qint64 half = m_count / 2 + 1;
    // For 5000 rows the limits are 200, 1600 and 2501. A row with 4900 before it fills the first
    // count, but the 99 rows after it stay below 200, which gives 5000 - 1 - 99 = 4900. While
    // m_more is set, m_count is not the whole list, so the rows after say nothing and the loop is
    // skipped.
    for (qint64 limit = pageSize; !m_more; limit = std::min(limit * 8, half)) {
        const qint64 before = count(false, limit);
        if (before < 0)
            return -1;
        if (before < limit)
            return firstDataRow() + int(before);
        const qint64 after = count(true, limit);
        if (after < 0)
            return -1;
        // The comparison with m_count keeps the result from falling before the first data row when
        // the table has grown.
        if (after < limit && after < m_count)
            return firstDataRow() + m_count - 1 - int(after);
        if (limit >= half)
            break;
    }
    // Reached by uncounted lists, and when neither side answered. In an uncounted list the row
    // found may lie beyond those fetched so far.
    const qint64 before = count(false, -1);
    return before < 0 ? -1 : firstDataRow() + int(before);
}

int PagedListModel::rowOfKeys(const Row &keys) const
{
    if (!m_open || keys.size() != m_query.order.size())
        return -1;
    QVariantMap binds = m_query.condition.binds;
    // Counts the rows up to and including the one sought, so its place is the count less one: 12
    // rows give data row 11.
    const QString upTo = beyond(m_query.order, keys, false, binds, true);
    // The last key is unique: the row itself is the one row holding it.
    const QString last = m_query.order.last().column;
    Sql q(m_db, QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN %1 = :pg_row THEN 1 ELSE 0 END) FROM %2%3")
                    .arg(last, m_query.table, where(m_query.condition, upTo)));
    bindAll(q, binds);
    q.bind("pg_row", keys.last());
    ++m_statements;
    q.exec();
    // The sum is 0 when the row is not among those counted and null when none were; toInt() makes
    // both 0.
    if (!q.next() || q.value(1).toInt() == 0)
        return -1;
    return firstDataRow() + q.value(0).toInt() - 1;
}

QList<int> PagedListModel::rowsHeld() const
{
    QList<int> rows;
    if (!m_open)
        return rows;
    for (auto it = m_pages.cbegin(); it != m_pages.cend(); ++it)
        for (int i = 0; i < it->rows.size(); ++i)
            rows << firstDataRow() + it.key() * pageSize + i;
    return rows;
}

QVector<PagedListModel::Row> PagedListModel::allRows() const
{
    QVector<Row> rows;
    if (!m_open)
        return rows;
    ++m_statements;
    eachRow(m_db, m_query, [&rows](const Row &r) { rows.append(r); });
    return rows;
}

void PagedListModel::eachRow(const QSqlDatabase &db, const ListQuery &query, const std::function<void(const Row &)> &take,
                             int limit)
{
    // Rows are handed on while the statement is still open, so a long list is not gathered in
    // memory here. A negative limit reads everything, and 0 reads no rows.
    Sql q(db, QStringLiteral("SELECT %1 FROM %2%3%4%5")
                  .arg(selectList(query), query.table, where(query.condition), orderBy(db, query.order),
                       limit >= 0 ? QStringLiteral(" LIMIT :pg_lim") : QString()));
    bindAll(q, query.condition.binds);
    if (limit >= 0)
        q.bind("pg_lim", limit);
    q.exec();
    while (q.next())
        take(readRow(query, q, 0));
}

bool PagedListModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_open && m_more;
}

void PagedListModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // An uncounted list holds whole pages only while it may go on.
    const Page *p = page(m_count / pageSize);
    // With 400 rows shown this is page 2. A short page ends the growth, and so does a failed one,
    // which stops the view from asking for it over and over.
    m_more = p && p->rows.size() == pageSize;
    if (!p || p->rows.isEmpty())
        return;
    beginInsertRows({}, firstDataRow() + m_count, firstDataRow() + m_count + int(p->rows.size()) - 1);
    m_count += int(p->rows.size());
    endInsertRows();
}

void PagedListModel::fetchToEnd()
{
    if (!canFetchMore({}))
        return;
    Totals totals;
    try {
        ++m_statements;
        totals = readTotals(m_db, m_query);
    } catch (const DbError &e) {
        emit loadFailed(e.message());
        return;
    }
    // Cleared before the rows are inserted, so a view that asks canFetchMore() in response is told
    // no. When the count fails, the flag is left set and page-by-page growth can go on.
    m_more = false;
    takeTotals(std::move(totals));
}

void PagedListModel::eachRowApart(const QSqlDatabase &db, const ListQuery &query,
                                  const std::function<void(const Row &)> &take)
{
    // Connection names are shared by the whole process, and exports may run on several threads at
    // once; the atomic counter gives each call its own name.
    static std::atomic<int> serial{0};
    // Removed last, once no handle of the connection is left.
    struct Apart {
        QString name;
        ~Apart()
        {
            // `false` fetches the handle without opening the connection. That temporary handle is
            // gone at the end of the statement, and `own`, declared after `apart`, is destroyed
            // before it, so removeDatabase() finds no handle in use.
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    } apart{QStringLiteral("okv_rows_%1").arg(++serial)};
    // Opened before any statement is made on it: Qt's PostgreSQL driver
    // decides then whether the statement is prepared on the server.
    const QSqlDatabase own = QSqlDatabase::cloneDatabase(db, apart.name);
    reopenIfLost(own);
    eachRow(own, query, take);
}

PagedListModel::Row PagedListModel::totalsFields() const
{
    return m_sums;
}

int PagedListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() || !m_open ? 0 : m_count + (m_query.totals.shown ? 1 : 0);
}

int PagedListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_query.columns.size());
}

QVariant PagedListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || role != Qt::DisplayRole)
        return {};
    // This may read a page from the database while the view is painting. If that fails, the cell
    // stays empty and loadFailed carries the message.
    const QVariant v = field(index.row(), index.column());
    return v.isNull() ? QString() : v.toString();
}

QVariant PagedListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_query.columns.size())
        return m_query.columns.at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

workbook::ReadTable readTable(const QSqlDatabase &db, const ListQuery &query, const QList<workbook::Column> &columns,
                              int first, int last, bool counted)
{
    workbook::ReadTable t;
    t.columns = columns;
    // Database handle, query and bounds are captured by value, because the reading runs later, on
    // the writer's thread, when the caller's variables may be gone.
    t.read = [db, query, first, last](const std::function<void(const QVariantList &)> &write) {
        PagedListModel::eachRowApart(db, query, [&](const PagedListModel::Row &r) {
            // `last` is included, hence the + 1: first 1 and last 3 give three fields. Both must
            // be valid column numbers of the query, with `first` not above `last`.
            write(QVariantList(r.cbegin() + first, r.cbegin() + last + 1));
        });
    };
    if (counted)
        t.closingRow = [](qsizetype rows) { return workbook::countRow(rows); };
    return t;
}

} // namespace okv::paged
