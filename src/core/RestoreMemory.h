#pragma once
// What this workstation (its account) has told its clerks of the restores of
// each database: the tags of the restores told, per database, in a file of
// the account's state folder ($XDG_STATE_HOME/oskavel/restores-told.json, by
// default under ~/.local/state), shared by every program the account runs.
// A running program goes by what the file held when it first looked and by
// what it told itself since: each program tells its own clerk. Where the
// file cannot be read or written, the program says so and tells the
// restores it meets while it runs, never those of before.

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::restore {

// The database by the identity it carries (RestoreMark.h). What this
// workstation kept under the keys earlier releases wrote for it (its
// settings, the server's system identifier with its oid, the SQLite file's
// path) is taken over the first time it is asked, and the file rewritten
// under the identity. Throws DbError.
QString databaseKey(const QSqlDatabase &db);

// False for a database this workstation has never opened (and can tell so).
bool knowsDatabase(const QString &key);
// The restores of the database told here: before this program started, or
// by it since.
QSet<QString> toldRestores(const QString &key);
// Adds `tags` to what is told of the database (and so makes it known), in
// this program and in the file. False when the file could not be written
// (memoryProblem() says why).
bool markTold(const QString &key, const QStringList &tags);
// A database met for the first time: its restores so far are none of this
// workstation's news, kept or not (a workstation cannot tell the restores
// of before it first opened a database from those of before its memory
// was lost). False when the file does not keep it or could not be read
// whole when first read (memoryProblem() says why).
bool adoptDatabase(const QString &key, const QStringList &tags);

// The bills this workstation was told saved in `key`'s database, kept in a
// file of its own beside the state file, are known again to this program,
// and those told saved from now on are kept there: the newest within
// keptBillDays days, at most keptBillsMax of them.
void keepToldBillsOf(const QString &key);
inline constexpr int keptBillDays = 400;
inline constexpr int keptBillsMax = 25000;
// The file that keeps them.
QString toldBillsFile(const QString &key);

// Why this workstation cannot keep what it has told, naming the file and
// the cause the system reported; empty when it can (found out by a write,
// by trying to, or by a first reading that found the file damaged).
QString memoryProblem();
// The state file.
QString stateFile();

// Forgets what this program has told and read (tests: a program started anew).
void forgetRunMemory();

} // namespace okv::restore
