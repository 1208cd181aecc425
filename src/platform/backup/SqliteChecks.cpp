// The checks of an SQLite file that a backup wrote or a restore takes in.
#include "BackupInternal.h"
#include "platform/db/NativeHandle.h"

#include <QElapsedTimer>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>

#include <sqlite3.h>

#include <algorithm>

namespace okv::backup {

using namespace detail;

namespace {

// When the check of the file under way began, on this thread.
QElapsedTimer &checkBegan()
{
    thread_local QElapsedTimer began;
    return began;
}

// While the engine checks, the wait is told how long it has been checking,
// about four times a second: a check of a large file takes seconds.
class CheckTicks {
public:
    explicit CheckTicks(const QSqlDatabase &db) : m_handle(nativeHandle<sqlite3>(db, "sqlite3*"))
    {
        if (!checkBegan().isValid())
            checkBegan().start();
        if (m_handle)
            sqlite3_progress_handler(m_handle, 10000, &CheckTicks::step, this);
    }
    ~CheckTicks()
    {
        if (m_handle)
            sqlite3_progress_handler(m_handle, 0, nullptr, nullptr);
    }
    CheckTicks(const CheckTicks &) = delete;
    CheckTicks &operator=(const CheckTicks &) = delete;

private:
    static int step(void *self)
    {
        auto *t = static_cast<CheckTicks *>(self);
        if (!t->m_last.isValid() || t->m_last.elapsed() >= 250) {
            t->m_last.start();
            // At least 1: a report from inside a statement is never the check's first.
            report(Progress::Step::Checking, std::max<qint64>(1, checkBegan().elapsed()), 0);
        }
        return 0;
    }
    sqlite3 *m_handle;
    QElapsedTimer m_last;
};

} // namespace

namespace detail {

// Opens as SQLite, is as long as its pages, and passes its own quick check:
// every page read and its b-tree structure sound, every row's columns as
// declared (NOT NULL; CHECK on a writable connection that does not ignore
// them: a restore's copy is neither). What the full integrity check adds, index
// entries matched against their rows one look-up each, costs twenty times as
// much and grows faster than the file.
void checkSqliteFile(const QSqlDatabase &db, Failure::Kind kind)
{
    checkBegan().start();
    report(Progress::Step::Checking);
    const CheckTicks ticks(db);
    QSqlQuery q(db);
    // SQLite reads the missing end of a cut file as zeros.
    if (!q.exec(QStringLiteral("select page_count * page_size from pragma_page_count(), pragma_page_size()")) || !q.next())
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    if (q.value(0).toLongLong() != QFileInfo(db.databaseName()).size())
        throw Failure(kind, QStringLiteral("文件不完整"));
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (q.lastError().isValid())
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    if (problems != QStringList{QStringLiteral("ok")})
        throw Failure(kind, QStringLiteral("文件没有通过数据库的完整性检查"), problems.join(QLatin1Char(' ')).left(300));
}

// What SQLite's own check says of the file, told apart from a check that
// could not run to its end.
FileCheck checkRestoredFile(const QString &dbFile)
{
    if (!QFileInfo(dbFile).isFile())
        return FileCheck::Damaged;
    // The file is no database, or its pages contradict each other.
    auto verdict = [](const QSqlError &e) {
        static const QStringList damaged{QStringLiteral("11"), QStringLiteral("24"), QStringLiteral("26")};
        return damaged.contains(e.nativeErrorCode()) ? FileCheck::Damaged : FileCheck::NotChecked;
    };
    try {
        FileConnection c(dbFile, lockWaitMs());
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            return verdict(q.lastError());
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        if (q.lastError().isValid())
            return verdict(q.lastError());
        return problems == QStringList{QStringLiteral("ok")} ? FileCheck::Sound : FileCheck::Damaged;
    } catch (const Failure &) {
        return FileCheck::NotChecked;
    }
}

} // namespace detail

} // namespace okv::backup
