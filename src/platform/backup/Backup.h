#pragma once
// Whole-database backup to a file and restore from one, on both engines.
// SQLite copies the database file (VACUUM INTO); PostgreSQL runs pg_dump of
// postgresql-client as a child process, without a shell, the password only
// in its environment. A server's restore reads the archive's rows through
// pg_restore (no server) and copies them in itself.
// What makes a file a backup of this program (its tables, its version) the
// caller decides; this layer only says whether the file is a sound one.
// Each job has a header of its own, for a reader who needs only that one:
// BackupCommon.h (the failure, the hooks, the server-machine check),
// SqliteBackup.h (the SQLite copy and restore), PostgresTools.h (pg_dump and
// pg_restore), ArchiveRows.h (an archive's rows), ServerHold.h (a
// server's database held for a restore) and BackupRecovery.h (what restores
// cut short leave). This header includes them all.

#include "platform/db/Database.h"

#include "ArchiveRows.h"
#include "BackupCommon.h"
#include "BackupRecovery.h"
#include "PostgresTools.h"
#include "ServerHold.h"
#include "SqliteBackup.h"
