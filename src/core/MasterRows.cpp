/*
 * Builds and runs the SQL shared by tables keyed by 流水号, with table and column names supplied by
 * the caller. Names are put into the statement text unquoted, so they must come from the program,
 * while codes and keys are bound as values. The coded saves check the code inside a transaction
 * and still handle one taken after the check: the insert by a skipped row, the update by a
 * database error.
 */
#include "MasterRows.h"

#include "BillNumbers.h"
#include "platform/db/Database.h"
#include "platform/db/Dialect.h"


namespace okv {

// " 42 " gives 42; an empty text, "4a" or a number too large for 64 bits gives nothing.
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
    // Each name is given twice, as the column and as its title.
    for (int i = 0; i < count; ++i)
        q.columns.append({QString::fromUtf8(columns[i]), QString::fromUtf8(columns[i])});
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    // Without a condition the list shows every row.
    if (text.isEmpty() || searched.isEmpty())
        return q;
    q.condition.sql = dialect::containsAnyClause(db, searched, text, QStringLiteral("t"), q.condition.binds);
    return q;
}

std::optional<qlonglong> insertUnlessTaken(Sql &insert)
{
    insert.exec();
    // The count has to be tested before asking for the key: after a skipped insert there is no new
    // row whose key could be read.
    if (insert.rowsAffected() != 1)
        return std::nullopt;
    return lastInsertKey(insert);
}

// Selecting the constant 1 makes a valid result mean that such a row exists. The default exceptKey
// of -1 leaves no row out as long as keys are positive.
bool codeHeld(const QSqlDatabase &db, const CodedTable &table, const QString &code, qlonglong exceptKey)
{
    return scalar(db, QStringLiteral("select 1 from %1 where %2 = :code and 流水号 <> :key").arg(table.table, table.codeColumn),
                  {{"code", code}, {"key", exceptKey}})
        .isValid();
}

CodedSave insertCodedRow(const QSqlDatabase &db, const CodedTable &table, const QString &code,
                         const std::function<void(Sql &)> &bind, QString *rowKey)
{
    QStringList columns, values;
    // Filling both lists in one loop keeps each column level with its placeholder.
    for (const auto &[column, placeholder] : table.columns) {
        columns << column;
        values << QLatin1Char(':') + placeholder;
    }
    Transaction t(db);
    if (codeHeld(db, table, code))
        return CodedSave::DuplicateCode;
    // A code taken meanwhile by another workstation meets the unique index.
    Sql q(db, QStringLiteral("insert into %1 (%2) values (%3)")
                  .arg(table.table, columns.join(QLatin1Char(',')), values.join(QLatin1Char(',')))
              + onTakenNumberSkip(table.codeColumn));
    bind(q);
    const std::optional<qlonglong> key = insertUnlessTaken(q);
    if (!key)
        return CodedSave::DuplicateCode;
    t.commit();
    // Set only after the commit, so a refused save leaves the caller's text as it was.
    if (rowKey)
        *rowKey = QString::number(*key);
    return CodedSave::Saved;
}

CodedSave updateCodedRow(const QSqlDatabase &db, const CodedTable &table, const QString &rowKey, const QString &code,
                         const std::function<void(Sql &)> &bind)
{
    const std::optional<qlonglong> key = rowKeyValue(rowKey);
    if (!key)
        return CodedSave::NotFound;
    QStringList sets;
    for (const auto &[column, placeholder] : table.columns)
        sets << column + QStringLiteral(" = :") + placeholder;
    // The transaction lives inside the try block, so it has ended before the handler runs its
    // query; PostgreSQL refuses further statements in a transaction that has failed.
    try {
        Transaction t(db);
        const QVariant stored = scalar(
            db, QStringLiteral("select %1 from %2 where 流水号 = :key").arg(table.codeColumn, table.table), {{"key", *key}});
        if (!stored.isValid())
            return CodedSave::NotFound;
        // An unchanged code skips the query. For a changed one the row's own key is left out, so
        // only another row can count as the holder.
        if (stored.toString() != code && codeHeld(db, table, code, *key))
            return CodedSave::DuplicateCode;
        Sql q(db, QStringLiteral("update %1 set %2 where 流水号 = :key").arg(table.table, sets.join(QLatin1Char(','))));
        bind(q);
        // The key is bound here and not by `bind`, which is why no column may use "key" as its
        // placeholder.
        q.bind("key", *key);
        q.exec();
        if (q.rowsAffected() != 1)
            return CodedSave::NotFound;
        t.commit();
        return CodedSave::Saved;
    } catch (const DbError &) {
        // Another workstation took the code between the check and the update.
        if (codeHeld(db, table, code, *key))
            return CodedSave::DuplicateCode;
        // With no other row holding the code the error had another cause, and the caller gets it
        // unchanged.
        throw;
    }
}

// The order is whatever `select` asks for; no rows give an empty list.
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
    // A text that is no number returns before any statement is run.
    const std::optional<qlonglong> key = rowKeyValue(rowKey);
    if (!key)
        return false;
    return executeWrite(db, QStringLiteral("delete from %1 where 流水号 = :k").arg(table), {{"k", *key}}) > 0;
}

} // namespace okv
