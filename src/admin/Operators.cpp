/*
 * Reads and writes the rows of 用户管理 and reports each refusal as an enum value; database errors are
 * not caught here. Both saves take one path: check the fields, hash the password, then open a
 * transaction that tests the name and writes the row, where a refusal returns without reaching
 * commit. The password change opens no transaction and instead makes its update depend on the
 * stored value it verified.
 */
#include "Operators.h"

#include "platform/db/Database.h"
#include "platform/db/Dialect.h"
#include "platform/PasswordHash.h"

namespace okv::admin {

namespace {

bool nameTaken(const QSqlDatabase &db, const QString &name)
{
    return scalar(db, QStringLiteral("select count(*) from 用户管理 where 姓名 = :n"), {{"n", name}}).toInt() > 0;
}

// The three required fields, in the order the editor reports them.
OperatorSave checkFields(const OperatorInput &in, bool passwordRequired)
{
    if (in.name.isEmpty())
        return OperatorSave::EmptyName;
    if (in.group.isEmpty())
        return OperatorSave::EmptyGroup;
    if (passwordRequired && in.password.isEmpty())
        return OperatorSave::EmptyPassword;
    // QString counts UTF-16 units, so 100 pass and 101 are refused, and a character outside the
    // basic plane counts as two.
    if (in.name.size() > operatorTextLength)
        return OperatorSave::NameTooLong;
    if (in.group.size() > operatorTextLength)
        return OperatorSave::GroupTooLong;
    // Saved means only that the fields passed; nothing has been written yet.
    return OperatorSave::Saved;
}

} // namespace

QList<OperatorListRow> listOperators(const QSqlDatabase &db)
{
    QList<OperatorListRow> rows;
    Sql q(db, QStringLiteral("select 流水号, 姓名, 权限, 禁用 from 用户管理 order by 流水号"));
    q.exec();
    // A NULL in 禁用 converts to 0, so such an operator is listed as enabled.
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.text(1), q.text(2), q.value(3).toInt() != 0});
    return rows;
}

QStringList employeeEntries(const QSqlDatabase &db)
{
    QStringList entries;
    Sql q(db, QStringLiteral("select 工号, 姓名 from 员工目录 order by 流水号"));
    q.exec();
    // 工号 1001 with 姓名 张三 becomes "1001.张三".
    while (q.next())
        entries << q.text(0) + QLatin1Char('.') + q.text(1);
    return entries;
}

OperatorSave insertOperator(const QSqlDatabase &db, const OperatorInput &in)
{
    const OperatorSave fields = checkFields(in, true);
    if (fields != OperatorSave::Saved)
        return fields;
    // Hashing takes a moment; not while holding the write lock.
    const QString stored = password::hash(in.password);

    Transaction tx(db);
    if (nameTaken(db, in.name))
        return OperatorSave::DuplicateName;
    execute(db, QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values (:n, :p, :g, :d)"),
            {{"n", in.name}, {"p", stored}, {"g", in.group}, {"d", in.disabled ? 1 : 0}});
    tx.commit();
    return OperatorSave::Saved;
}

OperatorSave modifyOperator(const QSqlDatabase &db, qlonglong key, const OperatorInput &in)
{
    const OperatorSave fields = checkFields(in, false);
    if (fields != OperatorSave::Saved)
        return fields;
    // An empty password stays unhashed, because a hash of the empty text would replace the stored
    // one. The empty result later selects the update that leaves 密码 out.
    const QString stored = in.password.isEmpty() ? QString() : password::hash(in.password);

    Transaction tx(db);
    QString storedName;
    {
        // The stored name is read in the transaction that updates the row, with the dialect's
        // locking clause appended. The block ends the query before the writes begin.
        Sql q(db, QStringLiteral("select 姓名 from 用户管理 where 流水号 = :k") + dialect::forUpdate(db));
        q.exec({{"k", key}});
        if (!q.next())
            return OperatorSave::NotFound;
        storedName = q.text(0);
    }
    // An unchanged name skips the count, which would find this very row: saving "A" as "A" would
    // give 1 and be refused as a duplicate.
    if (in.name != storedName && nameTaken(db, in.name))
        return OperatorSave::DuplicateName;
    if (stored.isEmpty())
        execute(db, QStringLiteral("update 用户管理 set 姓名 = :n, 权限 = :g, 禁用 = :d where 流水号 = :k"),
                {{"n", in.name}, {"g", in.group}, {"d", in.disabled ? 1 : 0}, {"k", key}});
    else
        execute(db, QStringLiteral("update 用户管理 set 姓名 = :n, 密码 = :p, 权限 = :g, 禁用 = :d where 流水号 = :k"),
                {{"n", in.name}, {"p", stored}, {"g", in.group}, {"d", in.disabled ? 1 : 0}, {"k", key}});
    tx.commit();
    return OperatorSave::Saved;
}

bool deleteOperator(const QSqlDatabase &db, qlonglong key)
{
    // The number of rows deleted decides the answer, so a key that is already gone gives false.
    return executeWrite(db, QStringLiteral("delete from 用户管理 where 流水号 = :k"), {{"k", key}}) > 0;
}

PasswordChange changePassword(const QSqlDatabase &db, const QString &name, const QString &oldPassword,
                              const QString &newPassword, const QString &confirmation)
{
    qlonglong key = 0;
    QString stored;
    {
        Sql q(db, QStringLiteral("select 流水号, 密码 from 用户管理 where 姓名 = :n"));
        q.exec({{"n", name}});
        if (!q.next())
            return PasswordChange::UnknownUser;
        key = q.value(0).toLongLong();
        stored = q.text(1);
    }
    // Tested before the two new entries are compared, so when both are wrong the old password is
    // the one reported.
    if (!password::verify(stored, oldPassword))
        return PasswordChange::WrongOldPassword;
    if (newPassword != confirmation)
        return PasswordChange::Mismatch;

    // Only over the value just verified: a change made meanwhile elsewhere
    // means the old password typed here is no longer the old one.
    const int rows = executeWrite(db, QStringLiteral("update 用户管理 set 密码 = :p where 流水号 = :k and 密码 = :old"),
                                  {{"p", password::hash(newPassword)}, {"k", key}, {"old", stored}});
    // No row matches either when the password was changed since the read or when the operator was
    // deleted; both are reported as a wrong old password.
    return rows == 1 ? PasswordChange::Changed : PasswordChange::WrongOldPassword;
}

} // namespace okv::admin
