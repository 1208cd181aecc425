#pragma once
// How an SQLite connection waits for a lock another connection holds: in
// small steps up to a limit, as the engine's own busy timeout does, but
// seen from outside, so that a colleague (a test) can tell that a
// connection is really waiting rather than guess it from the clock; and
// which programs of this computer hold a file's locks.

#include <QSqlDatabase>
#include <QStringList>
#include <QtGlobal>

namespace okv {

// Makes SQLite connection `db` wait up to `limitMs` for a lock held
// elsewhere before its statement fails as busy.
void waitForLocksUpTo(const QSqlDatabase &db, int limitMs);

// A mark in the sequence of lock waits of this process.
quint64 lockWaitMark();
// How many connections other than `db` to the same database file have
// waited for a lock after `mark`. A connection goes on waiting in steps of
// at most 100 ms while the lock is held, so a holder of the lock sees here
// every connection that waits for it.
int connectionsWaitingSince(const QSqlDatabase &db, quint64 mark);

// The programs of this computer that hold SQLite's locks on `file` or on
// its shared-memory index, one line each (program, process number,
// account), as the kernel lists them (/proc/locks): a connection that has
// read the file in WAL mode keeps its locks for as long as it stays open. A
// program on another computer, or in another process namespace, is not
// among them.
QStringList programsHoldingLocks(const QString &file);

} // namespace okv
