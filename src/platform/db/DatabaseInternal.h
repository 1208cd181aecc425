#pragma once
// What the files of the database layer (DbErrors, DbConnections,
// DbTransactions, Database for the statements, BulkSql) share among
// themselves beyond their public headers. Grouped by the file that defines it.

#include "Database.h"

#include <QDeadlineTimer>
#include <QHash>

#include <atomic>

namespace okv::detail {

// DbErrors.cpp

// `text` with `secret` (a password) blanked out.
QString scrub(QString text, const QString &secret);
// The database's own text of `e`, or Qt's when it has none.
QString errorText(const QSqlError &e);
DbError connectionLost(const QString &detail);
// The error of a commit whose outcome could not be learnt; `reconnected`: the
// connection was opened again, but the server did not tell.
DbError commitUnknown(const QString &bill, BillAction action, bool reconnected, const QString &detail);

// DbConnections.cpp

bool onGuiThread();
// PostgreSQL: the session's setting that holds lockWaitMs() as it was when
// the session was opened, which every transaction of it waits for a lock.
inline constexpr char sessionLockWaitSetting[] = "okv.lock_wait";
// `lost` as the workstation is told it: a session that a restore (or an
// upgrade) taking the database ended hears which.
DbError endedSession(const QSqlDatabase &db, const QSqlError &error, const DbError &lost);
// PostgreSQL: a program session that found the server's own setting
// read-only, or was refused a write as read-only inside a transaction,
// learns the setting again as a new session before its next statement
// outside a transaction (reopenIfLost). Other sessions: nothing.
void learnReadOnlyAgain(const QSqlDatabase &db);
// Whether a restore or an upgrade holds the database `db` is a connection
// to (Hold::Restore, Hold::Upgrade), else Hold::None. Asked over `db`
// outside a transaction (one round trip), else over a connection of its own.
DbError::Hold heldDatabase(const QSqlDatabase &db);
// The connection a copy stands for: one removed since and opened anew under
// its name stands for the one of that name now.
QSqlDatabase currentConnection(const QSqlDatabase &db);
// Whether `db` is a program connection (not ConnectionSettings::writable):
// it writes only inside a Transaction.
bool writesOnlyInTransactions(const QSqlDatabase &db);

// DbTransactions.cpp

// What this layer knows of a connection's transaction. A connection lives on
// one thread, so each thread keeps its own.
struct TransactionState {
    int depth = 0;        // open Transaction guards: inner ones join the outer one
    bool ended = false;   // the server ended it (PostgreSQL, after a failed statement)
    DbError cause{QString()};
    QString xid;          // PostgreSQL's ID of it, to ask how it ended when COMMIT's answer is lost
    QString bill;         // the bill it stores, as nameTransactionBill() named it
    QString entry;        // the form's entry that pressed its save (describeSavedBill())
    QByteArray content;   // a digest of that bill as entered
    QString billId;       // and its ID
    BillAction action = BillAction::Save;
};
// By connection name, of this thread.
QHash<QString, TransactionState> &transactionStates();
TransactionState &stateOf(const QSqlDatabase &db);
// Throws the cause when the server has already ended the transaction open on `db`.
void refuseInEndedTransaction(const QSqlDatabase &db);
// A failed statement on PostgreSQL ends the transaction open on `db`; on
// SQLite, one after which the engine rolled the transaction back itself.
void endFailedTransaction(const QSqlDatabase &db, const DbError &error);
// Whether a single statement that failed with `error` on its `attempt`-th run
// may be run again on its own: only outside a transaction, and only when the
// server ended it for a deadlock or a serialization failure. Throws the
// message of exhausted retries once the attempts or the time (`deadline`)
// are used up.
bool mayRunAgain(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline);

// Database.cpp: the rule of a statement outside a transaction, and the
// statement counts (statementCounts()).

// What a single statement that failed with `error` on its `attempt`-th run
// does next: run again (mayRunAgain, or a lock wait that no restore or
// upgrade causes, until `deadline`), run again inside a Transaction (a write
// that the program's read-only session refused, unless
// refuseLoneWritesForTesting), or fail.
enum class LoneRun { Fail, Again, InTransaction };
LoneRun loneRun(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline);
extern std::atomic<bool> loneWritesRefused;
// SQLite, lone writes refused: throws the read-only refusal PostgreSQL's
// session gives when a statement that `writes` (as the engine says of it
// once prepared) is about to run on the program's session outside a
// Transaction.
void refuseLoneWrite(const QSqlDatabase &db, bool writes, const QString &statement);

extern std::atomic<qint64> executedCount;
extern std::atomic<qint64> preparedCount;
extern std::atomic<qint64> rerunCount;
extern std::atomic<qint64> freedCount;
void countExecuted();
void countPrepared();

} // namespace okv::detail
