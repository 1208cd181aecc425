// What restores cut short leave, settled at start-up and swept before a
// restore: an SQLite file half swapped, a server's scratch databases and
// work folders.
#include "BackupRecovery.h"

#include "BackupInternal.h"
#include "platform/db/PostgresLink.h"
#include "platform/db/ServerAddress.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSqlQuery>

#include <cerrno>
#include <csignal>

namespace okv::backup {

using namespace detail;

namespace {

void recoverSqliteRestore(const QString &dbFile)
{
    RestoreLock lock(dbFile);
    if (!lock.take())
        return; // a restore is running right now
    const QMap<QString, QString> copies = stepFilesBeside(dbFile, QStringLiteral("restore"));
    QMap<QString, QString> olds = stepFilesBeside(dbFile, QStringLiteral("old"));
    if (copies.isEmpty() && olds.isEmpty())
        return;
    // The file that goes takes its log with it; while a connection of
    // another program may hold that log, nothing is changed until a later start.
    auto putOldCopyBack = [&](const QString &tag) {
        if (openElsewhere(dbFile))
            return false;
        removeCompanions(dbFile);
        if (renameOver(olds.value(tag), dbFile))
            olds.remove(tag);
        syncFolderOf(dbFile);
        return true;
    };
    // The tag of the old copy written last.
    auto latestOldCopyTag = [&olds] {
        QString tag = olds.firstKey();
        for (auto it = olds.cbegin(); it != olds.cend(); ++it) {
            if (QFileInfo(it.value()).lastModified() > QFileInfo(olds.value(tag)).lastModified())
                tag = it.key();
        }
        return tag;
    };
    // No database file at all (a restore that moved the old one aside first):
    // the old one comes back.
    if (!QFileInfo::exists(dbFile) && !olds.isEmpty() && !putOldCopyBack(latestOldCopyTag()))
        return;
    // A copy still there was never swapped in: the database is the old one,
    // which its second name also holds.
    for (auto it = copies.cbegin(); it != copies.cend(); ++it) {
        removeWithCompanions(it.value());
        if (olds.contains(it.key()))
            removeWithCompanions(olds.take(it.key()));
    }
    if (olds.isEmpty())
        return;
    // Swapped in, but the restore ended before it let the old one go: the
    // restored file stays when it is a sound database, the old one returns
    // when it is checked and found damaged. When it cannot be checked now
    // (another program holds it, a passing read error) both stay, for the
    // next start to try again.
    switch (checkRestoredFile(dbFile)) {
    case FileCheck::Sound:
        break;
    case FileCheck::Damaged:
        if (!putOldCopyBack(latestOldCopyTag()))
            return;
        break;
    case FileCheck::NotChecked:
        return;
    }
    for (const QString &f : olds)
        removeWithCompanions(f);
}

const QString workFolderPrefix = QStringLiteral("okv-restore-");

// The longest a statement of the tidying may take (a DROP DATABASE waits for
// the server's checkpoint and for the sessions it must not drop under).
constexpr int tidyingStatementMs = 15000;

// A process of this machine that still runs; one of another user counts too.
bool processRuns(qint64 pid)
{
    return pid > 0 && (::kill(pid_t(pid), 0) == 0 || errno == EPERM);
}

} // namespace

QString restoreWorkFolderTemplate()
{
    return QDir(QDir::tempPath()).filePath(workFolderPrefix + QString::number(QCoreApplication::applicationPid())
                                           + QStringLiteral("-XXXXXX"));
}

void removeLeftWorkFolders()
{
    static const QRegularExpression name(QLatin1String("^") + QRegularExpression::escape(workFolderPrefix)
                                         + QLatin1String("(\\d+)-\\w{6}$"));
    QDir temp(QDir::tempPath());
    for (const QString &entry : temp.entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden)) {
        const QRegularExpressionMatch m = name.match(entry);
        if (m.hasMatch() && !processRuns(m.captured(1).toLongLong()))
            QDir(temp.filePath(entry)).removeRecursively();
    }
}

QString scratchDatabaseName(qint64 serverSeconds)
{
    return scratchDatabasePrefix + QString::number(serverSeconds) + QLatin1Char('_') + uniqueTag();
}

void dropLeftScratchDatabases(const Server &server, int connectTimeoutSeconds)
{
    const QString name = QStringLiteral("okv_scratch_sweep_") + uniqueTag();
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        db.setHostName(server.host);
        db.setPort(server.port);
        db.setUserName(server.user);
        db.setPassword(server.password);
        db.setDatabaseName(server.database);
        db.setConnectOptions(postgresConnectOptions(connectTimeoutSeconds));
        if (db.open()) {
            // A start waits for none of this for long: what is not done in
            // time is left for the next start or restore.
            QSqlQuery(db).exec(QStringLiteral("SET statement_timeout = %1").arg(tidyingStatementMs));
            // A scratch database that a session is connected to belongs to a
            // restore that runs right now (it holds one open from a moment
            // after it made it to the end); so may a young one that no session
            // is connected to yet. DROP without FORCE refuses one that a
            // session connects to meanwhile.
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select d.datname, floor(extract(epoch from clock_timestamp()))::bigint "
                                     "from pg_database d "
                                     "where d.datname like :prefix and pg_get_userbyid(d.datdba) = current_user "
                                     "and not exists (select 1 from pg_stat_activity a where a.datname = d.datname)"));
            q.bindValue(QStringLiteral(":prefix"), QString(scratchDatabasePrefix).replace(QLatin1Char('_'), QStringLiteral("\\_"))
                                                       + QLatin1Char('%'));
            QStringList left;
            if (q.exec()) {
                static const QRegularExpression ours(QLatin1String("^") + scratchDatabasePrefix
                                                     + QLatin1String("(?:(\\d{1,12})_)?[0-9a-f]{16}$"));
                while (q.next()) {
                    const QRegularExpressionMatch m = ours.match(q.value(0).toString());
                    if (m.hasMatch()
                        && (!m.hasCaptured(1) || q.value(1).toLongLong() - m.captured(1).toLongLong() >= scratchDatabaseGraceSeconds))
                        left << q.value(0).toString();
                }
            }
            for (const QString &d : left)
                QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(d));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

void recoverInterruptedRestore(const ConnectionSettings &settings)
{
    try {
        removeLeftWorkFolders();
        if (settings.driver == Driver::SQLite) {
            if (!settings.server.trimmed().isEmpty())
                recoverSqliteRestore(settings.server.trimmed());
            return;
        }
        const ServerAddress at = serverAddress(settings.server);
        Server server;
        server.host = at.host;
        server.port = at.port;
        server.user = settings.user.trimmed();
        server.password = settings.password.trimmed();
        server.database = settings.database;
        // The start-up reports an unreachable server itself.
        dropLeftScratchDatabases(server, 3);
    } catch (const std::exception &) {
        // Left for the next start or restore.
    }
}

} // namespace okv::backup
