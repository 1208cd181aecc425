// The SQLite backup (VACUUM INTO a checked copy) and restore (a checked copy
// swapped in by a rename).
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

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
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

// Copies `from` into the new file `to`, reporting how far it has come.
bool copyFile(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return false;
    CopyProgress progress(in.size());
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return false;
        copied += n;
        progress.at(copied);
    }
    progress.done();
    return out.flush();
}


// Removes the file (and what SQLite left beside it) when the scope ends,
// unless it was taken.
struct ScratchFile {
    QString path;
    explicit ScratchFile(QString p) : path(std::move(p)) {}
    ~ScratchFile()
    {
        if (!path.isEmpty())
            removeWithCompanions(path);
    }
    void take() { path.clear(); }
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

void clearSqliteBackupMoment(const QSqlDatabase &copy)
{
    QSqlQuery q(copy);
    if (!q.exec(QStringLiteral("PRAGMA user_version = 0")))
        throw databaseError(copy, q.lastError());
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

void restoreSqlite(const QString &dbFile, const QString &backupFile,
                   const std::function<void(const QSqlDatabase &copy)> &prepare, const Reconnect &reconnect)
{
    if (!QFileInfo(backupFile).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    RestoreLock lock(dbFile);
    if (!lock.take())
        throw Failure(Failure::Kind::Failed, QStringLiteral("另一个恢复正在进行，数据库没有改动"));
    // Files of restores that ended midway; the database open now is the one that counts.
    for (const QString &what : {QStringLiteral("restore"), QStringLiteral("old")}) {
        for (const QString &f : stepFilesBeside(dbFile, what))
            removeWithCompanions(f);
    }
    // The copy lives in the database's folder, so that it goes in by a rename;
    // the old file's second name shares its tag, which tells a start-up how far
    // a restore cut short had come.
    const QString tag = uniqueTag();
    ScratchFile copy(stepFileBeside(dbFile, QStringLiteral("restore"), tag));
    if (!copyFile(backupFile, copy.path))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份文件复制到数据库所在的文件夹"));
    QFile::setPermissions(copy.path, QFile::permissions(dbFile));
    {
        FileConnection c(copy.path);
        checkSqliteFile(c.db(), Failure::Kind::NotABackup);
        checkIndexCounts(c.db(), Failure::Kind::NotABackup);
        refuseCode(c.db());
        prepare(c.db());
    }
    // Closed last, the copy has written its log back; a log left beside it
    // would not travel with the rename.
    for (const QString &s : companionSuffixes) {
        if (QFile::exists(copy.path + s))
            throw Failure(Failure::Kind::Failed, QStringLiteral("备份的副本仍在使用中"));
    }
    if (!syncToDisk(copy.path))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份的副本写入磁盘"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    afterStep(QStringLiteral("copied"));

    reconnect.closeAll();
    auto reopenOld = [&](const QString &message, const QString &detail) {
        try {
            reconnect.reopenAll();
        } catch (...) {
            // The next action of the program tries again.
        }
        throw Failure(Failure::Kind::Failed, message, detail);
    };
    // The last connection to close writes its log back and removes it; a log
    // that a program ended without closing is played in now. A log still
    // there belongs to a connection of another program: the file is not
    // swapped under it, and no log of the old file is left to be played into
    // the new one.
    if (!logLetGo(dbFile)) {
        // Each program of this computer that holds it, as the set-up tool names them.
        const QStringList holders = programsHoldingLocks(dbFile);
        reopenOld(QStringLiteral("数据库文件正被其他程序使用，请先关闭其他程序再恢复，数据库没有改动")
                      + (holders.isEmpty() ? QString() : QStringLiteral("：\n") + holders.join(QLatin1Char('\n'))),
                  QString());
    }
    report(Progress::Step::Taken);
    // The old file gets a second name, so that one rename puts the copy in
    // its place: at no moment is there no database file.
    const QString old = stepFileBeside(dbFile, QStringLiteral("old"), tag);
    if (::link(QFile::encodeName(dbFile).constData(), QFile::encodeName(old).constData()) != 0
        && !QFile::copy(dbFile, old)) // a file system without hard links
        reopenOld(QStringLiteral("无法在数据库所在的文件夹中保留原来的数据库，数据库没有改动"),
                  QString::fromLocal8Bit(std::strerror(errno)));
    syncFolderOf(dbFile);
    afterStep(QStringLiteral("kept"));
    if (!renameOver(copy.path, dbFile)) {
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(old);
        reopenOld(QStringLiteral("无法把备份换入数据库文件，数据库没有改动"), cause);
    }
    copy.take();
    syncFolderOf(dbFile);
    afterStep(QStringLiteral("swapped"));
    // The swapped file that cannot be opened goes, with the log its opening
    // made; the old one comes back by one rename.
    auto undo = [&](const QString &detail) {
        try {
            reconnect.closeAll();
        } catch (...) {
        }
        removeCompanions(dbFile);
        renameOver(old, dbFile);
        syncFolderOf(dbFile);
        reopenOld(QStringLiteral("恢复后的数据库无法打开，原来的数据库已放回"), detail.trimmed());
    };
    try {
        reconnect.reopenAll();
    } catch (const DbError &e) {
        undo(e.message() + QLatin1Char(' ') + e.detail());
    } catch (const std::exception &e) {
        undo(QString::fromLocal8Bit(e.what()));
    }
    afterStep(QStringLiteral("reopened"));
    QFile::remove(old);
}

} // namespace okv::backup
