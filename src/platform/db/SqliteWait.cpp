/*
 * Gives SQLite connections a busy handler that sleeps in growing steps and notes, in a table
 * guarded by one mutex, when a connection last waited. A connection enters the table through
 * waitForLocksUpTo; from then on its waits are numbered from a process-wide sequence. A lock
 * holder takes lockWaitMark first and later asks connectionsWaitingSince how many others on its
 * file have waited after that mark. Independently of the table, programsHoldingLocks matches the
 * file's device and inode against the kernel's lock list and names the processes found.
 */
#include "SqliteWait.h"
#include "NativeHandle.h"

#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QThread>

#include <sqlite3.h>

#include <algorithm>
#include <mutex>
#include <pwd.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <string>
#include <unordered_map>

namespace okv {

namespace {

struct Waiter {
    int limitMs = 0;
    std::string file;
    // The waitSequence number of its newest wait. 0 means it has not waited, since the first
    // number given out is 1.
    quint64 lastWait = 0;
};

// Guards both waiters and waitSequence: a busy handler runs on the thread that uses its
// connection.
std::mutex waitersMutex;
// By connection handle; a handle's address taken again by a new connection
// is registered afresh.
std::unordered_map<sqlite3 *, Waiter> waiters;
quint64 waitSequence = 0;

std::string fileOf(sqlite3 *handle)
{
    const char *name = sqlite3_db_filename(handle, "main");
    return name ? std::string(name) : std::string();
}

// The engine's busy handler, called each time a lock is found taken, with
// the number of earlier calls in this wait: short steps first, then 100 ms,
// until the limit is spent (the steps of SQLite's own busy timeout).
int waitStep(void *arg, int calls)
{
    auto *handle = static_cast<sqlite3 *>(arg);
    int limit = 0;
    {
        std::lock_guard lock(waitersMutex);
        auto it = waiters.find(handle);
        // Returning 0 ends the wait, and the statement fails as busy.
        if (it == waiters.end())
            return 0;
        limit = it->second.limitMs;
        // Noted before the limit is looked at, so the call that gives up counts as a wait too.
        it->second.lastWait = ++waitSequence;
    }
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    // before[i] is the sum of the steps ahead of step i, so the two tables must change together.
    // Past their end 100 ms is added per call: at call 13, 228 + 100 * (13 - 11) = 428 ms.
    static constexpr int before[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int last = int(std::size(steps)) - 1;
    int step = calls <= last ? steps[calls] : steps[last];
    const qint64 waited = calls <= last ? before[calls] : before[last] + qint64(steps[last]) * (calls - last);
    // The last sleep is cut to what the limit leaves. With a limit of 50 ms, call 5 has waited 33
    // and sleeps 17 instead of 20; call 6 finds 53 already counted and gives up.
    if (waited + step > limit)
        step = int(limit - waited);
    if (step <= 0)
        return 0;
    // Slept after the mutex is released; otherwise other connections could neither note a wait nor
    // be counted meanwhile.
    QThread::msleep(ulong(step));
    return 1;
}

} // namespace

void waitForLocksUpTo(const QSqlDatabase &db, int limitMs)
{
    sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*");
    if (!handle)
        return;
    {
        std::lock_guard lock(waitersMutex);
        // Entered before the handler is installed, because waitStep gives up on a handle it does
        // not find. A repeated call replaces the limit and clears the last wait.
        waiters[handle] = Waiter{limitMs, fileOf(handle), 0};
    }
    sqlite3_busy_handler(handle, waitStep, handle);
}

quint64 lockWaitMark()
{
    std::lock_guard lock(waitersMutex);
    return waitSequence;
}

int connectionsWaitingSince(const QSqlDatabase &db, quint64 mark)
{
    sqlite3 *own = nativeHandle<sqlite3>(db, "sqlite3*");
    if (!own)
        return 0;
    const std::string file = fileOf(own);
    std::lock_guard lock(waitersMutex);
    int n = 0;
    // Counts connections, not waits, as only the newest wait is kept. With mark 7, a last wait of
    // 9 counts and one of 7 does not.
    for (const auto &[handle, waiter] : waiters)
        n += handle != own && waiter.lastWait > mark && waiter.file == file;
    return n;
}

QStringList programsHoldingLocks(const QString &file)
{
    struct stat db {}, shm {};
    const bool hasDb = ::stat(QFile::encodeName(file).constData(), &db) == 0;
    const bool hasShm = ::stat(QFile::encodeName(file + QStringLiteral("-shm")).constData(), &shm) == 0;
    // Writes the key as /proc/locks does: device major and minor in hex, padded to two digits,
    // then the inode in decimal.
    const auto idOf = [](const struct stat &st) {
        return QStringLiteral("%1:%2:%3")
            .arg(major(st.st_dev), 2, 16, QLatin1Char('0'))
            .arg(minor(st.st_dev), 2, 16, QLatin1Char('0'))
            .arg(st.st_ino);
    };
    QSet<QString> ids;
    if (hasDb)
        ids.insert(idOf(db));
    if (hasShm)
        ids.insert(idOf(shm));
    QFile locks(QStringLiteral("/proc/locks"));
    if (ids.isEmpty() || !locks.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    // "1: POSIX  ADVISORY  READ 1234 fe:00:10953126 1073741826 1073742335";
    // a waiter's line has "->" after the number and holds nothing yet.
    QList<qint64> pids;
    for (const QByteArray &raw : locks.readAll().split('\n')) {
        const QList<QByteArray> f = raw.simplified().split(' ');
        if (f.size() < 6 || f.at(1) == "->")
            continue;
        bool ok = false;
        const qint64 pid = f.at(4).toLongLong(&ok);
        // One process may hold several ranges on both files, but is listed once.
        if (ok && pid > 0 && ids.contains(QString::fromLatin1(f.at(5))) && !pids.contains(pid))
            pids << pid;
    }
    std::sort(pids.begin(), pids.end());
    QStringList named;
    for (const qint64 pid : pids) {
        const QString proc = QStringLiteral("/proc/%1").arg(pid);
        QFile cmdline(proc + QStringLiteral("/cmdline"));
        QString program;
        // The arguments are separated by NUL bytes; the first is the program's path.
        if (cmdline.open(QIODevice::ReadOnly))
            program = QFileInfo(QFile::decodeName(cmdline.readAll().split('\0').value(0))).fileName();
        if (program.isEmpty()) {
            QFile comm(proc + QStringLiteral("/comm"));
            if (comm.open(QIODevice::ReadOnly))
                program = QString::fromLocal8Bit(comm.readAll()).trimmed();
        }
        QString account = QStringLiteral("（不详）");
        struct stat st {};
        // The owner of the process's /proc directory is its account. If the process has ended
        // meanwhile, the account stays unknown.
        if (::stat(QFile::encodeName(proc).constData(), &st) == 0) {
            passwd pw {};
            passwd *found = nullptr;
            char buffer[1024];
            account = getpwuid_r(st.st_uid, &pw, buffer, sizeof buffer, &found) == 0 && found
                          ? QString::fromLocal8Bit(found->pw_name)
                          : QString::number(st.st_uid);
        }
        named << QStringLiteral("程序 %1，进程号 %2，用户 %3")
                     .arg(program.isEmpty() ? QStringLiteral("（不详）") : program)
                     .arg(pid)
                     .arg(account);
    }
    return named;
}

} // namespace okv
