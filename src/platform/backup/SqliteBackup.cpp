// The SQLite backup (VACUUM INTO a checked copy) and restore (a checked
// private copy's rows put in place of the database's).
#include "SqliteBackup.h"

#include "BackupInternal.h"
#include "BackupStop.h"
#include "platform/db/NativeHandle.h"
#include "platform/db/SqliteWait.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QScopeGuard>
#include <QStorageInfo>
#include <QTemporaryDir>
#include <QUrl>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <optional>
#include <unistd.h>

namespace okv::backup {

using namespace detail;

namespace {

// Reports the copying at most every tenth of a second.
class CopyProgress {
public:
    explicit CopyProgress(qint64 total) : m_total(total)
    {
        report(Progress::Step::Copying, 0, m_total);
        m_since.start();
    }
    bool due() const { return m_since.elapsed() >= 100; }
    void at(qint64 done)
    {
        if (!due())
            return;
        report(Progress::Step::Copying, done, m_total);
        m_since.restart();
    }
    void done() { report(Progress::Step::Copying, m_total, m_total); }

private:
    qint64 m_total;
    QElapsedTimer m_since;
};

// A log beside the database that no connection holds any more (its program
// ended without closing the file) is played into the file and removed, as
// SQLite does when the last connection closes: a connection of ours opens
// the file, reads and closes. A log that stays belongs to a connection of
// another program. False then.
bool logLetGo(const QString &dbFile)
{
    if (!hasCompanions(dbFile))
        return true;
    try {
        FileConnection c(dbFile, 1000);
        QSqlQuery(c.db()).exec(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const Failure &) {
    }
    return !hasCompanions(dbFile);
}

// The backup's moment is kept in the copy's header (the field SQLite leaves
// to the application) as seconds since this moment: 32 bits hold them until 2068.
const QDateTime momentEpoch(QDate(2000, 1, 1), QTime(0, 0), Qt::UTC);

} // namespace

QDateTime sqliteBackupMoment(const QSqlDatabase &copy)
{
    QSqlQuery q(copy);
    if (!q.exec(QStringLiteral("PRAGMA user_version")) || !q.next() || q.value(0).toLongLong() <= 0)
        return QDateTime();
    return momentEpoch.addSecs(q.value(0).toLongLong()).toLocalTime();
}

void backupSqlite(const QSqlDatabase &db, const QString &target)
{
    clearStopRequest();
    if (!QFileInfo(target).absoluteDir().exists())
        throw Failure(Failure::Kind::Failed, QStringLiteral("备份文件所在的文件夹不存在"));
    BackupFile copy(target);
    QDateTime taken;
    try {
        // The copy holds the pages in use; how far it has come, its length.
        const qint64 total = scalar(db, QStringLiteral("select (c.page_count - f.freelist_count) * s.page_size from "
                                                       "pragma_page_count() c, pragma_freelist_count() f, "
                                                       "pragma_page_size() s"))
                                 .toLongLong();
        CopyProgress progress(total);
        struct Watch {
            sqlite3 *handle;
            CopyProgress *progress;
            QString path;
            static int step(void *self)
            {
                auto *w = static_cast<Watch *>(self);
                if (w->progress->due())
                    w->progress->at(QFileInfo(w->path).size());
                return 0;
            }
            ~Watch()
            {
                if (handle)
                    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            }
        } watch{nativeHandle<sqlite3>(db, "sqlite3*"), &progress, copy.path()};
        if (watch.handle)
            sqlite3_progress_handler(watch.handle, 10000, &Watch::step, &watch);
        taken = QDateTime::currentDateTimeUtc();
        // An empty file is one that VACUUM INTO may write.
        Sql vacuum(db, QStringLiteral("VACUUM INTO :file"));
        vacuum.exec({{"file", copy.path()}});
        progress.done();
    } catch (const DbError &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"), e.detail());
    }
    {
        FileConnection c(copy.path());
        // When the copy's snapshot began, for a restore to tell whose work it takes away.
        QSqlQuery stamp(c.db());
        if (!stamp.exec(QStringLiteral("PRAGMA user_version = %1").arg(momentEpoch.secsTo(taken))))
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"), stamp.lastError().text());
        checkSqliteFile(c.db(), Failure::Kind::Failed);
    }
    if (!renameOver(copy.path(), target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    copy.take();
}

namespace {

std::function<qint64(const QString &)> &freeSpaceHook()
{
    static std::function<qint64(const QString &)> hook;
    return hook;
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / 1048576.0, 'f', 1);
}

// What a copy of the backup that SQLite could not make says, by SQLite's code.
Failure copyFailure(int code, const QString &detail, const QString &wal)
{
    switch (code & 0xff) {
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return Failure(Failure::Kind::NotABackup, notABackupMessage(), detail);
    case SQLITE_FULL:
        return Failure(Failure::Kind::Failed,
                       QStringLiteral("复制备份文件时临时文件夹所在的磁盘已满，恢复被取消，数据库没有改动"), detail);
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return Failure(Failure::Kind::Failed,
                       QStringLiteral("备份文件正被其他程序写入，无法读取，恢复被取消，数据库没有改动"), detail);
    case SQLITE_NOMEM:
        return Failure(Failure::Kind::Failed, QStringLiteral("复制备份文件时内存不足，恢复被取消，数据库没有改动"), detail);
    case SQLITE_CANTOPEN:
    case SQLITE_READONLY:
        // Read-only, SQLite still needs the log's index beside a -wal.
        if (!wal.isEmpty())
            return Failure(Failure::Kind::Failed,
                           QStringLiteral("无法读取备份文件旁的日志文件 %1（它属于备份文件），恢复被取消，数据库没有改动").arg(wal),
                           detail);
        [[fallthrough]];
    default:
        return Failure(Failure::Kind::Failed, QStringLiteral("无法读取备份文件，恢复被取消，数据库没有改动"), detail);
    }
}

QString sqliteText(sqlite3 *db, int code)
{
    const QString said = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString();
    const QString meaning = QString::fromUtf8(sqlite3_errstr(code));
    return said.isEmpty() || said == meaning ? meaning : said + QStringLiteral(" (") + meaning + QLatin1Char(')');
}

// The backup read once, through SQLite and read-only, into the new file
// `copy`: a -wal beside it (a file manager's copy of an open database) gives
// its committed rows, as SQLite reads them.
void copyBackup(const QString &backupFile, const QString &copy)
{
    const QString wal = backupFile + QStringLiteral("-wal");
    const QString shm = backupFile + QStringLiteral("-shm");
    const bool walThere = QFileInfo::exists(wal);
    const bool shmThere = QFileInfo::exists(shm);
    if (walThere) {
        QFile f(wal);
        if (!f.open(QIODevice::ReadOnly))
            throw copyFailure(SQLITE_CANTOPEN, f.errorString(), wal);
    }
    const qint64 need = QFileInfo(backupFile).size() + (walThere ? QFileInfo(wal).size() : 0);
    const QString folder = QFileInfo(copy).absolutePath();
    const qint64 room = freeSpaceHook() ? freeSpaceHook()(folder) : QStorageInfo(folder).bytesAvailable();
    if (room >= 0 && need > room)
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("临时文件夹 %1 所在的磁盘空间不足：复制备份文件需要 %2 MB，只剩 %3 MB，恢复被取消，数据库没有改动")
                          .arg(folder, megabytes(need), megabytes(room)));
    sqlite3 *from = nullptr;
    sqlite3 *to = nullptr;
    {
        const auto closeBoth = qScopeGuard([&] {
            sqlite3_close_v2(from);
            sqlite3_close_v2(to);
        });
        int rc = sqlite3_open_v2(QFile::encodeName(backupFile).constData(), &from, SQLITE_OPEN_READONLY, nullptr);
        if (rc != SQLITE_OK)
            throw copyFailure(rc, sqliteText(from, rc), walThere ? wal : QString());
        sqlite3_extended_result_codes(from, 1);
        sqlite3_busy_timeout(from, lockWaitMs());
        // A file cut short reads its missing pages as zeros; its log, when it
        // has one, completes it.
        if (!walThere) {
            sqlite3_stmt *q = nullptr;
            rc = sqlite3_prepare_v2(from, "select page_count * page_size from pragma_page_count(), pragma_page_size()", -1,
                                    &q, nullptr);
            if (rc == SQLITE_OK)
                rc = sqlite3_step(q);
            const qint64 pages = rc == SQLITE_ROW ? sqlite3_column_int64(q, 0) : -1;
            if (pages < 0)
                rc = sqlite3_extended_errcode(from);
            sqlite3_finalize(q);
            if (pages < 0)
                throw copyFailure(rc, sqliteText(from, rc), QString());
            if (pages != QFileInfo(backupFile).size())
                throw Failure(Failure::Kind::NotABackup, notABackupMessage(), QStringLiteral("文件不完整"));
        }
        rc = sqlite3_open_v2(QFile::encodeName(copy).constData(), &to, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            throw copyFailure(rc, sqliteText(to, rc), QString());
        sqlite3_extended_result_codes(to, 1);
        sqlite3_backup *b = sqlite3_backup_init(to, "main", from, "main");
        if (!b) {
            rc = sqlite3_extended_errcode(to);
            throw copyFailure(rc, sqliteText(to, rc), walThere ? wal : QString());
        }
        CopyProgress progress(need);
        do {
            rc = sqlite3_backup_step(b, 1024);
            const qint64 pages = sqlite3_backup_pagecount(b);
            if (pages > 0)
                progress.at(need * (pages - sqlite3_backup_remaining(b)) / pages);
        } while (rc == SQLITE_OK);
        const int finished = sqlite3_backup_finish(b);
        if (rc != SQLITE_DONE)
            throw copyFailure(rc, sqliteText(to, rc), walThere ? wal : QString());
        if (finished != SQLITE_OK)
            throw copyFailure(finished, sqliteText(to, finished), walThere ? wal : QString());
        progress.done();
        // In the rollback journal, as every backup of the program's: attached
        // read-only, it needs nothing beside it.
        rc = sqlite3_exec(to, "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
        if (rc != SQLITE_OK)
            throw copyFailure(rc, sqliteText(to, rc), QString());
    }
    // What reading a file of the write-ahead log made beside it, nobody else
    // holding it, goes again.
    if (!openElsewhere(backupFile)) {
        if (!walThere && QFileInfo::exists(wal) && QFileInfo(wal).size() == 0)
            QFile::remove(wal);
        if (!shmThere && QFileInfo::exists(shm) && !QFileInfo::exists(wal))
            QFile::remove(shm);
    }
}

// A URI naming `file` for SQLite, read-only.
QString readOnlyUri(const QString &file)
{
    return QUrl::fromLocalFile(QFileInfo(file).absoluteFilePath()).toString(QUrl::FullyEncoded)
           + QStringLiteral("?mode=ro");
}

} // namespace

void setFreeSpaceHookForTesting(std::function<qint64(const QString &folder)> hook)
{
    freeSpaceHook() = std::move(hook);
}

void restoreSqlite(const QString &dbFile, const QString &backupFile, const SqliteRestoreSteps &steps,
                   const Reconnect &reconnect)
{
    if (!QFileInfo(backupFile).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    RestoreLock lock(dbFile);
    if (!lock.take())
        throw Failure(Failure::Kind::Failed, QStringLiteral("另一个恢复正在进行，数据库没有改动"));
    // Files of restores of earlier versions that ended midway; the database
    // open now is the one that counts.
    for (const QString &what : {QStringLiteral("restore"), QStringLiteral("old")}) {
        for (const QString &f : stepFilesBeside(dbFile, what))
            removeWithCompanions(f);
    }
    removeLeftWorkFolders();
    QTemporaryDir work(restoreWorkFolderTemplate());
    if (!work.isValid())
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立临时文件夹，恢复被取消，数据库没有改动"),
                      work.errorString());
    const QString copy = work.filePath(QStringLiteral("backup.db"));
    copyBackup(backupFile, copy);
    {
        FileConnection c(copy, -1, QStringLiteral("QSQLITE_OPEN_READONLY"));
        // The file's CHECKs are its own: they neither apply nor run here.
        QSqlQuery(c.db()).exec(QStringLiteral("PRAGMA ignore_check_constraints = ON"));
        checkSqliteFile(c.db(), Failure::Kind::NotABackup);
        steps.check(c.db());
    }
    afterStep(QStringLiteral("copied"));

    reconnect.closeAll();
    auto fail = [&](const QString &message, const QString &detail) {
        try {
            reconnect.reopenAll();
        } catch (...) {
            // The next action of the program tries again.
        }
        throw Failure(Failure::Kind::Failed, message, detail);
    };
    // The last connection to close writes its log back and removes it; a log
    // that a program ended without closing is played in now. A log still
    // there belongs to a connection of another program.
    if (!logLetGo(dbFile)) {
        // Each program of this computer that holds it, as the set-up tool names them.
        const QStringList holders = programsHoldingLocks(dbFile);
        fail(QStringLiteral("数据库文件正被其他程序使用，请先关闭其他程序再恢复，数据库没有改动")
                 + (holders.isEmpty() ? QString() : QStringLiteral("：\n") + holders.join(QLatin1Char('\n'))),
             QString());
    }
    report(Progress::Step::Taken);
    std::optional<FileConnection> live;
    try {
        live.emplace(dbFile, lockWaitMs(), QStringLiteral("QSQLITE_OPEN_URI"));
    } catch (const Failure &f) {
        fail(QStringLiteral("无法打开数据库文件，数据库没有改动"), f.detail());
    }
    try {
        const QSqlDatabase db = live->db();
        execute(db, QStringLiteral("ATTACH DATABASE :file AS %1").arg(attachedBackup), {{"file", readOnlyUri(copy)}});
        try {
            transact(db, [&] {
                steps.load(db);
                afterStep(QStringLiteral("loaded"));
            });
        } catch (...) {
            QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE %1").arg(attachedBackup));
            throw;
        }
        // Committed: the rows are in, whatever the detaching says (the
        // connection goes next).
        QSqlQuery(db).exec(QStringLiteral("DETACH DATABASE %1").arg(attachedBackup));
    } catch (const Failure &f) {
        live.reset();
        fail(f.message(), f.detail());
    } catch (const DbError &e) {
        live.reset();
        fail(QStringLiteral("恢复没有完成，数据库没有改动：") + e.message(), e.detail());
    }
    live.reset();
    afterStep(QStringLiteral("data in"));
}
} // namespace okv::backup
