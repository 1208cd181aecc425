#include "Backup.h"

#include "Database.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>
#include <QUuid>

#include <QSqlError>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>

namespace okv::backup {

namespace {

QString uniqueTag()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(16);
}

// A file of ours beside `path`, named after it, that does not exist yet.
QString besideName(const QString &path, const QString &what)
{
    const QFileInfo fi(path);
    return fi.absoluteDir().filePath(QLatin1Char('.') + fi.fileName() + QLatin1Char('.') + what + QLatin1Char('-')
                                     + uniqueTag());
}

// rename(2): atomic within one file system, and it replaces an existing target.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The files SQLite keeps beside a database while it is in use.
const QStringList companionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void removeWithCompanions(const QString &file)
{
    QFile::remove(file);
    for (const QString &s : companionSuffixes)
        QFile::remove(file + s);
}

// Removes the file (and what SQLite left beside it) when the scope ends,
// unless it was taken.
struct ScratchFile {
    QString path;
    explicit ScratchFile(QString p) : path(std::move(p)) {}
    ~ScratchFile()
    {
        if (!path.isEmpty())
            removeWithCompanions(path);
    }
    void take() { path.clear(); }
};

// A connection of its own to an SQLite file, gone when the scope ends.
class FileConnection {
public:
    explicit FileConnection(const QString &file)
        : m_name(QStringLiteral("okv_backup_") + uniqueTag())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (!db.open())
            throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                          db.lastError().text());
    }
    ~FileConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    QString m_name;
};

// Opens as SQLite, is as long as its pages, and passes its own integrity check.
void checkSqliteFile(const QSqlDatabase &db, Failure::Kind kind)
{
    QSqlQuery q(db);
    // SQLite reads the missing end of a cut file as zeros.
    if (!q.exec(QStringLiteral("select page_count * page_size from pragma_page_count(), pragma_page_size()")) || !q.next())
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    if (q.value(0).toLongLong() != QFileInfo(db.databaseName()).size())
        throw Failure(kind, QStringLiteral("文件不完整"));
    if (!q.exec(QStringLiteral("PRAGMA integrity_check")))
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (problems != QStringList{QStringLiteral("ok")})
        throw Failure(kind, QStringLiteral("文件没有通过数据库的完整性检查"), problems.join(QLatin1Char(' ')).left(300));
}

// --- Child processes -----------------------------------------------------------

struct ToolResult {
    bool ok = false;
    QByteArray output;
    QString errors;
};

QString toolPath(const QString &name)
{
    const QString path = QStandardPaths::findExecutable(name);
    if (path.isEmpty())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("找不到 %1 程序，请安装 PostgreSQL 客户端（postgresql-client）").arg(name));
    return path;
}

// The tools' environment: the password travels here, never on a command line.
QProcessEnvironment toolEnvironment(const Server *server, const QString &appName = QString())
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *k : {"PGPASSWORD", "PGOPTIONS", "PGSERVICE", "PGDATABASE", "PGAPPNAME"})
        env.remove(QLatin1String(k));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("8"));
    if (server && !server->password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    return env;
}

QStringList connectionArguments(const Server &s)
{
    return {QStringLiteral("--host"), s.host, QStringLiteral("--port"), QString::number(s.port),
            QStringLiteral("--username"), s.user, QStringLiteral("--no-password"),
            QStringLiteral("--dbname"), s.database};
}

// Runs the tool to its end, the program's windows still painted meanwhile;
// `tick` runs about four times a second while it runs.
ToolResult runTool(const QString &name, const QStringList &arguments, const QProcessEnvironment &env,
                   bool keepOutput, const std::function<void(QProcess &)> &tick = {})
{
    QProcess p;
    p.setProgram(toolPath(name));
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    if (!keepOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop, &p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || p.state() == QProcess::NotRunning)
            loop.quit();
    });
    QTimer timer;
    timer.setInterval(250);
    if (tick)
        QObject::connect(&timer, &QTimer::timeout, &loop, [&] { tick(p); });
    p.start();
    timer.start();
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ToolResult r;
    r.output = p.readAllStandardOutput();
    r.errors = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.error() == QProcess::FailedToStart)
        r.errors = QStringLiteral("%1 无法启动").arg(name);
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && p.error() != QProcess::FailedToStart;
    if (r.errors.size() > 600)
        r.errors = QStringLiteral("…") + r.errors.right(600);
    return r;
}

QString notABackupMessage()
{
    return QStringLiteral("所选文件不是有效的数据库备份");
}

} // namespace

Failure::Failure(Kind kind, const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_detail(detail)
{
}

bool isThisMachine(const QString &serverName)
{
    QString host = serverName;
    // "host:port" and "[v6-address]:port"; a bare v6 address has several colons.
    if (host.startsWith(QLatin1Char('['))) {
        const qsizetype close = host.indexOf(QLatin1Char(']'));
        host = close > 0 ? host.mid(1, close - 1) : host;
    } else if (host.count(QLatin1Char(':')) == 1) {
        host = host.left(host.indexOf(QLatin1Char(':')));
    }
    if (host.isEmpty())
        return false;
    if (host == QSysInfo::machineHostName())
        return true;
    const QList<QHostAddress> addresses = QNetworkInterface::allAddresses();
    return std::any_of(addresses.cbegin(), addresses.cend(),
                       [&host](const QHostAddress &a) { return a.toString() == host; });
}

// --- SQLite -------------------------------------------------------------------

void backupSqlite(const QSqlDatabase &db, const QString &target)
{
    if (!QFileInfo(target).absoluteDir().exists())
        throw Failure(Failure::Kind::Failed, QStringLiteral("备份文件所在的文件夹不存在"));
    ScratchFile copy(besideName(target, QStringLiteral("backup")));
    try {
        Sql vacuum(db, QStringLiteral("VACUUM INTO :file"));
        vacuum.exec({{"file", copy.path}});
    } catch (const DbError &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"), e.detail());
    }
    {
        FileConnection c(copy.path);
        checkSqliteFile(c.db(), Failure::Kind::Failed);
    }
    if (!renameOver(copy.path, target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    copy.take();
}

void restoreSqlite(const QString &dbFile, const QString &backupFile,
                   const std::function<void(const QSqlDatabase &copy)> &prepare, const Reconnect &reconnect)
{
    if (!QFileInfo(backupFile).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    // The copy lives in the database's folder, so that it goes in by a rename.
    ScratchFile copy(besideName(dbFile, QStringLiteral("restore")));
    if (!QFile::copy(backupFile, copy.path))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份文件复制到数据库所在的文件夹"));
    QFile::setPermissions(copy.path, QFile::permissions(dbFile));
    {
        FileConnection c(copy.path);
        checkSqliteFile(c.db(), Failure::Kind::NotABackup);
        prepare(c.db());
    }
    // Closed last, the copy has written its log back; a log left beside it
    // would not travel with the rename.
    for (const QString &s : companionSuffixes) {
        if (QFile::exists(copy.path + s))
            throw Failure(Failure::Kind::Failed, QStringLiteral("备份的副本仍在使用中"));
    }

    reconnect.closeAll();
    const QString old = besideName(dbFile, QStringLiteral("old"));
    auto reopenOld = [&](const QString &message, const QString &detail) {
        if (!QFile::exists(dbFile))
            renameOver(old, dbFile);
        try {
            reconnect.reopenAll();
        } catch (...) {
            // The next action of the program tries again.
        }
        throw Failure(Failure::Kind::Failed, message, detail);
    };
    // The last connection to close writes its log back and removes it. A log
    // still there belongs to a connection of another program: the file is not
    // swapped under it, and no log of the old file is left to be played into
    // the new one.
    for (const QString &s : companionSuffixes) {
        if (QFile::exists(dbFile + s))
            reopenOld(QStringLiteral("数据库文件正被其他程序使用，请先关闭其他程序再恢复，数据库没有改动"), QString());
    }
    if (!renameOver(dbFile, old))
        reopenOld(QStringLiteral("无法移开原来的数据库文件"), QString::fromLocal8Bit(std::strerror(errno)));
    if (!renameOver(copy.path, dbFile))
        reopenOld(QStringLiteral("无法把备份换入数据库文件"), QString::fromLocal8Bit(std::strerror(errno)));
    copy.take();
    // The swapped file that cannot be opened goes; the old one comes back.
    auto undo = [&](const QString &detail) {
        try {
            reconnect.closeAll();
        } catch (...) {
        }
        removeWithCompanions(dbFile);
        reopenOld(QStringLiteral("恢复后的数据库无法打开，原来的数据库已放回"), detail.trimmed());
    };
    try {
        reconnect.reopenAll();
    } catch (const DbError &e) {
        undo(e.message() + QLatin1Char(' ') + e.detail());
    } catch (const std::exception &e) {
        undo(QString::fromLocal8Bit(e.what()));
    }
    QFile::remove(old);
}

// --- PostgreSQL ---------------------------------------------------------------

Server Server::of(const QSqlDatabase &db)
{
    Server s;
    s.host = db.hostName().isEmpty() ? QStringLiteral("localhost") : db.hostName();
    s.port = db.port() > 0 ? db.port() : 5432;
    s.user = db.userName();
    s.password = db.password();
    s.database = db.databaseName();
    return s;
}

ConnectionSettings Server::settings() const
{
    ConnectionSettings s;
    s.driver = Driver::PostgreSQL;
    s.server = host + QLatin1Char(':') + QString::number(port);
    s.user = user;
    s.password = password;
    s.database = database;
    return s;
}

void backupPostgres(const Server &server, const QString &target)
{
    if (!QFileInfo(target).absoluteDir().exists())
        throw Failure(Failure::Kind::Failed, QStringLiteral("备份文件所在的文件夹不存在"));
    ScratchFile dump(besideName(target, QStringLiteral("backup")));
    const ToolResult r = runTool(QStringLiteral("pg_dump"),
                                 connectionArguments(server)
                                     << QStringLiteral("--format=custom") << QStringLiteral("--file") << dump.path,
                                 toolEnvironment(&server), false);
    if (!r.ok)
        throw Failure(Failure::Kind::Failed, QStringLiteral("pg_dump 没有完成备份"), r.errors);
    try {
        archiveTables(dump.path);
    } catch (const Failure &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("写出的备份没有通过检查"), e.detail());
    }
    if (!renameOver(dump.path, target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    dump.take();
}

QStringList archiveTables(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    const ToolResult list = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--list"), archive},
                                    toolEnvironment(nullptr), true);
    if (!list.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), list.errors);
    // A damaged or cut archive may still show its table of contents: every
    // entry is read once, into nothing.
    const ToolResult whole = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--file=-"), archive},
                                     toolEnvironment(nullptr), false);
    if (!whole.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), whole.errors);
    // "214; 1259 16389 TABLE public 货品目录 postgres"; table data entries
    // ("TABLE DATA public …") have a word more.
    static const QRegularExpression entry(QStringLiteral(R"(^\d+;\s+\d+\s+\d+\s+TABLE\s+(\S+)\s+(\S+)\s+\S*\s*$)"));
    QStringList tables;
    for (const QString &line : QString::fromUtf8(list.output).split(QLatin1Char('\n'))) {
        const QRegularExpressionMatch m = entry.match(line);
        if (m.hasMatch())
            tables << m.captured(2);
    }
    return tables;
}

QList<QStringList> archiveRows(const QString &archive, const QString &table)
{
    const ToolResult r = runTool(QStringLiteral("pg_restore"),
                                 {QStringLiteral("--data-only"), QStringLiteral("--table=") + table,
                                  QStringLiteral("--file=-"), archive},
                                 toolEnvironment(nullptr), true);
    if (!r.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), r.errors);
    // The rows of a COPY … FROM stdin block in COPY's text format.
    QList<QStringList> rows;
    bool inData = false;
    for (const QString &line : QString::fromUtf8(r.output).split(QLatin1Char('\n'))) {
        if (!inData) {
            inData = line.startsWith(QLatin1String("COPY ")) && line.endsWith(QLatin1String("FROM stdin;"));
            continue;
        }
        if (line == QLatin1String("\\."))
            break;
        QStringList fields;
        for (const QString &raw : line.split(QLatin1Char('\t'))) {
            if (raw == QLatin1String("\\N")) {
                fields << QString();
                continue;
            }
            QString f;
            for (qsizetype i = 0; i < raw.size(); ++i) {
                QChar c = raw.at(i);
                if (c == QLatin1Char('\\') && i + 1 < raw.size()) {
                    const QChar n = raw.at(++i);
                    c = n == QLatin1Char('t') ? QChar(u'\t') : n == QLatin1Char('n') ? QChar(u'\n')
                      : n == QLatin1Char('r') ? QChar(u'\r') : n;
                }
                f += c;
            }
            fields << f;
        }
        rows << fields;
    }
    return rows;
}

void restorePostgres(const Server &server, const QString &archive, int lockWaitMs)
{
    // pg_restore sets lock_timeout to 0 for its session, so its waiting is
    // watched from a connection of ours, found by the name it runs under.
    const QString appName = QStringLiteral("oskavel-restore-") + uniqueTag();
    const QString watcher = QStringLiteral("okv_restore_watch_") + uniqueTag();
    const ConnectionSettings s = server.settings();
    bool gaveUp = false;
    ToolResult r;
    try {
        QSqlDatabase watch = openConnection(s, watcher);
        QElapsedTimer waiting;
        auto tick = [&](QProcess &) {
            if (gaveUp)
                return;
            QSqlQuery q(watch);
            q.prepare(QStringLiteral("select count(*) from pg_stat_activity "
                                     "where application_name = :app and wait_event_type = 'Lock'"));
            q.bindValue(QStringLiteral(":app"), appName);
            const bool blocked = q.exec() && q.next() && q.value(0).toInt() > 0;
            if (!blocked) {
                waiting.invalidate();
                return;
            }
            if (!waiting.isValid())
                waiting.start();
            if (waiting.elapsed() < lockWaitMs)
                return;
            QSqlQuery cancel(watch);
            cancel.prepare(QStringLiteral("select pg_cancel_backend(pid) from pg_stat_activity where application_name = :app"));
            cancel.bindValue(QStringLiteral(":app"), appName);
            cancel.exec();
            gaveUp = true;
        };
        r = runTool(QStringLiteral("pg_restore"),
                    connectionArguments(server)
                        << QStringLiteral("--clean") << QStringLiteral("--if-exists")
                        << QStringLiteral("--single-transaction") << QStringLiteral("--no-owner") << archive,
                    toolEnvironment(&server, appName), false, tick);
    } catch (const DbError &e) {
        QSqlDatabase::database(watcher, false).close();
        QSqlDatabase::removeDatabase(watcher);
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    } catch (...) {
        QSqlDatabase::database(watcher, false).close();
        QSqlDatabase::removeDatabase(watcher);
        throw;
    }
    QSqlDatabase::database(watcher, false).close();
    QSqlDatabase::removeDatabase(watcher);
    if (gaveUp && !r.ok)
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("其他工作站正在使用要恢复的数据表，等待超时，数据库没有改动，请稍后再试"), r.errors);
    if (!r.ok)
        throw Failure(Failure::Kind::Failed, QStringLiteral("pg_restore 没有完成恢复，数据库没有改动"), r.errors);
}

} // namespace okv::backup
