#include "MasterRows.h"

#include "platform/db/Database.h"
#include "platform/db/Dialect.h"


namespace okv {

std::optional<qlonglong> rowKeyValue(const QString &rowKey)
{
    bool ok = false;
    const qlonglong key = rowKey.trimmed().toLongLong(&ok);
    if (!ok)
        return std::nullopt;
    return key;
}

QString columnName(const char *const *columns, int count, int column)
{
    return column >= 0 && column < count ? QString::fromUtf8(columns[column]) : QString();
}

QString selectFrom(const char *const *columns, int count, const QString &table)
{
    QStringList names;
    for (int i = 0; i < count; ++i)
        names << QString::fromUtf8(columns[i]);
    return QStringLiteral("select ") + names.join(QStringLiteral(", ")) + QStringLiteral(" from ") + table;
}

paged::ListQuery searchList(const QSqlDatabase &db, const QString &table, const char *const *columns, int count,
                            const QStringList &searched, const QString &text)
{
    paged::ListQuery q;
    q.table = table;
    for (int i = 0; i < count; ++i)
        q.columns.append({QString::fromUtf8(columns[i]), QString::fromUtf8(columns[i])});
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    if (text.isEmpty() || searched.isEmpty())
        return q;
    q.condition.sql = dialect::containsAnyClause(db, searched, text, QStringLiteral("t"), q.condition.binds);
    return q;
}

std::optional<qlonglong> insertUnlessTaken(Sql &insert)
{
    insert.exec();
    if (insert.rowsAffected() != 1)
        return std::nullopt;
    return lastInsertKey(insert);
}

QStringList columnTexts(const QSqlDatabase &db, const QString &select)
{
    QStringList texts;
    Sql q(db, select);
    q.exec();
    while (q.next())
        texts << q.text(0);
    return texts;
}

bool deleteByRowKey(const QSqlDatabase &db, const QString &table, const QString &rowKey)
{
    const std::optional<qlonglong> key = rowKeyValue(rowKey);
    if (!key)
        return false;
    return execute(db, QStringLiteral("delete from %1 where 流水号 = :k").arg(table), {{"k", *key}}) > 0;
}

} // namespace okv
