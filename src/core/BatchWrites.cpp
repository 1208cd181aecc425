#include "BatchWrites.h"

#include <QHash>
#include <QLocale>
#include <cmath>
#include <algorithm>
#include <exception>

namespace okv {

namespace {

QString placeholders(int count)
{
    QString s;
    s.reserve(count * 2 + 2);
    s += QLatin1Char('(');
    for (int i = 0; i < count; ++i) {
        if (i)
            s += QLatin1Char(',');
        s += QLatin1Char('?');
    }
    s += QLatin1Char(')');
    return s;
}

// PostgreSQL takes a batch as one array a column, whatever its rows:
// insert … select … from unnest($1::text[], …). A long list of single values
// costs the server far more to parse than its arrays.
bool asArrays(const QSqlDatabase &db)
{
    return driverOf(db) == Driver::PostgreSQL;
}

bool isNullValue(const QVariant &v)
{
    return v.isNull() || (v.typeId() == QMetaType::QString && static_cast<const QString *>(v.constData())->isNull());
}

bool isNumber(int type)
{
    switch (type) {
    case QMetaType::Double: case QMetaType::Float: case QMetaType::Int: case QMetaType::UInt:
    case QMetaType::LongLong: case QMetaType::ULongLong: case QMetaType::Short: case QMetaType::UShort:
    case QMetaType::Bool:
        return true;
    default:
        return false;
    }
}

// One element of an array literal: NULL, or the value's text quoted.
void appendElement(QString &array, const QVariant &v)
{
    if (isNullValue(v)) {
        array += QStringLiteral("NULL");
        return;
    }
    QString t;
    switch (v.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: {
        const double d = v.toDouble();
        t = std::isnan(d)   ? QStringLiteral("NaN")
            : std::isinf(d) ? (d > 0 ? QStringLiteral("Infinity") : QStringLiteral("-Infinity"))
                            : QString::number(d, 'g', QLocale::FloatingPointShortest);
        break;
    }
    case QMetaType::Bool:
        t = v.toBool() ? QStringLiteral("1") : QStringLiteral("0");
        break;
    case QMetaType::QByteArray:
        throw DbError(QStringLiteral("批量语句不能传送二进制数据"));
    default:
        t = v.toString();
    }
    array += QLatin1Char('"');
    for (const QChar c : std::as_const(t)) {
        if (c == QLatin1Char('"') || c == QLatin1Char('\\'))
            array += QLatin1Char('\\');
        array += c;
    }
    array += QLatin1Char('"');
}

// The array of column `column` of `rows` rows of `width` values each, from `first`.
QString columnArray(const QList<QVariant> &values, qsizetype first, int rows, int width, int column)
{
    QString array;
    array += QLatin1Char('{');
    for (int r = 0; r < rows; ++r) {
        if (r)
            array += QLatin1Char(',');
        appendElement(array, values.at(first + qsizetype(r) * width + column));
    }
    array += QLatin1Char('}');
    return array;
}

// The array type that carries a column's values: text where any is a text,
// else a number type; empty when every value is NULL (the column then takes
// a NULL of its own type).
QString arrayType(const QList<QVariant> &values, qsizetype first, int rows, int width, int column)
{
    bool any = false, text = false, fraction = false;
    for (int r = 0; r < rows; ++r) {
        const QVariant &v = values.at(first + qsizetype(r) * width + column);
        if (isNullValue(v))
            continue;
        any = true;
        if (!isNumber(v.typeId()))
            text = true;
        else if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float)
            fraction = true;
    }
    if (!any)
        return QString();
    return text ? QStringLiteral("text[]") : fraction ? QStringLiteral("double precision[]") : QStringLiteral("bigint[]");
}

// The conflict rule of a multi-row statement on SQLite. A failed batch ends
// its transaction in any case (on PostgreSQL the server does); with ROLLBACK
// SQLite keeps no statement journal for it, which it otherwise writes for
// every multi-row statement, each page the statement changes copied to a
// temporary file.
QString sqliteConflictRule()
{
    return QStringLiteral("or rollback");
}

} // namespace

int boundValuesPerStatement(const QSqlDatabase &db)
{
    // PostgreSQL: every statement is a round trip, so a statement takes as
    // many values as the protocol can number (65535); a bill of a thousand
    // lines then costs one statement per table, as one of ten does. SQLite,
    // in process, saves no round trips, and prepares each row of a multi-row
    // statement: a writer prepares its full batch once and the rest once
    // more, so smaller batches cost less to prepare and more to run.
    return driverOf(db) == Driver::SQLite ? 999 : 65535;
}

int rowsPerStatement(const QSqlDatabase &db, int columns)
{
    return std::max(1, boundValuesPerStatement(db) / std::max(1, columns));
}

PendingRowsGuard::PendingRowsGuard() : m_exceptions(std::uncaught_exceptions()) {}

void PendingRowsGuard::check(qsizetype pending, const char *what) const
{
    if (pending > 0 && std::uncaught_exceptions() <= m_exceptions)
        qFatal("%lld rows for %s were never sent: flush() before commit", static_cast<long long>(pending), what);
}

RowInserter::RowInserter(const QSqlDatabase &db, const QString &table, const QStringList &columns,
                         const QString &suffix, std::function<void(BulkSql &)> onSent)
    : m_db(db), m_table(table), m_columns(columns), m_suffix(suffix), m_onSent(std::move(onSent)),
      m_batch(rowsPerStatement(db, int(columns.size())))
{
}

RowInserter::~RowInserter()
{
    check(pending(), qPrintable(m_table));
}

void RowInserter::add(std::initializer_list<QVariant> values)
{
    if (qsizetype(values.size()) != m_columns.size())
        throw DbError(QStringLiteral("%1的一行应有%2个值").arg(m_table).arg(m_columns.size()));
    for (const QVariant &v : values)
        m_values << v;
    if (pending() >= m_batch)
        send(m_batch);
}

void RowInserter::add(const QList<QVariant> &values)
{
    if (values.size() != m_columns.size())
        throw DbError(QStringLiteral("%1的一行应有%2个值").arg(m_table).arg(m_columns.size()));
    m_values.append(values);
    if (pending() >= m_batch)
        send(m_batch);
}

void RowInserter::flush()
{
    while (pending() > 0)
        send(int(std::min<qsizetype>(pending(), m_batch)));
}

QString RowInserter::statement(int rows) const
{
    const QString row = placeholders(int(m_columns.size()));
    QStringList values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i)
        values << row;
    QString s = QStringLiteral("insert %1 into %2 (%3) values %4")
                    .arg(sqliteConflictRule(), m_table, m_columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    if (!m_suffix.isEmpty())
        s += QLatin1Char(' ') + m_suffix;
    return s;
}

void RowInserter::send(int rows)
{
    const qsizetype count = qsizetype(rows) * m_columns.size();
    if (asArrays(m_db)) {
        const int width = int(m_columns.size());
        QStringList select, arrays, names;
        QList<QVariant> values;
        for (int c = 0; c < width; ++c) {
            const QString type = arrayType(m_values, 0, rows, width, c);
            if (type.isEmpty()) {
                select << QStringLiteral("NULL");
                continue;
            }
            names << QStringLiteral("c%1").arg(c);
            select << names.constLast();
            arrays << QStringLiteral("cast(? as %1)").arg(type);
            values << columnArray(m_values, 0, rows, width, c);
        }
        QString statement = QStringLiteral("insert into %1 (%2) select %3").arg(m_table, m_columns.join(QLatin1Char(',')),
                                                                                select.join(QLatin1Char(',')));
        if (!arrays.isEmpty())
            statement += QStringLiteral(" from unnest(%1) as u(%2)").arg(arrays.join(QLatin1Char(',')), names.join(QLatin1Char(',')));
        else
            statement += QStringLiteral(" from generate_series(1, %1)").arg(rows);
        if (!m_suffix.isEmpty())
            statement += QLatin1Char(' ') + m_suffix;
        // Sent rows leave the buffer even when the statement fails: the
        // transaction is lost then, and the writer must not send them again.
        m_values.remove(0, count);
        BulkSql q(m_db, statement);
        q.exec(values);
        if (m_onSent)
            m_onSent(q);
        return;
    }
    std::optional<BulkSql> partial;
    BulkSql *q = nullptr;
    if (rows == m_batch) {
        if (!m_full)
            m_full.emplace(m_db, statement(rows));
        q = &*m_full;
    } else {
        partial.emplace(m_db, statement(rows));
        q = &*partial;
    }
    // Sent rows leave the buffer even when the statement fails: the
    // transaction is lost then, and the writer must not send them again.
    const QList<QVariant> values = m_values.first(count);
    m_values.remove(0, count);
    q->exec(values);
    if (m_onSent)
        m_onSent(*q);
}

RowUpdater::RowUpdater(const QSqlDatabase &db, const QString &table, const QString &keyColumn,
                       const QList<Column> &columns)
    : m_db(db), m_table(table), m_keyColumn(keyColumn), m_columns(columns),
      m_batch(rowsPerStatement(db, int(columns.size()) + 1))
{
}

RowUpdater::~RowUpdater()
{
    check(pending(), qPrintable(m_table));
}

void RowUpdater::add(qlonglong key, std::initializer_list<QVariant> values)
{
    const qsizetype width = m_columns.size();
    if (qsizetype(values.size()) != width)
        throw DbError(QStringLiteral("%1的一行应有%2个值").arg(m_table).arg(width));
    // One row of the list per key: with two, which one sets the row is up to the engine.
    const auto known = m_rowOfKey.constFind(key);
    if (known != m_rowOfKey.cend()) {
        std::copy(values.begin(), values.end(), m_values.begin() + *known * width);
        return;
    }
    m_rowOfKey.insert(key, m_keys.size());
    m_keys << key;
    for (const QVariant &v : values)
        m_values << v;
    if (pending() >= m_batch)
        send(m_batch);
}

void RowUpdater::flush()
{
    while (pending() > 0)
        send(int(std::min<qsizetype>(pending(), m_batch)));
}

QString RowUpdater::statement(int rows) const
{
    // SQLite takes the values as bound; casts would only cost it time to prepare.
    const bool cast = driverOf(m_db) == Driver::PostgreSQL;
    QString row = cast ? QStringLiteral("(cast(? as bigint)") : QStringLiteral("(?");
    QStringList sets;
    for (int c = 0; c < m_columns.size(); ++c) {
        row += cast ? QStringLiteral(", cast(? as %1)").arg(m_columns.at(c).type) : QStringLiteral(",?");
        sets << QStringLiteral("%1 = v.column%2").arg(m_columns.at(c).name).arg(c + 2);
    }
    row += QLatin1Char(')');
    QStringList values;
    values.reserve(rows);
    for (int i = 0; i < rows; ++i)
        values << row;
    return QStringLiteral("update %1 %2 set %3 from (values %4) as v where %2.%5 = v.column1")
        .arg(sqliteConflictRule(), m_table, sets.join(QStringLiteral(", ")), values.join(QLatin1Char(',')), m_keyColumn);
}

void RowUpdater::send(int rows)
{
    const int width = int(m_columns.size());
    if (asArrays(m_db)) {
        QStringList arrays{QStringLiteral("cast(? as bigint[])")}, names{QStringLiteral("k")}, sets;
        QList<QVariant> values;
        QString keys = QStringLiteral("{");
        for (int r = 0; r < rows; ++r)
            keys += (r ? QStringLiteral(",") : QString()) + QString::number(m_keys.at(r));
        values << keys + QLatin1Char('}');
        for (int c = 0; c < width; ++c) {
            arrays << QStringLiteral("cast(? as %1[])").arg(m_columns.at(c).type);
            names << QStringLiteral("c%1").arg(c);
            sets << QStringLiteral("%1 = v.c%2").arg(m_columns.at(c).name).arg(c);
            values << columnArray(m_values, 0, rows, width, c);
        }
        forgetSent(rows);
        BulkSql q(m_db, QStringLiteral("update %1 set %2 from unnest(%3) as v(%4) where %1.%5 = v.k")
                            .arg(m_table, sets.join(QStringLiteral(", ")), arrays.join(QLatin1Char(',')),
                                 names.join(QLatin1Char(',')), m_keyColumn));
        q.exec(values);
        return;
    }
    std::optional<BulkSql> partial;
    BulkSql *q = nullptr;
    if (rows == m_batch) {
        if (!m_full)
            m_full.emplace(m_db, statement(rows));
        q = &*m_full;
    } else {
        partial.emplace(m_db, statement(rows));
        q = &*partial;
    }
    QList<QVariant> values;
    values.reserve(qsizetype(rows) * (width + 1));
    for (int r = 0; r < rows; ++r) {
        values << m_keys.at(r);
        for (int c = 0; c < width; ++c)
            values << m_values.at(r * width + c);
    }
    forgetSent(rows);
    q->exec(values);
}

void RowUpdater::forgetSent(int rows)
{
    m_keys.remove(0, rows);
    m_values.remove(0, qsizetype(rows) * m_columns.size());
    // A key sent goes in a row of its own the next time.
    m_rowOfKey.clear();
    for (qsizetype i = 0; i < m_keys.size(); ++i)
        m_rowOfKey.insert(m_keys.at(i), i);
}

} // namespace okv
