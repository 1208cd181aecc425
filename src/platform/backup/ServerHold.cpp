// A server's database held for a restore: one restore at a time, the writes
// of every session kept out, the other sessions ended where the role may,
// the database given back.
#include "ServerHold.h"

#include "BackupInternal.h"
#include "BackupStop.h"
#include "platform/db/NativeHandle.h"
#include "platform/db/PostgresLink.h"

#include <QElapsedTimer>
#include <QProcess>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <poll.h>

namespace okv::backup {

using namespace detail;

namespace detail {

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

const QString maintenanceDatabase = QStringLiteral("postgres");

// The lock that lets one restore of a database run at a time, taken in the
// maintenance database, where every restore's keeper is: a number of ours and
// the database's oid. False when another session holds it.
bool takeRestoreLock(const QSqlDatabase &keeper, const QString &database, bool *found)
{
    Sql q(keeper, QStringLiteral("select pg_try_advisory_lock((1330337364::bigint << 32) | d.oid::bigint) "
                                 "from pg_database d where d.datname = :db"));
    q.exec({{"db", database}});
    const bool exists = q.next();
    if (found)
        *found = exists;
    return exists && q.value(0).toBool();
}

} // namespace detail

namespace {

// The mark beside the hold that tells a refused session an upgrade runs
// (PostgresLink.h); should another upgrade hold it, the hold is refused next.
void markUpgrade(const QSqlDatabase &keeper, const QString &database)
{
    Sql q(keeper, QStringLiteral("select pg_try_advisory_lock((cast(:class as bigint) << 32) | d.oid::bigint) "
                                 "from pg_database d where d.datname = :db"));
    q.exec({{"class", upgradeLockClass}, {"db", database}});
}

} // namespace

ServerHold::ServerHold(const Server &server, Purpose purpose)
    : m_server(server)
    , m_keeper(QStringLiteral("okv_hold_keeper_") + uniqueTag())
    , m_guard(QStringLiteral("okv_hold_guard_") + uniqueTag())
{
    ConnectionSettings maintenance = server.settings();
    maintenance.database = maintenanceDatabase;
    try {
        try {
            openConnection(maintenance, m_keeper);
        } catch (const DbError &e) {
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("无法连接服务器上的数据库 %1，不能在恢复前断开其他工作站的连接，数据库没有改动")
                              .arg(maintenanceDatabase),
                          e.detail());
        }
        // An administrator's closing is not ours to undo, nor to be told
        // apart from one that an interrupted restore of an early version
        // left: refused before anything is taken.
        refuseClosed(this->server(), m_server.database, purpose);
        bool found = false;
        // The mark first: a session that finds the hold finds what it is for.
        if (purpose == Purpose::Upgrade)
            markUpgrade(this->server(), m_server.database);
        if (!takeRestoreLock(this->server(), m_server.database, &found))
            throw Failure(Failure::Kind::Failed,
                          !found ? QStringLiteral("服务器上没有数据库 %1").arg(m_server.database)
                          : purpose == Purpose::Upgrade ? QStringLiteral("另一个恢复或升级正在进行，数据库没有改动")
                                                        : QStringLiteral("另一个恢复正在进行，数据库没有改动"));
        requireRights(m_server, this->server(), purpose);
        // From the lock above on, no new session of the program comes in but
        // the guard; those that came before are ended.
        ConnectionSettings own = m_server.settings();
        own.ofTheRestore = true;
        const QSqlDatabase guard = openConnection(own, m_guard);
        Sql session(guard, QStringLiteral("select pg_backend_pid(), current_setting('transaction_read_only') = 'on'"));
        session.exec();
        session.next();
        m_guardPid = session.value(0).toInt();
        // An administrator's read-only setting is not ours to undo: refused
        // before anyone's session is ended.
        if (session.value(1).toBool())
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("数据库 %1 被设为只读（default_transaction_read_only），不能%2，数据库没有改动。"
                                         "请数据库管理员取消只读设置后再试")
                              .arg(m_server.database,
                                   purpose == Purpose::Upgrade ? QStringLiteral("升级") : QStringLiteral("恢复")));
        if (purpose == Purpose::Upgrade)
            refuseOtherSessions();
        else
            endOtherSessions({m_guardPid});
        afterStep(QStringLiteral("others ended"));
        takeWrites();
    } catch (const DbError &e) {
        giveBack();
        // Closed since it was asked: the guard is the first to meet it.
        throw Failure(Failure::Kind::Failed,
                      e.hold() == DbError::Hold::Closed ? closedRefusal(m_server.database, purpose) : e.message(), e.detail());
    } catch (...) {
        giveBack();
        throw;
    }
    afterStep(QStringLiteral("database taken"));
    report(Progress::Step::Taken);
}

ServerHold::~ServerHold()
{
    giveBack();
}

QSqlDatabase ServerHold::server() const
{
    return QSqlDatabase::database(m_keeper, false);
}

QSqlDatabase ServerHold::database() const
{
    return QSqlDatabase::database(m_guard, false);
}

// The write gate, taken exclusively: the transactions that hold it shared
// (begun before, by sessions this role may not end) are waited for, for the
// lock wait at most; every later one is refused.
void ServerHold::takeWrites()
{
    QSqlDatabase guard = QSqlDatabase::database(m_guard, false);
    QSqlQuery q(guard);
    if (!q.exec(QStringLiteral("select pg_advisory_lock(%1, %2)").arg(restoreLockClass).arg(writeGateKey)))
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("其他工作站正在保存，等待超时，数据库没有改动，请稍后再试"),
                      q.lastError().databaseText());
}

QString ServerHold::closedRefusal(const QString &database, Purpose purpose)
{
    return QStringLiteral("数据库 %1 已被数据库管理员关闭（不接受连接），不能%2，数据库没有改动。"
                          "请数据库管理员用 ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true 重新开放数据库后再试")
        .arg(database, purpose == Purpose::Upgrade ? QStringLiteral("升级") : QStringLiteral("恢复"));
}

void ServerHold::refuseClosed(const QSqlDatabase &ask, const QString &database, Purpose purpose)
{
    bool closed = false;
    try {
        Sql q(ask, QStringLiteral("select not datallowconn from pg_database where datname = :db"));
        q.exec({{"db", database}});
        closed = q.next() && q.value(0).toBool();
    } catch (const DbError &) {
        // Another restore holding it, say: the hold's own steps tell.
    }
    if (closed)
        throw Failure(Failure::Kind::Failed, closedRefusal(database, purpose));
}

// Ending the others' sessions and replacing every table is the owner's.
void ServerHold::requireRights(const Server &server, const QSqlDatabase &ask, Purpose purpose)
{
    const bool owner = scalar(ask, QStringLiteral("select pg_has_role(current_user, datdba, 'USAGE') from pg_database "
                                                  "where datname = :db"),
                              {{"db", server.database}})
                           .toBool();
    if (!owner && purpose == Purpose::Upgrade)
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("数据库用户 %1 不是数据库 %2 的所有者，不能升级它。请用数据库的所有者升级，数据库没有改动")
                          .arg(server.user, server.database));
    if (!owner)
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("数据库用户 %1 不是数据库 %2 的所有者，不能在恢复前断开其他工作站的连接。"
                                     "请用数据库的所有者恢复，数据库没有改动")
                          .arg(server.user, server.database));
}

// Every role sees the role and program of another's session; its address
// and start only with pg_read_all_stats or as that role. A program may hold
// several sessions (its ledger workers beside its own): the sessions of one
// role, address and program name count as one program, named once. A
// session closed a moment ago (the set-up tool's own look at the database,
// say) may still be listed while its server process ends: only those still
// there after a while count.
void ServerHold::refuseOtherSessions() const
{
    QElapsedTimer waited;
    waited.start();
    QStringList named;
    int sessions = 0;
    for (;;) {
        Sql others(server(), QStringLiteral("select coalesce(usename, ''), host(client_addr), coalesce(application_name, ''), "
                                            "to_char(min(backend_start), 'YYYY-MM-DD HH24:MI:SS'), "
                                            "query = '<insufficient privilege>', count(*) from pg_stat_activity "
                                            "where datname = :db and pid <> :guard and usesysid is not null "
                                            "and coalesce(backend_type, 'client backend') = 'client backend' "
                                            "group by usename, client_addr, application_name, query = '<insufficient privilege>' "
                                            "order by min(backend_start), min(pid)"));
        others.exec({{"db", m_server.database}, {"guard", m_guardPid}});
        named.clear();
        sessions = 0;
        while (others.next()) {
            const bool hidden = others.value(4).toBool();
            const int count = others.value(5).toInt();
            sessions += count;
            const QString unseen = QStringLiteral("（无权查看）");
            const QString address = hidden ? unseen : others.value(1).isNull() ? QStringLiteral("本机") : others.text(1);
            const QString program = others.text(2).isEmpty() ? QStringLiteral("（未注明）") : others.text(2);
            const QString since = hidden ? unseen : others.text(3);
            named << (count == 1 ? QStringLiteral("数据库用户 %1，地址 %2，程序 %3，连接于 %4").arg(others.text(0), address, program, since)
                                 : QStringLiteral("数据库用户 %1，地址 %2，程序 %3（%4 个连接），最早连接于 %5")
                                       .arg(others.text(0), address, program)
                                       .arg(count)
                                       .arg(since));
        }
        if (named.isEmpty() || waited.elapsed() > 2000)
            break;
        QThread::msleep(100);
    }
    if (!named.isEmpty())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("还有 %1 个程序%2在使用数据库 %3，升级已取消，数据库没有改动。请先关闭每一台工作站上的程序，"
                                     "并把它们更新为新版本，再升级：\n%4")
                          .arg(named.size())
                          .arg(sessions == named.size() ? QString() : QStringLiteral("（%1 个连接）").arg(sessions),
                               m_server.database, named.join(QLatin1Char('\n'))));
}

// Ends every other client session of the database that this role may see
// and end, and waits until they are gone; one that is still starting shows up
// within a moment, so the database counts as free after two looks without one.
void ServerHold::endOtherSessions(const QList<int> &keep)
{
    QElapsedTimer waited;
    waited.start();
    int emptyLooks = 0;
    // Those this role may not end are left to the write gate.
    QList<int> refused;
    while (emptyLooks < 2) {
        Sql others(server(), QStringLiteral("select pid from pg_stat_activity where datname = :db "
                                            "and backend_type = 'client backend' and pid <> :a and pid <> :b"));
        others.exec({{"db", m_server.database}, {"a", keep.value(0)}, {"b", keep.value(1, keep.value(0))}});
        QList<int> pids;
        while (others.next())
            if (!refused.contains(others.value(0).toInt()))
                pids << others.value(0).toInt();
        emptyLooks = pids.isEmpty() ? emptyLooks + 1 : 0;
        for (const int pid : pids) {
            QSqlQuery end(server());
            end.prepare(QStringLiteral("select pg_terminate_backend(:pid)"));
            end.bindValue(QStringLiteral(":pid"), pid);
            if (!end.exec())
                refused << pid;
        }
        if (waited.elapsed() > 10000)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("其他工作站与数据库的连接没有按时断开，恢复被取消，数据库没有改动"));
        QThread::msleep(emptyLooks > 0 ? 100 : 20);
    }
}

// The guard's server-side watch returns within a moment of the tool's end;
// it is waited for, not long (a quiet link is left to the server). True once
// the guard's session is idle.
bool ServerHold::guardIdle() noexcept
{
    PGconn *conn = nativeHandle<PGconn>(QSqlDatabase::database(m_guard, false), "pg_conn*");
    if (!conn)
        return false;
    QElapsedTimer waited;
    waited.start();
    bool idle = PQtransactionStatus(conn) != PQTRANS_ACTIVE;
    while (!idle && waited.elapsed() < 5000) {
        pollfd fd{PQsocket(conn), POLLIN, 0};
        if (::poll(&fd, 1, 100) < 0 || !PQconsumeInput(conn))
            break;
        if (!PQisBusy(conn)) {
            while (PGresult *r = PQgetResult(conn))
                PQclear(r);
            idle = PQtransactionStatus(conn) == PQTRANS_IDLE;
        }
    }
    return idle;
}

// The keeper's session ends, its lock with it: the database is the others'
// again. The server ends both sessions by itself when this program or its
// link dies.
void ServerHold::giveBack() noexcept
{
    // Until the guard's session is idle it would still hold the write gate
    // after the close, and the program's next transaction would be refused
    // as if the restore went on: the gate is let go first.
    if (guardIdle()) {
        PGconn *conn = nativeHandle<PGconn>(QSqlDatabase::database(m_guard, false), "pg_conn*");
        if (conn && PQstatus(conn) == CONNECTION_OK)
            PQclear(PQexec(conn, "select pg_advisory_unlock_all()"));
    }
    QSqlDatabase::database(m_guard, false).close();
    QSqlDatabase::removeDatabase(m_guard);
    QSqlDatabase::database(m_keeper, false).close();
    QSqlDatabase::removeDatabase(m_keeper);
}

} // namespace okv::backup
