#include "Database.h"
#include "PostgresLink.h"
#include "ServerAddress.h"
#include "ConnectionNames.h"
#include "DatabaseInternal.h"
#include "NativeHandle.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSqlDriver>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/statvfs.h>

#include <algorithm>
#include <cerrno>
#include <atomic>
#include <memory>
#include <mutex>

namespace okv {

namespace {

// What this layer knows of a connection's transaction. A connection lives on
// one thread, so each thread keeps its own.
struct TransactionState {
    int depth = 0;        // open Transaction guards: inner ones join the outer one
    bool ended = false;   // the server ended it (PostgreSQL, after a failed statement)
    DbError cause{QString()};
    QString xid;          // PostgreSQL's ID of it, to ask how it ended when COMMIT's answer is lost
    QString bill;         // the bill it stores, as nameTransactionBill() named it
    BillAction action = BillAction::Save;
};

QHash<QString, TransactionState> &transactionStates()
{
    thread_local QHash<QString, TransactionState> states;
    return states;
}

TransactionState &stateOf(const QSqlDatabase &db)
{
    return transactionStates()[db.connectionName()];
}

// A save whose commit's outcome could not be learnt, by connection, until it is.
struct UnknownSave {
    QString xid;
    QString bill;
    bool stored = false; // learnt since: pressed yet again, it is still the one bill
};

QHash<QString, UnknownSave> &unknownSaves()
{
    thread_local QHash<QString, UnknownSave> saves;
    return saves;
}

std::atomic<qint64> executedCount{0};
std::atomic<qint64> preparedCount{0};
std::atomic<qint64> rerunCount{0};
std::atomic<qint64> freedCount{0};
std::atomic<int> lockWait{10000};
std::mutex linkLimitsMutex;
LinkLimits currentLinkLimits;
std::function<void(bool)> &busyHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

bool onGuiThread()
{
    return QCoreApplication::instance() && QThread::currentThread() == QCoreApplication::instance()->thread();
}

struct CommitWaiter {
    std::function<void()> done;
    const void *tag;
};

// What waits for the outermost commit, per connection (see transactionStates).
QHash<QString, QList<CommitWaiter>> &commitWaiters()
{
    thread_local QHash<QString, QList<CommitWaiter>> waiters;
    return waiters;
}

QString scrub(QString text, const QString &secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

const QString connectionLostMessage =
    QStringLiteral("与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。");

DbError connectionLost(const QString &detail)
{
    return DbError(connectionLostMessage, DbError::Kind::ConnectionLost, detail);
}

// An SQLite I/O error on a disk with no room: the engine names the failed
// call only (a write-ahead log whose shared memory cannot be made, a write).
bool noRoomLeft(const QSqlDatabase &db)
{
    if (sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*"); handle && sqlite3_system_errno(handle) == ENOSPC)
        return true;
    struct statvfs fs;
    const QString folder = QFileInfo(db.databaseName()).absolutePath();
    // Less than the shared memory of a write-ahead log and a few pages.
    return ::statvfs(QFile::encodeName(folder).constData(), &fs) == 0
           && quint64(fs.f_bavail) * fs.f_frsize < 256 * 1024;
}

DbError::Kind errorKind(const QSqlDatabase &db, const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (driverOf(db) == Driver::SQLite) {
        // Extended result codes: the low byte is the primary code.
        bool ok = false;
        const int n = code.toInt(&ok);
        if (!ok)
            return DbError::Kind::Other;
        if (n == 2067 || n == 1555 || (n == 19 && e.databaseText().contains(QLatin1String("UNIQUE"))))
            return DbError::Kind::UniqueViolation;
        if ((n & 0xff) == 5 || (n & 0xff) == 6) // SQLITE_BUSY, SQLITE_LOCKED
            return DbError::Kind::LockTimeout;
        // A WAL database needs its folder writable even to be read.
        if (n == SQLITE_READONLY_DIRECTORY || n == SQLITE_READONLY_CANTINIT || n == SQLITE_READONLY_RECOVERY)
            return DbError::Kind::FileUnusable;
        switch (n & 0xff) {
        case SQLITE_INTERRUPT: return DbError::Kind::Cancelled;
        case SQLITE_FULL: return DbError::Kind::DiskFull;
        case SQLITE_IOERR: return noRoomLeft(db) ? DbError::Kind::DiskFull : DbError::Kind::IoError;
        case SQLITE_READONLY: return DbError::Kind::ReadOnly;
        case SQLITE_NOTADB:
        case SQLITE_CORRUPT:
        case SQLITE_CANTOPEN: return DbError::Kind::FileUnusable;
        default: return DbError::Kind::Other;
        }
    }
    if (!db.isOpen() || code.startsWith(QLatin1String("08")) || code == QLatin1String("57P01")
        || code == QLatin1String("57P02") || code == QLatin1String("57P03"))
        return DbError::Kind::ConnectionLost;
    if (code == QLatin1String("40P01"))
        return DbError::Kind::Deadlock;
    if (code == QLatin1String("40001"))
        return DbError::Kind::Serialization;
    if (code == QLatin1String("55P03"))
        return DbError::Kind::LockTimeout;
    if (code == QLatin1String("22001"))
        return DbError::Kind::ValueTooLong;
    if (code == QLatin1String("23505"))
        return DbError::Kind::UniqueViolation;
    if (code == QLatin1String("53100"))
        return DbError::Kind::DiskFull;
    if (code == QLatin1String("25006"))
        return DbError::Kind::ReadOnly;
    if (code == QLatin1String("57014"))
        return DbError::Kind::Cancelled;
    return DbError::Kind::Other;
}

// "保存到货品目录" for "insert into 货品目录 …" (also "insert or rollback
// into", "update or rollback"): the table a statement works on.
QString actionOf(const QString &statement)
{
    static const QRegularExpression pattern(
        QStringLiteral(R"(^\s*(select\b.*?\bfrom|insert(?:\s+or\s+\w+)?\s+into|update(?:\s+or\s+\w+)?|delete\s+from)\s+"?([\w]+))"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption
            | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch m = pattern.match(statement);
    if (!m.hasMatch())
        return QStringLiteral("数据库操作");
    const QString verb = m.captured(1).left(1).toLower();
    const QString table = m.captured(2);
    if (verb == QLatin1String("s"))
        return QStringLiteral("读取%1").arg(table);
    if (verb == QLatin1String("i"))
        return QStringLiteral("保存到%1").arg(table);
    if (verb == QLatin1String("u"))
        return QStringLiteral("修改%1").arg(table);
    return QStringLiteral("删除%1中的记录").arg(table);
}

// Why an SQLite file cannot be used, naming the file.
QString unusableFileMessage(const QSqlDatabase &db, int code)
{
    const QString file = QDir::toNativeSeparators(db.databaseName());
    switch (code & 0xff) {
    case SQLITE_NOTADB:
        return QStringLiteral("数据库文件 %1 不是数据库文件，无法读取。请在数据库设置中选择本系统的数据库文件。").arg(file);
    case SQLITE_CORRUPT:
        return QStringLiteral("数据库文件 %1 已损坏（可能不完整），无法读取。请用备份恢复数据库。").arg(file);
    case SQLITE_READONLY:
        return QStringLiteral("本账户没有写入数据库文件 %1 所在文件夹的权限，数据库无法打开。"
                              "请确认本账户可以读写该文件及其所在的文件夹。").arg(file);
    default:
        return QStringLiteral("没有读取数据库文件 %1 的权限，无法打开它。请确认本账户可以读写该文件及其所在的文件夹。")
            .arg(file);
    }
}

QString messageOf(const QSqlDatabase &db, DbError::Kind kind, const QSqlError &error, const QString &statement)
{
    const bool sqlite = driverOf(db) == Driver::SQLite;
    switch (kind) {
    case DbError::Kind::ConnectionLost:
        return connectionLostMessage;
    case DbError::Kind::LockTimeout:
        return QStringLiteral("另一工作站正在保存相同的货品或单据，等待超时，本次操作已取消，请稍后再试。");
    case DbError::Kind::Deadlock:
    case DbError::Kind::Serialization:
        return QStringLiteral("另一工作站同时在保存相同的货品或单据，本次操作已取消，请再试一次。");
    case DbError::Kind::ValueTooLong:
        return QStringLiteral("%1失败：输入的文字超过了允许的长度。").arg(actionOf(statement));
    case DbError::Kind::UniqueViolation:
        return QStringLiteral("%1失败：已有相同编号或名称的记录。").arg(actionOf(statement));
    case DbError::Kind::DiskFull:
        return QStringLiteral("%1失败：数据库所在的磁盘空间不足，本次操作未完成。请腾出磁盘空间后再试。")
            .arg(actionOf(statement));
    case DbError::Kind::ReadOnly:
        if (sqlite)
            return QStringLiteral("%1失败：数据库文件是只读的，本次操作未完成。请确认本账户可以写入数据库文件 %2 "
                                  "及其所在的文件夹。")
                .arg(actionOf(statement), QDir::toNativeSeparators(db.databaseName()));
        return QStringLiteral("%1失败：数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。")
            .arg(actionOf(statement));
    case DbError::Kind::FileUnusable:
        return unusableFileMessage(db, error.nativeErrorCode().toInt());
    case DbError::Kind::IoError:
        return QStringLiteral("%1失败：读写数据库文件 %2 时磁盘出错（I/O错误），本次操作未完成。请检查数据库所在的磁盘后再试。")
            .arg(actionOf(statement), QDir::toNativeSeparators(db.databaseName()));
    case DbError::Kind::CommitUnknown:
    case DbError::Kind::AlreadySaved:
    case DbError::Kind::Cancelled:
    case DbError::Kind::Other:
        break;
    }
    return QStringLiteral("%1失败：数据库未能执行此操作。").arg(actionOf(statement));
}

// A path that cannot be looked at because a folder on the way is closed to this account.
bool unreachable(const QString &path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) != 0 && errno == EACCES;
}

// Settings every session needs, after each (re)opening.
void startSession(QSqlDatabase &db)
{
    QSqlQuery q(db);
    const int wait = lockWaitMs();
    if (driverOf(db) == Driver::SQLite) {
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
        q.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(wait));
        executedCount += 2;
    } else {
        q.exec(QStringLiteral("SET lock_timeout = %1").arg(wait));
        ++executedCount;
    }
}

// A lost connection is opened again with the settings it was opened with, but
// never under an open transaction: that one fails as a whole.
void endFailedTransaction(const QSqlDatabase &db, const DbError &error);

// `reconnected`: the connection was opened again, but the server did not tell.
DbError commitUnknown(const QString &bill, BillAction action, bool reconnected, const QString &detail)
{
    const QString cause = reconnected ? QStringLiteral("提交时与数据库的连接断开，重新连接后数据库未能告知结果，")
                                      : QStringLiteral("提交时与数据库的连接断开，且无法重新连接数据库，");
    if (!bill.isEmpty() && action != BillAction::Save)
        return DbError(cause
                           + QStringLiteral("不能确定单据%1的%2是否已完成，请在列表中查看它的状态。")
                                 .arg(bill, action == BillAction::Approval ? QStringLiteral("审核")
                                                                           : QStringLiteral("红字反冲")),
                       DbError::Kind::CommitUnknown, detail);
    const QString what = bill.isEmpty() ? QStringLiteral("本次操作") : QStringLiteral("单据%1").arg(bill);
    return DbError(cause
                       + QStringLiteral("不能确定%1是否已保存。"
                                        "请在连接恢复后先在单据列表中查看，确认没有保存后再重新录入，以免重复入账。")
                             .arg(what),
                   DbError::Kind::CommitUnknown, detail);
}

} // namespace

void reopenIfLost(const QSqlDatabase &db)
{
    // Qt's PostgreSQL driver reports a connection open only while libpq holds
    // it good, so a connection the server dropped reads as closed here.
    if (db.isOpen())
        return;
    if (stateOf(db).depth > 0) {
        const DbError error = connectionLost(QString());
        endFailedTransaction(db, error);
        throw error;
    }
    QSqlDatabase d = db;
    if (!d.open()) {
        const QString detail = scrub(errorText(d.lastError()), d.password());
        d.close();
        throw connectionLost(detail);
    }
    startSession(d);
}

namespace {

// PostgreSQL ends a transaction at its first failed statement. It is rolled
// back here at once, so that statements freed while the error travels up
// (their DEALLOCATE) do not meet an aborted transaction, and the locks go.
// SQLite rolls one back itself after some failures (a batch's ROLLBACK
// conflict rule, a full disk): it ends then too, so that nothing after it
// runs, and commits, outside a transaction.
void endFailedTransaction(const QSqlDatabase &db, const DbError &error)
{
    TransactionState &st = stateOf(db);
    if (st.depth == 0 || st.ended)
        return;
    const bool postgres = driverOf(db) == Driver::PostgreSQL;
    if (!postgres) {
        sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*");
        if (!handle || !sqlite3_get_autocommit(handle))
            return;
    }
    st.ended = true;
    st.cause = error;
    if (postgres && db.isOpen()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        ++executedCount;
    }
}

// BEGIN on PostgreSQL, with the transaction's ID in the same round trip (Qt's
// driver reads the result of one statement only): by it the server is asked
// later how a COMMIT that lost its answer ended. txid_current() and
// txid_status() are the forms every supported server (12 on) knows.
bool beginWithId(const QSqlDatabase &db, QString &xid, QSqlError &error)
{
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    if (!conn) {
        error = QSqlError(QString(), QString(), QSqlError::ConnectionError, QStringLiteral("08003"));
        return false;
    }
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn, "BEGIN; SELECT txid_current()"),
                                                            PQclear);
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        xid = QString::fromLatin1(PQgetvalue(r.get(), 0, 0));
        return true;
    }
    const char *state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    error = QSqlError(QString(), QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)).trimmed(),
                      QSqlError::TransactionError,
                      lost ? QStringLiteral("08006") : state ? QString::fromLatin1(state) : QString());
    if (!lost)
        PQclear(PQexec(conn, "ROLLBACK"));
    return false;
}

enum class CommitOutcome { Committed, RolledBack, Unreachable, Unknown };

// How the server ended transaction `xid`, whose COMMIT lost its answer, asked
// over the connection opened again. A COMMIT that has reached the server
// but is not yet done leaves it in progress for a moment: asked again until
// the lock wait has passed.
CommitOutcome commitOutcome(const QSqlDatabase &db, const QString &xid)
{
    try {
        reopenIfLost(db);
    } catch (const DbError &) {
        return CommitOutcome::Unreachable;
    }
    const QDeadlineTimer deadline(lockWaitMs());
    for (;;) {
        QSqlQuery q(db);
        ++preparedCount;
        ++executedCount;
        if (!q.prepare(QStringLiteral("select txid_status(cast(:x as bigint))")))
            return CommitOutcome::Unknown;
        q.bindValue(QStringLiteral(":x"), xid);
        if (!q.exec() || !q.next())
            return CommitOutcome::Unknown;
        const QString status = q.value(0).toString();
        if (status == QLatin1String("committed"))
            return CommitOutcome::Committed;
        if (status == QLatin1String("aborted"))
            return CommitOutcome::RolledBack;
        if (status != QLatin1String("in progress") || deadline.hasExpired())
            return CommitOutcome::Unknown;
        QThread::msleep(100);
    }
}

void refuseInEndedTransaction(const QSqlDatabase &db)
{
    const TransactionState &st = stateOf(db);
    if (st.ended)
        throw st.cause;
}

QString &removedConnection()
{
    static QString name;
    return name;
}

// A copy of a connection that was since removed and opened anew under its name
// (another engine, or the previous one brought back) stands for the one of
// that name now: open windows go on with it.
QSqlDatabase current(const QSqlDatabase &db)
{
    if (db.isValid() || removedConnection().isEmpty() || !onGuiThread())
        return db;
    const QSqlDatabase named = QSqlDatabase::database(removedConnection(), false);
    return named.isValid() ? named : db;
}

void setBusy(bool busy)
{
    if (busyHook() && onGuiThread())
        busyHook()(busy);
}

} // namespace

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

DbError::DbError(const QString &message, Kind kind, const QString &detail)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail), m_kind(kind)
{
}

DbError databaseError(const QSqlDatabase &db, const QSqlError &error, const QString &statement)
{
    const DbError::Kind kind = errorKind(db, error);
    return DbError(messageOf(db, kind, error, statement), kind, errorText(error));
}

QString retriesExhaustedMessage()
{
    return QStringLiteral("多个工作站同时在保存相同的货品或单据，几次重试仍未成功，本次操作已取消，请稍后再试。");
}

int lockWaitMs()
{
    return lockWait;
}

void setLockWaitMs(int ms)
{
    lockWait = qMax(1, ms);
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

QString postgresConnectOptions(int connectTimeoutSeconds)
{
    const LinkLimits l = linkLimits();
    // The server-side limits travel in the start-up message: no round trip,
    // and every session has them from its first statement.
    return QStringLiteral("connect_timeout=%1;keepalives=1;keepalives_idle=%2;keepalives_interval=%3;"
                          "keepalives_count=%4;tcp_user_timeout=%5;"
                          "options='-c idle_in_transaction_session_timeout=%6 -c tcp_keepalives_idle=%2 "
                          "-c tcp_keepalives_interval=%3 -c tcp_keepalives_count=%4 -c tcp_user_timeout=%5'")
        .arg(connectTimeoutSeconds)
        .arg(qMax(1, l.keepaliveIdleSeconds))
        .arg(qMax(1, l.keepaliveIntervalSeconds))
        .arg(qMax(1, l.keepaliveCount))
        .arg(qMax(1, l.userTimeoutMs))
        .arg(qMax(1, l.idleInTransactionMs));
}

int serverMajor(const QSqlDatabase &db)
{
    if (!db.isOpen() || driverOf(db) != Driver::PostgreSQL)
        return 0;
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    return conn ? PQserverVersion(conn) / 10000 : 0;
}

void setTransactionBusyHook(std::function<void(bool)> hook)
{
    busyHook() = std::move(hook);
}

StatementCounts statementCounts()
{
    return {executedCount.load(), preparedCount.load(), rerunCount.load(), freedCount.load()};
}

void resetStatementCounts()
{
    executedCount = 0;
    preparedCount = 0;
    rerunCount = 0;
    freedCount = 0;
}

void countRerun()
{
    ++rerunCount;
}

namespace detail {

QSqlDatabase currentConnection(const QSqlDatabase &db)
{
    return current(db);
}

void refuseInEndedTransaction(const QSqlDatabase &db)
{
    okv::refuseInEndedTransaction(db);
}

void endFailedTransaction(const QSqlDatabase &db, const DbError &error)
{
    okv::endFailedTransaction(db, error);
}

void countExecuted()
{
    ++executedCount;
}

void countPrepared()
{
    ++preparedCount;
}

// A single statement outside a transaction that the server ended for a
// deadlock or a serialization failure was rolled back as a whole: running it
// again is as if it had waited its turn.
bool repeatAlone(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline)
{
    if (!error.retryable() || stateOf(db).depth > 0)
        return false;
    if (attempt >= transactionAttempts || deadline.hasExpired())
        throw DbError(retriesExhaustedMessage(), error.kind(), error.detail());
    ++rerunCount;
    return true;
}

} // namespace detail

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
        db.setConnectOptions(postgresConnectOptions());
    }
    if (!db.open()) {
        const QString detail = scrub(errorText(db.lastError()), s.password.trimmed());
        const DbError fileError = databaseError(db, db.lastError());
        db.close();
        if (s.driver == Driver::SQLite && fileError.kind() == DbError::Kind::FileUnusable)
            throw fileError;
        throw DbError(QStringLiteral("无法连接数据库，请检查数据库设置和服务器。"), DbError::Kind::ConnectionLost, detail);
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
    startSession(db);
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

Sql::Sql(const QSqlDatabase &connection, const QString &statement, Cursor cursor)
    : m_db(current(connection)), m_query(m_db), m_statement(statement)
{
    const QSqlDatabase &db = m_db;
    refuseInEndedTransaction(db);
    reopenIfLost(db);
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1)
            m_query = QSqlQuery(db);
        m_query.setForwardOnly(cursor == ForwardOnly);
        ++preparedCount;
        if (m_query.prepare(statement)) {
            m_prepared = true;
            return;
        }
        const DbError error = databaseError(db, m_query.lastError(), statement);
        // A connection found lost by the prepare (the first round trip of a
        // statement on PostgreSQL) has run nothing yet: open it and go on.
        if (attempt == 1 && error.kind() == DbError::Kind::ConnectionLost && stateOf(db).depth == 0) {
            reopenIfLost(db);
            continue;
        }
        endFailedTransaction(db, error);
        throw error;
    }
}

Sql::~Sql()
{
    // Qt's PostgreSQL driver sends a DEALLOCATE of its own when the query goes.
    if (m_prepared && m_db.isOpen() && driverOf(m_db) == Driver::PostgreSQL)
        ++freedCount;
}

Sql &Sql::bind(const char *name, const QVariant &value)
{
    m_query.bindValue(QLatin1Char(':') + QLatin1String(name), value);
    return *this;
}

Sql &Sql::bind(Binds binds)
{
    for (const auto &b : binds)
        bind(b.first, b.second);
    return *this;
}

Sql &Sql::exec()
{
    refuseInEndedTransaction(m_db);
    const QDeadlineTimer deadline(lockWaitMs());
    for (int attempt = 1;; ++attempt) {
        ++executedCount;
        if (m_query.exec())
            return *this;
        const DbError error = databaseError(m_db, m_query.lastError(), m_statement);
        if (!detail::repeatAlone(m_db, error, attempt, deadline)) {
            endFailedTransaction(m_db, error);
            throw error;
        }
    }
}

int execute(const QSqlDatabase &db, const QString &statement, Binds binds)
{
    Sql q(db, statement);
    q.exec(binds);
    return q.rowsAffected();
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, Binds binds)
{
    Sql q(db, statement);
    q.exec(binds);
    return q.next() ? q.value(0) : QVariant();
}

Transaction::Transaction(const QSqlDatabase &db) : m_db(current(db))
{
    TransactionState &st = stateOf(m_db);
    if (st.depth == 0) {
        setBusy(true);
        try {
            reopenIfLost(m_db);
            const bool postgres = driverOf(m_db) == Driver::PostgreSQL;
            for (int attempt = 1;; ++attempt) {
                QSqlQuery q(m_db);
                QString xid;
                QSqlError failure;
                ++executedCount;
                if (postgres ? beginWithId(m_db, xid, failure) : q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    st = TransactionState();
                    st.xid = xid;
                    break;
                }
                const DbError error = databaseError(m_db, postgres ? failure : q.lastError(), QString());
                if (attempt == 1 && error.kind() == DbError::Kind::ConnectionLost) {
                    reopenIfLost(m_db);
                    continue;
                }
                throw error;
            }
        } catch (...) {
            setBusy(false);
            throw;
        }
    } else {
        refuseInEndedTransaction(m_db);
    }
    ++st.depth;
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    TransactionState &st = stateOf(m_db);
    if (--st.depth > 0)
        return;
    commitWaiters().remove(m_db.connectionName());
    if (!st.ended && m_db.isOpen()) {
        QSqlQuery q(m_db);
        ++executedCount;
        q.exec(QStringLiteral("ROLLBACK"));
    }
    st = TransactionState();
    setBusy(false);
}

void Transaction::commit()
{
    if (!m_open)
        return;
    TransactionState &st = stateOf(m_db);
    if (st.depth == 1) {
        if (st.ended) {
            const DbError cause = st.cause;
            commitWaiters().remove(m_db.connectionName());
            st = TransactionState();
            m_open = false;
            setBusy(false);
            throw cause;
        }
        QSqlQuery q(m_db);
        ++executedCount;
        bool committed = q.exec(QStringLiteral("COMMIT"));
        const DbError error = committed ? DbError(QString()) : databaseError(m_db, q.lastError(), QString());
        if (!committed && m_db.isOpen()) {
            QSqlQuery r(m_db);
            ++executedCount;
            r.exec(QStringLiteral("ROLLBACK"));
        }
        const QList<CommitWaiter> waiters = commitWaiters().take(m_db.connectionName());
        const QString xid = st.xid;
        const QString bill = st.bill;
        const BillAction action = st.action;
        st = TransactionState();
        m_open = false;
        // The server may have committed before the connection went: never
        // report a stored bill as not saved.
        if (!committed && error.kind() == DbError::Kind::ConnectionLost && !xid.isEmpty()) {
            const CommitOutcome outcome = commitOutcome(m_db, xid);
            switch (outcome) {
            case CommitOutcome::Committed:
                committed = true;
                break;
            case CommitOutcome::RolledBack:
                break;
            case CommitOutcome::Unreachable:
            case CommitOutcome::Unknown: {
                setBusy(false);
                const DbError unknown = commitUnknown(bill, action, outcome == CommitOutcome::Unknown, error.detail());
                if (action == BillAction::Save && !bill.isEmpty())
                    unknownSaves().insert(m_db.connectionName(), {xid, bill, false});
                throw unknown;
            }
            }
        }
        setBusy(false);
        if (!committed)
            throw error;
        // A save pressed again after an unknown outcome has now stored its bill.
        if (unknownSaves().value(m_db.connectionName()).bill == bill && !bill.isEmpty())
            unknownSaves().remove(m_db.connectionName());
        for (const CommitWaiter &w : waiters)
            w.done();
        return;
    }
    --st.depth;
    m_open = false;
}

void afterCommit(const QSqlDatabase &db, std::function<void()> done, const void *tag)
{
    if (!inTransaction(db)) {
        done();
        return;
    }
    QList<CommitWaiter> &waiters = commitWaiters()[db.connectionName()];
    if (tag && std::any_of(waiters.cbegin(), waiters.cend(), [tag](const CommitWaiter &w) { return w.tag == tag; }))
        return;
    waiters << CommitWaiter{std::move(done), tag};
}

void nameTransactionBill(const QSqlDatabase &db, const QString &billNo, BillAction action)
{
    TransactionState &st = stateOf(current(db));
    if (st.depth > 0 && st.bill.isEmpty()) {
        st.bill = billNo;
        st.action = action;
    }
}

void refuseRepeatedSave(const QString &billNo)
{
    QHash<QString, UnknownSave> &saves = unknownSaves();
    for (auto it = saves.begin(); it != saves.end(); ++it) {
        if (it->bill != billNo)
            continue;
        const QString connection = it.key();
        const UnknownSave save = *it;
        if (save.stored)
            throw DbError(QStringLiteral("单据%1已保存").arg(billNo), DbError::Kind::AlreadySaved);
        const QSqlDatabase db = QSqlDatabase::database(connection, false);
        if (!db.isValid() || driverOf(db) != Driver::PostgreSQL) {
            saves.erase(it);
            return;
        }
        // The number was found taken by an insert that waited for whoever
        // held it: that transaction has ended by now.
        const QString status =
            scalar(db, QStringLiteral("select txid_status(cast(:x as bigint))"), {{"x", save.xid}}).toString();
        if (status == QLatin1String("aborted")) {
            saves.remove(connection);
            return;
        }
        if (status == QLatin1String("committed")) {
            saves[connection].stored = true;
            throw DbError(QStringLiteral("单据%1已保存").arg(billNo), DbError::Kind::AlreadySaved);
        }
        throw commitUnknown(billNo, BillAction::Save, true, status);
    }
}

bool inTransaction(const QSqlDatabase &db)
{
    return transactionStates().value(db.connectionName()).depth > 0;
}

qlonglong lastInsertKey(Sql &sql)
{
    const QVariant v = sql.query().lastInsertId();
    if (!v.isValid())
        throw DbError(QStringLiteral("无法取得新记录的流水号"));
    return v.toLongLong();
}

} // namespace okv
