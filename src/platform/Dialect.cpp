/*
 * Builds the SQL text on which SQLite and PostgreSQL differ, choosing by driverOf(db), and the
 * patterns for LIKE searches. Patterns pass through escapeLike and belong with likeClause, whose
 * ESCAPE clause gives the added backslashes their meaning. The functions only return strings and
 * keep no state.
 */
#include "Dialect.h"

namespace okv::dialect {

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
        // The escape character is escaped too, or a typed one would act on the character after it;
        // 5%_ becomes 5\%\_.
        if (c == QLatin1Char('%') || c == QLatin1Char('_') || c == QLatin1Char(likeEscapeChar))
            out += QLatin1Char(likeEscapeChar);
        out += c;
    }
    return out;
}

QString containsPattern(const QString &text)
{
    return QLatin1Char('%') + escapeLike(text) + QLatin1Char('%');
}

QString prefixPattern(const QString &text)
{
    return escapeLike(text) + QLatin1Char('%');
}

QString likeClause(const QSqlDatabase &db, const QString &column, const QString &placeholder)
{
    // SQLite's LIKE is case-insensitive for ASCII already; PostgreSQL needs ILIKE.
    const QString op = driverOf(db) == Driver::SQLite ? QStringLiteral("LIKE") : QStringLiteral("ILIKE");
    return QStringLiteral("%1 %2 %3 ESCAPE '\\'").arg(column, op, placeholder);
}

QString forUpdate(const QSqlDatabase &db)
{
    // SQLite has no FOR UPDATE; there Transaction's BEGIN IMMEDIATE already holds the write lock.
    return driverOf(db) == Driver::PostgreSQL ? QStringLiteral(" FOR UPDATE") : QString();
}

QString forUpdate(const QSqlDatabase &db, const QString &table)
{
    return driverOf(db) == Driver::PostgreSQL ? QStringLiteral(" FOR UPDATE OF ") + table : QString();
}

QString nullsLast(const QSqlDatabase &db, const QString &expression, bool descending)
{
    const QString dir = descending ? QStringLiteral(" DESC") : QStringLiteral(" ASC");
    if (driverOf(db) == Driver::PostgreSQL)
        return expression + dir + QStringLiteral(" NULLS LAST");
    // False sorts before true, so the IS NULL key puts nulls last in either direction.
    return QStringLiteral("(%1 IS NULL), %1%2").arg(expression, dir);
}

} // namespace okv::dialect
