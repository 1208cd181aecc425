#pragma once
// Reading the schema's own statements (schema.sql, base_rows.sql): tables,
// their columns and indexes as written, the versions that added them, and the
// names under which each engine keeps them. The set-up library's own.

#include "platform/db/DbConnections.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

namespace okv::setup::schemafile {

QString unquoted(const QString &identifier);
// The name under which the engine keeps an identifier of ours: PostgreSQL folds
// unquoted names to lower case and cuts them at 63 bytes.
QString catalogName(const QString &identifier, Driver driver);
// What two names are compared by: SQLite's names ignore case.
QString nameKey(const QString &catalogNameText, Driver driver);
QSet<QString> keysOf(const QStringList &names, Driver driver);

struct ColumnDef {
    QString name;       // as written
    QString definition; // name, type and constraints, as written
};

struct SchemaObject {
    enum Kind { Table, Index, Other } kind = Other;
    QString name;  // as written
    QString table; // an index's table, as written
    bool unique = false;
    QList<ColumnDef> columns;
};
SchemaObject parseStatement(const QString &statement);

// A statement of a schema file with the versions that added it and its columns.
struct FileStatement {
    QString text;
    int since = 1;
    QHash<QString, int> columnSince; // columns younger than their table, by name as written
};
// The statements of a schema file, placeholders replaced for `driver`; a line
// "-- since version N" dates the table or column that follows it.
QList<FileStatement> readSchemaFile(const QString &path, Driver driver);

} // namespace okv::setup::schemafile
