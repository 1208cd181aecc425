// The files a backup or restore places beside its target or database: their
// names, syncing and renaming, SQLite's companion files, the locks that tell
// whether another program holds one, and leftovers of backups.
#include "BackupInternal.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace okv::backup {

using namespace detail;

namespace detail {

// The name of the file that a step (`what`: "backup", "restore", "old")
// places beside `path`: hidden, named after `path`, the step and `tag`.
QString stepFileBeside(const QString &path, const QString &what, const QString &tag)
{
    const QFileInfo fi(path);
    return fi.absoluteDir().filePath(QLatin1Char('.') + fi.fileName() + QLatin1Char('.') + what + QLatin1Char('-')
                                     + tag);
}


// The files stepFileBeside(path, what, tag) has named beside `path`, by tag.
QMap<QString, QString> stepFilesBeside(const QString &path, const QString &what)
{
    const QFileInfo fi(path);
    const QRegularExpression name(QLatin1String("^") + QRegularExpression::escape(QLatin1Char('.') + fi.fileName())
                                  + QLatin1String("\\.") + what + QLatin1String("-([0-9a-f]{16})$"));
    QMap<QString, QString> found;
    const QDir dir = fi.absoluteDir();
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (const auto m = name.match(entry); m.hasMatch())
            found.insert(m.captured(1), dir.filePath(entry));
    }
    return found;
}


// fsync(2) of a file or folder, so that a power cut cannot undo what a rename
// of it relies on.
bool syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolderOf(const QString &file)
{
    syncToDisk(QFileInfo(file).absolutePath());
}

// rename(2): atomic within one file system, and it replaces an existing target.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The files SQLite keeps beside a database while it is in use.
const QStringList companionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void removeCompanions(const QString &file)
{
    for (const QString &s : companionSuffixes)
        QFile::remove(file + s);
}

void removeWithCompanions(const QString &file)
{
    QFile::remove(file);
    removeCompanions(file);
}

bool hasCompanions(const QString &file)
{
    return std::any_of(companionSuffixes.cbegin(), companionSuffixes.cend(),
                       [&file](const QString &s) { return QFile::exists(file + s); });
}

// Whether a lock of any process lies on bytes [start, start + length) of the
// file. Only for a file this process has no connection to: closing the
// descriptor would drop this process's own locks on it.
bool lockedByAnyone(const QString &file, off_t start, off_t length)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // cannot look: taken as held
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    // An open file description's lock test sees this process's locks too.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A connection of another program may have the database open: it holds
// SQLite's locks on the file or on its shared-memory index. Only before this
// process opens the file.
bool openElsewhere(const QString &dbFile)
{
    // SQLite's lock bytes: the database file's at 1 GiB, the index's from 120 on.
    return (QFileInfo::exists(dbFile) && lockedByAnyone(dbFile, 0x40000000, 512))
        || (QFileInfo::exists(dbFile + QStringLiteral("-shm")) && lockedByAnyone(dbFile + QStringLiteral("-shm"), 120, 16));
}

// The files of backups (their copies before they take the chosen name) that
// no backup writes any more: a backup holds its file (flock) while it runs.
void removeLeftBackups(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^\\..+\\.backup-[0-9a-f]{16}$"));
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString path = dir.filePath(entry);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeWithCompanions(path);
        ::close(fd);
    }
}

} // namespace detail

} // namespace okv::backup
