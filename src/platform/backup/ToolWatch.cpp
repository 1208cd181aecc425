// pg_restore's one watch, for the scratch restore and the held one alike: the
// lock wait, 停止, the ending of the tool, and what its end says.
#include "BackupInternal.h"
#include "BackupStop.h"

#include <QSqlQuery>
#include <QThread>

namespace okv::backup::detail {

ToolWatch::ToolWatch(const Server &server, int lockWaitMs)
    : m_server(server)
    , m_lockWaitMs(lockWaitMs)
    , m_appName(QStringLiteral("oskavel-restore-") + uniqueTag())
{
}

void ToolWatch::askThrough(const QSqlDatabase &ask, const QSqlDatabase &spare)
{
    m_ask = ask;
    m_spare = spare;
}

ToolWatch::Look ToolWatch::look(int stays) const
{
    QSqlQuery q(m_ask);
    q.prepare(QStringLiteral("select (select min(pid) from pg_stat_activity where application_name = :app and datname = :db), "
                             "exists (select 1 from pg_stat_activity where application_name = :app "
                             "and wait_event_type = 'Lock'), "
                             ":stays = 0 or exists (select 1 from pg_stat_activity where pid = :stays)"));
    q.bindValue(QStringLiteral(":app"), m_appName);
    q.bindValue(QStringLiteral(":db"), m_server.database);
    q.bindValue(QStringLiteral(":stays"), stays);
    Look seen;
    if (!q.exec() || !q.next())
        return seen;
    seen.answered = true;
    seen.tool = q.value(0).toInt();
    seen.blocked = q.value(1).toBool();
    seen.stays = q.value(2).toBool();
    return seen;
}

void ToolWatch::watch(QProcess &p, const Look &seen, bool counts)
{
    if (m_end != End::No)
        return;
    if (stopRequested()) {
        end(p, End::Stopped);
        return;
    }
    if (!counts || !seen.blocked) {
        m_waiting.invalidate();
        return;
    }
    if (!m_waiting.isValid())
        m_waiting.start();
    if (m_waiting.elapsed() >= m_lockWaitMs)
        end(p, End::LockWait);
}

// The session first, so that it stops at once wherever it waits, and gone
// before the caller lets anything go: a session whose program is merely
// killed would go on with what it was sent once the locks it waits for go.
void ToolWatch::end(QProcess &p, End why)
{
    if (m_end == End::No)
        m_end = why;
    QSqlDatabase through;
    for (const QSqlDatabase &db : {m_ask, m_spare}) {
        if (!db.isValid() || !db.isOpen())
            continue;
        QSqlQuery q(db);
        q.prepare(QStringLiteral("select pg_terminate_backend(pid) from pg_stat_activity where application_name = :app"));
        q.bindValue(QStringLiteral(":app"), m_appName);
        if (q.exec()) {
            through = db;
            break;
        }
    }
    p.kill();
    p.waitForFinished(5000);
    if (!through.isValid())
        return;
    QElapsedTimer waited;
    waited.start();
    while (waited.elapsed() < 10000) {
        QSqlQuery q(through);
        // The guard's view of the sessions would stay as its transaction first saw them.
        q.exec(QStringLiteral("select pg_stat_clear_snapshot()"));
        q.prepare(QStringLiteral("select count(*) from pg_stat_activity where application_name = :app"));
        q.bindValue(QStringLiteral(":app"), m_appName);
        if (!q.exec() || !q.next() || q.value(0).toInt() == 0)
            return;
        QThread::msleep(50);
    }
}

ToolResult ToolWatch::run(const QString &archive, int major, const std::function<void(QProcess &)> &tick,
                          const QString &list)
{
    return runRestoreTool(
        m_server, archive, m_appName, major,
        [this, &tick](QProcess &p) {
            if (m_end == End::No)
                tick(p);
        },
        list);
}

std::optional<QString> ToolWatch::tablesOf(const QSqlDatabase &inDatabase)
{
    QSqlQuery q(inDatabase);
    if (!q.exec(QStringLiteral("select coalesce(string_agg(c.oid::text, ',' order by c.oid), '') from pg_class c "
                               "where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p')"))
        || !q.next())
        return std::nullopt;
    return q.value(0).toString();
}

void ToolWatch::settle(const ToolResult &r, const std::optional<QString> &tablesAfter, const QString &detail) const
{
    if (r.ok)
        return;
    // Its COMMIT went in before it was ended: the restore stands.
    if (m_before && tablesAfter && *tablesAfter != *m_before)
        return;
    switch (m_end) {
    case End::NotLetIn:
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法在恢复开始前断开其他工作站的连接，数据库没有改动"), detail);
    case End::HoldLost:
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("恢复时与数据库服务器的连接中断，恢复没有完成，数据库没有改动。请确认网络正常后再试"),
                      r.errors);
    case End::LockWait:
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("其他工作站正在使用要恢复的数据表，等待超时，数据库没有改动，请稍后再试"), r.errors);
    case End::Stopped:
        throw Failure(Failure::Kind::Failed, stoppedMessage());
    case End::No:
        break;
    }
    throw Failure(Failure::Kind::Failed, QStringLiteral("恢复程序 pg_restore 出错，恢复没有完成，数据库没有改动"), r.errors);
}

} // namespace okv::backup::detail
