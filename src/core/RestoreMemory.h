#pragma once
// What this workstation (its account) has told its clerks of the restores of
// each database: the tags of the restores told, per database, in a file of
// the account's state folder ($XDG_STATE_HOME/oskavel/restores-told.json, by
// default under ~/.local/state), shared by every program the account runs.
// A running program goes by what the file held when it first looked and by
// what it told itself since: each program tells its own clerk. Where the
// file cannot be read or written, the program says so and tells again rather
// than stays silent.

#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::restore {

// The database as something of its own, not as the settings name it: on
// PostgreSQL the server's system identifier with the database's oid, on
// SQLite its file. Throws DbError.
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
// workstation's news. Remembered only when the file keeps it; false else,
// and they stay to be told.
bool adoptDatabase(const QString &key, const QStringList &tags);

// Why this workstation cannot keep what it has told, naming the file; empty
// when it can (found out by reading, by a write, or by trying to).
QString memoryProblem();
// The state file.
QString stateFile();

// Forgets what this program has told and read (tests: a program started anew).
void forgetRunMemory();

} // namespace okv::restore
