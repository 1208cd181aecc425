/*
 * Turns a bill list's filter into SQL and presents the rows to grids and exports. A HeaderFilter
 * becomes a paged::Condition in headerCondition: values travel as binds, while table and column
 * names go straight into the statement and so must come from code. HeaderListModel adds titles,
 * number formats and the reversed mark to the rows its base class supplies, and StoredLinesModel
 * keeps all lines of one bill in memory. The export functions at the end read raw values from
 * these models, not the formatted texts.
 */
#include "BillList.h"

#include "Numeric.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"

#include <QBrush>

namespace okv::billlist {

HeaderFilter HeaderFilter::opening()
{
    return HeaderFilter();
}

HeaderFilter HeaderFilter::dates(const QDate &from, const QDate &to)
{
    HeaderFilter h;
    h.dated = true;
    // Fixed width with the year first, so comparing the texts in SQL orders them as dates: within
    // a year, 09-30 comes before 10-01.
    h.from = from.toString(QStringLiteral("yyyy-MM-dd"));
    h.to = to.toString(QStringLiteral("yyyy-MM-dd"));
    return h;
}

HeaderFilter HeaderFilter::search(const QString &column, const QString &text, const QDate &from, const QDate &to)
{
    HeaderFilter h = dates(from, to);
    // The shorter overload decides whether the text counts. When it does not, column and text come
    // back empty and the date range remains alone.
    const HeaderFilter found = search(column, text);
    h.column = found.column;
    h.text = found.text;
    return h;
}

HeaderFilter HeaderFilter::search(const QString &column, const QString &text)
{
    HeaderFilter h;
    // Leaves both members empty when either is, so headerCondition need only test the column.
    if (column.isEmpty() || text.isEmpty())
        return h;
    h.column = column;
    h.text = text;
    return h;
}

// Each bind is added together with its term, so no bind is left without a placeholder. A state and
// a date range give "当前状态 = :state and (COALESCE(日期, '') between :dfrom and :dto)", and no terms
// at all give an empty text.
paged::Condition headerCondition(const QSqlDatabase &db, const QString &state, const HeaderFilter &filter,
                                 const QString &dateColumn)
{
    QStringList terms;
    paged::Condition c;
    if (!state.isEmpty()) {
        terms << QStringLiteral("当前状态 = :state");
        c.binds.insert(QStringLiteral("state"), state);
    }
    if (!filter.column.isEmpty()) {
        // The brackets keep whatever likeClause returns a single term in the chain of "and".
        terms << QStringLiteral("(%1)").arg(okv::dialect::likeClause(db, filter.column, QStringLiteral(":pattern")));
        c.binds.insert(QStringLiteral("pattern"), okv::dialect::containsPattern(filter.text));
    }
    if (filter.dated) {
        // The list index's own expression; a bill without a date is never in a range.
        terms << QStringLiteral("(COALESCE(%1, '') between :dfrom and :dto)").arg(dateColumn);
        c.binds.insert(QStringLiteral("dfrom"), filter.from);
        c.binds.insert(QStringLiteral("dto"), filter.to);
    }
    c.sql = terms.join(QStringLiteral(" and "));
    return c;
}

QList<paged::SortKey> newestFirst(const QString &dateColumn)
{
    // The date expression is the one headerCondition filters by, so range and order can use the
    // same index; change both together. 流水号 settles the order of bills with equal dates, which
    // keeps the sequence of rows fixed.
    return {{QStringLiteral("COALESCE(%1, '')").arg(dateColumn), true, false}, {QStringLiteral("流水号"), true, false}};
}

// Any other role, and the background of a bill not reversed, gets an invalid QVariant, which
// leaves the view's default in place.
QVariant reversedRowData(bool reversed, int role)
{
    if (role == ReversedRole)
        return reversed;
    if (role == Qt::BackgroundRole && reversed)
        return QBrush(Qt::red);
    return {};
}

QString shownNumber(const QVariant &v)
{
    if (v.isNull() || !v.isValid())
        return QString();
    bool ok = false;
    const double d = v.toDouble(&ok);
    // A number stored as text is formatted like any other, and a text that is no number is shown
    // as stored.
    return ok ? numberText(d) : v.toString();
}

// Reads the table directly and not through a list model, whose row may be out of date. A null 是否红冲
// converts to 0 and so counts as not reversed, and a null remark becomes an empty string.
std::optional<StoredBillState> storedBillState(const QSqlDatabase &db, const QString &table,
                                               const QString &remarkColumn, qlonglong key)
{
    Sql q(db, QStringLiteral("select 是否红冲, %1 from %2 where 流水号 = :k").arg(remarkColumn, table));
    q.exec({{"k", key}});
    if (!q.next())
        return std::nullopt;
    return StoredBillState{q.value(0).toInt() != 0, q.value(1).toString()};
}

// ---------------------------------------------------------------------------

HeaderListModel::HeaderListModel(const QSqlDatabase &db, const QStringList &titles, const QList<int> &numberColumns,
                                 int reversedColumn, QObject *parent)
    : PagedListModel(db, parent), m_titles(titles), m_numberColumns(numberColumns), m_reversedColumn(reversedColumn)
{
}

// Works on a copy of the current query, so sort order and columns stay as they were and only the
// conditions are narrowed.
void HeaderListModel::fillOne(const QString &id)
{
    paged::ListQuery q = query();
    // The brackets keep an "or" in the old condition from escaping the ID test. "当前状态 = :state"
    // becomes "(当前状态 = :state) and ID = :oneid", and an empty condition is replaced by "1 = 1" so
    // that the brackets are never empty.
    q.condition.sql = QStringLiteral("(%1) and ID = :oneid").arg(q.condition.sql.isEmpty() ? QStringLiteral("1 = 1")
                                                                                         : q.condition.sql);
    q.condition.binds.insert(QStringLiteral("oneid"), id);
    // Narrowed too, so that the 合计 row sums this bill alone. A blank condition stays blank.
    if (!q.totalsCondition.sql.trimmed().isEmpty())
        q.totalsCondition.sql = QStringLiteral("(%1) and ID = :oneid").arg(q.totalsCondition.sql);
    PagedListModel::fill(q);
}

// Relies on the query selecting ID first and 流水号 second, as billKey reads column 1 in the same
// way.
QString HeaderListModel::billId(int row) const
{
    return isDataRow(row) ? field(row, 0).toString() : QString();
}

qlonglong HeaderListModel::billKey(int row) const
{
    return isDataRow(row) ? field(row, 1).toLongLong() : 0;
}

bool HeaderListModel::isReversed(int row) const
{
    // A m_reversedColumn of -1 means the list has no such column, and testing it first keeps field
    // from being asked for column -1.
    return m_reversedColumn >= 0 && isDataRow(row) && field(row, m_reversedColumn).toInt() != 0;
}

int HeaderListModel::rowOfId(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    // Record IDs are digits, and the one sought was read from a row of the
    // list: the stored value as it is, found through the ID index.
    return rowOfValue(QStringLiteral("ID"), id);
}

int HeaderListModel::columnCount(const QModelIndex &parent) const
{
    // Counted from the titles and not from the query, so headings can be shown before anything is
    // loaded.
    return parent.isValid() ? 0 : int(m_titles.size());
}

QVariant HeaderListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), col = index.column();
    const bool number = m_numberColumns.contains(col);
    if (role == Qt::DisplayRole) {
        const QVariant v = field(row, col);
        // Tested before the conversions below, which would turn a null into "0" or "False".
        if (v.isNull())
            return QString();
        if (number)
            return shownNumber(v);
        // 流水号 goes through an integer, so a long key is shown with all its digits and no number
        // formatting.
        if (col == 1)
            return QString::number(v.toLongLong());
        if (col == m_reversedColumn)
            return v.toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
        return v.toString();
    }
    if (role == Qt::TextAlignmentRole)
        return number ? QVariant(int(Qt::AlignRight | Qt::AlignVCenter)) : QVariant();
    // isReversed is false for the 合计 row, so that row is never drawn red.
    return reversedRowData(isReversed(row), role);
}

QVariant HeaderListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_titles.size())
        return m_titles.at(section);
    // Qt's default numbers the rows from 1 in the vertical header.
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------

QList<LineField> lineFields(const QStringList &names)
{
    static const QStringList numbers = {QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                        QStringLiteral("辅助数量"), QStringLiteral("结存"),
                                        QStringLiteral("原有库存数量"), QStringLiteral("换算比率"),
                                        QStringLiteral("折扣"), QStringLiteral("折后金额"), QStringLiteral("金额合计")};
    QList<LineField> f;
    // Names are compared whole, and one that is not listed becomes text. Codes such as 编号 thus
    // keep their leading zeros: "007" is not shown as 7.
    for (const QString &name : names)
        f.append({name, name == QStringLiteral("流水号") ? FieldKind::Key
                        : numbers.contains(name)         ? FieldKind::Number
                                                         : FieldKind::Text});
    return f;
}

// The order must match PostedLineColumn entry by entry, since the enum values are used as column
// numbers: 数量 is the seventh name and LnQuantity is 6. Add or move a field in both places.
QList<LineField> postedLineFields()
{
    return lineFields({QStringLiteral("流水号"), QStringLiteral("ID"), QStringLiteral("编号"), QStringLiteral("名称"),
                       QStringLiteral("规格"), QStringLiteral("单位"), QStringLiteral("数量"), QStringLiteral("单价"),
                       QStringLiteral("金额"), QStringLiteral("辅助数量"), QStringLiteral("辅助单位"),
                       QStringLiteral("供应商"), QStringLiteral("条码"), QStringLiteral("仓位"), QStringLiteral("类别"),
                       QStringLiteral("结存"), QStringLiteral("原有库存数量"), QStringLiteral("换算比率")});
}

StoredLinesModel::StoredLinesModel(const QSqlDatabase &db, const QList<LineField> &fields, QObject *parent)
    : QAbstractTableModel(parent), m_db(db), m_fields(fields)
{
}

void StoredLinesModel::fillFrom(const QString &lineTable, const QString &billId)
{
    // Rows are gathered here first and m_rows is replaced only once the reading is done, so a
    // DbError thrown on the way leaves the old lines and the views untouched.
    QVector<QVector<QVariant>> read;
    if (!billId.isEmpty()) {
        QStringList names;
        // Selected in the order of m_fields, so that value c of a record belongs to field c.
        for (const LineField &f : m_fields)
            names << f.name;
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
    // The swap has to lie between the two reset calls, which make attached views drop their
    // indexes and ask for the row count again.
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

// Gives the stored value without formatting, which linesExportTable needs, and an invalid QVariant
// outside the grid.
QVariant StoredLinesModel::field(int row, int column) const
{
    if (row < 0 || row >= m_rows.size() || column < 0 || column >= m_fields.size())
        return {};
    return m_rows.at(row).at(column);
}

int StoredLinesModel::rowCount(const QModelIndex &parent) const
{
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
        // Comes before the kinds are told apart, as a null key would otherwise read "0".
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
    // A list that is not open still yields its headings, with no rows and no totals.
    if (!list.isOpen())
        return t;
    QVector<paged::PagedListModel::Row> rows = list.allRows();
    // The 合计 row is appended as an ordinary last row, so the loop below picks its cells by the
    // same column numbers.
    rows.append(list.totalsFields());
    for (const auto &r : rows) {
        QVariantList row;
        for (const ExportColumn &c : columns)
            row << r.value(c.column);
        t.rows.append(row);
    }
    return t;
}

// With the fields of postedLineFields a firstColumn of 2 leaves out 流水号 and ID and exports the
// other 16. Columns and cells start from the same index and must go on doing so, or values would
// land under the wrong headings.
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
    // Set even for a bill without lines, with a count of 0.
    t.closingRow = workbook::countRow(lines.rowCount());
    return t;
}

} // namespace okv::billlist
