#pragma once
// A server's database held for a restore.

#include "PostgresTools.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::backup {

// A server's database taken from every other session for a restore: the
// program's new sessions refuse themselves (they find the keeper's lock,
// PostgresLink.h) and the open ones are ended, so that a bill another
// workstation saves was either stored before or is told it was not.
// One restore of a database at a time: another is refused ("另一个恢复正在进行，
// 数据库没有改动"). The hold lives in the keeper's and the guard's sessions
// only: the end of the scope gives the database back, and so does the server
// when the restoring program dies or its link goes quiet (the link limits of
// PostgresLink.h), with nothing left for anyone to undo. Needs the database's
// owner (or a superuser) and a connection to the server's database "postgres".
class ServerHold {
public:
    // Throws Failure; the database is then as it was. Reports the step
    // "database taken".
    explicit ServerHold(const Server &server);
    ~ServerHold();
    ServerHold(const ServerHold &) = delete;
    ServerHold &operator=(const ServerHold &) = delete;
    // A connection to the server outside the database, for what the restore
    // asks the server meanwhile (a role's rights, other databases).
    QSqlDatabase server() const;
    // restorePostgres into the held database: its pg_restore is let in, and
    // whoever came in with it is ended before it changes anything.
    void restore(const QString &archive, int lockWaitMs);

private:
    friend struct HoldAdmission;
    void endOtherSessions(const QList<int> &keep);
    void requireOwner();
    void giveBack() noexcept;

    Server m_server;
    QString m_keeper; // on "postgres": holds the lock that is the hold
    QString m_guard;  // in the database: its tables locked until pg_restore is let in
    int m_guardPid = 0;
};

} // namespace okv::backup
