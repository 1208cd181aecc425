#pragma once
// What the master-data tables share in SQL: the 流水号 key read from its
// text, a list that a search narrows by its columns, the names of a table as
// a choice list, an insert that a code taken meanwhile turns away, the save of
// a row whose code must stay unique, and deleting a row by its key.

#include "PagedList.h"

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <utility>

namespace okv {

class Sql;

// The 流水号 in a row key's text (blanks around it allowed); nothing for
// any other text.
std::optional<qlonglong> rowKeyValue(const QString &rowKey);

// The column name at `column` of a list's `count` names; empty outside them.
QString columnName(const char *const *columns, int count, int column);

// "select a, b, … from `table`" for the `count` column names in order.
QString selectFrom(const char *const *columns, int count, const QString &table);

// The paged list of `table` with the `count` columns (each titled by its
// name) in the order entered: every row, or, with a text, the rows in which
// any of the `searched` columns holds the text anywhere.
paged::ListQuery searchList(const QSqlDatabase &db, const QString &table, const char *const *columns, int count,
                            const QStringList &searched, const QString &text);

// Runs a prepared insert written with onTakenNumberSkip(): the new row's
// 流水号, or nothing when its code was taken meanwhile and no row went in.
std::optional<qlonglong> insertUnlessTaken(Sql &insert);

// A master table whose rows are known by a code that a unique index keeps
// unique (部门资料 by 部门编号, 员工目录 by 工号), with the columns its
// dialog writes: the column as the SQL names it, and its placeholder without
// the colon (any name but "key").
struct CodedTable {
    QString table;
    QString codeColumn;
    QList<std::pair<QString, QString>> columns;
};

enum class CodedSave { Saved, DuplicateCode, NotFound };

// True when a row of `table` other than the one with 流水号 `exceptKey` holds `code`.
bool codeHeld(const QSqlDatabase &db, const CodedTable &table, const QString &code, qlonglong exceptKey = -1);

// A save of a row whose code is `code` (as stored), `bind` binding every
// placeholder of the columns. A code that another row holds refuses it
// (DuplicateCode, nothing stored), a code that another workstation stored
// after the check included. The insert gives the new row's 流水号 through
// `rowKey`; the update rewrites the row with the 流水号 in `rowKey`, checks
// its code only when it changes, and is NotFound when the row is gone.
CodedSave insertCodedRow(const QSqlDatabase &db, const CodedTable &table, const QString &code,
                         const std::function<void(Sql &)> &bind, QString *rowKey = nullptr);
CodedSave updateCodedRow(const QSqlDatabase &db, const CodedTable &table, const QString &rowKey, const QString &code,
                         const std::function<void(Sql &)> &bind);

// The first column of `select` (a statement without values) as texts, in row order.
QStringList columnTexts(const QSqlDatabase &db, const QString &select);

// Deletes the row of `table` with this 流水号; false when the key is no
// number or no row has it.
bool deleteByRowKey(const QSqlDatabase &db, const QString &table, const QString &rowKey);

} // namespace okv
