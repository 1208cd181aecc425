#pragma once
// Creating an Oskavel database: schema, base rows, first administrator; and
// bringing a database of an older schema version up to date.

#include "platform/db/Database.h"

#include <QMap>
#include <QStringList>
#include <functional>

namespace okv::setup {

// The version of the schema that this build creates and expects. Raise it with
// every change to schema.sql; the upgrade adds what is missing by itself, and a
// change that needs data moved adds a step to upgradeDatabase.
inline constexpr int schemaVersion = 18;
// The one-row table that holds the version of a database.
inline const QString versionTable = QStringLiteral("数据库版本");

// The name of the privilege group that the set-up tool grants every flag.
inline const QString adminGroupName = QStringLiteral("超级管理员");

QStringList schemaStatements(Driver driver);
QStringList baseRowStatements(Driver driver);
// The tables that schemaStatements(driver) creates, as the engine names them.
QStringList schemaTables(Driver driver);
// The statements of a schema file (a resource or a path), placeholders replaced for `driver`.
QStringList statementsFromFile(const QString &path, Driver driver);
// The tables of schema version `version` (1: before versions were kept), each
// with its columns, as the engine names them; told by the schema's
// "-- since version N" lines.
QMap<QString, QStringList> versionTables(int version, Driver driver);
// The tables of a database, each with its columns, as the engine names them.
QMap<QString, QStringList> databaseTables(const QSqlDatabase &db);
// What `tables` (a database's, as databaseTables gives them) lacks of version
// `version`: "数据表 X" or "表 X 的列 Y", one each; empty when it has it all.
QStringList missingFromVersion(const QMap<QString, QStringList> &tables, int version, Driver driver);

bool tableExists(const QSqlDatabase &db, const QString &table);
bool isInitialised(const QSqlDatabase &db);
// 0 for a database that is not set up; 1 for one set up before versions were
// kept (its tables without the version table); otherwise the stored version.
int storedVersion(const QSqlDatabase &db);

// Schema, base rows and the version in one transaction. Throws DbError.
void createSchema(const QSqlDatabase &db);
// The all-flags group (when missing) and an operator of that group. Throws DbError.
void createAdministrator(const QSqlDatabase &db, const QString &name, const QString &password);

// Creates every table, column and index of `target` (statements as
// schemaStatements gives them) that the database lacks, inside the caller's
// transaction. Returns what it did, one line each. Throws DbError naming the
// table that could not be brought up to date.
QStringList addMissingStructure(const QSqlDatabase &db, const QStringList &target);
// Hears, one line at a time, what a long step of an upgrade does and how far
// it is, while it works.
using ProgressFn = std::function<void(const QString &line)>;

// Brings a database of an older version up to `target` (schemaStatements) and
// schemaVersion in one transaction, rows kept. Returns what it did. Throws
// DbError and changes nothing on failure.
QStringList upgradeDatabase(const QSqlDatabase &db, const QStringList &target, const ProgressFn &progress = {});
// The rewrites an upgrade from `fromVersion` makes of stored rows (dates and
// the like), run over rows of that version just loaded into tables of this
// version, inside the caller's transaction. Returns what it did, the
// unreadable values named. Throws DbError.
QStringList upgradeRestoredRows(const QSqlDatabase &db, int fromVersion, const ProgressFn &progress = {});
// PostgreSQL: moves this system's tables from `schema` into public, inside
// the caller's transaction: their indexes and their keys' sequences go with
// them, their rows and rights stay theirs. Returns what it did, one line.
// Throws DbError naming the table that could not be moved.
QStringList moveTablesIntoPublic(const QSqlDatabase &db, const QString &schema);
// Runs a statement that cannot be prepared (the schema's DDL) as it stands.
// Throws DbError with what the engine said as its detail.
void runStatement(const QSqlDatabase &db, const QString &statement);
// An index of the schema: its name as written and the statement that makes it.
struct SchemaIndex {
    QString name;
    QString statement;
};
// The schema's indexes on `table` whose columns or expressions name `column`.
QList<SchemaIndex> schemaIndexesNaming(const QString &table, const QString &column, Driver driver);
// SQLite: switches the database to the write-ahead log, so that a long read
// never blocks a commit. Returns true when it changed the mode.
bool useWriteAheadLog(const QSqlDatabase &db);

// PostgreSQL: creates the database of `settings` on its server when it is missing.
// Returns true when it was created. Throws DbError naming the missing CREATEDB
// right only when the server denied it; the server's text is the detail.
bool ensurePostgresDatabase(const ConnectionSettings &settings);
// Drops the database of `settings`, ending its sessions. `limitMs` > 0: the
// drop gives up (throws DbError) once it has taken that long.
void dropPostgresDatabase(const ConnectionSettings &settings, int limitMs = 0);

// Reaches the database of `settings` before anything is asked or created:
// true when it is set up already; false when it is still to be created (a
// SQLite file that can be made, or a PostgreSQL database missing on a server
// that accepts the login). Throws DbError when the file or server cannot be
// used, or when a database not set up holds tables of another program.
// A database its administrator closed is refused naming what the tool was
// asked to do: set it up (`creating`: a first administrator given), check
// the role, or upgrade it.
bool checkConnection(const ConnectionSettings &settings, bool creating = false);

enum class Outcome { Created, AlreadySetUp, Upgraded };
// Creates what a new installation needs, upgrades a database of an older
// version, and changes nothing on a database that is up to date, nor on one
// that is not set up but holds tables of another program (it throws then). `actions`
// receives what an upgrade did, `progress` how far it is while it works.
Outcome setupDatabase(const ConnectionSettings &settings, const QString &adminName, const QString &adminPassword,
                      QStringList *actions = nullptr, const ProgressFn &progress = {});

} // namespace okv::setup
