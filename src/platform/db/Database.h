#pragma once
// One API over SQLite and PostgreSQL: connections, prepared statements with
// named parameters, and an all-or-nothing transaction guard.
// Each part has a header of its own, for a reader who needs only that part:
// DbErrors.h (error kinds and their sentences), DbConnections.h (opening,
// reopening, session settings), DbTransactions.h (the guard, reruns after a
// deadlock, a commit whose answer was lost). This header holds the
// statements and includes all three.

#include "DbConnections.h"
#include "DbErrors.h"
#include "DbTransactions.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <stdexcept>
#include <type_traits>
#include <utility>

namespace okv {

// Statements sent through this layer since the last reset, in the whole
// process: every execution (BEGIN, COMMIT and ROLLBACK included) and,
// separately, every prepare and every release of a prepared statement (on
// PostgreSQL each of these a round trip of its own: PREPARE, DEALLOCATE); and
// the transactions that transact() ran again, and the single statements run
// again, after the server ended them (countRerun() in DbTransactions.h).
struct StatementCounts {
    qint64 executed = 0;
    qint64 prepared = 0;
    qint64 rerun = 0;
    qint64 freed = 0;
};
StatementCounts statementCounts();
void resetStatementCounts();

// For tests: a write outside a Transaction on a program connection (any
// but a ConnectionSettings::writable one) is refused with the read-only
// error (DbError::Kind::ReadOnly) instead of being run in a transaction of its
// own, so that a test finds every such writer. PostgreSQL's session refuses
// it when run; on SQLite, Sql and BulkSql refuse to run a statement that the
// engine, having prepared it, says writes (VACUUM and PRAGMA aside).
void refuseLoneWritesForTesting(bool refuse);

using Binds = std::initializer_list<std::pair<const char *, QVariant>>;

// A prepared statement on one connection; every value is bound, never pasted.
// Errors throw DbError. A connection found lost is opened again before the
// statement is prepared, unless a transaction is open on it. Outside a
// transaction, a statement that the server ends for a deadlock or a
// serialization failure has changed nothing and is run again (see
// transactionAttempts), within about lockWaitMs() in all. On PostgreSQL a
// write outside a transaction runs in one of its own, which a restore holding
// the database refuses (PostgresLink.h): a program connection is read-only
// outside a transaction (ConnectionSettings::writable), and a write the
// server refuses for that is run again inside a Transaction.
class Sql {
public:
    enum Cursor { ForwardOnly, Scrollable };
    Sql(const QSqlDatabase &db, const QString &statement, Cursor cursor = ForwardOnly);
    ~Sql();
    Sql(const Sql &) = delete;
    Sql &operator=(const Sql &) = delete;
    Sql &bind(const char *name, const QVariant &value);
    Sql &bind(Binds binds);
    Sql &exec();
    Sql &exec(Binds binds) { bind(binds); return exec(); }
    bool next() { return m_query.next(); }
    QVariant value(int i) const { return m_query.value(i); }
    QVariant value(const QString &column) const { return m_query.value(column); }
    QString text(int i) const { return m_query.value(i).toString(); }
    QString text(const QString &column) const { return m_query.value(column).toString(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    QSqlQuery &query() { return m_query; }
private:
    Sql &run();
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_statement;
    bool m_prepared = false;
};

// Runs a statement and returns the number of rows it changed.
int execute(const QSqlDatabase &db, const QString &statement, Binds binds = {});
// The same as a transaction of its own (joining one that is open): how the
// program writes one statement, since its session writes only in one.
int executeWrite(const QSqlDatabase &db, const QString &statement, Binds binds = {});
// Runs a select and returns the first column of its first row (invalid when none).
QVariant scalar(const QSqlDatabase &db, const QString &statement, Binds binds = {});

// Identity value of the row just inserted by `sql` into `table`.
qlonglong lastInsertKey(Sql &sql);

} // namespace okv
