#pragma once
// The program works only on a database of its own schema version; an older
// one is upgraded with the set-up tool, never by the program.

#include "platform/db/DbErrors.h"

#include <QSqlDatabase>
#include <QString>


namespace okv {

struct SchemaCheck {
    // Empty when the database has the program's schema version; otherwise
    // the message that tells the user what to do.
    QString problem;
    // The version could not be read because the database is held (a
    // restore, an upgrade, an SQLite file kept to itself, a database closed
    // to connections): asked again once that is over, it may well be the
    // program's own.
    DbError::Hold hold = DbError::Hold::None;
};
SchemaCheck checkSchemaVersion(const QSqlDatabase &db);

// checkSchemaVersion's problem alone.
QString schemaVersionProblem(const QSqlDatabase &db);

} // namespace okv
