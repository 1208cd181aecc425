#pragma once
// A server's database held for a restore or an upgrade.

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
    // Restore: the sessions open on the database are ended where the role
    // may (the write gate keeps out the rest). Upgrade: one open is named and
    // the hold refused, since a program of the older version that is merely
    // disconnected would come back and go on saving the old way; a session
    // refused meanwhile is told that an upgrade runs.
    enum class Purpose { Restore, Upgrade };
    // Throws Failure; the database is then as it was. Reports the steps
    // "others ended" and "database taken", and the progress Taken.
    explicit ServerHold(const Server &server, Purpose purpose = Purpose::Restore);
    ~ServerHold();
    ServerHold(const ServerHold &) = delete;
    ServerHold &operator=(const ServerHold &) = delete;
    // A connection to the server outside the database, for what the restore
    // asks the server meanwhile (a role's rights, other databases).
    QSqlDatabase server() const;
    // The hold's own session in the database, let in where the program's are
    // refused: what an upgrade works through.
    QSqlDatabase database() const;
    // Throws Failure naming every other session of the database (role,
    // address, program, since when), for an upgrade to refuse before it
    // starts and again before it commits.
    void refuseOtherSessions() const;
    // Throws Failure naming the closing when its administrator closed
    // `database` to connections (ALTER DATABASE … WITH ALLOW_CONNECTIONS
    // false), which neither a restore nor an upgrade undoes; `ask`: any
    // connection to the server, its own database's included. A question
    // `ask` cannot answer refuses nothing.
    static void refuseClosed(const QSqlDatabase &ask, const QString &database, Purpose purpose = Purpose::Restore);
    // That refusal's sentence.
    static QString closedRefusal(const QString &database, Purpose purpose = Purpose::Restore);
    // Throws Failure when the user of `server` may not take its database;
    // `ask`: a connection to the server.
    static void requireRights(const Server &server, const QSqlDatabase &ask, Purpose purpose = Purpose::Restore);
private:
    void endOtherSessions(const QList<int> &keep);
    void takeWrites();
    bool guardIdle() noexcept;
    void giveBack() noexcept;

    Server m_server;
    QString m_keeper; // on "postgres": holds the lock that is the hold
    QString m_guard;  // in the database: the write gate, and the session a restore writes through
    int m_guardPid = 0;
};

} // namespace okv::backup
