#include "BatchWrites.h"

#include <QHash>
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

} // namespace

int boundValuesPerStatement(const QSqlDatabase &db)
{
    // Far below both engines' limits (SQLite 32766, PostgreSQL 65535). On
    // PostgreSQL every statement is a round trip, and the server takes a few
    // thousand values a statement at no more cost per value. SQLite, in
    // process, saves no round trips, and prepares each row of a multi-row
    // statement: a writer prepares its full batch once and the rest once
    // more, so smaller batches cost less to prepare and more to run.
    return driverOf(db) == Driver::SQLite ? 999 : 3000;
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
    QString s = QStringLiteral("insert into %1 (%2) values %3")
                    .arg(m_table, m_columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')));
    if (!m_suffix.isEmpty())
        s += QLatin1Char(' ') + m_suffix;
    return s;
}

void RowInserter::send(int rows)
{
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
    const qsizetype count = qsizetype(rows) * m_columns.size();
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
    const qsizetype at = m_keys.indexOf(key);
    if (at >= 0) {
        std::copy(values.begin(), values.end(), m_values.begin() + at * width);
        return;
    }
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
    return QStringLiteral("update %1 set %2 from (values %3) as v where %1.%4 = v.column1")
        .arg(m_table, sets.join(QStringLiteral(", ")), values.join(QLatin1Char(',')), m_keyColumn);
}

void RowUpdater::send(int rows)
{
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
    const int width = int(m_columns.size());
    QList<QVariant> values;
    values.reserve(qsizetype(rows) * (width + 1));
    for (int r = 0; r < rows; ++r) {
        values << m_keys.at(r);
        for (int c = 0; c < width; ++c)
            values << m_values.at(r * width + c);
    }
    m_keys.remove(0, rows);
    m_values.remove(0, qsizetype(rows) * width);
    q->exec(values);
}

} // namespace okv
