#pragma once
// The SQLite backup and restore: a copy of the database file written and
// checked, and a checked copy of a backup swapped in by a rename.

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
// Takes the backup's moment out of `copy`, the file about to go in as the
// database. Throws DbError.
void clearSqliteBackupMoment(const QSqlDatabase &copy);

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

} // namespace okv::backup
