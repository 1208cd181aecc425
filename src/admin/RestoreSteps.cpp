#include "RestoreSteps.h"

#include "DbSetup.h"
#include "SchemaFile.h"
#include "views/RestoreNotice.h"
#include "views/SchemaVersion.h"
#include "core/formDataModule.h"
#include "core/Session.h"
#include "core/gUnitVemtrix.h"
#include "platform/backup/Backup.h"
#include "platform/backup/BackupStop.h"
#include "platform/db/ConnectionHolders.h"
#include "platform/db/LoginAsk.h"
#include "platform/db/RestoreMark.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFile>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include <algorithm>
#include <cmath>
#include <vector>
#include <utility>

using okv::backup::Failure;

namespace {

// What the upgrade of the restore under way named and left as it was.
QStringList &unreadDates()
{
    static QStringList lines;
    return lines;
}

void keepUnreadDates(const QStringList &upgradeReport)
{
    unreadDates() << upgradeReport.filter(QStringLiteral("不是有效的日期"));
}

QString newerBackupText(int version)
{
    return QStringLiteral("备份的数据库版本（%1）高于本系统的版本（%2），恢复被取消。请使用新版本的程序。")
        .arg(version)
        .arg(okv::setup::schemaVersion);
}

Failure foreign(const QString &detail)
{
    return Failure(Failure::Kind::Foreign, QStringLiteral("所选文件不是本系统的数据库备份"), detail);
}

// The version of this program's database that a file holds, told by its
// version table (none: the first version) and held to: every table of that
// version with its columns, or the file is refused as another program's.
// `versionValues` reads the 版本 column of the version table.
int backupVersion(const QMap<QString, QStringList> &tables, okv::Driver driver,
                  const std::function<QStringList()> &versionValues)
{
    if (tables.isEmpty())
        throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                      QStringLiteral("文件中没有数据表"));
    int version = 1; // kept before versions were
    if (tables.contains(okv::setup::versionTable)) {
        if (!tables.value(okv::setup::versionTable).contains(QStringLiteral("版本")))
            throw foreign(QStringLiteral("表 %1 没有列 版本").arg(okv::setup::versionTable));
        for (const QString &v : versionValues()) {
            bool ok = false;
            const int n = v.trimmed().toInt(&ok);
            if (!ok || n < 1)
                throw foreign(QStringLiteral("表 %1 中的 %2 不是本系统的版本号").arg(okv::setup::versionTable, v));
            version = std::max(version, n);
        }
    }
    // A newer version holds at least what this one has.
    const QStringList missing = okv::setup::missingFromVersion(tables, std::min(version, okv::setup::schemaVersion), driver);
    if (!missing.isEmpty()) {
        QString what = missing.mid(0, 3).join(QStringLiteral("、"));
        if (missing.size() > 3)
            what += QStringLiteral(" 等 %1 项").arg(missing.size());
        throw foreign(QStringLiteral("数据库版本 %1 应有的%2不在文件中").arg(version).arg(what));
    }
    if (version > okv::setup::schemaVersion)
        throw Failure(Failure::Kind::Failed, newerBackupText(version));
    return version;
}

// What a server's backup holds of ours: its version, and the schema of its
// tables. That is public, or, in a backup made before an upgrade moved them
// there, the one schema that held them then (the owner's own).
struct ArchiveBackup {
    int version = 0;
    QString schema;
};

ArchiveBackup archiveBackup(const okv::backup::Archive &archive)
{
    const QMap<QString, QMap<QString, QStringList>> &schemas = archive.tables();
    const QString users = QStringLiteral("用户管理");
    ArchiveBackup found{0, QStringLiteral("public")};
    if (!schemas.value(found.schema).contains(users)) {
        QStringList holding;
        for (auto it = schemas.cbegin(); it != schemas.cend(); ++it) {
            if (it.value().contains(users))
                holding << it.key();
        }
        if (holding.size() > 1)
            throw foreign(QStringLiteral("文件中不只一个模式（schema）有本系统的数据表（%1），不知道该恢复哪一份")
                              .arg(holding.join(QStringLiteral("、"))));
        if (holding.size() == 1)
            found.schema = holding.first();
    }
    const QMap<QString, QStringList> tables = schemas.value(found.schema);
    found.version = backupVersion(tables, okv::Driver::PostgreSQL, [&] {
        const qsizetype at = tables.value(okv::setup::versionTable).indexOf(QStringLiteral("版本"));
        QStringList values;
        for (const QStringList &row : archive.rows(okv::setup::versionTable, found.schema))
            values << row.value(at);
        return values;
    });
    return found;
}

// When pg_dump wrote the archive, as its listing's head tells it
// ("; Archive created at 2026-12-17 11:04:20 UTC"): the wall clock of the
// machine it ran on. Invalid when the listing tells none.
QDateTime archiveCreated(const QString &listing)
{
    static const QRegularExpression created(
        QStringLiteral(R"(^;\s*Archive created at (\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2}))"),
        QRegularExpression::MultilineOption);
    const QRegularExpressionMatch m = created.match(listing);
    return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd hh:mm:ss")) : QDateTime();
}

QString upgradeFailedText(const QString &cause)
{
    return QStringLiteral("备份的数据库版本低于本系统的版本，升级没有成功：%1 请用数据库设置工具 oskavel-setup "
                          "升级数据库。")
        .arg(cause);
}

// What an SQLite backup holds of the program's, learnt from its private copy
// before the office is kept out.
struct FileBackup {
    int version = 0;
    QDateTime backupOf; // invalid: not known
    // Each table of the program that the file holds, as the program names
    // it, with the columns that both the program and the file have.
    QMap<QString, QStringList> columns;
    QStringList leftOut;
};

// The program's SQLite indexes by their table (as SQLite compares names):
// each index's name and the statement that makes it.
QMultiHash<QString, std::pair<QString, QString>> sqliteIndexes()
{
    using namespace okv::setup::schemafile;
    QMultiHash<QString, std::pair<QString, QString>> indexes;
    for (const QString &statement : okv::setup::schemaStatements(okv::Driver::SQLite)) {
        const SchemaObject o = parseStatement(statement);
        if (o.kind == SchemaObject::Index)
            indexes.insert(nameKey(catalogName(o.table, okv::Driver::SQLite), okv::Driver::SQLite),
                           {catalogName(o.name, okv::Driver::SQLite), statement});
    }
    return indexes;
}

// The copy of an SQLite backup, read before anything changes: this
// program's, not newer, every column of its tables one the program has and
// holding its own values. What it holds beside the program's tables is left
// out, named.
FileBackup prepareSqliteCopy(const QSqlDatabase &copy)
{
    using okv::setup::schemafile::nameKey;
    const okv::Driver sqlite = okv::Driver::SQLite;
    const QMap<QString, QStringList> known = okv::setup::versionTables(okv::setup::schemaVersion, sqlite);
    QHash<QString, QString> tableNamed;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        tableNamed.insert(nameKey(it.key(), sqlite), it.key());
    QSet<QString> ownIndexes;
    for (const auto &[name, statement] : sqliteIndexes())
        ownIndexes << nameKey(name, sqlite);
    FileBackup backup;
    QStringList foreign;
    QList<std::pair<QString, QString>> objects; // type, name
    {
        okv::Sql q(copy, QStringLiteral("select type, name, sql is null from sqlite_schema "
                                        "where name not like 'sqlite\\_%' escape '\\' order by type, name"));
        q.exec();
        while (q.next()) {
            // An index the engine made for a UNIQUE of the table has no statement.
            if (q.text(0) != QLatin1String("index") || !q.value(2).toBool())
                objects.append({q.text(0), q.text(1)});
        }
    }
    for (const auto &[type, name] : std::as_const(objects)) {
        if (type == QLatin1String("view"))
            backup.leftOut << QStringLiteral("视图 %1").arg(name);
        else if (type == QLatin1String("trigger"))
            backup.leftOut << QStringLiteral("触发器 %1").arg(name);
        else if (type == QLatin1String("index") && !ownIndexes.contains(nameKey(name, sqlite)))
            backup.leftOut << QStringLiteral("索引 %1").arg(name);
        if (type != QLatin1String("table"))
            continue;
        const auto table = tableNamed.constFind(nameKey(name, sqlite));
        if (table == tableNamed.cend()) {
            backup.leftOut << QStringLiteral("数据表 %1").arg(name);
            continue;
        }
        if (okv::scalar(copy, QStringLiteral("select type from pragma_table_list where schema = 'main' and name = :t"),
                        {{"t", name}})
                .toString()
            != QLatin1String("table")) {
            foreign << QStringLiteral("%1 不是普通的数据表").arg(name);
            continue;
        }
        QHash<QString, QString> columnNamed;
        for (const QString &c : known.value(*table))
            columnNamed.insert(nameKey(c, sqlite), c);
        QStringList both;
        okv::Sql columns(copy, QStringLiteral("select name, hidden from pragma_table_xinfo(:t) order by cid"));
        columns.exec({{"t", name}});
        while (columns.next()) {
            const QString column = columns.text(0);
            const auto own = columnNamed.constFind(nameKey(column, sqlite));
            if (own == columnNamed.cend())
                foreign << QStringLiteral("表 %1 有本系统没有的列 %2").arg(*table, column);
            else if (columns.value(1).toInt() != 0)
                foreign << QStringLiteral("表 %1 的列 %2 是由文件中的表达式计算的列").arg(*table, column);
            else
                both << *own;
        }
        backup.columns.insert(*table, both);
    }
    if (!foreign.isEmpty()) {
        QString what = foreign.mid(0, 3).join(QStringLiteral("；"));
        if (foreign.size() > 3)
            what += QStringLiteral(" 等 %1 项").arg(foreign.size());
        throw Failure(Failure::Kind::Failed, QStringLiteral("所选文件不是本系统的备份（%1），数据库没有改动").arg(what));
    }
    backup.backupOf = okv::backup::sqliteBackupMoment(copy);
    backup.version = backupVersion(okv::setup::databaseTables(copy), sqlite, [&copy] {
        QStringList values;
        QSqlQuery q(copy);
        if (q.exec(QStringLiteral("select 版本 from %1").arg(okv::setup::versionTable))) {
            while (q.next())
                values << q.value(0).toString();
        }
        return values;
    });
    return backup;
}

// In the restore's one transaction on the database file, the backup's copy
// attached: the rows of every table of the program but those the restore
// keeps make way for the backup's, each statement the program's own, naming
// the columns both know (one an older version lacked takes its default);
// each key goes on from its rows, and an older version's rows get the
// rewrites of its upgrade.
void loadSqliteRows(const QSqlDatabase &live, const FileBackup &backup)
{
    // Names of ours, some with a '/' in them.
    const auto quoted = [](QString name) {
        return QLatin1Char('"') + name.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    };
    const QString from = okv::backup::attachedBackup;
    QStringList kept = okv::restore::tablesKeptByRestore();
    kept << okv::setup::versionTable;
    // The program's indexes of each table, made anew once its rows are in:
    // sorting the rows once costs a fraction of keeping an index in step
    // with each row inserted.
    const QMultiHash<QString, std::pair<QString, QString>> indexes = sqliteIndexes();
    try {
        for (const QString &table : okv::setup::schemaTables(okv::Driver::SQLite)) {
            if (kept.contains(table, Qt::CaseInsensitive))
                continue;
            // Emptied first, its indexes with it, which then go at no cost.
            okv::execute(live, QStringLiteral("delete from main.%1").arg(quoted(table)));
            QStringList remade;
            for (const auto &[name, statement] : indexes.values(okv::setup::schemafile::nameKey(table, okv::Driver::SQLite))) {
                if (okv::scalar(live, QStringLiteral("select count(*) from main.sqlite_master where type = 'index' and name = :n"),
                                {{"n", name}})
                        .toInt()
                    == 1) {
                    okv::execute(live, QStringLiteral("drop index main.%1").arg(quoted(name)));
                    remade << statement;
                }
            }
            QStringList columns;
            for (const QString &c : backup.columns.value(table))
                columns << quoted(c);
            if (!columns.isEmpty()) {
                const QString names = columns.join(QStringLiteral(", "));
                okv::execute(live, QStringLiteral("insert into main.%1 (%2) select %2 from %3.%1").arg(quoted(table), names, from));
            }
            for (const QString &statement : std::as_const(remade))
                okv::setup::runStatement(live, statement);
            okv::execute(live,
                         QStringLiteral("update main.sqlite_sequence set seq = coalesce((select max(rowid) from main.%1), 0) "
                                        "where name = :t")
                             .arg(quoted(table)),
                         {{"t", table}});
        }
        if (backup.version < okv::setup::schemaVersion)
            keepUnreadDates(okv::setup::upgradeRestoredRows(live, backup.version));
    } catch (const okv::DbError &e) {
        // An older version's rows that today's tables do not take (a value
        // its indexes no longer allow) are its upgrade's failure; a full
        // disk is not.
        const bool upgrade = e.kind() != okv::DbError::Kind::DiskFull && e.kind() != okv::DbError::Kind::IoError
                             && e.kind() != okv::DbError::Kind::LockTimeout;
        if (backup.version < okv::setup::schemaVersion && upgrade)
            throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
        throw;
    }
}

// Everything of ours that holds the database lets go: the program's
// connection and the windows' workers.
void closeProgramConnections()
{
    QSqlDatabase::database(okv::appConnectionName, false).close();
    okv::holders::releaseAll();
}

// Opens the program's connection again and makes sure it can work on it; the
// windows' workers may then read again.
void reopenProgramConnections()
{
    okv::reopenIfLost(okv::db());
    const QString problem = okv::schemaVersionProblem(okv::db());
    if (!problem.isEmpty())
        throw okv::DbError(problem);
    okv::holders::resumeAll();
}

void restoreSqlite(const QString &file, const QString &tag, RestoreDone &done)
{
    const QString live = okv::db().databaseName();
    FileBackup backup;
    okv::backup::SqliteRestoreSteps steps;
    steps.check = [&backup](const QSqlDatabase &copy) { backup = prepareSqliteCopy(copy); };
    steps.load = [&](const QSqlDatabase &db) {
        okv::restore::recordFileRestore(db, tag, backup.backupOf, [&] { loadSqliteRows(db, backup); });
    };
    okv::backup::restoreSqlite(live, file, steps, {closeProgramConnections, reopenProgramConnections});
    done.leftOut = backup.leftOut;
    // The rows are in: the restore stands, whatever keeps this program out now.
    try {
        reopenProgramConnections();
    } catch (const okv::DbError &e) {
        done.reconnectFailure = e.message();
        okv::holders::resumeAll();
    }
}

// How long the drop of a scratch database may take before the restore goes
// on without it (the next restore or start drops it).
constexpr int scratchDropLimitMs = 30000;

// A database of the server's that exists while the scope lasts, with a
// connection of ours open to it all along: that is how a cleanup tells it
// from one that a restore cut short left behind.
class ScratchDatabase {
public:
    // `ask`: a connection to the server.
    ScratchDatabase(const okv::backup::Server &server, const QSqlDatabase &ask)
        : m_server(server)
        , m_holder(QStringLiteral("okv_restore_holder_") + QUuid::createUuid().toString(QUuid::Id128))
    {
        const bool mayCreate = okv::scalar(ask, QStringLiteral("select rolcreatedb or rolsuper from pg_roles "
                                                                    "where rolname = current_user")).toBool();
        if (!mayCreate)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("恢复旧版本的备份需要先在服务器上建立临时数据库，但数据库用户 %1 没有建立数据库的权限"
                                         "（CREATEDB）。请由数据库管理员授予该权限（ALTER ROLE %1 CREATEDB）后再恢复，"
                                         "数据库没有改动")
                              .arg(server.user));
        // Named by the server's clock, which every workstation's sweep reads alike.
        m_server.database = okv::backup::scratchDatabaseName(
            okv::scalar(ask, QStringLiteral("select floor(extract(epoch from clock_timestamp()))::bigint")).toLongLong());
        try {
            okv::setup::ensurePostgresDatabase(m_server.settings());
            okv::openConnection(m_server.settings(), m_holder);
        } catch (const okv::DbError &e) {
            // The role came in to "postgres": a server that keeps it out of
            // this database by its rights of login (28000) has it so in
            // pg_hba.conf, which names databases one by one.
            const bool keptOut = okv::askLogin(m_server.settings(), m_server.database, 3)
                                     .refusals.contains(QLatin1String("28000"));
            drop();
            const QString detail = e.detail().isEmpty() ? e.message() : e.detail();
            if (keptOut)
                throw Failure(Failure::Kind::Failed, keptOutText(ask), detail);
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立升级旧版本备份所需的临时数据库，数据库没有改动"), detail);
        }
    }
    ~ScratchDatabase() { drop(); }
    ScratchDatabase(const ScratchDatabase &) = delete;
    ScratchDatabase &operator=(const ScratchDatabase &) = delete;
    const okv::backup::Server &server() const { return m_server; }

private:
    // The server's pg_hba.conf lets the role into the databases it names
    // alone, and the scratch database is named anew each time: what lets it
    // in is a line for the role and every database, from where the server
    // sees this workstation come.
    QString keptOutText(const QSqlDatabase &ask) const
    {
        const QString from = okv::scalar(ask, QStringLiteral("select coalesce(host(inet_client_addr()), '')")).toString();
        QString role = m_server.user;
        if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]*$")).match(role).hasMatch())
            role = QLatin1Char('"') + role.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
        const QString line = from.isEmpty()
                                 ? QStringLiteral("local   all   %1   scram-sha-256").arg(role)
                                 : QStringLiteral("host    all   %1   %2/%3   scram-sha-256")
                                       .arg(role, from, from.contains(QLatin1Char(':')) ? QStringLiteral("128") : QStringLiteral("32"));
        return QStringLiteral("服务器的 pg_hba.conf 不允许数据库用户 %1 连接临时数据库 %2：恢复旧版本的备份要先在服务器上的"
                              "临时数据库（名称以 %3 开头，每次不同）中升级，数据库没有改动。请数据库管理员在 pg_hba.conf 中"
                              "其他各行之前为该用户加一行，允许它连接所有数据库（认证方法与允许它连接 postgres 的那一行相同），例如：\n"
                              "  %4\n"
                              "再让服务器重新读取（sudo -u postgres psql -c \"SELECT pg_reload_conf()\"），然后再恢复")
            .arg(m_server.user, m_server.database, okv::backup::scratchDatabasePrefix, line);
    }

    void drop()
    {
        QSqlDatabase::database(m_holder, false).close();
        QSqlDatabase::removeDatabase(m_holder);
        try {
            okv::setup::dropPostgresDatabase(m_server.settings(), scratchDropLimitMs);
        } catch (const okv::DbError &) {
            // The next restore or start drops it.
        }
    }

    okv::backup::Server m_server;
    QString m_holder;
};

// An older archive brought up to date away from the database it is to
// replace: restored into a scratch database, its tables moved into public
// from the `schema` they stood in (as the set-up tool's upgrade moves them),
// upgraded there and archived again into `upgraded`. A failure leaves the
// program's database untouched.
void upgradeArchive(const okv::backup::Server &server, const QString &archive, const QString &list,
                    const QString &upgraded, const QString &schema)
{
    const QString askName = QStringLiteral("okv_restore_ask_") + QUuid::createUuid().toString(QUuid::Id128);
    const auto forget = qScopeGuard([&askName] {
        QSqlDatabase::database(askName, false).close();
        QSqlDatabase::removeDatabase(askName);
    });
    okv::ConnectionSettings maintenance = server.settings();
    maintenance.database = QStringLiteral("postgres");
    QSqlDatabase ask;
    try {
        ask = okv::openConnection(maintenance, askName);
    } catch (const okv::DbError &e) {
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("无法连接服务器上的数据库 postgres，不能升级旧版本的备份，数据库没有改动"), e.detail());
    }
    // Three restores' work is not begun for a hold that would be refused.
    okv::backup::ServerHold::requireRights(server, ask);
    const ScratchDatabase scratch(server, ask);
    okv::backup::afterStep(QStringLiteral("scratch database made"));
    okv::backup::restorePostgres(scratch.server(), archive, okv::lockWaitMs(), list);
    okv::backup::afterStep(QStringLiteral("scratch database filled"));
    {
        const QString name = QStringLiteral("okv_restore_upgrade_") + QUuid::createUuid().toString(QUuid::Id128);
        try {
            const QSqlDatabase db = okv::openConnection(scratch.server().settings(), name);
            okv::Transaction tx(db);
            if (schema != QLatin1String("public"))
                okv::setup::moveTablesIntoPublic(db, schema);
            keepUnreadDates(okv::setup::upgradeDatabase(db, okv::setup::schemaStatements(okv::Driver::PostgreSQL)));
            tx.commit();
            // Emptied, it goes, so that the archive made again does not make it anew.
            if (schema != QLatin1String("public"))
                QSqlQuery(db).exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\"").arg(QString(schema).replace(QLatin1Char('"'), QStringLiteral("\"\""))));
        } catch (const okv::DbError &e) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
            throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
        }
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }
    okv::backup::backupPostgres(scratch.server(), upgraded, false);
    okv::backup::afterStep(QStringLiteral("upgraded archive written"));
}

// The program's tables in `schema`, each with the indexes the schema makes
// on it, as the server names them; `kept`: those a restore leaves as they are.
okv::backup::OwnTables ownTables(const QString &schema, const QStringList &kept)
{
    using okv::setup::schemafile::catalogName;
    static const QRegularExpression index(QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\S+)\s+ON\s+(\S+))"),
                                          QRegularExpression::CaseInsensitiveOption);
    okv::backup::OwnTables own;
    own.schema = schema;
    own.kept = kept;
    for (const QString &table : okv::setup::schemaTables(okv::Driver::PostgreSQL))
        own.indexes[table];
    for (const QString &statement : okv::setup::schemaStatements(okv::Driver::PostgreSQL)) {
        const QRegularExpressionMatch m = index.match(statement.trimmed());
        if (m.hasMatch())
            own.indexes[catalogName(m.captured(2), okv::Driver::PostgreSQL)]
                << catalogName(m.captured(1), okv::Driver::PostgreSQL);
    }
    return own;
}

// The list of what a restore of `archive` restores, written to `list`: the
// program's tables of `own` but the kept ones. An archive holding more than
// those is refused, before anything of it runs anywhere.
void writeRestoreList(const okv::backup::Archive &archive, const okv::backup::OwnTables &own, const QString &list)
{
    const QStringList beyond = archive.beyond(own);
    if (!beyond.isEmpty())
        throw okv::backup::beyondOwnData(beyond);
    QFile f(list);
    if (!f.open(QIODevice::WriteOnly) || f.write(archive.restoreList(own).toUtf8()) < 0 || !f.flush())
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入恢复所需的临时文件，数据库没有改动"), f.errorString());
}

// What a server's restore whose data went in has to tell, read while the
// hold still has the database.
struct HeldRestore {
    okv::restore::Restore restore;
    QStringList tags; // every restore the database records
    bool closed = false; // its administrator closed it meanwhile
};

// The restore itself: the archive's listing looked at, then the database
// taken from every other workstation before anything long (the whole file
// read, an older backup brought up to date, pg_restore), until the end. The
// record of the restore is begun before the backup goes in, in the history
// that the backup does not replace, and completed once it is in.
HeldRestore restoreHeld(const okv::backup::Server &server, const QString &file, const QString &tag)
{
    // Its head alone: a file that is no archive is refused before the office is kept out.
    okv::backup::Archive contents = okv::backup::Archive::listed(file);
    const QDateTime backupOf = archiveCreated(contents.listing());
    okv::backup::ServerHold hold(server);
    contents.readWhole({okv::setup::versionTable});
    const ArchiveBackup backup = archiveBackup(contents);

    // What goes in is a backup of this version, so that one transaction
    // replaces every table.
    QTemporaryDir work(okv::backup::restoreWorkFolderTemplate());
    if (!work.isValid())
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立临时文件夹"), work.errorString());
    QString archive = file;
    const QString list = work.filePath(QStringLiteral("restore.list"));
    if (backup.version < okv::setup::schemaVersion || backup.schema != QLatin1String("public")) {
        // Nothing but the program's tables goes into the scratch database either.
        writeRestoreList(contents, ownTables(backup.schema, {}), list);
        okv::backup::afterStep(QStringLiteral("archive read"));
        archive = work.filePath(QStringLiteral("upgraded.data"));
        upgradeArchive(server, file, list, archive, backup.schema);
        contents = okv::backup::Archive::listed(archive);
        contents.readWhole();
        writeRestoreList(contents, ownTables(QStringLiteral("public"), okv::restore::tablesKeptByRestore()), list);
    } else {
        writeRestoreList(contents, ownTables(QStringLiteral("public"), okv::restore::tablesKeptByRestore()), list);
        okv::backup::afterStep(QStringLiteral("archive read"));
    }
    // What the database holds now, nobody else writing: what the restore
    // takes is what of it is gone once the backup is in.
    QString begunAt;
    try {
        okv::restore::keepBillsBefore(hold.database());
        begunAt = okv::restore::beginServerRestore(hold.database(), tag, backupOf);
    } catch (const okv::DbError &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法记下恢复前数据库中的单据，恢复被取消，数据库没有改动"),
                      e.detail().isEmpty() ? e.message() : e.detail());
    }
    okv::backup::afterStep(QStringLiteral("bills kept"));
    try {
        hold.restore(archive, okv::lockWaitMs(), list);
    } catch (...) {
        // Its data did not go in: its record goes, or the next restore settles it.
        try {
            okv::restore::settleBegunRestores(hold.database());
        } catch (...) {
        }
        throw;
    }
    okv::backup::afterStep(QStringLiteral("data in"));
    try {
        okv::restore::recordServerRestore(hold.database(), tag, backupOf);
    } catch (const okv::DbError &) {
        // Restored all the same: its record stays begun, a restore whose
        // account is not known to every workstation, this one included.
    }
    HeldRestore out;
    try {
        out.restore = okv::restore::restoreOf(hold.database(), tag, okv::views::billsNamed);
        out.tags = okv::restore::restoreTags(hold.database());
        // Marked while the hold still has the database: it may be closed to this program afterwards.
        okv::views::markToldHere(hold.database(), out.restore);
    } catch (const okv::DbError &) {
    }
    if (out.restore.restoredAt.isEmpty()) {
        out.restore.tag = tag;
        out.restore.restoredAt = begunAt;
        out.restore.backupOf = backupOf.isValid() ? okv::restoreMoment(backupOf) : QString();
        out.restore.accountKnown = false;
    }
    try {
        out.closed = okv::scalar(hold.server(), QStringLiteral("select not datallowconn from pg_database where datname = :db"),
                                 {{"db", server.database}})
                         .toBool();
    } catch (const okv::DbError &) {
    }
    return out;
}

// A row of the system log that only a restore which never came to its end
// keeps (its program killed, its link gone): the server then gave the database
// back by itself. A restore that ends replaces the log with the backup's; one
// that fails takes the row out again. Its key; 0 when it could not be written.
qlonglong markRestoreUnderWay()
{
    try {
        return okv::transact(okv::db(), [] {
            okv::Sql q(okv::db(), QStringLiteral("insert into 日志 (时间, 用户, 事件) values (:t, :u, :e)"));
            q.exec({{"t", okv::session::loginMoment(QDateTime::currentDateTime())},
                    {"u", currentUser},
                    {"e", QStringLiteral("数据恢复没有完成（恢复的程序或它的网络中断），原来的数据保留，数据库已交还各工作站")}});
            return okv::lastInsertKey(q);
        });
    } catch (const okv::DbError &) {
        return 0;
    }
}

HeldRestore restorePostgres(const QString &file, const QString &tag, RestoreDone &done)
{
    const okv::backup::Server server = okv::backup::Server::of(okv::db());
    // What restores cut short left; a restore that runs elsewhere keeps its own.
    okv::backup::dropLeftScratchDatabases(server);
    okv::backup::removeLeftWorkFolders();
    // Refused while this workstation is still in: its connections, once let
    // go, would not come back into a closed database.
    okv::backup::ServerHold::refuseClosed(okv::db(), server.database);
    const qlonglong mark = markRestoreUnderWay();
    // Every connection of ours lets go first: taking the database would end them.
    closeProgramConnections();
    HeldRestore held;
    try {
        held = restoreHeld(server, file, tag);
    } catch (...) {
        try {
            reopenProgramConnections();
            if (mark > 0)
                okv::executeWrite(okv::db(), QStringLiteral("delete from 日志 where 流水号 = :k"), {{"k", mark}});
        } catch (const okv::DbError &) {
            // The next action tries again.
        }
        throw;
    }
    // The data are in: the restore succeeded, whatever keeps this program
    // out of the database now.
    try {
        reopenProgramConnections();
    } catch (const okv::DbError &e) {
        if (held.closed || e.hold() == okv::DbError::Hold::Closed || e.hold() == okv::DbError::Hold::ClosedOrRefused)
            done.closedSince = true;
        else
            done.reconnectFailure = e.message();
        okv::holders::resumeAll();
    }
    return held;
}

} // namespace

// The wait's 停止 is cleared as the wait opens (before this runs): a press
// in the restore's first moments must still stop it.
RestoreDone restoreDatabaseFrom(const QString &file)
{
    unreadDates().clear();
    const QString tag = okv::restore::newTag();
    // Asked while the database is open: the restore does not change it, and
    // the database may be closed to this program once the restore is in.
    QString key;
    try {
        key = okv::restore::databaseKey(okv::db());
    } catch (const okv::DbError &) {
        // Then this program's next login tells it its own restore.
    }
    RestoreDone done;
    QStringList tags;
    if (okv::driverOf(okv::db()) == okv::Driver::PostgreSQL) {
        HeldRestore held = restorePostgres(file, tag, done);
        done.restore = std::move(held.restore);
        tags = std::move(held.tags);
    } else {
        restoreSqlite(file, tag, done);
        try {
            done.restore = okv::restore::restoreOf(okv::db(), tag, okv::views::billsNamed);
            tags = okv::restore::restoreTags(okv::db());
            okv::views::markToldHere(done.restore);
        } catch (const okv::DbError &) {
            // Its next login tells it then.
        }
    }
    done.unreadDates = std::exchange(unreadDates(), {});
    // The restore's answer names what it took; from now on this workstation
    // has nothing more to tell of it.
    if (!done.restore.restoredAt.isEmpty() && !key.isEmpty()) {
        // Restored before this workstation ever looked: the backup's past is not news either.
        if (!tags.contains(tag))
            tags << tag;
        okv::restore::markTold(key, okv::restore::knowsDatabase(key) ? QStringList{tag} : tags);
    }
    if (!done.closedSince && done.reconnectFailure.isEmpty()) {
        try {
            okv::rememberRestoreMark(okv::db());
        } catch (const okv::DbError &) {
            // On a server its next action tells it then (an SQLite file has no mark).
        }
    }
    return done;
}

int restoreRoundTrips(const QString &listing)
{
    // The settings pg_restore gives its session, BEGIN and COMMIT, and the
    // hold's own steps.
    int trips = 20;
    // "3397; 0 16423 TABLE DATA public 日志 okowner": the kind after the
    // three numbers, up to the schema or, without one, the name.
    static const QRegularExpression entry(QStringLiteral(R"(^\d+;\s+\d+\s+\d+\s+(.+)$)"));
    for (const QString &line : listing.split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = entry.match(line.trimmed());
        if (!m.hasMatch())
            continue;
        const QString what = m.captured(1);
        const auto is = [&what](const char *kind) { return what.startsWith(QLatin1String(kind) + QLatin1Char(' ')); };
        if (is("TABLE DATA"))
            trips += 2; // COPY begun, its rows sent and answered
        else if (is("ACL") || is("DEFAULT ACL") || is("SEQUENCE SET") || is("SEQUENCE OWNED BY") || is("SEQUENCE")
                 || is("COMMENT") || is("SCHEMA") || is("EXTENSION") || is("ENCODING") || is("STDSTRINGS")
                 || is("SEARCHPATH"))
            trips += 1;
        else
            trips += 2; // dropped (--clean) and made again
    }
    return trips;
}

namespace {

// The median of a few round trips of the program's connection, each a
// simple query the server answers at once; 0 when one fails.
double measuredRoundTripMs(const QSqlDatabase &db)
{
    std::vector<double> took;
    for (int i = 0; i < 3; ++i) {
        QSqlQuery q(db);
        QElapsedTimer t;
        t.start();
        if (!q.exec(QStringLiteral("select 1")) || !q.next())
            return 0;
        took.push_back(t.nsecsElapsed() / 1e6);
    }
    std::sort(took.begin(), took.end());
    return took[took.size() / 2];
}

} // namespace

RestoreEstimate estimateServerRestore(const QString &file)
{
    RestoreEstimate e;
    e.roundTripMs = measuredRoundTripMs(okv::db());
    try {
        // Reading the listing alone: no server, no password.
        e.roundTrips = restoreRoundTrips(okv::backup::Archive::listed(file).listing());
    } catch (const Failure &) {
        // No pg_restore here: the restore itself says so.
    }
    return e;
}

QString restoreDurationQuestion(double roundTripMs, int roundTrips)
{
    const double seconds = roundTripMs * roundTrips / 1000.0;
    if (seconds < 60)
        return QString();
    const qint64 minutes = std::llround(seconds / 60);
    const QString duration = minutes < 60 ? QStringLiteral("%1 分钟").arg(minutes)
                             : minutes % 60 == 0
                                 ? QStringLiteral("%1 小时").arg(minutes / 60)
                                 : QStringLiteral("%1 小时 %2 分钟").arg(minutes / 60).arg(minutes % 60);
    return QStringLiteral("本机与数据库服务器之间往返一次约 %1 毫秒，恢复要把约 %2 条语句逐条发往服务器，每条都等服务器回答："
                          "从本机恢复预计要约 %3，其间各工作站都不能使用数据库。在靠近服务器的计算机上（最好在服务器上）"
                          "恢复会快得多。\n您要继续吗?")
        .arg(std::llround(roundTripMs))
        .arg(roundTrips)
        .arg(duration);
}
