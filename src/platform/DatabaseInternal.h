#pragma once
// What the statement classes of this layer share beyond Database.h.

#include "Database.h"

#include <QDeadlineTimer>

namespace okv::detail {

// The connection a copy stands for (see Database.cpp).
QSqlDatabase currentConnection(const QSqlDatabase &db);
// Throws the cause when the server has already ended the transaction open on `db`.
void refuseInEndedTransaction(const QSqlDatabase &db);
// A failed statement on PostgreSQL ends the transaction open on `db`; on
// SQLite, one after which the engine rolled the transaction back itself.
void endFailedTransaction(const QSqlDatabase &db, const DbError &error);
void countExecuted();
void countPrepared();
// True when a statement that failed with `error` on its `attempt`-th run may
// run again (outside a transaction, ended for a deadlock or a serialization
// failure); throws the message of exhausted retries once the attempts or the
// time (`deadline`) are used up.
bool repeatAlone(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline);

} // namespace okv::detail
