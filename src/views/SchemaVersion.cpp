#include "SchemaVersion.h"

#include "DbSetup.h"

#include <QDir>

namespace okv {

SchemaCheck checkSchemaVersion(const QSqlDatabase &db)
{
    int version = 0;
    try {
        version = setup::storedVersion(db);
    } catch (const DbError &e) {
        if (e.hold() != DbError::Hold::None)
            return {e.message(), e.hold()};
        // The file's own fault (no database, damaged, closed to this account,
        // its disk full or failing) says more than a question of the user's rights.
        if (e.kind() == DbError::Kind::FileUnusable)
            return {e.message()};
        if (e.kind() == DbError::Kind::DiskFull)
            return {QStringLiteral("无法读取数据库的版本：数据库所在的磁盘空间不足。请腾出磁盘空间后再启动本系统。")};
        // Readers never wait for a writer in the write-ahead log: a file busy
        // to a reader is held to itself, as the set-up tool holds it while it
        // upgrades.
        if (e.kind() == DbError::Kind::LockTimeout && driverOf(db) == Driver::SQLite)
            return {QStringLiteral("数据库文件 %1 正被另一个程序独占使用（通常是数据库正在升级），无法读取数据库的版本。"
                                   "请等升级完成，把本程序更新为新版本后再启动。")
                        .arg(QDir::toNativeSeparators(db.databaseName())),
                    DbError::Hold::FileHeld};
        if (e.kind() == DbError::Kind::IoError)
            return {QStringLiteral("无法读取数据库的版本：读写数据库文件 %1 时磁盘出错（I/O错误）。"
                                   "请检查数据库所在的磁盘后再启动本系统。")
                        .arg(QDir::toNativeSeparators(db.databaseName()))};
        return {QStringLiteral("无法读取数据库的版本，请确认数据库用户有读取数据库的权限。（%1）").arg(e.message())};
    }
    if (version == setup::schemaVersion)
        return {};
    if (version == 0)
        return {QStringLiteral("数据库中还没有本系统的数据表。请先用数据库设置工具 oskavel-setup 建立数据库，再启动本系统。")};
    if (version < setup::schemaVersion)
        return {QStringLiteral("数据库的版本（%1）低于本系统所需的版本（%2）。请先用数据库设置工具 oskavel-setup "
                               "升级数据库（连接参数与建立数据库时相同），再启动本系统。")
                    .arg(version)
                    .arg(setup::schemaVersion)};
    return {QStringLiteral("数据库的版本（%1）高于本系统的版本（%2）。请使用新版本的程序。")
                .arg(version)
                .arg(setup::schemaVersion)};
}

QString schemaVersionProblem(const QSqlDatabase &db)
{
    return checkSchemaVersion(db).problem;
}

} // namespace okv
