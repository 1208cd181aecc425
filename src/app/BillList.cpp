/*
 * Supplies a bill list with its query condition, its line table and its export data. A
 * HeaderFilter becomes SQL text plus named binds in headerCondition. StoredLinesModel reads the
 * lines of one bill in a single pass and afterwards answers views and exports from memory. The two
 * export functions copy what the models hold into a workbook table, column descriptions first and
 * rows after.
 */
#include "BillList.h"

#include "Numeric.h"
#include "platform/Database.h"
#include "platform/Dialect.h"

namespace okv::billlist {

HeaderFilter HeaderFilter::opening()
{
    return HeaderFilter();
}

HeaderFilter HeaderFilter::dates(const QDate &from, const QDate &to)
{
    HeaderFilter h;
    h.dated = true;
    // Year-first text with fixed widths sorts in date order, which the textual between in
    // headerCondition depends on.
    h.from = from.toString(QStringLiteral("yyyy-MM-dd"));
    h.to = to.toString(QStringLiteral("yyyy-MM-dd"));
    return h;
}

HeaderFilter HeaderFilter::search(const QString &column, const QString &text, const QDate &from, const QDate &to)
{
    HeaderFilter h = dates(from, to);
    // Without a column or a text the search is just the date range: column stays empty, and that
    // is what headerCondition tests before adding the like clause.
    if (column.isEmpty() || text.isEmpty())
        return h;
    h.column = column;
    h.text = text;
    return h;
}

paged::Condition headerCondition(const QSqlDatabase &db, const QString &state, const HeaderFilter &filter)
{
    // The sql text and the binds grow together; each placeholder added to one needs its entry in
    // the other.
    paged::Condition c{QStringLiteral("当前状态 = :state"), {{QStringLiteral("state"), state}}};
    if (!filter.column.isEmpty()) {
        c.sql += QStringLiteral(" and (%1)").arg(okv::dialect::likeClause(db, filter.column, QStringLiteral(":pattern")));
        c.binds.insert(QStringLiteral("pattern"), okv::dialect::containsPattern(filter.text));
    }
    if (filter.dated) {
        // The list index's own expression; a bill without a date is never in a range.
        c.sql += QStringLiteral(" and (COALESCE(日期, '') between :dfrom and :dto)");
        c.binds.insert(QStringLiteral("dfrom"), filter.from);
        c.binds.insert(QStringLiteral("dto"), filter.to);
    }
    return c;
}

QString shownNumber(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A value that does not convert to a number is shown as it is stored instead of as 0.
    return ok ? numberText(d) : v.toString();
}

// ---------------------------------------------------------------------------

StoredLinesModel::StoredLinesModel(const QSqlDatabase &db, const QList<LineField> &fields, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_fields(fields)
{
}

void StoredLinesModel::fillFrom(const QString &lineTable, const QString &billId)
{
    // The rows are read into a local first, so a query that throws leaves the old rows in place
    // and the model outside a reset. An empty billId skips the query and ends with an empty table.
    QVector<QVector<QVariant>> read;
    if (!billId.isEmpty()) {
        QStringList names;
        for (const LineField &f : m_fields)
            names << f.name;
        // Fields are selected in the order of m_fields, so result column c is model column c. The
        // table and field names become part of the statement and have to be valid identifiers.
        Sql q(m_db, QStringLiteral("select %1 from %2 where ID = :id order by 流水号")
                        .arg(names.join(QStringLiteral(", ")), lineTable));
        q.exec({{"id", billId}});
        while (q.next()) {
            QVector<QVariant> r(m_fields.size());
            for (int c = 0; c < m_fields.size(); ++c)
                r[c] = q.value(c);
            read.append(std::move(r));
        }
    }
    beginResetModel();
    m_rows = std::move(read);
    endResetModel();
}

void StoredLinesModel::close()
{
    beginResetModel();
    m_rows.clear();
    endResetModel();
}

QVariant StoredLinesModel::field(int row, int column) const
{
    // Outside the table the answer is an invalid QVariant, so callers need no range check of their
    // own.
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return {};
    return m_rows.at(row).at(column);
}

int StoredLinesModel::rowCount(const QModelIndex &parent) const
{
    // Cells have no children, so a valid parent reports no rows; columnCount follows the same
    // rule.
    return parent.isValid() ? 0 : m_rows.size();
}

int StoredLinesModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_fields.size();
}

QVariant StoredLinesModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const FieldKind kind = m_fields.at(index.column()).kind;
    if (role == Qt::DisplayRole) {
        const QVariant v = field(index.row(), index.column());
        // Null is caught before the conversions by kind; otherwise an empty Key would show as 0.
        if (v.isNull())
            return QString();
        if (kind == FieldKind::Number)
            return shownNumber(v);
        if (kind == FieldKind::Key)
            return QString::number(v.toLongLong());
        return v.toString();
    }
    if (role == Qt::TextAlignmentRole && kind == FieldKind::Number)
        return int(Qt::AlignRight | Qt::AlignVCenter);
    return {};
}

QVariant StoredLinesModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_fields.size())
        return m_fields.at(section).name;
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------

workbook::Table headersExportTable(const paged::PagedListModel &list, const QList<ExportColumn> &columns)
{
    using workbook::CellKind;
    workbook::Table t;
    for (const ExportColumn &c : columns)
        t.columns.append({list.headerData(c.column, Qt::Horizontal).toString(),
                          c.number ? CellKind::Number : CellKind::Text, c.width});
    // A closed list still gives the column headings, with no rows.
    if (!list.isOpen())
        return t;
    QVector<paged::PagedListModel::Row> rows = list.allRows();
    // The totals go in as an ordinary last row, picked by the same column numbers as the bills
    // above.
    rows.append(list.totalsFields());
    for (const auto &r : rows) {
        QVariantList row;
        for (const ExportColumn &c : columns)
            row << r.value(c.column);
        t.rows.append(row);
    }
    return t;
}

// Headings and cells both start at firstColumn, which keeps them aligned: with 18 fields and
// firstColumn 2, each row has 16 cells. The line count goes into closingRow, apart from the data
// rows.
workbook::Table linesExportTable(const StoredLinesModel &lines, int firstColumn)
{
    using workbook::CellKind;
    workbook::Table t;
    const int n = lines.fields().size();
    for (int c = firstColumn; c < n; ++c)
        t.columns.append({lines.fields().at(c).name,
                          lines.fields().at(c).kind == FieldKind::Number ? CellKind::Number : CellKind::Text, 0});
    for (int r = 0; r < lines.rowCount(); ++r) {
        QVariantList row;
        for (int c = firstColumn; c < n; ++c)
            row << lines.field(r, c);
        t.rows.append(row);
    }
    t.closingRow = workbook::countRow(lines.rowCount());
    return t;
}

} // namespace okv::billlist
