#pragma once
// Operators (用户管理) and the logged-in operator's own password change.
// Passwords are stored as Argon2id hashes; nothing here hands one back.

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::admin {

struct OperatorListRow {
    qlonglong key = 0; // 流水号
    QString name;      // 姓名
    QString group;     // 权限
    bool disabled = false;
};

// Every operator, in insertion order; without password column.
QList<OperatorListRow> listOperators(const QSqlDatabase &db);
// The name pick list: 工号 + "." + 姓名 of every employee.
QStringList employeeEntries(const QSqlDatabase &db);

// Characters that 用户管理.姓名 and 权限 hold.
inline constexpr int operatorTextLength = 100;

struct OperatorInput {
    QString name;
    QString password; // on a modify, empty keeps the stored one
    QString group;
    bool disabled = false;
};

enum class OperatorSave {
    Saved,
    EmptyName,     // 请输入用户姓名!
    EmptyGroup,    // 请输入权限组!
    EmptyPassword, // 请输密码!
    DuplicateName, // 用户姓名不能相同！
    NameTooLong,   // over the column's 100 characters (an employee entry can be longer)
    GroupTooLong,  // the same for the group
    NotFound,      // the row being modified is gone
};

OperatorSave insertOperator(const QSqlDatabase &db, const OperatorInput &in);
OperatorSave modifyOperator(const QSqlDatabase &db, qlonglong key, const OperatorInput &in);
bool deleteOperator(const QSqlDatabase &db, qlonglong key);

enum class PasswordChange {
    Changed,
    UnknownUser,      // no operator of that name
    WrongOldPassword, // 旧密码输入不正确，请重新输入
    Mismatch,         // 两次输入的密码不相同，请重新输入
};

// Verifies the old password of operator `name` against its stored hash (or an
// old plain-text value) and stores the new one's hash. Changed only when the
// row was updated.
PasswordChange changePassword(const QSqlDatabase &db, const QString &name, const QString &oldPassword,
                              const QString &newPassword, const QString &confirmation);

} // namespace okv::admin
