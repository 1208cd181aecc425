// Errors of the database layer: what each engine's codes mean to the
// program (DbError::Kind) and the Chinese sentence a person is shown.
#include "DbErrors.h"
#include "DbConnections.h"
#include "DatabaseInternal.h"
#include "NativeHandle.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>
#include <sys/statvfs.h>

#include <cerrno>

namespace okv {

using namespace detail;

namespace {

const QString connectionLostMessage =
    QStringLiteral("与数据库的连接已断开，本次操作未完成。请确认网络和数据库服务器正常后再试。");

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

// A row lock (select … for update, for share) that a read-only database
// refuses was taken for a change: the refusal names that change ("修改X"),
// not a reading, which would have gone through. X is the locked table (its
// alias resolved). Empty for any other statement.
QString lockedChange(const QString &statement)
{
    static const QRegularExpression lock(
        QStringLiteral(R"re(\bfor\s+(?:no\s+key\s+update|update|key\s+share|share)(?:\s+of\s+"?(\w+))?)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch locked = lock.match(statement);
    if (!locked.hasMatch())
        return QString();
    const QString alias = locked.captured(1);
    const QRegularExpression table(
        alias.isEmpty() ? QStringLiteral(R"(\bfrom\s+"?(\w+))")
                        : QStringLiteral(R"re(\b(?:from|join)\s+"?(\w+)"?(?:\s+as)?\s+"?%1"?(?!\w))re")
                              .arg(QRegularExpression::escape(alias)),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::UseUnicodePropertiesOption);
    const QRegularExpressionMatch named = table.match(statement);
    // "for update of 货品目录" names the table itself.
    const QString name = named.hasMatch() ? named.captured(1) : alias;
    return name.isEmpty() ? QString() : QStringLiteral("修改%1").arg(name);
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

// What a failure tells: the action that failed and why ("保存到日志",
// "数据库是只读的…"), or, with no action, a sentence of its own.
struct Told {
    QString action;
    QString text;
};

Told toldOf(const QSqlDatabase &db, DbError::Kind kind, const QSqlError &error, const QString &statement)
{
    const bool sqlite = driverOf(db) == Driver::SQLite;
    switch (kind) {
    case DbError::Kind::ConnectionLost:
        return {QString(), connectionLostMessage};
    case DbError::Kind::LockTimeout:
        return {QString(), QStringLiteral("另一工作站正在保存相同的货品或单据，等待超时，本次操作已取消，请稍后再试。")};
    case DbError::Kind::Deadlock:
    case DbError::Kind::Serialization:
        return {QString(), QStringLiteral("另一工作站同时在保存相同的货品或单据，本次操作已取消，请再试一次。")};
    case DbError::Kind::ValueTooLong:
        return {actionOf(statement), QStringLiteral("输入的文字超过了允许的长度。")};
    case DbError::Kind::UniqueViolation:
        return {actionOf(statement), QStringLiteral("已有相同编号或名称的记录。")};
    case DbError::Kind::DiskFull:
        return {actionOf(statement), QStringLiteral("数据库所在的磁盘空间不足，本次操作未完成。请腾出磁盘空间后再试。")};
    case DbError::Kind::ReadOnly: {
        const QString locked = lockedChange(statement);
        const QString action = locked.isEmpty() ? actionOf(statement) : locked;
        if (sqlite)
            return {action, QStringLiteral("数据库文件是只读的，本次操作未完成。请确认本账户可以写入数据库文件 %1 "
                                           "及其所在的文件夹。")
                                .arg(QDir::toNativeSeparators(db.databaseName()))};
        return {action, QStringLiteral("数据库是只读的，本次操作未完成。请确认所连接的数据库服务器允许写入。")};
    }
    case DbError::Kind::FileUnusable:
        return {QString(), unusableFileMessage(db, error.nativeErrorCode().toInt())};
    case DbError::Kind::IoError:
        return {actionOf(statement),
                QStringLiteral("读写数据库文件 %1 时磁盘出错（I/O错误），本次操作未完成。请检查数据库所在的磁盘后再试。")
                    .arg(QDir::toNativeSeparators(db.databaseName()))};
    case DbError::Kind::CommitUnknown:
    case DbError::Kind::Cancelled:
    case DbError::Kind::Other:
        break;
    }
    return {actionOf(statement), QStringLiteral("数据库未能执行此操作。")};
}

} // namespace

namespace detail {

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

DbError connectionLost(const QString &detail)
{
    return DbError(connectionLostMessage, DbError::Kind::ConnectionLost, detail);
}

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
                                        "请在连接恢复后在本窗口直接再按一次保存（不要先清空），程序会查明它是否已存入，不会重复入账。")
                             .arg(what),
                   DbError::Kind::CommitUnknown, detail);
}

} // namespace detail

DbError::DbError(const QString &message, Kind kind, const QString &detail, Hold hold)
    : std::runtime_error(message.toStdString()), m_message(message), m_detail(detail), m_kind(kind), m_hold(hold)
{
}

DbError DbError::failed(const QString &action, const QString &cause, Kind kind, const QString &detail)
{
    DbError e(action + QStringLiteral("失败：") + cause, kind, detail);
    e.m_action = action;
    e.m_cause = cause;
    return e;
}

DbError DbError::toldAs(const QString &action) const
{
    if (m_action.isEmpty())
        return *this;
    DbError e = failed(action, m_cause, m_kind, m_detail);
    e.m_hold = m_hold;
    return e;
}

DbError databaseError(const QSqlDatabase &db, const QSqlError &error, const QString &statement)
{
    const DbError::Kind kind = errorKind(db, error);
    // Inside a transaction, begun READ WRITE where the server allowed it, a
    // write refused as read-only is the server's setting (or a server in
    // recovery), not the session's own: learnt again before the next action.
    if (kind == DbError::Kind::ReadOnly && driverOf(db) == Driver::PostgreSQL && stateOf(db).depth > 0)
        learnReadOnlyAgain(db);
    // What keeps a statement waiting may be a restore or an upgrade that
    // holds the database: the workstation is told that, not a colleague's save.
    if (kind == DbError::Kind::LockTimeout && driverOf(db) == Driver::PostgreSQL) {
        if (const DbError::Hold held = heldDatabase(db); held != DbError::Hold::None)
            return heldError(held, errorText(error));
    }
    const Told told = toldOf(db, kind, error, statement);
    return endedSession(db, error,
                        told.action.isEmpty() ? DbError(told.text, kind, errorText(error))
                                              : DbError::failed(told.action, told.text, kind, errorText(error)));
}

DbError failedSave(const DbError &error, const QString &bill)
{
    switch (error.kind()) {
    case DbError::Kind::ReadOnly:
    case DbError::Kind::DiskFull:
    case DbError::Kind::IoError:
        return bill.isEmpty() ? error : error.toldAs(QStringLiteral("保存") + bill);
    default:
        return error;
    }
}

QString retriesExhaustedMessage()
{
    return QStringLiteral("多个工作站同时在保存相同的货品或单据，几次重试仍未成功，本次操作已取消，请稍后再试。");
}

} // namespace okv
