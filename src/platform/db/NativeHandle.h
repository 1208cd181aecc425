#pragma once
// The engine's own connection handle behind a Qt connection, for what QtSql
// does not offer: cancelling a running statement, functions of our own.

#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlQuery>
#include <QSqlResult>
#include <QVariant>

namespace okv {

// The handle a QVariant of the driver holds when it is of `typeName`.
template <typename Handle>
Handle *heldHandle(const QVariant &h, const char *typeName)
{
    if (!h.isValid() || qstrcmp(h.typeName(), typeName) != 0)
        return nullptr;
    return *static_cast<Handle *const *>(h.constData());
}

// `typeName` as the driver names its handle ("sqlite3*", "pg_conn*"); null
// for a connection of another engine or one not open.
template <typename Handle>
Handle *nativeHandle(const QSqlDatabase &db, const char *typeName)
{
    return heldHandle<Handle>(db.driver() ? db.driver()->handle() : QVariant(), typeName);
}

// The engine's own handle of a prepared statement ("sqlite3_stmt*"); null
// for a query of another engine or one not prepared.
template <typename Handle>
Handle *nativeStatement(const QSqlQuery &query, const char *typeName)
{
    return heldHandle<Handle>(query.result() ? query.result()->handle() : QVariant(), typeName);
}

} // namespace okv
