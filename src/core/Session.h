#pragma once
// Log-in check, privilege flags, company information and the system log rows.

#include <QDateTime>
#include <QSqlDatabase>
#include <QString>
#include <array>

namespace okv::session {

enum class LoginResult { EmptyFields, UnknownUser, WrongPassword, LoggedIn };

struct LoginOutcome {
    LoginResult result = LoginResult::EmptyFields;
    QString user;                       // 姓名 as stored; empty when no enabled operator has the name
    std::array<QString, 56> flags;      // 1..55: "True"/"False", all empty when the group is missing
};

// Checks name and password against 用户管理 and reads the group's flags.
// On success writes the "登录系统" row; a plain-text password found in an
// older database is replaced by its hash in the same transaction.
LoginOutcome checkLogin(const QSqlDatabase &db, const QString &name, const QString &password,
                        const QDateTime &now = QDateTime::currentDateTime());

// Flags of a privilege group by column name, in flag order; empty texts when it does not exist.
std::array<QString, 56> readGroupFlags(const QSqlDatabase &db, const QString &group);

// Names for the login's drop-down, disabled operators included.
QStringList operatorNames(const QSqlDatabase &db);

// Moment texts of the two log rows: three blanks at log-in, one at log-out.
QString loginMoment(const QDateTime &t);
QString logoutMoment(const QDateTime &t);
void writeLogoutRow(const QSqlDatabase &db, const QString &typedName,
                    const QDateTime &now = QDateTime::currentDateTime());

struct CompanyInfo {
    QString name, address, phone, fax, mainBusiness;
    int printSignature = 0;
};
// First row of 基本信息; all empty when there is none.
CompanyInfo readCompanyInfo(const QSqlDatabase &db);

} // namespace okv::session
