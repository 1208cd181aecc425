#pragma once
// Connections of the database layer: which engine, opening a connection with
// its session settings, and opening a lost one again. The limits of a
// PostgreSQL link are in PostgresLink.h, replacing a named connection in
// ConnectionNames.h.

#include "DbErrors.h"

#include <QSqlDatabase>
#include <QString>

#include <functional>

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
    // PostgreSQL: a connection of the restore that holds the database, let
    // in where every other session of the program is refused.
    bool ofTheRestore = false;
    // A writable session, asked for by name where nothing of the program's
    // own runs on it: the set-up tool, the tests' fixtures, the restore's and
    // the backup tools' own sessions, which write alone. Any other connection
    // is a program connection, the office's session: on PostgreSQL read-only
    // outside a transaction (default_transaction_read_only, set when the
    // session begins), so that nothing it writes passes the write gate of a
    // Transaction: a write outside one is refused by the server and run
    // again inside one (Sql). Its transactions begin READ WRITE unless the
    // server's own setting (postgresql.conf, ALTER SYSTEM, ALTER DATABASE or
    // ROLE) is read-only. SQLite has no such session; with lone writes
    // refused (refuseLoneWritesForTesting) its statements are checked instead.
    bool writable = false;
};

// How long a statement waits for rows another connection holds before it
// fails with Kind::LockTimeout (PostgreSQL lock_timeout, SQLite busy timeout).
// Applies to connections opened afterwards.
int lockWaitMs();
void setLockWaitMs(int ms);
// PostgreSQL: how long a statement outside a transaction waits for a lock
// before the database layer asks whether a restore or an upgrade holds the
// database (then named at once) and, when none does, runs it again, within
// lockWaitMs() in all. Only a change of a table's structure makes a read wait.
int loneLockWaitMs();

// Opens (or re-opens) the named connection with the given settings, as a new
// connection when the named one is of the other engine.
// Throws DbError on failure; the connection is left closed then.
QSqlDatabase openConnection(const ConnectionSettings &settings, const QString &connectionName);

Driver driverOf(const QSqlDatabase &db);

// What a workstation is told when a restore holds its database.
QString restoreUnderWayMessage();
// What a workstation is told when an upgrade holds its database.
QString upgradeUnderWayMessage();
// What a workstation is told when its database does not accept connections
// and no restore holds it: its administrator closed it.
QString closedDatabaseMessage();
// The error of an action that met the database held (`hold` not None):
// Kind::ConnectionLost, the hold, and the sentence above that names it.
DbError heldError(DbError::Hold hold, const QString &detail = QString());

// What a workstation is told when its database refuses it as not accepting
// connections and the server's catalogue cannot be asked why.
QString closedOrRefusedMessage();

enum class Closing {
    NotClosed, // open, missing, or refused for another reason (the login, the server)
    Closed,    // closed by its administrator (pg_database.datallowconn false)
    NotKnown,  // refused as not accepting connections; the catalogue not to be asked
};
// PostgreSQL: whether the database of `settings` is closed to connections,
// as the server's catalogue says over a connection of its own to the
// server's database "postgres" or, where the role may not connect there,
// "template1". Asked only when the server refuses the database itself as
// not accepting connections: every other refusal is NotClosed.
Closing databaseClosed(const ConnectionSettings &settings, int connectTimeoutSeconds = 3);
// PostgreSQL: whether the server asks the user of `settings` for a password
// that `settings` does not give (libpq's PQconnectionNeedsPassword).
bool passwordWanted(const ConnectionSettings &settings);

// Begins a transaction that reads one snapshot of the database and writes
// nothing (PostgreSQL: repeatable read, read only; SQLite: a plain BEGIN,
// whose snapshot is taken at the first read), ended by the caller's ROLLBACK.
// Like every transaction of the program it takes the write gate: while a
// restore or an upgrade holds the database it is refused at once, naming it.
// Throws DbError.
void beginReadSnapshot(const QSqlDatabase &db);

// Runs when reopenIfLost has opened a session again, before it is used; a
// DbError it throws refuses the session, which is closed again. (A first
// opening is checked by its caller.) Empty: none.
void setSessionCheck(std::function<void(const QSqlDatabase &db)> check);

// Opens a lost (or closed) connection again with the settings it was opened
// with; throws DbError (Kind::ConnectionLost) when that fails or when a
// transaction is open on it, which then fails as a whole. While a restore
// or an upgrade holds the database, the sentence says so.
void reopenIfLost(const QSqlDatabase &db);

} // namespace okv
