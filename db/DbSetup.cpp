#include "DbSetup.h"

#include "DateRewrite.h"
#include "PrivilegeColumns.h"
#include "SchemaFile.h"
#include "platform/DayText.h"
#include "platform/backup/BackupCommon.h"
#include "platform/backup/ServerHold.h"
#include "platform/PasswordHash.h"
#include "platform/db/BulkSql.h"
#include "platform/db/LoginAsk.h"
#include "platform/db/PostgresLink.h"
#include "platform/db/RestoreMark.h"
#include "platform/db/SqliteWait.h"

#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>

#include <algorithm>

namespace okv::setup {

using namespace schemafile;

namespace {

QString serverText(const QSqlError &e)
{
    const QString said = e.databaseText().trimmed();
    return said.isEmpty() ? e.text().trimmed() : said;
}

// Statements that cannot be prepared (CREATE DATABASE, the schema's DDL) run as
// they stand; what the engine said is the error's detail, for the caller to name
// what failed.
void run(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw DbError(QStringLiteral("数据库拒绝执行语句。"), DbError::Kind::Other, serverText(q.lastError()));
}

// The set-up tool's own sessions write alone, unlike a program connection.
ConnectionSettings toolSettings(const ConnectionSettings &settings)
{
    ConnectionSettings t = settings;
    t.writable = true;
    return t;
}

// The tool's refusal of a database its administrator closed, naming what
// it was asked to do: set up a new database (a first administrator given),
// or, for a role that may not upgrade it (not its owner), check that the
// role may use it (README's check of the workstations' role); otherwise
// upgrade it. Which role owns it is the server catalogue's to say, asked
// from a database the role may enter.
QString closedRefusal(const ConnectionSettings &settings, bool creating)
{
    using backup::ServerHold;
    const QString reopen = QStringLiteral("数据库 %1 已被数据库管理员关闭（不接受连接），不能%2，数据库没有改动。"
                                          "请数据库管理员用 ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true 重新开放数据库后再试");
    if (creating)
        return reopen.arg(settings.database, QStringLiteral("在其中建立本系统的数据库"));
    const std::optional<QString> mayUpgrade = askServerCatalogue(
        settings, "select pg_has_role(current_user, datdba, 'USAGE') from pg_database where datname = $1", settings.database, 3);
    if (mayUpgrade == QStringLiteral("f"))
        return reopen.arg(settings.database, QStringLiteral("检查数据库用户 %1 能否使用它").arg(settings.user.trimmed()));
    if (!mayUpgrade)
        return reopen.arg(settings.database, QStringLiteral("检查或升级它"));
    return ServerHold::closedRefusal(settings.database, ServerHold::Purpose::Upgrade);
}

// The tool's session in the database. One its administrator closed is not
// the tool's to open again: refused, naming the closing.
QSqlDatabase openForTheTool(const ConnectionSettings &settings, const QString &connectionName, bool creating)
{
    try {
        return openConnection(toolSettings(settings), connectionName);
    } catch (const DbError &e) {
        if (e.hold() != DbError::Hold::Closed)
            throw;
        throw DbError(closedRefusal(settings, creating), DbError::Kind::Other, e.detail(), e.hold());
    }
}

ConnectionSettings maintenanceSettings(const ConnectionSettings &settings)
{
    ConnectionSettings m = toolSettings(settings);
    m.database = QStringLiteral("postgres");
    return m;
}

QString quotedIdentifier(const QString &name)
{
    QString n = name;
    n.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + n + QLatin1Char('"');
}

// Closes and forgets a named connection however the scope is left.
struct ConnectionScope {
    QString name;
    ~ConnectionScope()
    {
        {
            QSqlDatabase d = QSqlDatabase::database(name, false);
            d.close();
        }
        QSqlDatabase::removeDatabase(name);
    }
};

QStringList firstColumn(const QSqlDatabase &db, const QString &sql, Binds binds = {})
{
    Sql q(db, sql);
    q.exec(binds);
    QStringList out;
    while (q.next())
        out << q.text(0);
    return out;
}

// --- What a database has ---------------------------------------------------------

// Read from the catalogues, which show every table whatever the user may do with it.
QStringList existingTables(const QSqlDatabase &db)
{
    return firstColumn(db, driverOf(db) == Driver::SQLite
                               ? QStringLiteral("select name from sqlite_master where type = 'table'")
                               : QStringLiteral("select tablename from pg_tables where schemaname = 'public'"));
}

QStringList existingIndexes(const QSqlDatabase &db)
{
    return firstColumn(db, driverOf(db) == Driver::SQLite
                               ? QStringLiteral("select name from sqlite_master where type = 'index'")
                               : QStringLiteral("select indexname from pg_indexes where schemaname = 'public'"));
}

QStringList existingColumns(const QSqlDatabase &db, const QString &table)
{
    return firstColumn(db, driverOf(db) == Driver::SQLite
                               ? QStringLiteral("select name from pragma_table_info(:t)")
                               : QStringLiteral("select a.attname from pg_attribute a "
                                                "join pg_class c on c.oid = a.attrelid "
                                                "join pg_namespace n on n.oid = c.relnamespace "
                                                "where n.nspname = 'public' and c.relname = :t "
                                                "and a.attnum > 0 and not a.attisdropped"),
                       {{"t", table}});
}

void writeVersion(const QSqlDatabase &db)
{
    execute(db, QStringLiteral("delete from %1").arg(versionTable));
    execute(db, QStringLiteral("insert into %1 (版本) values (:v)").arg(versionTable), {{"v", schemaVersion}});
}

QString newerVersionMessage(int version)
{
    return QStringLiteral("数据库的版本（%1）高于本工具的版本（%2），请使用新版本的程序。").arg(version).arg(schemaVersion);
}

QString namesForMessage(const QStringList &names)
{
    const int shown = 3;
    QString text = names.mid(0, shown).join(QStringLiteral("、"));
    if (names.size() > shown)
        text += QStringLiteral(" 等 %1 个表").arg(names.size());
    return text;
}

// PostgreSQL: a user who may not use the tables of a database that is set up
// must hear that, not be taken for a new installation.
void requireTableRights(const QSqlDatabase &db, const ConnectionSettings &settings)
{
    QSet<QString> ours;
    for (const QString &s : schemaStatements(Driver::PostgreSQL)) {
        const SchemaObject o = parseStatement(s);
        if (o.kind == SchemaObject::Table)
            ours.insert(catalogName(o.name, Driver::PostgreSQL));
    }
    QStringList denied;
    for (const QString &t : firstColumn(db, QStringLiteral(
             "select tablename from pg_tables where schemaname = 'public' "
             "and not has_table_privilege(format('%I.%I', schemaname, tablename), 'SELECT, INSERT, UPDATE, DELETE') "
             "order by tablename"))) {
        if (ours.contains(t))
            denied << t;
    }
    if (denied.isEmpty())
        return;
    // A GRANT run in another database (psql's default one) answers GRANT and
    // grants nothing here: the advice names the database, in a command to
    // paste (the role as SQL writes it, inside the shell's single quotes).
    QString role = settings.user;
    if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]*$")).match(role).hasMatch())
        role = QLatin1Char('"') + role.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    role.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
    throw DbError(QStringLiteral("数据库 %1 已经建立，但数据库用户 %2 没有读写其中的表的权限（%3）。"
                                 "请由数据库管理员授予权限（见 README 的多工作站一节）后再运行。"
                                 "权限要在数据库 %1 中授予：在别的数据库中执行的 GRANT 也回答 GRANT，却不授予这里的任何权限。"
                                 "例如在服务器上：\n"
                                 "  sudo -u postgres psql -d %1 -c 'GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA "
                                 "public TO %4' -c 'GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %4'")
                      .arg(settings.database, settings.user, namesForMessage(denied), role));
}

// A database that is not set up yet is set up only when it holds nothing: the
// tables and views of another program are never added to or switched to WAL.
void requireNothingForeign(const QSqlDatabase &db, const ConnectionSettings &settings)
{
    const Driver d = driverOf(db);
    const QStringList present = firstColumn(
        db, d == Driver::SQLite
                ? QStringLiteral("select name from sqlite_master where type in ('table', 'view') "
                                 "and name not like 'sqlite\\_%' escape '\\' order by name")
                : QStringLiteral("select c.relname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                 "where n.nspname = 'public' and c.relkind in ('r', 'p', 'v', 'm', 'f') "
                                 "order by c.relname"));
    const QSet<QString> ours = keysOf(schemaTables(d), d);
    QStringList foreign;
    for (const QString &name : present) {
        if (!ours.contains(nameKey(name, d)))
            foreign << name;
    }
    if (foreign.isEmpty())
        return;
    const QString where = d == Driver::SQLite
                              ? QStringLiteral("数据库文件 %1").arg(settings.server.trimmed())
                              : QStringLiteral("服务器 %1 上的数据库 %2").arg(settings.server.trimmed(), settings.database);
    throw DbError(QStringLiteral("%1 中已有不属于本系统的表（%2），看来是别的程序的数据库，本工具没有做任何改动。"
                                 "请指定一个新的或空的数据库，或者本系统的数据库。")
                      .arg(where, namesForMessage(foreign)));
}

void requireCreateRights(const QSqlDatabase &db, const ConnectionSettings &settings)
{
    if (scalar(db, QStringLiteral("select to_regnamespace('public') is null")).toBool())
        throw DbError(QStringLiteral("数据库 %1 中没有模式（schema）public，本系统的表都建在其中。请由数据库管理员建立它后再运行。")
                          .arg(settings.database));
    if (!scalar(db, QStringLiteral("select has_schema_privilege('public', 'CREATE')")).toBool())
        throw DbError(QStringLiteral("数据库用户 %1 没有在数据库 %2 中建表的权限。"
                                     "请由数据库管理员授予权限（见 README 的多工作站一节）后再运行。")
                          .arg(settings.user, settings.database));
}

// PostgreSQL: the statements of this transaction name the tables of schema
// public, whatever schema of the role's own name comes first in its search
// path: the restore, the backup's listing and the hold read public alone.
void inSchemaPublic(const QSqlDatabase &db)
{
    if (driverOf(db) == Driver::PostgreSQL)
        scalar(db, QStringLiteral("select set_config('search_path', 'public', true)"));
}

// PostgreSQL: the schemas that hold this system's tables, public first when
// it does, then the others by name.
QStringList schemasHolding(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return {};
    return firstColumn(db, QStringLiteral("select n.nspname from pg_class c join pg_namespace n on n.oid = c.relnamespace "
                                          "where c.relname = :t and c.relkind in ('r', 'p') "
                                          "and n.nspname <> 'information_schema' and n.nspname not like 'pg\\_%' "
                                          "order by n.nspname <> 'public', n.nspname"),
                       {{"t", QStringLiteral("用户管理")}});
}

// The schema of the role's own name, when it holds this system's tables and
// public does not: an earlier set-up tool left them there (the first schema
// of PostgreSQL's search path), and they are moved into public. Empty when
// there is nothing to move. Any other schema's copy (another office's
// system, an administrator's test) is not ours to move or to judge.
// Refused, changing nothing, when public and the role's schema both hold one.
QString schemaToMoveFrom(const QSqlDatabase &db, const ConnectionSettings &settings)
{
    const QStringList holding = schemasHolding(db);
    const QString own = scalar(db, QStringLiteral("select current_user")).toString();
    if (!holding.contains(own) || own == QLatin1String("public"))
        return {};
    if (!holding.contains(QStringLiteral("public")))
        return own;
    throw DbError(QStringLiteral("数据库 %1 中模式（schema）public 和与数据库用户同名的模式 %2 都有本系统的数据表，"
                                 "本工具不知道哪一份在使用中，没有做任何改动。本系统使用模式 public 中的表；"
                                 "请数据库管理员给不在使用中的一份所在的模式改名（例如 ALTER SCHEMA %2 RENAME TO %2_old；"
                                 "改名的若是 public，再用 CREATE SCHEMA public 建一个空的），然后再运行："
                                 "只在模式 %2 中的表会被移入 public。")
                      .arg(settings.database, own));
}

// What an upgrade says of the copies of this system's tables that it
// leaves where they are, in schemas other than public and `movedFrom`.
QStringList copiesLeftAlone(const QStringList &holding, const QString &movedFrom)
{
    QStringList said;
    for (const QString &schema : holding) {
        if (schema != QLatin1String("public") && schema != movedFrom)
            said << QStringLiteral("模式 %1 中也有本系统的数据表，未改动（本系统只使用模式 public 中的表）").arg(schema);
    }
    return said;
}

} // namespace

// Moves this system's tables from `schema` into public, inside the caller's
// transaction: their indexes and their keys' sequences go with them, their
// rows and rights stay theirs.
QStringList moveTablesIntoPublic(const QSqlDatabase &db, const QString &schema)
{
    const QSet<QString> ours = keysOf(schemaTables(Driver::PostgreSQL), Driver::PostgreSQL);
    int moved = 0;
    for (const QString &t : firstColumn(db, QStringLiteral("select tablename from pg_tables where schemaname = :s order by tablename"),
                                        {{"s", schema}})) {
        if (!ours.contains(t))
            continue;
        try {
            run(db, QStringLiteral("ALTER TABLE %1.%2 SET SCHEMA public").arg(quotedIdentifier(schema), quotedIdentifier(t)));
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("无法把表 %1 从模式 %2 移入模式 public。").arg(t, schema), e.kind(), e.detail());
        }
        ++moved;
    }
    return {QStringLiteral("%1 个数据表从模式 %2 移入模式 public").arg(moved).arg(schema)};
}

QStringList statementsFromFile(const QString &path, Driver driver)
{
    QStringList out;
    for (const FileStatement &s : readSchemaFile(path, driver))
        out << s.text;
    return out;
}

QStringList schemaStatements(Driver driver)
{
    return statementsFromFile(QStringLiteral(":/db/schema.sql"), driver);
}

QStringList baseRowStatements(Driver driver)
{
    return statementsFromFile(QStringLiteral(":/db/base_rows.sql"), driver);
}

QStringList schemaTables(Driver driver)
{
    QStringList tables;
    for (const QString &s : schemaStatements(driver)) {
        const SchemaObject o = parseStatement(s);
        if (o.kind == SchemaObject::Table)
            tables << catalogName(o.name, driver);
    }
    return tables;
}

QMap<QString, QStringList> versionTables(int version, Driver driver)
{
    QMap<QString, QStringList> tables;
    for (const FileStatement &s : readSchemaFile(QStringLiteral(":/db/schema.sql"), driver)) {
        if (s.since > version)
            continue;
        const SchemaObject o = parseStatement(s.text);
        if (o.kind != SchemaObject::Table)
            continue;
        QStringList columns;
        for (const ColumnDef &c : o.columns) {
            if (s.columnSince.value(c.name, 1) <= version)
                columns << catalogName(c.name, driver);
        }
        tables.insert(catalogName(o.name, driver), columns);
    }
    return tables;
}

QMap<QString, QStringList> databaseTables(const QSqlDatabase &db)
{
    QMap<QString, QStringList> tables;
    for (const QString &t : existingTables(db))
        tables.insert(t, existingColumns(db, t));
    return tables;
}

QStringList missingFromVersion(const QMap<QString, QStringList> &tables, int version, Driver driver)
{
    QHash<QString, QSet<QString>> has;
    for (auto it = tables.cbegin(); it != tables.cend(); ++it)
        has.insert(nameKey(it.key(), driver), keysOf(it.value(), driver));
    QStringList missing;
    const QMap<QString, QStringList> wanted = versionTables(version, driver);
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        const auto found = has.constFind(nameKey(it.key(), driver));
        if (found == has.cend()) {
            missing << QStringLiteral("数据表 %1").arg(it.key());
            continue;
        }
        for (const QString &c : it.value()) {
            if (!found->contains(nameKey(c, driver)))
                missing << QStringLiteral("表 %1 的列 %2").arg(it.key(), c);
        }
    }
    return missing;
}

bool tableExists(const QSqlDatabase &db, const QString &table)
{
    const QString sql = driverOf(db) == Driver::SQLite
        ? QStringLiteral("select count(*) from sqlite_master where type = 'table' and name = :t")
        : QStringLiteral("select count(*) from pg_tables where schemaname = 'public' and tablename = :t");
    return scalar(db, sql, {{"t", table}}).toInt() > 0;
}

bool isInitialised(const QSqlDatabase &db)
{
    return tableExists(db, QStringLiteral("用户管理"));
}

int storedVersion(const QSqlDatabase &db)
{
    if (!tableExists(db, versionTable))
        return isInitialised(db) ? 1 : 0;
    const QVariant v = scalar(db, QStringLiteral("select max(版本) from %1").arg(versionTable));
    return v.isNull() ? 1 : v.toInt();
}

void createSchema(const QSqlDatabase &db)
{
    Transaction tx(db);
    inSchemaPublic(db);
    const Driver d = driverOf(db);
    for (const QString &s : schemaStatements(d)) {
        try {
            run(db, s);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("无法建立数据库结构（%1）。").arg(unquoted(parseStatement(s).name)), e.kind(), e.detail());
        }
    }
    for (const QString &s : baseRowStatements(d)) {
        try {
            run(db, s);
        } catch (const DbError &e) {
            throw DbError(QStringLiteral("无法写入基础数据。"), e.kind(), e.detail());
        }
    }
    ensureDatabaseIdentity(db);
    writeVersion(db);
    tx.commit();
}

void createAdministrator(const QSqlDatabase &db, const QString &name, const QString &password)
{
    const QString hashed = password::hash(password);
    Transaction tx(db);
    inSchemaPublic(db);
    const bool groupThere = scalar(db, QStringLiteral("select count(*) from 权限组 where 组 = :g"),
                                   {{"g", adminGroupName}}).toInt() > 0;
    if (!groupThere) {
        QStringList cols{QStringLiteral("组"), QStringLiteral("描述")};
        QStringList vals{QStringLiteral(":g"), QStringLiteral(":d")};
        for (const QString &c : privilegeFlagColumns()) {
            cols << c;
            vals << QStringLiteral("1");
        }
        execute(db, QStringLiteral("insert into 权限组 (%1) values (%2)").arg(cols.join(QLatin1Char(',')), vals.join(QLatin1Char(','))),
                {{"g", adminGroupName}, {"d", QStringLiteral("拥有全部权限")}});
    }
    execute(db, QStringLiteral("insert into 用户管理 (姓名, 密码, 权限, 禁用) values (:n, :p, :g, 0)"),
            {{"n", name}, {"p", hashed}, {"g", adminGroupName}});
    tx.commit();
}

QStringList addMissingStructure(const QSqlDatabase &db, const QStringList &target)
{
    const Driver d = driverOf(db);
    QSet<QString> tables = keysOf(existingTables(db), d);
    QSet<QString> indexes = keysOf(existingIndexes(db), d);
    QStringList done;
    for (const QString &statement : target) {
        const SchemaObject o = parseStatement(statement);
        const QString table = unquoted(o.kind == SchemaObject::Index ? o.table : o.name);
        auto attempt = [&](const QString &sql, const QString &what) {
            try {
                run(db, sql);
            } catch (const DbError &e) {
                if (o.kind == SchemaObject::Index && o.unique)
                    throw DbError(QStringLiteral("表 %1 中已有重复的值，无法建立唯一索引 %2。请先改正重复的数据。")
                                      .arg(table, unquoted(o.name)),
                                  e.kind(), e.detail());
                throw DbError(QStringLiteral("无法%1（表 %2）。").arg(what, table), e.kind(), e.detail());
            }
        };
        if (o.kind == SchemaObject::Table) {
            const QString key = nameKey(catalogName(o.name, d), d);
            if (!tables.contains(key)) {
                attempt(statement, QStringLiteral("新建表"));
                tables.insert(key);
                done << QStringLiteral("新建表 %1").arg(table);
                continue;
            }
            const QSet<QString> columns = keysOf(existingColumns(db, catalogName(o.name, d)), d);
            for (const ColumnDef &c : o.columns) {
                if (columns.contains(nameKey(catalogName(c.name, d), d)))
                    continue;
                const QString what = QStringLiteral("新增列 %1").arg(unquoted(c.name));
                if (c.definition.contains(QLatin1String("PRIMARY KEY"), Qt::CaseInsensitive))
                    throw DbError(QStringLiteral("无法%1（表 %2）：主键列不能加到已有的表上。").arg(what, table));
                attempt(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2").arg(o.name, c.definition), what);
                done << QStringLiteral("表 %1 %2").arg(table, what);
            }
        } else if (o.kind == SchemaObject::Index) {
            const QString key = nameKey(catalogName(o.name, d), d);
            if (indexes.contains(key))
                continue;
            const QString what = QStringLiteral("新建%1索引 %2").arg(o.unique ? QStringLiteral("唯一") : QString(), unquoted(o.name));
            attempt(statement, what);
            indexes.insert(key);
            done << QStringLiteral("表 %1 %2").arg(table, what);
        } else {
            throw DbError(QStringLiteral("数据库结构文件中有升级不认识的语句：%1。").arg(statement.left(80)));
        }
    }
    return done;
}

void runStatement(const QSqlDatabase &db, const QString &statement)
{
    run(db, statement);
}

QList<SchemaIndex> schemaIndexesNaming(const QString &table, const QString &column, Driver driver)
{
    static const QRegularExpression separators(QStringLiteral(R"([\s,()']+)"));
    const QString tableKey = nameKey(catalogName(table, driver), driver);
    const QString columnKey = nameKey(catalogName(column, driver), driver);
    QList<SchemaIndex> found;
    for (const QString &statement : schemaStatements(driver)) {
        const SchemaObject o = parseStatement(statement);
        if (o.kind != SchemaObject::Index || nameKey(catalogName(o.table, driver), driver) != tableKey)
            continue;
        // What follows the table's name: its columns and expressions.
        const QString terms = statement.mid(statement.indexOf(QLatin1Char('(')));
        const QStringList words = terms.split(separators, Qt::SkipEmptyParts);
        if (std::any_of(words.cbegin(), words.cend(),
                        [&](const QString &w) { return nameKey(catalogName(w, driver), driver) == columnKey; }))
            found.append({o.name, statement});
    }
    return found;
}

// Indexes whose definition a version changed, with that version: an older
// database drops them, and the upgrade makes them again as missing ones.
const QList<std::pair<int, QStringList>> redefinedIndexes = {
    {12,
     {QStringLiteral("ix_货品报损单_列表"), QStringLiteral("ix_车间领用_列表"), QStringLiteral("ix_成品入库单_列表"),
      QStringLiteral("ix_次品返工单_列表"), QStringLiteral("ix_借出单_列表"), QStringLiteral("ix_归还单_列表"),
      QStringLiteral("ix_赠送单_列表"), QStringLiteral("ix_采购订单_列表"), QStringLiteral("ix_采购单_列表"),
      QStringLiteral("ix_采购入库单_列表"), QStringLiteral("ix_采购退货单_列表"), QStringLiteral("ix_销售订单_列表"),
      QStringLiteral("ix_销售单_列表"), QStringLiteral("ix_销售退货单_列表"), QStringLiteral("ix_调拨单_列表"),
      QStringLiteral("ix_货品调拨单_列表")}},
};

namespace {

// The database gains its identity. SQLite: the backup's time stamp a
// restored file kept in its header goes (a plain copy of the file would
// otherwise be told as a restore to that old time). PostgreSQL: a restore's
// record begun and never gone in is held against a mark a dump and reload
// carry, in place of the version table's oid.
QStringList identityAndMarks(const QSqlDatabase &db)
{
    QStringList done;
    if (ensureDatabaseIdentity(db))
        done << QStringLiteral("数据库记下自己的标识");
    if (driverOf(db) == Driver::SQLite) {
        run(db, QStringLiteral("PRAGMA user_version = 0"));
        return done;
    }
    // Before version 17 a restore's record held the version table's oid.
    const QString oid = scalar(db, QStringLiteral("select cast(cast(to_regclass('public.数据库版本') as oid) as text)")).toString();
    if (scalar(db, QStringLiteral("select count(*) from 数据恢复记录 where 记录状态 = '已开始' and 恢复前标记 = :oid"),
               {{"oid", oid}})
            .toInt()
        > 0) {
        const QString mark = writeRestoreBegunMark(db);
        execute(db, QStringLiteral("update 数据恢复记录 set 恢复前标记 = :mark where 记录状态 = '已开始' and 恢复前标记 = :oid"),
                {{"mark", mark}, {"oid", oid}});
    }
    return done;
}

} // namespace

QStringList upgradeDatabase(const QSqlDatabase &db, const QStringList &target, const ProgressFn &progress)
{
    QStringList done;
    Transaction tx(db);
    inSchemaPublic(db);
    const int from = storedVersion(db);
    if (from == 0)
        throw DbError(QStringLiteral("数据库尚未建立，无法升级。"));
    if (from > schemaVersion)
        throw DbError(newerVersionMessage(from));
    if (from == schemaVersion)
        return {};
    try {
        for (const auto &[version, names] : redefinedIndexes)
            if (from < version)
                for (const QString &name : names)
                    run(db, QStringLiteral("DROP INDEX IF EXISTS %1").arg(name));
        done = addMissingStructure(db, target);
        // Rows moved or filled: the same steps a restore of an older backup runs.
        done += upgradeRestoredRows(db, from, progress);
        if (from < 17)
            done += identityAndMarks(db);
        writeVersion(db);
    } catch (const DbError &e) {
        throw DbError(QStringLiteral("数据库升级失败：%1升级已取消，数据库没有任何改动。").arg(e.message()), e.kind(), e.detail());
    }
    tx.commit();
    done << QStringLiteral("数据库版本 %1 升为 %2").arg(from).arg(schemaVersion);
    return done;
}

QStringList upgradeRestoredRows(const QSqlDatabase &db, int fromVersion, const ProgressFn &progress)
{
    // A version whose change needs rows moved or filled adds its step here,
    // run when `fromVersion` is below it. (Version 17's identity and marks are
    // of the tables a restore keeps, not of rows it loads.)
    QStringList done;
    if (fromVersion < 13)
        done += rewriteBillDates(db, progress);
    return done;
}

bool useWriteAheadLog(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::SQLite)
        return false;
    if (scalar(db, QStringLiteral("PRAGMA journal_mode")).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0)
        return false;
    const QString mode = scalar(db, QStringLiteral("PRAGMA journal_mode = WAL")).toString();
    if (mode.compare(QLatin1String("wal"), Qt::CaseInsensitive) != 0)
        throw DbError(QStringLiteral("无法把数据库改为 WAL 日志模式，数据库可能正被使用。请关闭所有使用此数据库的程序后再运行。"));
    return true;
}

bool ensurePostgresDatabase(const ConnectionSettings &settings)
{
    const QString conn = QStringLiteral("okv_setup_maintenance_") + QUuid::createUuid().toString(QUuid::Id128);
    ConnectionScope scope{conn};
    QSqlDatabase m = openConnection(maintenanceSettings(settings), conn);
    const bool exists = scalar(m, QStringLiteral("select count(*) from pg_database where datname = :n"),
                               {{"n", settings.database}}).toInt() > 0;
    if (exists)
        return false;
    QSqlQuery q(m);
    if (!q.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'UTF8' TEMPLATE template0").arg(quotedIdentifier(settings.database)))) {
        const QSqlError e = q.lastError();
        // Only the server's "permission denied" means the right is missing;
        // anything else (a read-only server, a full disk) is its own reason.
        if (e.nativeErrorCode() == QLatin1String("42501"))
            throw DbError(QStringLiteral("无法建立数据库 %1：数据库用户 %2 没有建立数据库的权限（CREATEDB）。"
                                         "请由数据库管理员授予这个权限，或先为它建立数据库（见 README 的多工作站一节）。")
                              .arg(settings.database, settings.user.trimmed()),
                          DbError::Kind::Other, serverText(e));
        throw DbError(QStringLiteral("无法在服务器上建立数据库 %1，原因见服务器的说明。").arg(settings.database),
                      DbError::Kind::Other, serverText(e));
    }
    return true;
}

void dropPostgresDatabase(const ConnectionSettings &settings, int limitMs)
{
    const QString conn = QStringLiteral("okv_setup_maintenance_") + QUuid::createUuid().toString(QUuid::Id128);
    ConnectionScope scope{conn};
    QSqlDatabase m = openConnection(maintenanceSettings(settings), conn);
    if (limitMs > 0)
        run(m, QStringLiteral("SET statement_timeout = %1").arg(limitMs));
    const QString name = quotedIdentifier(settings.database);
    if (serverMajor(m) >= 13) {
        run(m, QStringLiteral("DROP DATABASE IF EXISTS %1 WITH (FORCE)").arg(name));
        return;
    }
    // Before 13 the server cannot end the sessions itself: they are ended
    // first, and the drop tried again should one connect meanwhile.
    for (int attempt = 1;; ++attempt) {
        scalar(m, QStringLiteral("select count(pg_terminate_backend(pid)) from pg_stat_activity "
                                 "where datname = :n and pid <> pg_backend_pid()"),
               {{"n", settings.database}});
        QSqlQuery q(m);
        if (q.exec(QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name)))
            return;
        // 55006: still in use by another session
        if (attempt >= 20 || q.lastError().nativeErrorCode() != QLatin1String("55006")) {
            run(m, QStringLiteral("DROP DATABASE IF EXISTS %1").arg(name));
            return;
        }
        QThread::msleep(100);
    }
}

bool checkConnection(const ConnectionSettings &settings, bool creating)
{
    if (settings.driver == Driver::SQLite) {
        const QFileInfo file(settings.server.trimmed());
        if (settings.server.trimmed().isEmpty())
            throw DbError(QStringLiteral("未指定数据库文件"));
        if (!file.exists()) {
            const QFileInfo folder(file.absolutePath());
            if (!folder.isDir())
                throw DbError(QStringLiteral("无法创建数据库文件：%1").arg(file.filePath()), DbError::Kind::Other,
                              QStringLiteral("文件夹 %1 不存在").arg(folder.filePath()));
            if (!folder.isWritable())
                throw DbError(QStringLiteral("无法创建数据库文件：%1").arg(file.filePath()), DbError::Kind::Other,
                              QStringLiteral("没有在文件夹 %1 中写入的权限").arg(folder.filePath()));
            return false;
        }
    }
    const QString conn = QStringLiteral("okv_setup_probe_") + QUuid::createUuid().toString(QUuid::Id128);
    ConnectionScope scope{conn};
    try {
        QSqlDatabase db = openForTheTool(settings, conn, creating);
        if (isInitialised(db) || (settings.driver == Driver::PostgreSQL && !schemaToMoveFrom(db, settings).isEmpty()))
            return true;
        requireNothingForeign(db, settings);
        return false;
    } catch (const DbError &e) {
        if (settings.driver == Driver::SQLite || e.kind() != DbError::Kind::ConnectionLost)
            throw;
        // The server may accept the login and only lack the database, which
        // is then created; any other failure is the one to report.
        bool missing = false;
        try {
            const QString maintenance = conn + QStringLiteral("_m");
            ConnectionScope mscope{maintenance};
            QSqlDatabase m = openConnection(maintenanceSettings(settings), maintenance);
            missing = scalar(m, QStringLiteral("select count(*) from pg_database where datname = :n"),
                             {{"n", settings.database}}).toInt() == 0;
        } catch (const DbError &m) {
            // A server reached and refused (too old, say) says more than the
            // missing database did.
            if (m.kind() != DbError::Kind::ConnectionLost)
                throw;
        }
        if (!missing)
            throw;
        return false;
    }
}

namespace {

// SQLite: the upgrade keeps the file to itself until its connection closes.
// A program that has it open (a connection that has read it) keeps its
// shared lock until it closes the file, so waiting would only put the
// refusal off: it is refused at once, naming the programs that hold it. One
// that opens the file meanwhile finds it busy and says why.
void holdFileExclusively(QSqlDatabase &db)
{
    bool busy = false;
    {
        QSqlQuery q(db);
        waitForLocksUpTo(db, 0);
        const bool taken = q.exec(QStringLiteral("PRAGMA locking_mode = EXCLUSIVE")) && q.exec(QStringLiteral("BEGIN EXCLUSIVE"));
        waitForLocksUpTo(db, lockWaitMs());
        if (!taken) {
            const DbError error = databaseError(db, q.lastError());
            q.exec(QStringLiteral("PRAGMA locking_mode = NORMAL"));
            if (error.kind() != DbError::Kind::LockTimeout)
                throw error;
            busy = true;
        }
    }
    if (busy) {
        const QString file = db.databaseName();
        // This connection's own locks are not the others'.
        db.close();
        const QStringList holders = programsHoldingLocks(file);
        const QString advice = QStringLiteral("升级已取消，数据库没有改动。请先关闭每一个使用它的程序（并把它们更新为新版本），再升级");
        if (holders.isEmpty())
            throw DbError(QStringLiteral("数据库文件 %1 正被其他程序使用（这台计算机上找不到是哪个程序，它可能在别的计算机上），%2。")
                              .arg(file, advice),
                          DbError::Kind::LockTimeout);
        throw DbError(QStringLiteral("数据库文件 %1 正被 %2 个程序使用，%3：\n%4")
                          .arg(file)
                          .arg(holders.size())
                          .arg(advice, holders.join(QLatin1Char('\n'))),
                      DbError::Kind::LockTimeout);
    }
    run(db, QStringLiteral("COMMIT"));
    backup::afterStep(QStringLiteral("database taken"));
}

// PostgreSQL: the upgrade holds the database as a restore does, refused
// while any other session uses it and again, before its commit, should one
// have come in meanwhile (a program of a version that does not look for the
// hold).
QStringList upgradeHeld(const backup::Server &server, const QString &moveFrom, const ProgressFn &progress)
{
    try {
        backup::ServerHold hold(server, backup::ServerHold::Purpose::Upgrade);
        const QSqlDatabase db = hold.database();
        Transaction tx(db);
        QStringList done;
        if (!moveFrom.isEmpty())
            done = moveTablesIntoPublic(db, moveFrom);
        done += upgradeDatabase(db, schemaStatements(Driver::PostgreSQL), progress);
        hold.refuseOtherSessions();
        tx.commit();
        return done;
    } catch (const backup::Failure &f) {
        throw DbError(f.message(), DbError::Kind::Other, f.detail());
    }
}

} // namespace

Outcome setupDatabase(const ConnectionSettings &settings, const QString &adminName, const QString &adminPassword,
                      QStringList *actions, const ProgressFn &progress)
{
    if (settings.driver == Driver::SQLite) {
        const QString file = settings.server.trimmed();
        if (file.isEmpty())
            throw DbError(QStringLiteral("未指定数据库文件"));
        if (!QFileInfo::exists(file)) {
            QFile f(file);
            if (!f.open(QIODevice::WriteOnly))
                throw DbError(QStringLiteral("无法创建数据库文件：%1").arg(file));
        }
    } else {
        ensurePostgresDatabase(settings);
    }
    const QString conn = QStringLiteral("okv_setup_") + QUuid::createUuid().toString(QUuid::Id128);
    ConnectionScope scope{conn};
    QSqlDatabase db = openForTheTool(settings, conn, !adminName.trimmed().isEmpty() && !adminPassword.isEmpty());
    const bool server = settings.driver == Driver::PostgreSQL;
    const QString moveFrom = server ? schemaToMoveFrom(db, settings) : QString();
    const QStringList holding = schemasHolding(db);
    if (moveFrom.isEmpty() && !isInitialised(db)) {
        if (adminName.trimmed().isEmpty() || adminPassword.isEmpty())
            throw DbError(QStringLiteral("需要管理员的用户名和密码"));
        requireNothingForeign(db, settings);
        if (server)
            requireCreateRights(db, settings);
        useWriteAheadLog(db);
        createSchema(db);
        createAdministrator(db, adminName.trimmed(), adminPassword);
        return Outcome::Created;
    }
    if (server && moveFrom.isEmpty())
        requireTableRights(db, settings);
    // Tables still to be moved are upgraded once they are in public.
    const int version = moveFrom.isEmpty() ? storedVersion(db) : 0;
    if (version == schemaVersion)
        return Outcome::AlreadySetUp;
    if (version > schemaVersion)
        throw DbError(newerVersionMessage(version));
    QStringList done;
    if (server) {
        // The tool's own session would count as another's.
        const backup::Server where = backup::Server::of(db);
        db.close();
        done = upgradeHeld(where, moveFrom, progress);
    } else {
        holdFileExclusively(db);
        if (useWriteAheadLog(db))
            done << QStringLiteral("数据库改用 WAL 日志模式");
        done += upgradeDatabase(db, schemaStatements(settings.driver), progress);
    }
    done += copiesLeftAlone(holding, moveFrom);
    if (actions)
        *actions = done;
    return Outcome::Upgraded;
}

} // namespace okv::setup
