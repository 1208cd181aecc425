#pragma once
// A server's database held for a restore.

#include "PostgresTools.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::backup {

// A server's database taken from every other session for a restore, whatever
// the roles: the guard's session in the database holds the write gate
// exclusively (PostgresLink.h), which refuses every transaction of the
// program, of any role, while it lasts and waits for those begun before; the
// program's new sessions refuse themselves (they find the keeper's lock), and
// the open ones that the restoring role may see and end are ended. One
// restore of a database at a time: another is refused ("另一个恢复正在进行，
// 数据库没有改动"). The hold lives in the keeper's and the guard's sessions
// only: the end of the scope gives the database back, and so does the server
// when the restoring program dies or its link goes quiet (the link limits of
// PostgresLink.h), with nothing left for anyone to undo. Needs the database's
// owner (or a superuser) and a connection to the server's database "postgres".
class ServerHold {
public:
    // Throws Failure; the database is then as it was. Reports the steps
    // "others ended" and "database taken".
    explicit ServerHold(const Server &server);
    ~ServerHold();
    ServerHold(const ServerHold &) = delete;
    ServerHold &operator=(const ServerHold &) = delete;
    // A connection to the server outside the database, for what the restore
    // asks the server meanwhile (a role's rights, other databases).
    QSqlDatabase server() const;
    // pg_restore into the held database (restorePostgres), watched from here:
    // it is let in once its session is seen, whoever came in with it is
    // ended before it changes anything, and it is ended when the hold is
    // lost, 停止 is pressed or it waits `lockWaitMs` for one lock. Reports
    // the step "tool let in".
    void restore(const QString &archive, int lockWaitMs);

private:
    void endOtherSessions(const QList<int> &keep);
    void requireOwner();
    void takeWrites();
    void lockTables();
    // False when 停止 was pressed or the hold lost before pg_restore went on.
    bool letIn(int toolPid, const QString &appName);
    void giveBack() noexcept;

    Server m_server;
    QString m_keeper; // on "postgres": holds the lock that is the hold
    QString m_guard;  // in the database: the write gate; its tables locked until pg_restore is let in
    int m_guardPid = 0;
};

} // namespace okv::backup
