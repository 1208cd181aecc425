#pragma once
// The SQLite backup and restore: a copy of the database file written and
// checked; a backup's rows put in place of the database's.

#include "BackupCommon.h"

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <functional>

namespace okv::backup {

// Writes a copy of the database open on `db` to `target` (a file there is
// replaced): VACUUM INTO a new file beside the target, checked as far as a
// file the engine has just written needs (its length, quick_check), then
// renamed onto it. Throws Failure; `target` is then as it was.
void backupSqlite(const QSqlDatabase &db, const QString &target);

// When the backup in the SQLite file open on `copy` was taken (local time),
// as backupSqlite notes it in the file; invalid for a file that tells none
// (a backup of an earlier version).
QDateTime sqliteBackupMoment(const QSqlDatabase &copy);
// How the program lets go of its database file and takes it up again.
struct Reconnect {
    std::function<void()> closeAll;  // closes every connection the program holds on the file
    std::function<void()> reopenAll; // opens them again; throws when the database cannot be used
};

// The name under which the backup's private copy is attached to the
// database's connection while its rows go in.
inline const QString attachedBackup = QStringLiteral("okv_backup");

// What a restore of an SQLite file asks of its caller.
struct SqliteRestoreSteps {
    // The private copy, opened read-only with trusted_schema off, before the
    // office is kept out: refuses the file (throws) or learns what it holds.
    std::function<void(const QSqlDatabase &copy)> check;
    // A connection of its own to the database file, the copy attached
    // read-only as `attachedBackup`, inside one transaction: the rows go in
    // by statements of the caller's. Throws to roll everything back.
    std::function<void(const QSqlDatabase &live)> load;
};

// Replaces the rows of the database file `dbFile` by those of the backup
// `backupFile`; never the file, nor its tables. The backup is read once,
// through SQLite and read-only (so that a -wal beside it gives its committed
// rows), into a copy in a private folder, after its size (with its -wal) is
// held against that folder's free space; the copy is checked (opens as
// SQLite, is as long as its pages, passes quick_check) and handed to
// `steps.check`. Then every connection of the program is closed; a -wal,
// -shm or -journal still beside the database means another program has it
// open, and the restore is refused. Otherwise `steps.load` runs in one
// transaction (BEGIN IMMEDIATE) on a connection of its own. Returns once that
// has committed, the program's connections still closed: reopening them is
// the caller's, the restore standing whatever that meets. Throws Failure,
// the program's connections reopened and the database as it was.
void restoreSqlite(const QString &dbFile, const QString &backupFile, const SqliteRestoreSteps &steps,
                   const Reconnect &reconnect);

// For tests: the free space (bytes) the restore finds in its private folder
// `folder`. Empty: the file system's own figure.
void setFreeSpaceHookForTesting(std::function<qint64(const QString &folder)> hook);

} // namespace okv::backup
