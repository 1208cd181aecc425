/*
 * Reads and writes 权限组, joining the flag columns into the SQL by name while the values are bound
 * through placeholders. Flags count from 1, so flag k is at index k of a FlagSet but at k - 1 in
 * the column list, and each statement must keep the two in step. Operators refer to a group by its
 * name, so a rename writes 用户管理 in the same transaction.
 */
#include "Privileges.h"

#include "PrivilegeColumns.h"
#include "core/BillLines.h"
#include "core/MasterRows.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"

namespace okv::admin {

namespace {

// Builds the SQL text and the bind call alike, so that flag 7 is :f7 in both.
QString flagPlaceholder(int k)
{
    return QStringLiteral(":f%1").arg(k);
}

// The statement must already contain a placeholder for each flag, and this must run before exec.
void bindFlags(Sql &q, const FlagSet &flags)
{
    for (int k = 1; k <= privilegeFlagCount; ++k)
        q.query().bindValue(flagPlaceholder(k), flags[size_t(k)] ? 1 : 0);
}

using okv::lines::storedText;

bool nameTaken(const QSqlDatabase &db, const QString &name)
{
    return scalar(db, QStringLiteral("select count(*) from 权限组 where 组 = :n"), {{"n", name}}).toInt() > 0;
}

} // namespace

QList<GroupListRow> listGroups(const QSqlDatabase &db)
{
    QList<GroupListRow> rows;
    Sql q(db, QStringLiteral("select 流水号, 组, 描述 from 权限组 order by 流水号"));
    q.exec();
    while (q.next())
        rows.append({q.value(0).toLongLong(), q.text(1), q.text(2)});
    return rows;
}

std::optional<GroupRow> readGroup(const QSqlDatabase &db, qlonglong key)
{
    Sql q(db, QStringLiteral("select 组, 描述, %1 from 权限组 where 流水号 = :k")
                  .arg(privilegeFlagColumns().join(QLatin1Char(','))));
    q.exec({{"k", key}});
    if (!q.next())
        return std::nullopt;
    GroupRow g;
    g.name = q.text(0);
    g.description = q.text(1);
    // Name and description take columns 0 and 1, so flag k is in column k + 1: flag 1 in column 2.
    // NULL converts to 0 and gives "False"; index 0 stays a null string.
    for (int k = 1; k <= privilegeFlagCount; ++k)
        g.flags[size_t(k)] = q.value(k + 1).toInt() != 0 ? QStringLiteral("True") : QStringLiteral("False");
    return g;
}

QStringList groupNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("select 组 from 权限组 order by 流水号"));
}

GroupSave insertGroup(const QSqlDatabase &db, const QString &name, const QString &description,
                      const FlagSet &flags)
{
    // Built in the order of the column list, so that the first column receives :f1, the second :f2
    // and so on.
    QStringList placeholders;
    for (int k = 1; k <= privilegeFlagCount; ++k)
        placeholders << flagPlaceholder(k);

    Transaction tx(db);
    // The duplicate test comes first, so an empty name that is already stored is reported as a
    // duplicate, not as empty.
    if (nameTaken(db, name))
        return GroupSave::DuplicateName;
    // A name of blanks is a name.
    if (name.isEmpty())
        return GroupSave::EmptyName;
    Sql q(db, QStringLiteral("insert into 权限组 (组, 描述, %1) values (:n, :d, %2)")
                  .arg(privilegeFlagColumns().join(QLatin1Char(',')), placeholders.join(QLatin1Char(','))));
    q.bind({{"n", name}, {"d", storedText(description)}});
    bindFlags(q, flags);
    q.exec();
    tx.commit();
    return GroupSave::Saved;
}

GroupSave modifyGroup(const QSqlDatabase &db, qlonglong key, const QString &name,
                      const QString &description, const FlagSet &flags)
{
    QStringList assignments;
    // For k = 1 this takes the column at index 0 and pairs it with :f1.
    for (int k = 1; k <= privilegeFlagCount; ++k)
        assignments << privilegeFlagColumns().at(k - 1) + QLatin1String(" = ") + flagPlaceholder(k);

    Transaction tx(db);
    QString stored;
    {
        // The name as stored decides the protection, the duplicate test and the operators' update,
        // so it is read inside the transaction with the dialect's locking clause.
        Sql q(db, QStringLiteral("select 组 from 权限组 where 流水号 = :k") + dialect::forUpdate(db));
        q.exec({{"k", key}});
        if (!q.next())
            return GroupSave::NotFound;
        stored = q.text(0);
    }
    // Tests the stored name, not the one passed in, so a new name does not lift the protection.
    if (stored == protectedGroupName)
        return GroupSave::Protected;
    // Only a changed name is counted, since the group's own row would otherwise make it a
    // duplicate of itself.
    if (name != stored && nameTaken(db, name))
        return GroupSave::DuplicateName;
    // Its operators would follow it to an empty name that no one can pick again.
    if (name.isEmpty())
        return GroupSave::EmptyName;

    Sql q(db, QStringLiteral("update 权限组 set 组 = :n, 描述 = :d, %1 where 流水号 = :k")
                  .arg(assignments.join(QStringLiteral(", "))));
    q.bind({{"n", name}, {"d", storedText(description)}, {"k", key}});
    bindFlags(q, flags);
    q.exec();
    // Renaming "A" to "B" moves the operators whose 权限 is "A"; without this they would still name
    // a group that no longer exists.
    if (name != stored)
        execute(db, QStringLiteral("update 用户管理 set 权限 = :n where 权限 = :o"), {{"n", name}, {"o", stored}});
    tx.commit();
    return GroupSave::Saved;
}

bool deleteGroup(const QSqlDatabase &db, qlonglong key)
{
    // The protected name is excluded in the statement itself, so no separate read is needed before
    // the delete.
    return executeWrite(db, QStringLiteral("delete from 权限组 where 流水号 = :k and 组 <> :p"),
                        {{"k", key}, {"p", protectedGroupName}}) > 0;
}

} // namespace okv::admin
