/*
 * Takes the program from a settings file to a checked, open database in a chain of steps, any of
 * which can end it early. Trouble while reading the settings or connecting arrives as an exception
 * and leaves the outcome at its default kind, Failed, unless the error carries a hold. The schema
 * check reports through its return value instead. Holds from both routes are worded by the same
 * message function.
 */
#include "DatabaseAtStart.h"

#include "SchemaVersion.h"
#include "core/formDataModule.h"
#include "platform/backup/BackupRecovery.h"
#include "platform/db/SqliteWait.h"

#include <QDir>
#include <QFileInfo>

namespace okv::views {

QString heldAtStartMessage(DbError::Hold hold, const QString &database)
{
    switch (hold) {
    case DbError::Hold::Restore:
        return QStringLiteral("数据库正在恢复，本程序暂时不能启动。请稍等片刻后按“重试”。");
    case DbError::Hold::Upgrade:
        return QStringLiteral("数据库正在升级，本程序暂时不能启动。请等升级完成后按“重试”。");
    case DbError::Hold::Closed:
        return QStringLiteral("数据库 %1 暂不接受连接（数据库管理员关闭了它），本程序暂时不能启动。"
                              "请联系数据库管理员，等数据库重新开放后按“重试”。")
            .arg(database);
    case DbError::Hold::ClosedOrRefused:
        return QStringLiteral("数据库 %1 拒绝了本机的连接，本程序暂时不能启动：可能是数据库管理员关闭了它（不接受连接），"
                              "也可能是服务器不允许本机的数据库用户连接它（本机的数据库用户不能连接数据库 postgres 和 template1，"
                              "无法查明是哪一种）。请联系数据库管理员，问题解决后按“重试”。")
            .arg(database);
    case DbError::Hold::FileHeld:
        return QStringLiteral("数据库文件 %1 正被另一个程序独占使用（通常是数据库正在升级），本程序暂时不能启动。"
                              "请等它用完后按“重试”。")
            .arg(QDir::toNativeSeparators(database));
    case DbError::Hold::None:
        break;
    }
    // Reached for None, which has nothing to tell; the callers here test for a hold first.
    return QString();
}

StartOutcome openDatabaseAtStart(const QString &configPath)
{
    StartOutcome out;
    if (!QFileInfo::exists(configPath)) {
        out.kind = StartOutcome::Kind::NoSettings;
        return out;
    }
    ConnectionSettings c;
    try {
        out.settings = config::read(configPath);
        c = config::toConnection(*out.settings);
        // Comes before connectApp, so that the program does not open its connection on a database
        // whose restore was cut short.
        backup::recoverInterruptedRestore(c);
        connectApp(c);
    } catch (const config::ConfigFileError &e) {
        out.text = e.message();
        return out;
    } catch (const DbError &e) {
        out.detail = e.detail();
        // A hold outranks the error's kind. For SQLite the name shown is c.server, which holds the
        // file, otherwise c.database. An error that is neither a hold nor an unusable file leaves
        // text empty and passes on only the detail.
        if (e.hold() != DbError::Hold::None) {
            out.kind = StartOutcome::Kind::Held;
            out.hold = e.hold();
            out.text = heldAtStartMessage(e.hold(), c.driver == Driver::SQLite ? c.server : c.database);
        } else if (e.kind() == DbError::Kind::FileUnusable) {
            out.text = e.message();
        }
        return out;
    } catch (const std::exception &) {
        return out; // what config.ini says cannot be used
    }
    const QSqlDatabase db = okv::db();
    const bool file = driverOf(db) == Driver::SQLite;
    // Readers never wait for a writer in the write-ahead log: a file busy to
    // a reader is kept by another program to itself, and is told at once,
    // not after the lock wait with the window unpainted.
    if (file)
        waitForLocksUpTo(db, loneLockWaitMs());
    const SchemaCheck version = checkSchemaVersion(db);
    // The usual lock wait returns before the result is looked at, so a Connected outcome hands on
    // a connection that waits normally.
    if (file)
        waitForLocksUpTo(db, lockWaitMs());
    if (version.hold != DbError::Hold::None) {
        // Nothing of ours stays open on a database that another program works on.
        okv::db().close();
        out.kind = StartOutcome::Kind::Held;
        out.hold = version.hold;
        out.text = heldAtStartMessage(version.hold, file ? c.server : c.database);
        return out;
    }
    // Unlike a hold, a version problem leaves the connection open.
    if (!version.problem.isEmpty()) {
        out.kind = StartOutcome::Kind::VersionProblem;
        out.text = version.problem;
        return out;
    }
    out.kind = StartOutcome::Kind::Connected;
    out.opened = config::describe(c.driver, c.server)
                 + (c.driver == Driver::PostgreSQL ? QStringLiteral(" 上的数据库 ") + c.database : QString());
    return out;
}

} // namespace okv::views
