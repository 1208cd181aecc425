/*
 * Checks an operator's name and password against 用户管理, reads the privilege flags of the operator's
 * group, writes the log-in and log-out rows of 日志 and reads the company's details. A log-in runs
 * from the name lookup through the password check to the flags, and writes to the database once
 * these have passed. The functions share no state beyond the connection handed in.
 */
#include "Session.h"

#include "MasterRows.h"
#include "PrivilegeColumns.h"
#include "platform/db/Database.h"
#include "platform/PasswordHash.h"

namespace okv::session {

QString loginMoment(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd   hh:mm:ss"));
}

QString logoutMoment(const QDateTime &t)
{
    return t.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

std::array<QString, 56> readGroupFlags(const QSqlDatabase &db, const QString &group)
{
    // Slot 0 stays empty: flag k sits in slot k but in result column k - 1, so the first selected
    // column lands in flags[1].
    std::array<QString, 56> flags;
    Sql q(db, QStringLiteral("select %1 from 权限组 where 组 = :g").arg(privilegeFlagColumns().join(QLatin1Char(','))));
    q.exec({{"g", group}});
    if (q.next()) {
        for (int k = 1; k <= privilegeFlagCount; ++k)
            flags[static_cast<size_t>(k)] = q.value(k - 1).toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    }
    return flags;
}

QStringList operatorNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 姓名 from 用户管理 order by 流水号"));
}

LoginOutcome checkLogin(const QSqlDatabase &db, const QString &name, const QString &password, const QDateTime &now)
{
    LoginOutcome out;
    if (name.isEmpty() || password.isEmpty()) {
        out.result = LoginResult::EmptyFields;
        return out;
    }
    QString stored, group;
    qlonglong key = 0;
    {
        // A disabled operator finds no row here and so gets the same UnknownUser as a name that
        // does not exist.
        Sql q(db, QStringLiteral("select 姓名, 密码, 权限, 流水号 from 用户管理 where 姓名 = :n and 禁用 = 0"));
        q.exec({{"n", name}});
        if (!q.next()) {
            out.result = LoginResult::UnknownUser;
            return out;
        }
        // Set before the password is checked, so a WrongPassword outcome carries the stored name
        // too.
        out.user = q.text(0);
        stored = q.text(1);
        group = q.text(2);
        key = q.value(3).toLongLong();
    }
    if (!password::verify(stored, password)) {
        out.result = LoginResult::WrongPassword;
        return out;
    }
    out.flags = readGroupFlags(db, group);

    // Empty means the stored password is a hash already and the update below is skipped.
    const QString rehashed = password::isHash(stored) ? QString() : password::hash(password);
    Transaction tx(db);
    if (!rehashed.isEmpty())
        execute(db, QStringLiteral("update 用户管理 set 密码 = :p where 流水号 = :k"), {{"p", rehashed}, {"k", key}});
    execute(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values (:t, :u, '登录系统')"),
            {{"t", loginMoment(now)}, {"u", out.user}});
    tx.commit();
    // Set after the commit, so an exception from the writes leaves the caller without a LoggedIn
    // outcome.
    out.result = LoginResult::LoggedIn;
    return out;
}

void writeLogoutRow(const QSqlDatabase &db, const QString &typedName, const QDateTime &now)
{
    executeWrite(db, QStringLiteral("insert into 日志 (时间, 用户, 事件) values (:t, :u, '退出系统')"),
                {{"t", logoutMoment(now)}, {"u", typedName}});
}

CompanyInfo readCompanyInfo(const QSqlDatabase &db)
{
    CompanyInfo c;
    Sql q(db, QStringLiteral("select 公司名称, 公司地址, 公司电话, 公司传真, 主营业务, 打印签单 from 基本信息 order by 流水号"));
    q.exec();
    if (q.next()) {
        c.name = q.text(0);
        c.address = q.text(1);
        c.phone = q.text(2);
        c.fax = q.text(3);
        c.mainBusiness = q.text(4);
        // Any non-zero number becomes 1; NULL becomes 0.
        c.printSignature = q.value(5).toInt() != 0 ? 1 : 0;
    }
    return c;
}

} // namespace okv::session
