#pragma once
// What the files of the backup layer (BackupCommon, BackupFiles, SqliteChecks,
// SqliteBackup, PostgresTools, ToolWatch, ArchiveListing, ServerHold,
// BackupRecovery)
// share among themselves beyond their public headers. Grouped by the file
// that defines it.

#include "ArchiveListing.h"
#include "BackupCommon.h"
#include "BackupRecovery.h"
#include "PostgresTools.h"
#include "ServerHold.h"
#include "SqliteBackup.h"
#include "platform/db/Database.h"
#include "platform/db/NativeHandle.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLockFile>
#include <QProcess>
#include <QSqlError>

#include <optional>
#include <sqlite3.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace okv::backup {

namespace detail {

// BackupCommon.cpp

// 16 hexadecimal digits, new each time.
QString uniqueTag();
std::function<void(const QString &)> &copyStatementHook();
// Hands the progress hook what an SQLite backup or restore is doing.
void report(Progress::Step step, qint64 done = 0, qint64 total = 0);

// BackupFiles.cpp

QString stepFileBeside(const QString &path, const QString &what, const QString &tag = uniqueTag());
QMap<QString, QString> stepFilesBeside(const QString &path, const QString &what);
bool syncToDisk(const QString &path);
void syncFolderOf(const QString &file);
bool renameOver(const QString &from, const QString &to);
extern const QStringList companionSuffixes;
void removeCompanions(const QString &file);
void removeWithCompanions(const QString &file);
bool hasCompanions(const QString &file);
bool openElsewhere(const QString &dbFile);
void removeLeftBackups(const QString &folder);

// Held by a restore of an SQLite file while it runs. A lock whose process has
// ended is free again, however old: that restore's files are leftovers.
class RestoreLock {
public:
    explicit RestoreLock(const QString &dbFile)
        : m_lock(QFileInfo(dbFile).absoluteDir().filePath(QLatin1Char('.') + QFileInfo(dbFile).fileName()
                                                          + QLatin1String(".restore.lock")))
    {
        m_lock.setStaleLockTime(0);
    }
    bool take() { return m_lock.tryLock(0); }

private:
    QLockFile m_lock;
};

// The new file a backup is written to beside its target, held (flock) while
// the backup runs and removed unless taken; leftovers of backups that ended
// midway go first.
class BackupFile {
public:
    explicit BackupFile(const QString &target)
    {
        removeLeftBackups(QFileInfo(target).absolutePath());
        for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
            m_path = stepFileBeside(target, QStringLiteral("backup"));
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"),
                              QString::fromLocal8Bit(std::strerror(errno)));
            // Another backup's cleanup may have taken it before the lock:
            // then the name no longer leads to this file.
            struct stat byName {}, held {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
                && ::stat(QFile::encodeName(m_path).constData(), &byName) == 0 && held.st_ino == byName.st_ino
                && held.st_dev == byName.st_dev)
                m_fd = fd;
            else
                ::close(fd);
        }
        if (m_fd < 0)
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"));
    }
    ~BackupFile()
    {
        if (!m_taken)
            removeWithCompanions(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupFile(const BackupFile &) = delete;
    BackupFile &operator=(const BackupFile &) = delete;
    const QString &path() const { return m_path; }
    void take() { m_taken = true; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_taken = false;
};

// SqliteChecks.cpp

// A connection of its own to an SQLite file, gone when the scope ends.
class FileConnection {
public:
    // `busyWaitMs`: how long a statement waits for another connection's lock;
    // `options`: the driver's connect options beside it (QSQLITE_OPEN_READONLY …).
    explicit FileConnection(const QString &file, int busyWaitMs = -1, const QString &options = QString())
        : m_name(QStringLiteral("okv_backup_") + uniqueTag())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        QStringList set;
        if (busyWaitMs >= 0)
            set << QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyWaitMs);
        if (!options.isEmpty())
            set << options;
        db.setConnectOptions(set.join(QLatin1Char(';')));
        if (!db.open())
            throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                          db.lastError().text());
        // What the file's own schema holds (a CHECK, a DEFAULT, an index)
        // calls no function that could reach beyond the row it is about.
        QSqlQuery(db).exec(QStringLiteral("PRAGMA trusted_schema = OFF"));
        if (copyStatementHook()) {
            if (sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*"))
                sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &FileConnection::traced, nullptr);
        }
    }
    ~FileConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    static int traced(unsigned, void *, void *statement, void *)
    {
        if (copyStatementHook())
            copyStatementHook()(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
        return 0;
    }

    QString m_name;
};

void checkSqliteFile(const QSqlDatabase &db, Failure::Kind kind);
enum class FileCheck { Sound, Damaged, NotChecked };
FileCheck checkRestoredFile(const QString &dbFile);

// PostgresTools.cpp

struct ToolResult {
    bool ok = false;
    QByteArray output;
    QString errors;
};
QProcessEnvironment toolEnvironment(const Server *server, const QString &appName = QString(), int major = 0);
int requireClientFor(const Server &server, const QString &tool, const QSqlDatabase *asked = nullptr);
// Runs the tool to its end; a `watch` given owns its 停止 (ToolWatch), else
// a 停止 ends the tool and throws the stopped failure.
// `onOutput`: hears the tool's output as it comes, which is then not kept.
ToolResult runTool(const QString &name, const QStringList &arguments, const QProcessEnvironment &env,
                   bool keepOutput, const std::function<void(QProcess &)> &watch = {},
                   const std::function<void(const QByteArray &)> &onOutput = {});
QString notABackupMessage();
// What a backup or restore ended by its 停止 says.
QString stoppedMessage();
// pg_restore --clean --if-exists --single-transaction of the archive into the
// server's database under the name `appName`, `watch` owning it (runTool);
// `list`: a file of the entries to restore (Archive::restoreList), empty: all.
ToolResult runRestoreTool(const Server &server, const QString &archive, const QString &appName, int major,
                          const std::function<void(QProcess &)> &watch, const QString &list = QString());

// ToolWatch.cpp

// pg_restore run and watched from connections of ours, found by the name it
// runs under (it sets lock_timeout to 0 for its session): the one watch of the
// scratch restore and of the held one. It ends the tool on 停止 and once it
// has waited the lock wait for one lock; the hold ends it for reasons of its
// own. Ending it is always the same, and comes before whatever the caller
// lets go next: its session terminated (a cancel that reaches a session
// between two statements is ignored) and waited gone, its process killed.
// What the failure then says is decided by the database: "没有改动" only
// when the tool's transaction did not go in.
class ToolWatch {
public:
    enum class End { No, Stopped, LockWait, HoldLost, NotLetIn };
    struct Look {
        bool answered = false; // false: the connection asked did not answer
        int tool = 0;          // the tool's session in the database, 0 before it came
        bool blocked = false;  // it waits for a lock
        bool stays = true;     // the session asked after is still there
    };
    ToolWatch(const Server &server, int lockWaitMs);
    const QString &appName() const { return m_appName; }
    // Where the tool's session is looked at and ended from; `spare` when
    // `ask` does not answer (an invalid one: none).
    void askThrough(const QSqlDatabase &ask, const QSqlDatabase &spare = QSqlDatabase());
    // One question: the tool's session, whether it waits for a lock, and
    // whether the session `stays` (0: none asked after) is still there.
    Look look(int stays = 0) const;
    // 停止 and the lock wait; `counts`: whether a wait of the tool counts now.
    void watch(QProcess &p, const Look &seen, bool counts);
    void end(QProcess &p, End why);
    End ended() const { return m_end; }
    // `list`: as runRestoreTool's.
    ToolResult run(const QString &archive, int major, const std::function<void(QProcess &)> &tick,
                   const QString &list = QString());
    // The tables of the database as it stands, to tell afterwards whether the
    // tool's transaction went in (it makes every table anew); nothing when
    // `inDatabase` does not answer.
    static std::optional<QString> tablesOf(const QSqlDatabase &inDatabase);
    void noteTablesBefore(const std::optional<QString> &tables) { m_before = tables; }
    // Returns when the restore stands: the tool ended well, or its
    // transaction went in however it ended (`tablesAfter` differ from those
    // noted before). Throws the failure of how it ended otherwise;
    // `detail`: what kept the tool out (End::NotLetIn).
    void settle(const ToolResult &r, const std::optional<QString> &tablesAfter, const QString &detail = QString()) const;

private:
    Server m_server;
    int m_lockWaitMs;
    QString m_appName;
    QSqlDatabase m_ask;
    QSqlDatabase m_spare;
    End m_end = End::No;
    QElapsedTimer m_waiting;
    std::optional<QString> m_before;
};

// ServerHold.cpp

QString quotedName(const QString &name);
extern const QString maintenanceDatabase;
bool takeRestoreLock(const QSqlDatabase &keeper, const QString &database, bool *found = nullptr);

} // namespace detail

} // namespace okv::backup
