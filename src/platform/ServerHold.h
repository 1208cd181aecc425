#pragma once
// A server's database held for a restore.

#include "PostgresTools.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::backup {

// A server's database taken from every other session for a restore: new
// connections to it are refused and the open ones ended, so that a bill
// another workstation saves was either stored before or is told it was not.
// One restore of a database at a time: another is refused ("另一个恢复正在进行，
// 数据库没有改动"). The end of the scope gives the database back, whatever
// happened; a restore that ended midway leaves it to the next start or
// restore (recoverInterruptedRestore). Needs the database's owner (or a
// superuser) and a connection to the server's database "postgres".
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
    void setAllowConnections(bool allow);
    void giveBack() noexcept;

    Server m_server;
    QString m_keeper; // on "postgres": alters the database, holds the one-restore lock
    QString m_guard;  // in the database, from before it was closed
    int m_guardPid = 0;
    bool m_closed = false;
};

} // namespace okv::backup
