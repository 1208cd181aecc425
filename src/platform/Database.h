#pragma once
// One API over SQLite and PostgreSQL: connections, prepared statements with
// named parameters, and an all-or-nothing transaction guard.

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

enum class Driver { SQLite, PostgreSQL };

QString driverName(Driver d);              // "sqlite" / "postgresql" as written in config.ini
bool parseDriverName(const QString &text, Driver *out);

struct ConnectionSettings {
    Driver driver = Driver::PostgreSQL;
    QString server;          // SQLite: database file; PostgreSQL: host or host:port
    QString user;
    QString password;
    QString database = QStringLiteral("okvjxd");
};

// A database error. message() is a Chinese sentence of ours that names what
// failed; detail() holds the database's own text, if any (never a password).
class DbError : public std::runtime_error {
public:
    // What the server said, as far as the program acts on it.
    enum class Kind {
        Other,
        Deadlock,        // the server ended the transaction to break a lock cycle
        Serialization,   // the server ended the transaction for a concurrent change
        ConnectionLost,  // the connection to the server is gone
        LockTimeout,     // another workstation held the rows longer than lockWaitMs()
        ValueTooLong,    // a text longer than its column
        UniqueViolation, // a value that must be unique is taken
        CommitUnknown,   // the connection went during COMMIT and the server could not be asked how it ended
        DiskFull,        // no room left where the database is stored
        IoError,         // SQLite: reading or writing the file failed, with room left on its disk
        ReadOnly,        // the database may be read but not written
        FileUnusable,    // SQLite: the file is no database, damaged, or not to be opened by this account
        Cancelled,       // the statement was stopped on request (a cancel or an interrupt)
        AlreadySaved,    // a save repeated after CommitUnknown: the first one was stored
    };
    explicit DbError(const QString &message, Kind kind = Kind::Other, const QString &detail = QString());
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }
    Kind kind() const { return m_kind; }
    // The whole transaction may succeed when run again from its start.
    bool retryable() const { return m_kind == Kind::Deadlock || m_kind == Kind::Serialization; }
private:
    QString m_message;
    QString m_detail;
    Kind m_kind;
};

// The error of a failed statement on `db`, classified, with our message.
// `statement` names what failed (its table); it may be empty.
DbError databaseError(const QSqlDatabase &db, const QSqlError &error, const QString &statement = QString());

// Message of a deadlock or serialization failure that persisted over every attempt.
QString retriesExhaustedMessage();

// How often a transaction (transact()) or a single statement outside one is
// run when the server ends it for a deadlock or a serialization failure.
inline constexpr int transactionAttempts = 4;

// How long a statement waits for rows another connection holds before it
// fails with Kind::LockTimeout (PostgreSQL lock_timeout, SQLite busy timeout).
// Applies to connections opened afterwards.
int lockWaitMs();
void setLockWaitMs(int ms);

// Called with true before the outermost transaction of the GUI thread starts
// (it may have to wait for another workstation) and with false when it ends.
void setTransactionBusyHook(std::function<void(bool busy)> hook);

// Statements sent through this layer since the last reset, in the whole
// process: every execution (BEGIN, COMMIT and ROLLBACK included) and,
// separately, every prepare and every release of a prepared statement (on
// PostgreSQL each of these a round trip of its own: PREPARE, DEALLOCATE); and
// the transactions that transact() ran again, and the single statements run
// again, after the server ended them.
struct StatementCounts {
    qint64 executed = 0;
    qint64 prepared = 0;
    qint64 rerun = 0;
    qint64 freed = 0;
};
StatementCounts statementCounts();
void resetStatementCounts();
void countRerun();

// Opens (or re-opens) the named connection with the given settings, as a new
// connection when the named one is of the other engine.
// Throws DbError on failure; the connection is left closed then.
QSqlDatabase openConnection(const ConnectionSettings &settings, const QString &connectionName);

Driver driverOf(const QSqlDatabase &db);

// Opens a lost (or closed) connection again with the settings it was opened
// with; throws DbError (Kind::ConnectionLost) when that fails or when a
// transaction is open on it, which then fails as a whole.
void reopenIfLost(const QSqlDatabase &db);

using Binds = std::initializer_list<std::pair<const char *, QVariant>>;

// A prepared statement on one connection; every value is bound, never pasted.
// Errors throw DbError. A connection found lost is opened again before the
// statement is prepared, unless a transaction is open on it. Outside a
// transaction, a statement that the server ends for a deadlock or a
// serialization failure has changed nothing and is run again (see
// transactionAttempts), within about lockWaitMs() in all.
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
    QSqlDatabase m_db;
    QSqlQuery m_query;
    QString m_statement;
    bool m_prepared = false;
};

// Runs a statement and returns the number of rows it changed.
int execute(const QSqlDatabase &db, const QString &statement, Binds binds = {});
// Runs a select and returns the first column of its first row (invalid when none).
QVariant scalar(const QSqlDatabase &db, const QString &statement, Binds binds = {});

// All or nothing: rolls back unless commit() was called. SQLite takes the write
// lock at once (BEGIN IMMEDIATE) so two workstations cannot both read-then-write.
// On PostgreSQL a failed statement ends the whole transaction at once: later
// statements of it are refused until the outermost guard goes.
// When the connection to PostgreSQL goes while COMMIT is under way, the
// server may have committed all the same: commit() connects again and asks
// it. Committed, it returns as after any commit; rolled back, it throws the
// lost connection; when the server cannot tell, it throws Kind::CommitUnknown
// with a message naming the transaction's bill (nameTransactionBill).
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// What a transaction does to the bill it names: the message given when the
// outcome of its commit cannot be learnt says what is not known.
enum class BillAction { Save, Approval, Reversal };

// Names the bill that the outermost transaction open on `db` stores (or
// approves, or reverses), by its number as its list shows it, for the message
// given when the outcome of its commit cannot be learnt. The first name given
// to a transaction counts; outside a transaction it does nothing.
void nameTransactionBill(const QSqlDatabase &db, const QString &billNo, BillAction action = BillAction::Save);

// A save whose commit ended in Kind::CommitUnknown is remembered, with its
// transaction and its bill's number, until its outcome is learnt. The save
// pressed again asks for the same number and finds it taken: called then
// (inside the new transaction), this asks the server how the first one ended.
// Stored: it throws Kind::AlreadySaved ("单据X已保存"), so the bill is not
// posted twice. Rolled back: the number is another bill's and it returns.
// Not to be learnt still: it throws Kind::CommitUnknown again.
void refuseRepeatedSave(const QString &billNo);

// True while a Transaction guard is open on this connection (in this thread).
bool inTransaction(const QSqlDatabase &db);

// Runs `done` once the outermost transaction open on `db` has committed; a
// rollback forgets it. Outside a transaction it runs at once. Of several
// waiters with the same non-null `tag` in one transaction only the first runs.
void afterCommit(const QSqlDatabase &db, std::function<void()> done, const void *tag = nullptr);

// Runs work() in one transaction and commits it. When the server ends the
// transaction for a deadlock or a serialization failure, work() runs again from
// its start, so it must begin from its inputs each time. Inside an outer
// transaction it simply joins it: only the outermost one can be run again.
template <class Work>
auto transact(const QSqlDatabase &db, Work &&work) -> decltype(work())
{
    const bool outermost = !inTransaction(db);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                tx.commit();
                return;
            } else {
                auto result = work();
                tx.commit();
                return result;
            }
        } catch (const DbError &e) {
            if (!outermost || !e.retryable())
                throw;
            if (attempt >= transactionAttempts)
                throw DbError(retriesExhaustedMessage(), e.kind(), e.detail());
            countRerun();
        }
    }
}

// Identity value of the row just inserted by `sql` into `table`.
qlonglong lastInsertKey(Sql &sql);

} // namespace okv
