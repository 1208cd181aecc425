// A server's database held for a restore: one restore at a time, the other
// sessions ended, pg_restore let in, the database given back.
#include "ServerHold.h"

#include "BackupInternal.h"
#include "platform/db/PostgresLink.h"

#include <QElapsedTimer>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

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

void HoldAdmission::open()
{
    QSqlDatabase guard = QSqlDatabase::database(hold->m_guard, false);
    QSqlQuery q(guard);
    if (!q.exec(QStringLiteral("begin"))
        || !q.exec(QStringLiteral("do $$declare t regclass; begin for t in select c.oid from pg_class c "
                                  "where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p') loop "
                                  "execute format('lock table %s in access exclusive mode', t); end loop; end$$")))
        throw databaseError(guard, q.lastError());
}

void HoldAdmission::step(const QSqlDatabase &watch)
{
    Sql q(watch, QStringLiteral("select pid from pg_stat_activity where application_name = :app and datname = :db "
                                "and wait_event_type = 'Lock'"));
    q.exec({{"app", appName}, {"db", hold->m_server.database}});
    if (!q.next())
        return;
    const int tool = q.value(0).toInt();
    hold->endOtherSessions({hold->m_guardPid, tool});
    QSqlDatabase guard = QSqlDatabase::database(hold->m_guard, false);
    QSqlQuery commit(guard);
    if (!commit.exec(QStringLiteral("commit")))
        throw databaseError(guard, commit.lastError());
    done = true;
    afterStep(QStringLiteral("tool let in"));
}

void HoldAdmission::abandon() noexcept
{
    QSqlQuery(QSqlDatabase::database(hold->m_guard, false)).exec(QStringLiteral("rollback"));
}

void HoldAdmission::close() noexcept
{
    if (done)
        return;
    QSqlQuery(QSqlDatabase::database(hold->m_guard, false)).exec(QStringLiteral("rollback"));
}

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
        // Open again should a restore of an earlier version that ended midway
        // have left it closed.
        if (!scalar(this->server(), QStringLiteral("select datallowconn from pg_database where datname = :db"),
                    {{"db", m_server.database}})
                 .toBool()) {
            QSqlQuery open(this->server());
            if (!open.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(quotedName(m_server.database))))
                throw databaseError(this->server(), open.lastError());
        }
        // From the lock above on, no new session of the program comes in but
        // the guard; those that came before are ended.
        ConnectionSettings own = m_server.settings();
        own.ofTheRestore = true;
        const QSqlDatabase guard = openConnection(own, m_guard);
        m_guardPid = scalar(guard, QStringLiteral("select pg_backend_pid()")).toInt();
        if (purpose == Purpose::Upgrade)
            refuseOtherSessions();
        else
            endOtherSessions({m_guardPid});
    } catch (const DbError &e) {
        giveBack();
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    } catch (...) {
        giveBack();
        throw;
    }
    afterStep(QStringLiteral("database taken"));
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

void ServerHold::restore(const QString &archive, int lockWaitMs)
{
    restoreInto(m_server, archive, lockWaitMs, this);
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
// and start only with pg_read_all_stats or as that role. A session closed a
// moment ago (the set-up tool's own look at the database, say) may still be
// listed while its server process ends: only those still there after a
// while count.
void ServerHold::refuseOtherSessions() const
{
    QElapsedTimer waited;
    waited.start();
    QStringList named;
    for (;;) {
        Sql others(server(), QStringLiteral("select coalesce(usename, ''), host(client_addr), coalesce(application_name, ''), "
                                            "to_char(backend_start, 'YYYY-MM-DD HH24:MI:SS'), "
                                            "query = '<insufficient privilege>' from pg_stat_activity "
                                            "where datname = :db and pid <> :guard and usesysid is not null "
                                            "and coalesce(backend_type, 'client backend') = 'client backend' "
                                            "order by backend_start, pid"));
        others.exec({{"db", m_server.database}, {"guard", m_guardPid}});
        named.clear();
        while (others.next()) {
            const bool hidden = others.value(4).toBool();
            const QString unseen = QStringLiteral("（无权查看）");
            const QString address = hidden ? unseen : others.value(1).isNull() ? QStringLiteral("本机") : others.text(1);
            const QString program = others.text(2).isEmpty() ? QStringLiteral("（未注明）") : others.text(2);
            named << QStringLiteral("数据库用户 %1，地址 %2，程序 %3，连接于 %4")
                         .arg(others.text(0), address, program, hidden ? unseen : others.text(3));
        }
        if (named.isEmpty() || waited.elapsed() > 2000)
            break;
        QThread::msleep(100);
    }
    if (!named.isEmpty())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("还有 %1 个连接在使用数据库 %2，升级已取消，数据库没有改动。请先关闭每一台工作站上的程序，"
                                     "并把它们更新为新版本，再升级：\n%3")
                          .arg(named.size())
                          .arg(m_server.database, named.join(QLatin1Char('\n'))));
}

// Ends every other client session of the database and waits until they are
// gone; one that is still starting shows up within a moment, so the database
// counts as free after two looks without one.
void ServerHold::endOtherSessions(const QList<int> &keep)
{
    QElapsedTimer waited;
    waited.start();
    int emptyLooks = 0;
    QStringList refused;
    while (emptyLooks < 2) {
        Sql others(server(), QStringLiteral("select pid from pg_stat_activity where datname = :db "
                                            "and backend_type = 'client backend' and pid <> :a and pid <> :b"));
        others.exec({{"db", m_server.database}, {"a", keep.value(0)}, {"b", keep.value(1, keep.value(0))}});
        QList<int> pids;
        while (others.next())
            pids << others.value(0).toInt();
        emptyLooks = pids.isEmpty() ? emptyLooks + 1 : 0;
        for (const int pid : pids) {
            QSqlQuery end(server());
            end.prepare(QStringLiteral("select pg_terminate_backend(:pid)"));
            end.bindValue(QStringLiteral(":pid"), pid);
            if (!end.exec())
                refused << end.lastError().databaseText();
        }
        if (!refused.isEmpty())
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("数据库用户 %1 无法断开其他工作站与数据库的连接，恢复被取消，数据库没有改动")
                              .arg(m_server.user),
                          refused.first());
        if (waited.elapsed() > 10000)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("其他工作站与数据库的连接没有按时断开，恢复被取消，数据库没有改动"));
        QThread::msleep(emptyLooks > 0 ? 100 : 20);
    }
}

// The keeper's session ends, its lock with it: the database is the others'
// again. The server ends both sessions by itself when this program or its
// link dies.
void ServerHold::giveBack() noexcept
{
    QSqlDatabase::database(m_guard, false).close();
    QSqlDatabase::removeDatabase(m_guard);
    QSqlDatabase::database(m_keeper, false).close();
    QSqlDatabase::removeDatabase(m_keeper);
}

} // namespace okv::backup
