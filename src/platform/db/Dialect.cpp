#include "Dialect.h"

namespace okv::dialect {

QString escapeLike(const QString &text)
{
    QString out;
    out.reserve(text.size() + 4);
    for (const QChar c : text) {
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

namespace {

// Characters that no case mapping changes or reaches: ASCII other than
// letters, and Han ideographs.
bool uncased(QChar c)
{
    return c.unicode() < 0x80 ? !c.isLetter() : c.script() == QChar::Script_Han;
}

// The longest run of uncased characters in `text`: every row that contains
// `text` in any case contains this run as it is.
QString longestUncasedRun(const QString &text)
{
    qsizetype best = 0, bestLength = 0;
    for (qsizetype i = 0; i < text.size();) {
        qsizetype j = i;
        while (j < text.size() && uncased(text.at(j)))
            ++j;
        if (j - i > bestLength) {
            best = i;
            bestLength = j - i;
        }
        i = j + 1;
    }
    return text.mid(best, bestLength);
}

} // namespace

QString containsAnyClause(const QSqlDatabase &db, const QStringList &columns, const QString &text, const QString &name,
                          QVariantMap &binds)
{
    const QString holder = QLatin1Char(':') + name;
    binds.insert(name, containsPattern(text));
    const QChar separator(1);
    if (driverOf(db) == Driver::SQLite || text.contains(separator)) {
        QStringList any;
        for (const QString &column : columns)
            any << likeClause(db, column, holder);
        return any.join(QStringLiteral(" OR "));
    }
    // PostgreSQL lowers every value that ILIKE reads, the costly part: the
    // columns are joined into one value (a separator that the text lacks
    // keeps a match inside one column), and a plain LIKE of the part that no
    // case mapping touches passes over most rows first, or serves alone.
    QStringList joined;
    for (const QString &column : columns)
        joined << (columns.size() == 1 ? column : QStringLiteral("coalesce(%1, '')").arg(column));
    const QString value = joined.join(QStringLiteral(" || chr(1) || "));
    const QString run = longestUncasedRun(text);
    if (run.isEmpty())
        return likeClause(db, value, holder);
    if (run == text)
        return QStringLiteral("%1 LIKE %2 ESCAPE '\\'").arg(value, holder);
    binds.insert(name + QStringLiteral("_u"), containsPattern(run));
    return QStringLiteral("%1 LIKE %2_u ESCAPE '\\' AND %3").arg(value, holder, likeClause(db, value, holder));
}

QString forUpdate(const QSqlDatabase &db)
{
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
    return QStringLiteral("(%1 IS NULL), %1%2").arg(expression, dir);
}

} // namespace okv::dialect
