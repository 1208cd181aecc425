#pragma once
// Creating an Oskavel database: schema, base rows, first administrator.

#include "platform/Database.h"

#include <QStringList>

namespace okv::setup {

// The name of the privilege group that the set-up tool grants every flag.
inline const QString adminGroupName = QStringLiteral("超级管理员");

QStringList schemaStatements(Driver driver);
QStringList baseRowStatements(Driver driver);

bool tableExists(const QSqlDatabase &db, const QString &table);
bool isInitialised(const QSqlDatabase &db);

// Schema and base rows in one transaction. Throws DbError.
void createSchema(const QSqlDatabase &db);
// The all-flags group (when missing) and an operator of that group. Throws DbError.
void createAdministrator(const QSqlDatabase &db, const QString &name, const QString &password);

// PostgreSQL: creates the database of `settings` on its server when it is missing.
// Returns true when it was created.
bool ensurePostgresDatabase(const ConnectionSettings &settings);
void dropPostgresDatabase(const ConnectionSettings &settings);

enum class Outcome { Created, AlreadySetUp };
// Creates what a new installation needs; changes nothing when the database is set up already.
Outcome setupDatabase(const ConnectionSettings &settings, const QString &adminName, const QString &adminPassword);

} // namespace okv::setup
