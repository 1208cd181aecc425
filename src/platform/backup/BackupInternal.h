#pragma once
// What the files of the backup layer (BackupCommon, BackupFiles, SqliteChecks,
// SqliteBackup, PostgresTools, ToolWatch, ArchiveListing, ServerHold,
// BackupRecovery)
// share among themselves beyond their public headers. Grouped by the file
// that defines it.

#include "ArchiveRows.h"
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
// The major version of the newest `tool` installed; 0 when none answers.
int installedMajor(const QString &tool);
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
// ServerHold.cpp

QString quotedName(const QString &name);
extern const QString maintenanceDatabase;
bool takeRestoreLock(const QSqlDatabase &keeper, const QString &database, bool *found = nullptr);

} // namespace detail

} // namespace okv::backup
