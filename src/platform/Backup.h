#pragma once
// Whole-database backup to a file and restore from one, on both engines.
// SQLite copies the database file (VACUUM INTO) and swaps a checked copy in by
// a rename; PostgreSQL runs pg_dump and pg_restore of postgresql-client as
// child processes, without a shell, the password only in their environment.
// What makes a file a backup of this program (its tables, its version) the
// caller decides; this layer only says whether the file is a sound one.

#include "Database.h"

#include <QMap>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <stdexcept>

namespace okv::backup {

class Failure : public std::runtime_error {
public:
    enum class Kind {
        Failed,     // the backup or restore could not be done; nothing was changed
        NotABackup, // the chosen file is no sound backup
        Foreign,    // a sound database, but not one of this program
    };
    Failure(Kind kind, const QString &message, const QString &detail = QString());
    Kind kind() const { return m_kind; }
    // A Chinese sentence of ours; detail() is the tool's or the database's own
    // text, never a password.
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
};

// For tests: `hook` runs after each step of a restore with the step's name
// ("copied", "kept", "swapped", "reopened" of an SQLite file; the caller's own steps on a
// server); it may end the process to stand for a crash there. Empty: none.
void setStepHook(std::function<void(const QString &step)> hook);
void afterStep(const QString &step);

// What an SQLite backup or restore is doing, for the wait shown meanwhile:
// copying the database (`done` of `total` bytes written) or checking the copy.
struct Progress {
    enum class Step { Copying, Checking };
    Step step = Step::Copying;
    qint64 done = 0;
    qint64 total = 0;
};
// `hook` receives the progress of backupSqlite and restoreSqlite on the
// thread that runs them: when the copying starts and ends, at most every
// tenth of a second between, and when the check starts. It runs while the
// engine works on the database and must not use a connection. Empty: none.
void setProgressHook(std::function<void(const Progress &)> hook);

// For tests: `hook` receives each statement that this layer runs on a copy
// of an SQLite file it wrote or took in (the checks of a backup or restore).
// Empty: none.
void setCopyStatementHook(std::function<void(const QString &statement)> hook);

// At start-up, before the database is opened: an SQLite restore that was cut
// short is finished (its file swapped in and sound) or undone (the file found
// damaged); a file that cannot be checked now, or whose log another program
// may hold, is left with the old one for a later start. A server's database
// that such a restore had taken is given back. What restores cut short left
// behind (their copies, a server's scratch databases, work folders) is
// removed, unless a restore that still runs owns it. Never throws.
void recoverInterruptedRestore(const ConnectionSettings &settings);

// True when the host part of `serverName` ("host" or "host:port") is this
// machine's name or one of its addresses, compared exactly.
bool isThisMachine(const QString &serverName);

// --- SQLite -------------------------------------------------------------------

// Writes a copy of the database open on `db` to `target` (a file there is
// replaced): VACUUM INTO a new file beside the target, checked as far as a
// file the engine has just written needs (its length, quick_check), then
// renamed onto it. Throws Failure; `target` is then as it was.
void backupSqlite(const QSqlDatabase &db, const QString &target);

// How the program lets go of its database file and takes it up again.
struct Reconnect {
    std::function<void()> closeAll;  // closes every connection the program holds on the file
    std::function<void()> reopenAll; // opens them again; throws when the database cannot be used
};

// Replaces the database file `dbFile` by the backup `backupFile`. The backup is
// copied beside the database and checked (opens as SQLite, is as long as its
// pages, passes quick_check, each index as many entries as its table has
// rows); `prepare` then gets a connection to that copy and refuses
// it (throws) or makes it ready (an upgrade, say). Then every connection is
// closed; a -wal, -shm or -journal still beside the database means another
// program has it open, and the restore is refused. Otherwise the old file
// gets a second name (a hard link), the copy is renamed onto the database in
// one step and the connections reopened; when that fails the old file comes
// back and is reopened. Throws Failure; the database is then as it was. A
// restore cut short anywhere leaves a database file, old or restored, which
// recoverInterruptedRestore settles.
void restoreSqlite(const QString &dbFile, const QString &backupFile,
                   const std::function<void(const QSqlDatabase &copy)> &prepare, const Reconnect &reconnect);

// --- PostgreSQL ---------------------------------------------------------------

// Where a PostgreSQL database is and who logs in.
struct Server {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;
    static Server of(const QSqlDatabase &db);
    // The same database as settings to open a connection with.
    ConnectionSettings settings() const;
};

// pg_dump and pg_restore are the newest installed (/usr/lib/postgresql/NN/bin,
// the PATH). One older than the server is refused before anything starts:
// the sentence naming both versions and the client package, empty when
// `clientMajor` (0: not known) is not older than `serverMajor`.
QString clientRefusal(const QString &tool, int clientMajor, int serverMajor);
// The same for the newest pg_dump and pg_restore installed and the server's
// version, asked over a connection; throws Failure when it cannot connect.
QString clientRefusal(const Server &server);
// For tests: the folders looked in for pg_dump and pg_restore instead of the
// usual ones; empty: the usual ones.
void setClientFolders(const QStringList &folders);

// pg_dump in its custom format into a new file beside `target`, checked as a
// restore would check it, then renamed onto `target`. Throws Failure.
void backupPostgres(const Server &server, const QString &target);

// The tables an archive holds in the schema public, each with its columns,
// after checking that it reads whole. Throws Failure (NotABackup).
QMap<QString, QStringList> archiveTables(const QString &archive);

// The rows an archive holds for one table, each as its column texts (NULL as
// an empty text).
QList<QStringList> archiveRows(const QString &archive, const QString &table);

// pg_restore --clean --if-exists --single-transaction of the archive into the
// server's database: all of it or nothing. It waits for other sessions'
// transactions on the tables it replaces, but gives up (and changes nothing)
// once it has waited `lockWaitMs` for one lock. Throws Failure.
void restorePostgres(const Server &server, const QString &archive, int lockWaitMs);

// A server's database taken from every other session for a restore: new
// connections to it are refused and the open ones ended, so that a bill
// another workstation saves was either stored before or is told it was not.
// One restore of a database at a time: another is refused ("另一个恢复正在进行，
// 数据库没有改动"). The end of the scope gives the database back, whatever
// happened; a restore that ended midway leaves it to the next start or
// restore (recoverInterruptedRestore). Needs the database's owner (or a
// superuser) and a connection to the server's database "postgres".
class ServerHold {
public:
    // Throws Failure; the database is then as it was. Reports the step
    // "database taken".
    explicit ServerHold(const Server &server);
    ~ServerHold();
    ServerHold(const ServerHold &) = delete;
    ServerHold &operator=(const ServerHold &) = delete;
    // A connection to the server outside the database, for what the restore
    // asks the server meanwhile (a role's rights, other databases).
    QSqlDatabase server() const;
    // restorePostgres into the held database: its pg_restore is let in, and
    // whoever came in with it is ended before it changes anything.
    void restore(const QString &archive, int lockWaitMs);

private:
    friend struct HoldAdmission;
    void endOtherSessions(const QList<int> &keep);
    void setAllowConnections(bool allow);
    void giveBack() noexcept;

    Server m_server;
    QString m_keeper; // on "postgres": alters the database, holds the one-restore lock
    QString m_guard;  // in the database, from before it was closed
    int m_guardPid = 0;
    bool m_closed = false;
};

// The scratch databases a restore makes on the server are named by this
// prefix and 16 hexadecimal digits; the restore keeps a connection to its
// own open from creation to drop, so that one without connections is left
// over from a restore that ended midway.
inline const QString scratchDatabasePrefix = QStringLiteral("okv_restore_");
// Opens the database again to connections when a restore that ended midway
// left it closed (none runs now). False when the server's database
// "postgres" could not be reached. Never throws.
bool openLeftClosedDatabase(const Server &server, int connectTimeoutSeconds = 8);

// Drops this user's scratch databases that no session is connected to.
// Never throws.
void dropLeftScratchDatabases(const Server &server, int connectTimeoutSeconds = 8);

// A QTemporaryDir template for a restore's work folder (whole archives),
// named after this process so that a later cleanup can tell whether it is alive.
QString restoreWorkFolderTemplate();
// Removes the work folders of restores whose process has ended.
void removeLeftWorkFolders();

} // namespace okv::backup
