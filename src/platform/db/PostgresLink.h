#pragma once
// What a PostgreSQL connection carries beyond DbConnections.h: the limits of a
// link that goes quiet, and the server versions the program works with.

#include <QSqlDatabase>
#include <QString>

namespace okv {

// How long a PostgreSQL link may stay silent before it counts as lost, on
// both ends: this side's TCP keepalives and user timeout (unanswered data),
// the server's own, and how long the server lets a session sit idle inside a
// transaction before it ends the session, its locks with it (a workstation
// that went quiet mid-save); that one is never longer than
// idleInTransactionLimitMs(). Applies to connections opened afterwards.
struct LinkLimits {
    int keepaliveIdleSeconds = 10;
    int keepaliveIntervalSeconds = 5;
    int keepaliveCount = 3;
    int userTimeoutMs = 30000;
    int idleInTransactionMs = 30000;
};
LinkLimits linkLimits();
// The longest a session may sit idle inside a transaction: four fifths of
// lockWaitMs(), so that a colleague waiting for its rows outlasts it.
int idleInTransactionLimitMs();
void setLinkLimits(const LinkLimits &limits);

// The libpq connect options of every PostgreSQL connection: the connect
// timeout, the link limits above, the search path (public alone), and the
// program's name and version as the session's application_name, by which an
// upgrade names the sessions it waits for. Nothing in them makes a session read-only: a start-up option
// would hide the server's own setting from the session (startSession).
// `ofTheRestore`: a restore's own session, named "oskavel-restore-" first,
// so that it is told apart from the program's where sessions are listed.
QString postgresConnectOptions(int connectTimeoutSeconds = 8, bool ofTheRestore = false);
// The same limits for a program of postgresql-client (pg_dump, pg_restore):
// this side's as libpq keywords for its connection string, the server's as
// its start-up options (PGOPTIONS).
QString linkKeywords();
QString linkServerOptions();

// A restore holds the database through a session-level advisory lock that
// its keeper takes in the server's database "postgres", keyed by this number
// and the database's oid (ServerHold). A session of the program that finds
// its database held lets go at once; the hold ends with the keeper's session,
// however the restoring program ends.
inline constexpr qint64 restoreLockClass = 1330337364;
// Inside the database the hold is a second advisory lock, (restoreLockClass,
// writeGateKey), that the restore's guard holds exclusively from the moment it
// takes the database until the restore ends. Every transaction of the program
// takes it shared at its BEGIN and is refused at once when it cannot, so no
// session of any role stores anything into a held database, whether or not
// the restoring role may see and end it; a transaction begun earlier is
// waited for.
inline constexpr int writeGateKey = 2;
// An upgrade holds the database as a restore does, and its keeper also holds
// the lock of this number and the oid: a session refused then is told that
// the database is being upgraded.
inline constexpr qint64 upgradeLockClass = 1330337365;

// The oldest PostgreSQL server the program works with.
inline constexpr int oldestServerMajor = 12;

// The major version of the PostgreSQL server `db` is open on (15 for 15.4);
// 0 for SQLite or a closed connection.
int serverMajor(const QSqlDatabase &db);

} // namespace okv
