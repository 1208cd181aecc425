#pragma once
// Privilege groups: the list, one group's flags, and the writes of the group
// editor. Flags are read and written by column name, all 55 at once.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <array>
#include <optional>

namespace okv::admin {

// The group that the editor never modifies or deletes.
inline const QString protectedGroupName = QStringLiteral("超级管理员");

// Flag k (1..55) at index k; index 0 unused, as in privilegeFlags.
using FlagSet = std::array<bool, 56>;

struct GroupListRow {
    qlonglong key = 0; // 流水号
    QString name;      // 组
    QString description;
};

struct GroupRow {
    QString name;
    QString description;
    std::array<QString, 56> flags; // 1..55: "True"/"False"
};

// Every group, in insertion order.
QList<GroupListRow> listGroups(const QSqlDatabase &db);
// One group by its 流水号; nothing when the row is gone.
std::optional<GroupRow> readGroup(const QSqlDatabase &db, qlonglong key);
// Names of every group, for the operator editor's pick list.
QStringList groupNames(const QSqlDatabase &db);

enum class GroupSave {
    Saved,
    DuplicateName, // 组名不能相同！
    EmptyName,     // 权限组名称不能为空!
    Protected,     // the stored row is 超级管理员
    NotFound,      // the row is gone
};

// A new group with the given flags.
GroupSave insertGroup(const QSqlDatabase &db, const QString &name, const QString &description,
                      const FlagSet &flags);
// Name, description and every flag of one group in one statement; a rename
// carries the group's operators along. All in one transaction.
GroupSave modifyGroup(const QSqlDatabase &db, qlonglong key, const QString &name,
                      const QString &description, const FlagSet &flags);
// False when nothing was deleted (row gone or protected).
bool deleteGroup(const QSqlDatabase &db, qlonglong key);

} // namespace okv::admin
