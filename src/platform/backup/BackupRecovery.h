#pragma once
// What restores cut short leave: settled at start-up, swept before a restore.

#include "PostgresTools.h"

#include <QString>

namespace okv::backup {

// At start-up, before the database is opened: an SQLite restore of an
// earlier version (which swapped files) that was cut short is finished (its
// file swapped in and sound) or undone (the file found damaged); a file that
// cannot be checked now, or whose log another program may hold, is left with
// the old one for a later start. What restores cut short left behind (their
// copies, a server's scratch databases, work folders) is removed, unless a
// restore that still runs owns it. Each of
// these waits a few seconds at most. Never throws.
// A server's database closed to connections is left closed: an
// administrator's closing cannot be told apart from one that a restore of an
// earlier version, cut short, left behind (those left nothing else that
// says so for certain), and is not ours to undo.
void recoverInterruptedRestore(const ConnectionSettings &settings);

// The scratch databases a restore makes on the server are named by this
// prefix, the server's clock as the restore began to make it (seconds since
// 1970), "_" and 16 hexadecimal digits; earlier versions named them without
// the time. The restore keeps a connection to its own open from soon after
// creation to drop, so that one without connections that is older than
// scratchDatabaseGraceSeconds is left over from a restore that ended midway.
inline const QString scratchDatabasePrefix = QStringLiteral("okv_restore_");
// How old a scratch database without connections must be before a sweep
// drops it: a restore that makes one right now connects well within it.
constexpr int scratchDatabaseGraceSeconds = 60;
// The name of a scratch database made at `serverSeconds` (the server's clock,
// which every workstation's sweep reads alike).
QString scratchDatabaseName(qint64 serverSeconds);
// Drops this user's scratch databases that no session is connected to and
// that are older than scratchDatabaseGraceSeconds by the server's clock (one
// of an earlier version, whose name tells no time, whatever its age).
// Never throws.
void dropLeftScratchDatabases(const Server &server, int connectTimeoutSeconds = 8);

// A QTemporaryDir template for a restore's work folder (whole archives, an
// SQLite backup's private copy),
// named after this process so that a later cleanup can tell whether it is alive.
QString restoreWorkFolderTemplate();
// Removes the work folders of restores whose process has ended.
void removeLeftWorkFolders();

} // namespace okv::backup
