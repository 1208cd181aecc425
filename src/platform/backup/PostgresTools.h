#pragma once
// pg_dump and pg_restore of postgresql-client, found and run as child
// processes without a shell, the password only in their environment: the
// backup of a server's database; pg_restore reads archives (ArchiveRows.h).

#include "BackupCommon.h"
#include "platform/db/DbConnections.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::backup {

// Where a PostgreSQL database is and who logs in.
struct Server {
    QString host;
    int port = 5432;
    QString user;
    QString password;
    QString database;
    static Server of(const QSqlDatabase &db);
    // The same database as settings to open a writable session of the backup
    // or restore tools with.
    ConnectionSettings settings() const;
};

// pg_dump and pg_restore are the newest installed (/usr/lib/postgresql/NN/bin,
// the PATH). One older than the server is refused before anything starts:
// the sentence naming both versions and the client package, empty when
// `clientMajor` (0: not known) is not older than `serverMajor`.
QString clientRefusal(const QString &tool, int clientMajor, int serverMajor);
// The same for the newest pg_dump and pg_restore installed and the server's
// version, asked over a connection; throws Failure when it cannot connect.
QString clientRefusal(const Server &server);
// For tests: the folders looked in for pg_dump and pg_restore instead of the
// usual ones; empty: the usual ones.
void setClientFolders(const QStringList &folders);

// pg_dump in its custom format into a new file beside `target`, checked as a
// restore would check it, then renamed onto `target`. Throws Failure, also
// when stopped (BackupStop.h). `startsAnew`: a backup of its own, which
// forgets an earlier 停止; false for a step of a restore, which keeps it.
void backupPostgres(const Server &server, const QString &target, bool startsAnew = true);

} // namespace okv::backup
