// Connections of the database layer: opening one with the settings every
// session needs, opening a lost one again, and the copies that windows hold
// of a connection replaced under its name.
#include "DbConnections.h"
#include "PostgresLink.h"
#include "ServerAddress.h"
#include "ConnectionNames.h"
#include "DatabaseInternal.h"
#include "LoginAsk.h"
#include "NativeHandle.h"
#include "RestoreMark.h"
#include "SqliteWait.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <sys/stat.h>

#include <atomic>
#include <cerrno>
#include <mutex>

namespace okv {

using namespace detail;

namespace {

std::atomic<int> lockWait{10000};
std::mutex linkLimitsMutex;
LinkLimits currentLinkLimits;

// A path that cannot be looked at because a folder on the way is closed to this account.
bool unreachable(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES;
}

// Program connections (ConnectionSettings::writable false), by name, of
// both engines: they write only inside a Transaction.
std::mutex programSessionsMutex;
QSet<QString> programSessions;

void markProgramSession(const QString &connectionName, bool program)
{
    std::lock_guard lock(programSessionsMutex);
    if (program)
        programSessions.insert(connectionName);
    else
        programSessions.remove(connectionName);
}

// Program sessions, by connection name on this thread, that found the
// server's own setting read-only (or were refused a write as read-only) in
// their last transaction: they learn it again, as a new session, before the
// next one, since a session keeps the database's and the role's settings
// it began with.
QSet<QString> &toLearnReadOnlyAgain()
{
    thread_local QSet<QString> names;
    return names;
}

std::function<void(const QSqlDatabase &)> &sessionCheck()
{
    static std::function<void(const QSqlDatabase &)> check;
    return check;
}

// Whether a restore or an upgrade holds the database this session is on:
// two columns of a select, read from the server's locks (PostgresLink.h).
QString holdColumns()
{
    const QString heldBy = QStringLiteral("exists (select 1 from pg_locks where locktype = 'advisory' and granted "
                                          "and classid = %1 and objsubid = 1 and objid = (select oid from pg_database "
                                          "where datname = current_database()))");
    return heldBy.arg(restoreLockClass) + QStringLiteral(", ") + heldBy.arg(upgradeLockClass);
}

DbError::Hold holdOf(bool held, bool upgrade)
{
    return !held ? DbError::Hold::None : upgrade ? DbError::Hold::Upgrade : DbError::Hold::Restore;
}

// The settings a connection was opened with.
ConnectionSettings settingsOf(const QSqlDatabase &db)
{
    ConnectionSettings s;
    s.driver = driverOf(db);
    s.server = db.port() > 0 ? QStringLiteral("%1:%2").arg(db.hostName()).arg(db.port()) : db.hostName();
    s.user = db.userName();
    s.password = db.password();
    s.database = db.databaseName();
    return s;
}

// The hold a PostgreSQL connection that could not be opened met, as far as
// its database's closing goes.
DbError::Hold closingHold(const ConnectionSettings &s)
{
    if (s.driver != Driver::PostgreSQL)
        return DbError::Hold::None;
    switch (databaseClosed(s)) {
    case Closing::Closed: return DbError::Hold::Closed;
    case Closing::NotKnown: return DbError::Hold::ClosedOrRefused;
    case Closing::NotClosed: break;
    }
    return DbError::Hold::None;
}

// A PostgreSQL connection that could not be opened, told as the workstation
// hears it: a database closed to connections is named, whatever language
// the server's refusal is in.
DbError openingFailed(const ConnectionSettings &s, const QString &detail)
{
    if (const DbError::Hold closing = closingHold(s); closing != DbError::Hold::None)
        return heldError(closing, detail);
    return DbError(QStringLiteral("无法连接数据库，请检查数据库设置和服务器。"), DbError::Kind::ConnectionLost, detail);
}

// Settings every session needs, after each (re)opening. On PostgreSQL the
// same round trip asks whether a restore or an upgrade holds the database; a
// session that finds it held is closed again and the work named
// (`ofTheRestore`: the holder's own connection, let in). A program session
// is made read-only outside transactions there, by a SET rather than a
// start-up option: its reset value (pg_settings.reset_val) stays what the
// server's own setting gives this session, which every BEGIN of it reads.
void startSession(QSqlDatabase &db, bool ofTheRestore = false)
{
    QSqlQuery q(db);
    const int wait = lockWaitMs();
    toLearnReadOnlyAgain().remove(db.connectionName());
    if (driverOf(db) == Driver::SQLite) {
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        ++executedCount;
        waitForLocksUpTo(db, wait);
        return;
    }
    // A statement outside a transaction waits for a lock only behind a
    // restore, an upgrade or another change of a table's structure: it gives
    // up soon and asks which (loneRun); a transaction waits the whole lock
    // wait (its BEGIN sets it from the session's own setting, the lock wait
    // when the session was opened). The restore's own sessions wait inside a
    // transaction by design (the guard, until pg_restore queues for its
    // locks): the workstations' idle limit is not theirs; a dead link still
    // ends them by the keepalives.
    const bool program = writesOnlyInTransactions(db);
    const bool asked = q.exec(QStringLiteral("select set_config('lock_timeout', '%1', false), %2, "
                                             "set_config('%3', '%4', false)%5%6")
                                  .arg(ofTheRestore ? wait : qMin(wait, loneLockWaitMs()))
                                  .arg(holdColumns(), QLatin1String(sessionLockWaitSetting))
                                  .arg(wait)
                                  .arg(
                                       ofTheRestore ? QStringLiteral(", set_config('idle_in_transaction_session_timeout', '0', false)")
                                                    : QString(),
                                       program ? QStringLiteral(", set_config('default_transaction_read_only', 'on', false)")
                                               : QString()))
                       && q.next();
    ++executedCount;
    if (asked && q.value(1).toBool() && !ofTheRestore) {
        const bool upgrade = q.value(2).toBool();
        q.finish();
        db.close();
        throw heldError(holdOf(true, upgrade));
    }
    // A restore that cannot end this session tells it on this channel; the
    // word waits in the connection until the next statement's answer.
    if (program) {
        q.finish();
        if (PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*")) {
            PQclear(PQexec(conn, (QByteArray("LISTEN ") + restoreChannel).constData()));
            ++executedCount;
        }
    }
}

// What the workstation is told about the restore or upgrade that holds the
// database `db` is a connection to, asked over a connection of its own (`db`
// itself may have been ended by it, or be inside a failed transaction);
// empty when none does.
DbError::Hold holdOverProbe(const QSqlDatabase &db)
{
    static std::atomic<int> probes{0};
    const QString name = QStringLiteral("okv_hold_probe_%1").arg(++probes);
    DbError::Hold held = DbError::Hold::None;
    {
        QSqlDatabase probe = QSqlDatabase::cloneDatabase(db, name);
        probe.setConnectOptions(postgresConnectOptions(3));
        if (probe.open()) {
            try {
                startSession(probe);
            } catch (const DbError &e) {
                held = e.hold();
            }
        }
        probe.close();
    }
    QSqlDatabase::removeDatabase(name);
    return held;
}

QString &removedConnection()
{
    static QString name;
    return name;
}

} // namespace

namespace detail {

// A session ended by the server's administrator command (57P01) is what a
// restore taking the database does to the sessions it may end: the
// workstation is told the restore, not a lost network.
DbError endedSession(const QSqlDatabase &db, const QSqlError &error, const DbError &lost)
{
    if (lost.kind() != DbError::Kind::ConnectionLost || driverOf(db) != Driver::PostgreSQL
        || error.nativeErrorCode() != QLatin1String("57P01"))
        return lost;
    const DbError::Hold held = holdOverProbe(db);
    return held == DbError::Hold::None ? lost : heldError(held, lost.detail());
}

bool writesOnlyInTransactions(const QSqlDatabase &db)
{
    std::lock_guard lock(programSessionsMutex);
    return programSessions.contains(db.connectionName());
}

void learnReadOnlyAgain(const QSqlDatabase &db)
{
    if (writesOnlyInTransactions(db))
        toLearnReadOnlyAgain().insert(db.connectionName());
}

DbError::Hold heldDatabase(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return DbError::Hold::None;
    if (db.isOpen() && stateOf(db).depth == 0) {
        QSqlQuery q(db);
        ++executedCount;
        if (q.exec(QStringLiteral("select ") + holdColumns()) && q.next())
            return holdOf(q.value(0).toBool(), q.value(1).toBool());
    }
    return holdOverProbe(db);
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

// A copy of a connection that was since removed and opened anew under its name
// (another engine, or the previous one brought back) stands for the one of
// that name now: open windows go on with it.
QSqlDatabase currentConnection(const QSqlDatabase &db)
{
    if (db.isValid() || removedConnection().isEmpty() || !onGuiThread())
        return db;
    const QSqlDatabase named = QSqlDatabase::database(removedConnection(), false);
    return named.isValid() ? named : db;
}

} // namespace detail

// A lost connection is opened again with the settings it was opened with, but
// never under an open transaction: that one fails as a whole.
void reopenIfLost(const QSqlDatabase &db)
{
    // Qt's PostgreSQL driver reports a connection open only while libpq holds
    // it good, so a connection the server dropped reads as closed here.
    if (db.isOpen()) {
        // A fresh session learns the server's setting as it is now (a database's
        // or a role's reaches no session begun before it).
        if (stateOf(db).depth > 0 || !toLearnReadOnlyAgain().contains(db.connectionName()))
            return;
        QSqlDatabase(db).close();
    }
    if (stateOf(db).depth > 0) {
        const DbError error = connectionLost(QString());
        endFailedTransaction(db, error);
        throw error;
    }
    QSqlDatabase d = db;
    if (!d.open()) {
        const QString detail = scrub(errorText(d.lastError()), d.password());
        d.close();
        if (const DbError::Hold closing = closingHold(settingsOf(d)); closing != DbError::Hold::None)
            throw heldError(closing, detail);
        throw connectionLost(detail);
    }
    startSession(d);
    if (sessionCheck()) {
        try {
            sessionCheck()(d);
        } catch (...) {
            d.close();
            throw;
        }
    }
}

QString driverName(Driver d)
{
    return d == Driver::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

bool parseDriverName(const QString &text, Driver *out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("sqlite")) {
        *out = Driver::SQLite;
        return true;
    }
    if (t == QLatin1String("postgresql") || t == QLatin1String("postgres")) {
        *out = Driver::PostgreSQL;
        return true;
    }
    return false;
}

int lockWaitMs()
{
    return lockWait;
}

int loneLockWaitMs()
{
    return qMin(lockWaitMs(), 250);
}

void setLockWaitMs(int ms)
{
    lockWait = qMax(1, ms);
}

// A workstation whose link went quiet in a transaction (at COMMIT, say)
// leaves its session idle holding its rows until the server ends it. Ended
// within a colleague's lock wait, that colleague's save goes through on its
// first press instead of being refused while nobody is saving.
int idleInTransactionLimitMs()
{
    return lockWaitMs() * 4 / 5;
}

LinkLimits linkLimits()
{
    std::lock_guard lock(linkLimitsMutex);
    return currentLinkLimits;
}

void setLinkLimits(const LinkLimits &limits)
{
    std::lock_guard lock(linkLimitsMutex);
    currentLinkLimits = limits;
}

QString linkKeywords()
{
    const LinkLimits l = linkLimits();
    return QStringLiteral("keepalives=1 keepalives_idle=%1 keepalives_interval=%2 keepalives_count=%3 tcp_user_timeout=%4")
        .arg(qMax(1, l.keepaliveIdleSeconds))
        .arg(qMax(1, l.keepaliveIntervalSeconds))
        .arg(qMax(1, l.keepaliveCount))
        .arg(qMax(1, l.userTimeoutMs));
}

QString linkServerOptions()
{
    const LinkLimits l = linkLimits();
    return QStringLiteral("-c idle_in_transaction_session_timeout=%5 -c tcp_keepalives_idle=%1 "
                          "-c tcp_keepalives_interval=%2 -c tcp_keepalives_count=%3 -c tcp_user_timeout=%4")
        .arg(qMax(1, l.keepaliveIdleSeconds))
        .arg(qMax(1, l.keepaliveIntervalSeconds))
        .arg(qMax(1, l.keepaliveCount))
        .arg(qMax(1, l.userTimeoutMs))
        .arg(qMax(1, qMin(l.idleInTransactionMs, idleInTransactionLimitMs())));
}

QString postgresConnectOptions(int connectTimeoutSeconds, bool ofTheRestore)
{
    // The server-side limits travel in the start-up message: no round trip,
    // and every session has them from its first statement.
    // Every session finds our tables in public alone: a schema named after its
    // role, first in PostgreSQL's own search path, would shadow them for
    // that role without a word.
    const QString options = linkServerOptions() + QStringLiteral(" -c search_path=public");
    QString program = QStringLiteral("%1 %2").arg(QCoreApplication::applicationName(), QCoreApplication::applicationVersion());
    if (ofTheRestore)
        program.prepend(QStringLiteral("oskavel-restore-"));
    program.remove(QLatin1Char('\'')).remove(QLatin1Char('\\'));
    return QStringLiteral("connect_timeout=%1;%2;options='%3';application_name='%4'")
        .arg(connectTimeoutSeconds)
        .arg(linkKeywords().replace(QLatin1Char(' '), QLatin1Char(';')), options, program.trimmed());
}

QString restoreUnderWayMessage()
{
    return QStringLiteral("数据库正在恢复，本次操作未完成。请稍等片刻后再试。");
}

QString upgradeUnderWayMessage()
{
    return QStringLiteral("数据库正在升级，本次操作未完成。请等升级完成，把本程序更新为新版本后再使用。");
}

QString closedDatabaseMessage()
{
    return QStringLiteral("数据库暂不接受连接（数据库管理员关闭了它），本次操作未完成。请联系数据库管理员。");
}

QString closedOrRefusedMessage()
{
    return QStringLiteral("数据库拒绝了本机的连接，本次操作未完成：可能是数据库管理员关闭了它（不接受连接），"
                          "也可能是服务器不允许本机的数据库用户连接它。请联系数据库管理员。");
}

DbError heldError(DbError::Hold hold, const QString &detail)
{
    QString said;
    switch (hold) {
    case DbError::Hold::Restore: said = restoreUnderWayMessage(); break;
    case DbError::Hold::Upgrade: said = upgradeUnderWayMessage(); break;
    case DbError::Hold::Closed: said = closedDatabaseMessage(); break;
    case DbError::Hold::ClosedOrRefused: said = closedOrRefusedMessage(); break;
    case DbError::Hold::FileHeld:
        said = QStringLiteral("数据库文件正被另一个程序独占使用（通常是数据库正在升级），本次操作未完成。请稍后再试。");
        break;
    case DbError::Hold::None: return connectionLost(detail);
    }
    return DbError(said, DbError::Kind::ConnectionLost, detail, hold);
}

namespace {

// PostgreSQL's refusal of a database that does not accept connections
// (object_not_in_prerequisite_state), sent only once the login is accepted.
const QLatin1String notAcceptingConnections("55000");

} // namespace

Closing databaseClosed(const ConnectionSettings &settings, int connectTimeoutSeconds)
{
    const LoginAnswer own = askLogin(settings, settings.database, connectTimeoutSeconds);
    if (own.in || !own.refusals.contains(notAcceptingConnections))
        return Closing::NotClosed;
    // Why is the catalogue's to say, which every database of the server
    // shows: a role kept out of "postgres" (pg_hba.conf, REVOKE CONNECT) may
    // still reach "template1".
    const std::optional<QString> closed = askServerCatalogue(
        settings, "select not datallowconn from pg_database where datname = $1", settings.database, connectTimeoutSeconds);
    if (!closed)
        return Closing::NotKnown;
    return *closed == QLatin1String("t") ? Closing::Closed : Closing::NotClosed;
}

bool passwordWanted(const ConnectionSettings &settings)
{
    return settings.driver == Driver::PostgreSQL && askLogin(settings, settings.database, 8).needsPassword;
}

void setSessionCheck(std::function<void(const QSqlDatabase &db)> check)
{
    sessionCheck() = std::move(check);
}

int serverMajor(const QSqlDatabase &db)
{
    if (!db.isOpen() || driverOf(db) != Driver::PostgreSQL)
        return 0;
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    return conn ? PQserverVersion(conn) / 10000 : 0;
}

ServerAddress serverAddress(const QString &server)
{
    ServerAddress a;
    QString host = server.trimmed();
    const int colon = host.lastIndexOf(QLatin1Char(':'));
    if (colon > 0 && !host.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
        bool ok = false;
        const int p = host.mid(colon + 1).toInt(&ok);
        if (ok) {
            a.port = p;
            host = host.left(colon);
        }
    }
    a.host = host.isEmpty() ? QStringLiteral("localhost") : host;
    return a;
}

QSqlDatabase openConnection(const ConnectionSettings &s, const QString &connectionName)
{
    const QString qtDriver = s.driver == Driver::SQLite ? QStringLiteral("QSQLITE") : QStringLiteral("QPSQL");
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase old = QSqlDatabase::database(connectionName, false);
        old.close();
        // A connection of the other engine cannot be pointed elsewhere.
        if (old.driverName() != qtDriver) {
            old = QSqlDatabase();
            removeConnection(connectionName);
        }
    }
    QSqlDatabase db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                             : QSqlDatabase::addDatabase(qtDriver, connectionName);
    markProgramSession(connectionName, !s.writable);
    if (s.driver == Driver::SQLite) {
        const QString file = s.server.trimmed();
        // Opening a missing file would create an empty database without tables.
        if (file.isEmpty() || !QFileInfo(file).isFile()) {
            if (!file.isEmpty() && unreachable(file))
                throw DbError(QStringLiteral("没有读取数据库文件 %1 的权限（无法进入它所在的文件夹）。"
                                             "请确认本账户可以读写该文件及其所在的文件夹。")
                                  .arg(QDir::toNativeSeparators(file)),
                              DbError::Kind::FileUnusable);
            throw DbError(QStringLiteral("数据库文件不存在：%1").arg(file));
        }
        db.setDatabaseName(file);
    } else {
        const ServerAddress address = serverAddress(s.server);
        db.setHostName(address.host);
        db.setPort(address.port);
        db.setUserName(s.user.trimmed());
        db.setPassword(s.password.trimmed());
        db.setDatabaseName(s.database);
        db.setConnectOptions(postgresConnectOptions(8, s.ofTheRestore));
    }
    if (!db.open()) {
        const QString detail = scrub(errorText(db.lastError()), s.password.trimmed());
        const DbError fileError = databaseError(db, db.lastError());
        db.close();
        if (s.driver == Driver::SQLite && fileError.kind() == DbError::Kind::FileUnusable)
            throw fileError;
        throw openingFailed(s, detail);
    }
    if (s.driver == Driver::PostgreSQL && serverMajor(db) < oldestServerMajor) {
        PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
        const QString found = conn ? QString::fromLatin1(PQparameterStatus(conn, "server_version")).section(QLatin1Char(' '), 0, 0)
                                   : QString();
        db.close();
        throw DbError(QStringLiteral("数据库服务器的版本是 PostgreSQL %1，本程序支持的最旧版本是 PostgreSQL %2。"
                                     "请升级数据库服务器后再连接。")
                          .arg(found.isEmpty() ? QStringLiteral("（未知）") : found)
                          .arg(oldestServerMajor));
    }
    transactionStates().remove(connectionName);
    startSession(db, s.ofTheRestore);
    return db;
}

void removeConnection(const QString &connectionName)
{
    if (onGuiThread())
        removedConnection() = connectionName;
    QSqlDatabase::removeDatabase(connectionName);
}

Driver driverOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE") ? Driver::SQLite : Driver::PostgreSQL;
}

} // namespace okv
