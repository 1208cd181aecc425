#pragma once
// The program works only on a database of its own schema version; an older
// one is upgraded with the set-up tool, never by the program.

#include <QSqlDatabase>
#include <QString>

class QWidget;

namespace okv {

// Empty when the database has the program's schema version; otherwise the
// message that tells the user what to do.
QString schemaVersionProblem(const QSqlDatabase &db);

// Shows the problem, if any, as a warning and returns false then.
bool acceptSchemaVersion(QWidget *parent, const QSqlDatabase &db);

} // namespace okv
