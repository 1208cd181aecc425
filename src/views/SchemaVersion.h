#pragma once
// The program works only on a database of its own schema version; an older
// one is upgraded with the set-up tool, never by the program.

#include <QSqlDatabase>
#include <QString>


namespace okv {

struct SchemaCheck {
    // Empty when the database has the program's schema version; otherwise
    // the message that tells the user what to do.
    QString problem;
    // The version could not be read because a restore or an upgrade holds
    // the database (an SQLite file held to itself): asked again once that
    // is over, it may well be the program's own.
    bool held = false;
};
SchemaCheck checkSchemaVersion(const QSqlDatabase &db);

// checkSchemaVersion's problem alone.
QString schemaVersionProblem(const QSqlDatabase &db);

} // namespace okv
