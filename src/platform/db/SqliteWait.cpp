#include "SqliteWait.h"
#include "NativeHandle.h"

#include <QThread>

#include <sqlite3.h>

#include <mutex>
#include <string>
#include <unordered_map>

namespace okv {

namespace {

struct Waiter {
    int limitMs = 0;
    std::string file;
    quint64 lastWait = 0;
};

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
        if (it == waiters.end())
            return 0;
        limit = it->second.limitMs;
        it->second.lastWait = ++waitSequence;
    }
    static constexpr int steps[] = {1, 2, 5, 10, 15, 20, 25, 25, 25, 50, 50, 100};
    static constexpr int before[] = {0, 1, 3, 8, 18, 33, 53, 78, 103, 128, 178, 228};
    constexpr int last = int(std::size(steps)) - 1;
    int step = calls <= last ? steps[calls] : steps[last];
    const qint64 waited = calls <= last ? before[calls] : before[last] + qint64(steps[last]) * (calls - last);
    if (waited + step > limit)
        step = int(limit - waited);
    if (step <= 0)
        return 0;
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
    for (const auto &[handle, waiter] : waiters)
        n += handle != own && waiter.lastWait > mark && waiter.file == file;
    return n;
}

} // namespace okv
