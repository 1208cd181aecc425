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
#include "platform/db/DbTransactions.h"
#include "platform/db/LoginAsk.h"
#include "platform/db/RestoreMark.h"

#include <QCoreApplication>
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

// The program's tables, each with every column it has ever had: none was
// ever removed, so today's.
QMap<QString, QStringList> knownTables()
{
    return okv::setup::versionTables(okv::setup::schemaVersion, okv::Driver::PostgreSQL);
}

// The archive's rows read through, before anything of the database is
// touched: the schema that holds them, the version they are of.
ArchiveBackup readArchive(okv::backup::ArchiveRows &rows)
{
    const QStringList holding = rows.schemasWithRowsOf(QStringLiteral("用户管理"));
    ArchiveBackup found{0, QStringLiteral("public")};
    if (!holding.contains(found.schema)) {
        if (holding.size() > 1)
            throw foreign(QStringLiteral("文件中不只一个模式（schema）有本系统的数据表（%1），不知道该恢复哪一份")
                              .arg(holding.join(QStringLiteral("、"))));
        if (holding.size() == 1)
            found.schema = holding.first();
    }
    rows.readRows(found.schema, knownTables(), {okv::setup::versionTable});
    if (rows.tables().isEmpty() && !rows.schemasWithRowsOf(QString()).isEmpty())
        throw foreign(QStringLiteral("文件中没有本系统的数据表"));
    found.version = backupVersion(rows.tables(), okv::Driver::PostgreSQL, [&rows] {
        const qsizetype at = rows.tables().value(okv::setup::versionTable).indexOf(QStringLiteral("版本"));
        QStringList values;
        for (const QStringList &row : rows.rows(okv::setup::versionTable))
            values << row.value(at);
        return values;
    });
    return found;
}


// A name of ours as a statement of ours writes it (some hold a '/').
QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// Rows of the backup that the database's own tables refuse.
QString rowsRefusedText()
{
    return QStringLiteral("备份中的数据不能存入数据库，恢复没有完成，数据库没有改动");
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
    const auto quoted = quotedName;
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
    } catch (const okv::DbError &e) {
        // Rows that the database's tables do not take (a value its indexes
        // do not allow) are the backup's; a full disk is not.
        if (e.kind() != okv::DbError::Kind::DiskFull && e.kind() != okv::DbError::Kind::IoError
            && e.kind() != okv::DbError::Kind::LockTimeout)
            throw Failure(Failure::Kind::Failed, rowsRefusedText(), e.detail().isEmpty() ? e.message() : e.detail());
        throw;
    }
    if (backup.version < okv::setup::schemaVersion) {
        try {
            keepUnreadDates(okv::setup::upgradeRestoredRows(live, backup.version));
        } catch (const okv::DbError &e) {
            throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
        }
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

// The names of the indexes the schema makes, as the server names them.
QStringList ownIndexNames()
{
    using okv::setup::schemafile::catalogName;
    static const QRegularExpression index(QStringLiteral(R"(^CREATE\s+(?:UNIQUE\s+)?INDEX\s+(\S+)\s+ON\s)"),
                                          QRegularExpression::CaseInsensitiveOption);
    QStringList names;
    for (const QString &statement : okv::setup::schemaStatements(okv::Driver::PostgreSQL)) {
        const QRegularExpressionMatch m = index.match(statement.trimmed());
        if (m.hasMatch())
            names << catalogName(m.captured(1), okv::Driver::PostgreSQL);
    }
    return names;
}

// What the restore's waits look at: 停止, and the window painted meanwhile.
bool stopLooked()
{
    static QElapsedTimer painted;
    if (!painted.isValid() || painted.elapsed() > 100) {
        QCoreApplication::processEvents();
        painted.restart();
    }
    return okv::backup::stopRequested();
}

// The backup's rows in place of the database's, in one transaction of the
// hold's session: the program's tables emptied (but those every restore
// keeps, and the version table, which is the database's), the rows copied
// in, each key's sequence set past its rows, an older version's rows
// rewritten as its upgrade would, and the marks by which every workstation
// learns that a restore went in. The database's tables, indexes, rights and
// whatever its administrator added stay as they are.
void loadRows(const okv::backup::ServerHold &hold, const okv::backup::ArchiveRows &rows, int version)
{
    const QSqlDatabase session = hold.database();
    QStringList kept = okv::restore::tablesKeptByRestore();
    kept << okv::setup::versionTable;
    const QMap<QString, QStringList> known = knownTables();
    QStringList emptied;
    for (auto it = known.cbegin(); it != known.cend(); ++it)
        if (!kept.contains(it.key()))
            emptied << it.key();
    try {
        okv::Transaction tx(session);
        // Sessions this role could not end may hold a table: waited for, the lock wait at most.
        okv::scalar(session, QStringLiteral("select set_config('lock_timeout', :ms, true)"),
                    {{"ms", QString::number(okv::lockWaitMs())}});
        QStringList names;
        for (const QString &t : std::as_const(emptied))
            names << QStringLiteral("public.") + quotedName(t);
        okv::backup::runWatched(session, QStringLiteral("TRUNCATE ") + names.join(QStringLiteral(", ")), stopLooked);
        okv::backup::afterStep(QStringLiteral("tables emptied"));
        rows.copyInto(session, kept, stopLooked);
        // Each key's sequence past its rows, in one round trip.
        okv::scalar(session, QStringLiteral("select set_config('okv.restored_tables', :t, true)"),
                    {{"t", emptied.join(QLatin1Char('\n'))}});
        okv::backup::runWatched(
            session,
            QStringLiteral(
                "do $$ declare r record; m bigint; begin "
                "for r in select c.relname, a.attname, pg_get_serial_sequence(format('public.%I', c.relname), a.attname) s "
                "from pg_class c join pg_attribute a on a.attrelid = c.oid "
                "where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p') and a.attnum > 0 "
                "and not a.attisdropped and c.relname = any(string_to_array(current_setting('okv.restored_tables'), E'\\n')) "
                "and pg_get_serial_sequence(format('public.%I', c.relname), a.attname) is not null loop "
                "execute format('select coalesce(max(%I), 0) from public.%I', r.attname, r.relname) into m; "
                "perform setval(r.s, m + 1, false); end loop; end $$"),
            stopLooked);
        if (version < okv::setup::schemaVersion) {
            try {
                keepUnreadDates(okv::setup::upgradeRestoredRows(session, version));
            } catch (const okv::DbError &e) {
                throw Failure(Failure::Kind::Failed, upgradeFailedText(e.message()), e.detail());
            }
        }
        // A record begun before now is of rows that went in; and every
        // workstation meets the restore at its next statement.
        okv::writeRestoreBegunMark(session);
        okv::writeRestoreMark(session);
        // The hold lost meanwhile (its keeper's session gone): another
        // restore may have begun, and this one's rows stay out.
        if (!QSqlQuery(hold.server()).exec(QStringLiteral("select 1")))
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("恢复时与数据库服务器的连接中断，恢复没有完成，数据库没有改动。请确认网络正常后再试"));
        okv::backup::afterStep(QStringLiteral("rows in"));
        tx.commit();
    } catch (const Failure &) {
        throw;
    } catch (const okv::DbError &e) {
        if (e.kind() == okv::DbError::Kind::LockTimeout)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("其他工作站正在使用要恢复的数据表，等待超时，数据库没有改动，请稍后再试"), e.detail());
        if (e.kind() == okv::DbError::Kind::ConnectionLost)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("恢复时与数据库服务器的连接中断，恢复没有完成，数据库没有改动。请确认网络正常后再试"),
                          e.detail());
        throw Failure(Failure::Kind::Failed, rowsRefusedText(), e.detail().isEmpty() ? e.message() : e.detail());
    } catch (const std::exception &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("恢复没有完成，数据库没有改动"), QString::fromLocal8Bit(e.what()));
    }
}

// What a server's restore whose data went in has to tell, read while the
// hold still has the database.
struct HeldRestore {
    okv::restore::Restore restore;
    bool accountRead = false; // read on the hold's session once recorded
    QStringList tags; // every restore the database records
    bool closed = false; // its administrator closed it meanwhile
    QStringList leftOut;
};

// The restore itself: the archive copied and read through first, while the
// office works on; then the database taken from every other workstation
// until the end. The record of the restore is begun before the rows go in,
// in the history that a restore keeps, and completed once they are in.
HeldRestore restoreHeld(const okv::backup::Server &server, const QString &file, const QString &tag)
{
    QTemporaryDir work(okv::backup::restoreWorkFolderTemplate());
    if (!work.isValid())
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法建立临时文件夹"), work.errorString());
    okv::backup::ArchiveRows rows = okv::backup::ArchiveRows::open(file, work.path());
    const ArchiveBackup backup = readArchive(rows);
    const QDateTime backupOf = rows.created();
    HeldRestore out;
    out.leftOut = rows.beside(backup.schema, knownTables().keys(), ownIndexNames());
    okv::backup::afterStep(QStringLiteral("archive read"));
    okv::backup::ServerHold hold(server);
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
        loadRows(hold, rows, backup.version);
    } catch (...) {
        // Its rows did not go in: its record goes, or the next restore settles it.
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
    try {
        out.restore = okv::restore::restoreOf(hold.database(), tag, okv::views::billsNamed);
        out.tags = okv::restore::restoreTags(hold.database());
        // Marked while the hold still has the database: it may be closed to this program afterwards.
        okv::views::markToldHere(hold.database(), out.restore);
        out.accountRead = true;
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

// The restore empties the program's tables and marks two of them: the
// restoring role must own them all (as whoever made them does). Asked over
// the program's connection, before anyone is kept out.
void requireTableOwnership(const okv::backup::Server &server)
{
    const QStringList tables = knownTables().keys();
    QString notOwned;
    try {
        // The database's owner first, as the hold asks it.
        okv::backup::ServerHold::requireRights(server, okv::db());
        notOwned = okv::scalar(okv::db(),
                                         QStringLiteral("select coalesce(string_agg(relname, '、' order by relname), '') from pg_class "
                                                        "where relnamespace = 'public'::regnamespace and relkind in ('r', 'p') "
                                                        "and relname = any(string_to_array(:t, E'\\n')) "
                                                        "and not pg_has_role(current_user, relowner, 'USAGE')"),
                                         {{"t", tables.join(QLatin1Char('\n'))}})
                                 .toString();
    } catch (const okv::DbError &) {
        // Held by another restore, say: the hold's own steps tell.
    }
    if (!notOwned.isEmpty())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("数据库用户 %1 不是数据表 %2 的所有者，不能用备份中的数据替换表中的数据。"
                                     "请用数据表的所有者（建立数据库的用户）恢复，数据库没有改动")
                          .arg(server.user, notOwned.section(QStringLiteral("、"), 0, 2)
                                                + (notOwned.count(QStringLiteral("、")) > 2 ? QStringLiteral(" 等") : QString())));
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
    requireTableOwnership(server);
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
        done.leftOut = std::move(held.leftOut);
        tags = std::move(held.tags);
        // Not read as recorded (the answer to its COMMIT lost, say): read on
        // the program's new session, or left untold for the notice to tell.
        if (!held.accountRead) {
            try {
                okv::restore::Restore again = okv::restore::restoreOf(okv::db(), tag, okv::views::billsNamed);
                if (again.restoredAt.isEmpty())
                    throw okv::DbError(QString());
                okv::views::markToldHere(again);
                done.restore = std::move(again);
                tags = okv::restore::restoreTags(okv::db());
            } catch (const okv::DbError &) {
                done.restore.accountKnown = true; // nothing said of its bills here
                key.clear();
            }
        }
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
            // A restore not told here before this one (another's, its
            // program killed once its rows were in) is met all the same:
            // this one's mark must not hide it.
            const QString here = okv::restore::databaseKey(okv::db());
            const QSet<QString> told = okv::restore::toldRestores(here);
            const QStringList recorded = okv::restore::restoreTags(okv::db());
            if (std::any_of(recorded.cbegin(), recorded.cend(), [&](const QString &t) { return !told.contains(t); }))
                okv::noteRestoreMet();
        } catch (const okv::DbError &) {
            // On a server its next action tells it then (an SQLite file has no mark).
        }
    }
    return done;
}
