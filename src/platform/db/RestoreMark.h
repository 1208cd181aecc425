#pragma once
// What a workstation has seen of the restores of its database, so that it
// learns at its next action that one ran since, and which of the bills it
// was told saved that restore took away.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace okv {

// The table of the schema in which a restore records itself in the database
// it restored, while it still holds it: when, and to a backup of when.
inline const QString restoreRecordTable = QStringLiteral("数据恢复记录");

// The newest restore recorded in the database; `restoredAt` empty when none is.
struct RestoreRecord {
    QString restoredAt; // yyyy-MM-dd hh:mm:ss
    QString backupOf;   // the backup's time; empty when not known
};
// Throws DbError.
RestoreRecord newestRestore(const QSqlDatabase &db);
// How a restore's record writes a moment.
QString restoreMoment(const QDateTime &moment);

// PostgreSQL: a restore makes every table anew (pg_restore --clean), so the
// oid of the record table is new after each one: the mark of a restore. It
// is read without locking the table, so that a transaction begun while a
// restore holds the database still meets the write gate's refusal, never a
// wait for the table. SQLite has no mark: its file is swapped only while no
// other program has it open, and the restoring program knows its own.
// The expression that reads the mark, for a select; empty on SQLite.
QString restoreMarkColumn(const QSqlDatabase &db);

// `db` is this workstation's connection: the mark its database has now is
// what it has seen (at its login, and after a restore of its own), and no
// restore is pending. Throws DbError.
void rememberRestoreMark(const QSqlDatabase &db);
// Whether `db` is a connection whose mark is remembered (only then does a
// BEGIN read it).
bool watchesRestores(const QSqlDatabase &db);
// A mark read over `db` (at BEGIN, or as its session is opened again): one
// that differs from the mark remembered means a restore ran since. It is
// remembered, the restore is pending until taken, and the hook runs; so on
// every later mark read while it is pending.
void noteRestoreMark(const QSqlDatabase &db, const QString &mark);
// Whether a restore is pending for `db`; takePendingRestore clears it.
bool restorePending(const QSqlDatabase &db);
bool takePendingRestore(const QSqlDatabase &db);
// Runs on the connection's thread when a restore is pending (noteRestoreMark),
// inside whatever statement or transaction found it: it must only arrange
// for the notice to be given later. Empty: none.
void setRestoreNoticeHook(std::function<void()> hook);

// The bills this program's saves stored, each with its kind's header table
// (saveBill), and of those the ones its clerks were told saved (a form
// settled on them), which a restore may take away.
void noteStoredBill(const QString &billId, const QString &table);
void noteToldSaved(const QString &billNo, const QString &billId);
// Forgets every bill told saved: the program's connection now goes to
// another database, or to the same one anew.
void forgetToldBills();
// The numbers of the bills told saved of which no trace is left in the
// database (no header in its table by its ID, and no stock ledger header
// naming it): a restore took them. They are forgotten. Throws DbError.
QStringList billsTakenAway(const QSqlDatabase &db);

} // namespace okv
