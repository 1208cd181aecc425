#pragma once
// How a workstation learns that a restore of its database ran since it last
// looked, at the first statement that meets it, and which of the bills it
// was told saved it still knows of (to mark them in the restore's account).

#include <QDateTime>
#include <QHash>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace okv {

// The table of the schema in which a restore records itself in the database
// it restored, while it still holds it.
inline const QString restoreRecordTable = QStringLiteral("数据恢复记录");
// The table that holds the database's identity of its own (one row), which
// every restore keeps, and how a workstation names the database by it.
inline const QString identityTable = QStringLiteral("数据库标识");
// A fresh identity, for a database made or upgraded to have one.
QString newDatabaseIdentity();
// The identity `db`'s database carries; empty when it has none. Throws DbError.
QString databaseIdentity(const QSqlDatabase &db);
// Writes a fresh identity where the database has none, inside the caller's
// transaction. Returns true when it wrote one. Throws DbError.
bool ensureDatabaseIdentity(const QSqlDatabase &db);
// PostgreSQL: the channel on which the restore, as it records itself, tells
// the program sessions it could not end; they listen from their start.
inline constexpr char restoreChannel[] = "okv_restore";

// The newest restore recorded in the database; `restoredAt` empty when none is.
struct RestoreRecord {
    QString restoredAt; // yyyy-MM-dd hh:mm:ss
    QString backupOf;   // the backup's time; empty when not known
};
// Throws DbError.
RestoreRecord newestRestore(const QSqlDatabase &db);
// How a restore's record writes a moment.
QString restoreMoment(const QDateTime &moment);

// PostgreSQL: a restore writes a fresh comment on the identity table in the
// transaction that puts the backup's rows in: the mark of a restore whose
// data went in. It is read without locking a table the restore empties, so
// that a transaction begun while a restore holds the database still meets
// the write gate's refusal, never a wait for the table. SQLite has no mark: its file is swapped only while no
// other program has it open, and the restoring program knows its own.
// The expression that reads the mark, for a select; empty on SQLite.
QString restoreMarkColumn(const QSqlDatabase &db);
// PostgreSQL: the expression, for a select, that is true while a restore
// (or an upgrade) holds the database: its write gate is held exclusively.
// Empty on SQLite.
QString restoreUnderWayColumn(const QSqlDatabase &db);

// PostgreSQL: the mark a restore's record begun before its data go in is
// held against (RestoreAccount.h): a comment of the version table, which the
// restore writes as it begins its record and again as its rows go in. It is
// carried by a dump and reload and by pg_upgrade, so a record whose data
// never went in stays so. Empty on SQLite.
QString restoreBegunMarkColumn(const QSqlDatabase &db);
// PostgreSQL, inside the caller's transaction: a fresh mark written where
// restoreBegunMarkColumn reads it. Returns it. Throws DbError.
QString writeRestoreBegunMark(const QSqlDatabase &db);
// PostgreSQL, inside the transaction that puts a restore's rows in: a fresh
// mark where restoreMarkColumn reads it. Returns it. Throws DbError.
QString writeRestoreMark(const QSqlDatabase &db);

// `db` is this workstation's connection: the mark its database has now is
// what it has seen (at its login, and after a restore of its own), and no
// restore is met yet. Throws DbError.
void rememberRestoreMark(const QSqlDatabase &db);
// Whether `db` is a program connection to the database whose mark is
// remembered (only then does a BEGIN or a new session read it).
bool watchesRestores(const QSqlDatabase &db);
// A mark read over `db` (at BEGIN, or as its session is opened): one that
// differs from the mark remembered means a restore ran since. It is
// remembered and the restore is met.
void noteRestoreMark(const QSqlDatabase &db, const QString &mark);
// PostgreSQL: what the server sent `db` since it was last looked at (after
// each statement, at no cost): the restore's word meets it.
void noteServerWord(const QSqlDatabase &db);
// PostgreSQL: a statement ran over the program's connection `db` outside a
// transaction, on the application's thread. Once this turn of the event loop
// (the clerk's action) is done, unless a BEGIN or a session opened read the
// mark in it, the mark is read in one short statement: a restore that sent no
// word (its program ended before its record was completed) is met at the
// next action of a workstation that only reads.
void noteReadOutsideTransaction(const QSqlDatabase &db);
// A restore met otherwise (a login that finds one untold).
void noteRestoreMet();
// Whether a restore was met and not yet taken; takeRestoreMet clears it.
bool restoreMet();
bool takeRestoreMet();
// Runs on the thread of whatever met a restore, inside whatever statement or
// transaction met it: it must only arrange for the notice to be given
// later. Empty: none.
void setRestoreNoticeHook(std::function<void()> hook);

// The bills this program's saves stored, each with its kind's header table
// (saveBill), and of those the ones its clerks were told saved (a form
// settled on them), which a restore may take away.
void noteStoredBill(const QString &billId, const QString &table);
void noteToldSaved(const QString &billNo, const QString &billId);
// Where the bills told saved are kept beyond the program's run: told each
// bill as it is told saved (on whatever thread). Empty: nowhere.
void setToldSavedKeeper(std::function<void(const QString &table, const QString &billNo, const QString &billId)> keeper);
// A bill this workstation was told saved in an earlier run, known again.
void noteToldSavedBefore(const QString &table, const QString &billNo, const QString &billId);
// Forgets every bill told saved: the program's connection now goes to
// another database, or to the same one anew.
void forgetToldBills();
// Whether the bill `billId` of `table` was told saved here.
bool toldSavedHere(const QString &table, const QString &billId);
// The bills told saved here: their kinds' header tables by ID.
QHash<QString, QString> toldSavedBills();
// Whether a bill of `table` other than `billId` was told saved here under
// the number `billNo`: a number a restore freed, taken again here since.
bool numberSavedHereSince(const QString &table, const QString &billNo, const QString &billId);

} // namespace okv
