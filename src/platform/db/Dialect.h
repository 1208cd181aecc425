#pragma once
// The few places where SQLite and PostgreSQL speak differently.

#include "Database.h"

#include <QStringList>
#include <QVariantMap>

namespace okv::dialect {

// Escape character used with every LIKE pattern built by likePattern().
inline constexpr char likeEscapeChar = '\\';

// A bound LIKE pattern that finds `text` anywhere; %, _ and \ match themselves.
QString containsPattern(const QString &text);
QString prefixPattern(const QString &text);
QString escapeLike(const QString &text);

// "col LIKE :p ESCAPE '\'" with case-insensitive matching on both engines.
QString likeClause(const QSqlDatabase &db, const QString &column, const QString &placeholder);

// A condition true where any of `columns` contains `text` (not empty), each
// matched as likeClause() matches `containsPattern(text)`; its values are
// bound into `binds` under names that start with `name`.
QString containsAnyClause(const QSqlDatabase &db, const QStringList &columns, const QString &text, const QString &name,
                          QVariantMap &binds);

// Row lock for read-then-write inside a transaction; empty on SQLite, whose
// BEGIN IMMEDIATE already holds the write lock.
QString forUpdate(const QSqlDatabase &db);
// The same for the rows of one table (alias) of a join.
QString forUpdate(const QSqlDatabase &db, const QString &table);

// "ORDER BY expr" suffix that keeps NULLs last on both engines.
QString nullsLast(const QSqlDatabase &db, const QString &expression, bool descending = false);

} // namespace okv::dialect
