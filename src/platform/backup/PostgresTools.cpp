// Finding pg_dump and pg_restore and running them: the backup of a server's
// database, and pg_restore reading an archive without a server.
#include "PostgresTools.h"

#include "BackupInternal.h"
#include "BackupStop.h"
#include "platform/db/PostgresLink.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSqlError>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTimer>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <sys/prctl.h>
#include <unistd.h>

namespace okv::backup {

using namespace detail;

namespace detail {

QStringList &clientFolderOverride()
{
    static QStringList folders;
    return folders;
}

// The major version a PostgreSQL client program reports ("pg_dump (PostgreSQL) 15.14 …"), 0 when unknown.
int toolMajor(const QString &program)
{
    QProcess p;
    p.start(program, {QStringLiteral("--version")});
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        p.kill();
        p.waitForFinished(1000);
        return 0;
    }
    static const QRegularExpression version(QStringLiteral(R"(\)\s+(\d+)(?:\.(\d+))?)"));
    const QRegularExpressionMatch m = version.match(QString::fromLocal8Bit(p.readAllStandardOutput()));
    return m.hasMatch() ? m.captured(1).toInt() : 0;
}

struct ClientTool {
    QString path;
    int major = 0;
};

// The newest of the tool's installed versions: Debian keeps each beside its
// server under /usr/lib/postgresql/NN/bin, and the one on the PATH may be a
// wrapper that picks a version of its own.
ClientTool newestTool(const QString &name)
{
    QStringList folders = clientFolderOverride();
    if (folders.isEmpty()) {
        const QDir lib(QStringLiteral("/usr/lib/postgresql"));
        for (const QString &v : lib.entryList(QDir::Dirs | QDir::NoDotAndDotDot))
            folders << lib.filePath(v + QStringLiteral("/bin"));
        const QString onPath = QStandardPaths::findExecutable(name);
        if (!onPath.isEmpty())
            folders << QFileInfo(onPath).absolutePath();
    }
    ClientTool best;
    for (const QString &folder : std::as_const(folders)) {
        const QString path = QDir(folder).filePath(name);
        if (!QFileInfo(path).isExecutable())
            continue;
        const int major = toolMajor(path);
        if (best.path.isEmpty() || major > best.major)
            best = {path, major};
    }
    return best;
}

QString toolPath(const QString &name)
{
    const QString path = newestTool(name).path;
    if (path.isEmpty())
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("找不到 %1 程序，请安装 PostgreSQL 客户端（postgresql-client）").arg(name));
    return path;
}

// The major version of the server, asked over a connection of its own.
int serverMajorOf(const Server &server)
{
    const QString name = QStringLiteral("okv_version_probe_") + uniqueTag();
    int major = 0;
    try {
        major = serverMajor(openConnection(server.settings(), name));
    } catch (const DbError &e) {
        QSqlDatabase::removeDatabase(name);
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    }
    QSqlDatabase::database(name, false).close();
    QSqlDatabase::removeDatabase(name);
    return major;
}

// The tools' environment: the password travels here, never on a command line.
QProcessEnvironment toolEnvironment(const Server *server, const QString &appName, int major)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *k : {"PGPASSWORD", "PGOPTIONS", "PGSERVICE", "PGDATABASE", "PGAPPNAME"})
        env.remove(QLatin1String(k));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("8"));
    // The server ends the tool's session by the program's link limits when
    // its link goes quiet, its transaction and locks with it. (The tools set
    // the idle-in-transaction limit to 0 for themselves; keepalives and the
    // user timeout stay.)
    QString options = linkServerOptions();
    // The tools set lock_timeout to 0 for their sessions, so a lock wait is
    // limited by the program's watcher; should the tool end without the
    // program's word, its server session notices within a second and ends,
    // its transaction and locks with it. A server before 14 has no such
    // check and would refuse the tool's connection for the unknown setting.
    if (major >= 14)
        options += QStringLiteral(" -c client_connection_check_interval=1000");
    if (server)
        env.insert(QStringLiteral("PGOPTIONS"), options);
    if (server && !server->password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    return env;
}

int installedMajor(const QString &tool)
{
    return newestTool(tool).major;
}

// The server's major version, once the newest installed `tool` is found to be
// at least as new: an older one cannot dump a newer server's database (and its
// archives are read back by the same version).
// A database held for a restore lets no new connection in: its version is
// asked over the hold's own connection to the server then.
int requireClientFor(const Server &server, const QString &tool, const QSqlDatabase *asked)
{
    const int major = asked ? serverMajor(*asked) : serverMajorOf(server);
    const QString refusal = clientRefusal(tool, newestTool(tool).major, major);
    if (!refusal.isEmpty())
        throw Failure(Failure::Kind::Failed, refusal);
    return major;
}

// The database goes as a connection string, which carries this side's link
// limits too: a tool whose link went quiet fails as the program would.
QStringList connectionArguments(const Server &s)
{
    const QString database = QString(s.database).replace(QLatin1Char('\\'), QStringLiteral("\\\\"))
                                 .replace(QLatin1Char('\''), QStringLiteral("\\'"));
    return {QStringLiteral("--host"), s.host, QStringLiteral("--port"), QString::number(s.port),
            QStringLiteral("--username"), s.user, QStringLiteral("--no-password"),
            QStringLiteral("--dbname"), QStringLiteral("dbname='%1' %2").arg(database, linkKeywords())};
}

// Runs the tool to its end, the program's windows still painted meanwhile;
// `watch` runs about four times a second while it runs. Without a watch, a
// 停止 (BackupStop.h) ends the tool and throws: the tool's work is undone with
// it (pg_dump writes into a file not yet taken). A watch owns 停止 itself: it
// ends the tool's session before the tool, and what the end says depends on
// what the database holds then (ToolWatch), which a signal sent from here
// would skip.
ToolResult runTool(const QString &name, const QStringList &arguments, const QProcessEnvironment &env,
                   bool keepOutput, const std::function<void(QProcess &)> &watch,
                   const std::function<void(const QByteArray &)> &onOutput)
{
    QProcess p;
    // The tool ends with the program: a restore of a program that was killed
    // does not run on, holding the tables it has dropped.
    const pid_t parent = ::getpid();
    p.setChildProcessModifier([parent] {
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() != parent)
            ::_exit(1);
    });
    p.setProgram(toolPath(name));
    p.setArguments(arguments);
    p.setProcessEnvironment(env);
    if (!keepOutput)
        p.setStandardOutputFile(QProcess::nullDevice());
    if (onOutput)
        QObject::connect(&p, &QProcess::readyReadStandardOutput, &p, [&p, &onOutput] { onOutput(p.readAllStandardOutput()); });
    QEventLoop loop;
    QObject::connect(&p, &QProcess::finished, &loop, &QEventLoop::quit);
    QObject::connect(&p, &QProcess::errorOccurred, &loop, [&loop, &p](QProcess::ProcessError e) {
        if (e == QProcess::FailedToStart || p.state() == QProcess::NotRunning)
            loop.quit();
    });
    QTimer timer;
    timer.setInterval(250);
    bool stopped = false;
    QObject::connect(&timer, &QTimer::timeout, &loop, [&] {
        if (watch) {
            watch(p);
            return;
        }
        if (stopped || !stopRequested() || p.state() == QProcess::NotRunning)
            return;
        stopped = true;
        p.terminate();
        QTimer::singleShot(3000, &p, [&p] { p.kill(); });
    });
    p.start();
    timer.start();
    if (p.state() != QProcess::NotRunning)
        loop.exec();
    ToolResult r;
    r.output = p.readAllStandardOutput();
    if (onOutput) {
        onOutput(r.output);
        r.output.clear();
    }
    r.errors = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
    if (p.error() == QProcess::FailedToStart)
        r.errors = QStringLiteral("%1 无法启动").arg(name);
    r.ok = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && p.error() != QProcess::FailedToStart;
    // A press that came as the tool finished its work stopped nothing: its
    // work stands and is reported as done.
    if (stopped && !r.ok)
        throw Failure(Failure::Kind::Failed, stoppedMessage());
    if (r.errors.size() > 600)
        r.errors = QStringLiteral("…") + r.errors.right(600);
    return r;
}

QString notABackupMessage()
{
    return QStringLiteral("所选文件不是有效的数据库备份");
}

QString stoppedMessage()
{
    return QStringLiteral("已按“停止”结束，数据库没有改动");
}

} // namespace detail

QString clientRefusal(const QString &tool, int clientMajor, int serverMajor)
{
    if (clientMajor <= 0 || clientMajor >= serverMajor)
        return QString();
    return QStringLiteral("本机最新的 %1 是 PostgreSQL %2 版的，比数据库服务器的 PostgreSQL %3 旧，不能用它备份或恢复这个数据库。"
                          "请安装 postgresql-client-%3 后再试。")
        .arg(tool)
        .arg(clientMajor)
        .arg(serverMajor);
}

QString clientRefusal(const Server &server)
{
    const int major = serverMajorOf(server);
    for (const QString &tool : {QStringLiteral("pg_dump"), QStringLiteral("pg_restore")}) {
        const QString refusal = clientRefusal(tool, newestTool(tool).major, major);
        if (!refusal.isEmpty())
            return refusal;
    }
    return QString();
}

void setClientFolders(const QStringList &folders)
{
    clientFolderOverride() = folders;
}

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
    // The backup and restore tools' own sessions, which write alone.
    s.writable = true;
    return s;
}

namespace {

// A role as SQL writes it, inside a shell's single quotes.
QString roleForCommand(QString role)
{
    if (!QRegularExpression(QStringLiteral("^[a-z_][a-z0-9_]*$")).match(role).hasMatch())
        role = QLatin1Char('"') + role.replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
    return role.replace(QLatin1Char('\''), QStringLiteral("'\\''"));
}

QString someOf(const QStringList &names, const QString &kind)
{
    QString text = kind + QLatin1Char(' ') + names.mid(0, 3).join(QStringLiteral("、"));
    if (names.size() > 3)
        text += QStringLiteral(" 等 %1 个%2").arg(names.size()).arg(kind);
    return text;
}

// pg_dump reads every table and every sequence (where each stands) of the
// database: a role that may not is refused before the tool starts, told what
// it lacks and who can back up, not by the tool's English halfway through.
void requireBackupRights(const Server &server)
{
    const QString name = QStringLiteral("okv_backup_rights_") + uniqueTag();
    const auto forget = qScopeGuard([&name] {
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    });
    QStringList tables, sequences;
    QString owner;
    try {
        const QSqlDatabase db = openConnection(server.settings(), name);
        Sql lacking(db, QStringLiteral("select c.relkind = 'S', c.relname from pg_class c "
                                       "join pg_namespace n on n.oid = c.relnamespace "
                                       "where c.relkind in ('r', 'p', 'S') and n.nspname <> 'information_schema' "
                                       "and n.nspname not like 'pg\\_%' and not (has_schema_privilege(n.oid, 'USAGE') and "
                                       "case when c.relkind = 'S' then has_sequence_privilege(c.oid, 'SELECT') "
                                       "else has_table_privilege(c.oid, 'SELECT') end) "
                                       "order by n.nspname, c.relname"));
        lacking.exec();
        while (lacking.next())
            (lacking.value(0).toBool() ? sequences : tables) << lacking.text(1);
        if (tables.isEmpty() && sequences.isEmpty())
            return;
        owner = scalar(db, QStringLiteral("select pg_get_userbyid(datdba) from pg_database where datname = current_database()"))
                    .toString();
    } catch (const DbError &e) {
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    }
    QStringList what;
    const QString role = roleForCommand(server.user);
    if (!tables.isEmpty())
        what << someOf(tables, QStringLiteral("表"));
    if (!sequences.isEmpty())
        what << someOf(sequences, QStringLiteral("序列"));
    // README's commands whole: the rights on what is there now, and the same
    // on what a later upgrade, run by the owner, adds.
    const QString asOwner = roleForCommand(owner);
    const QString grants =
        QStringLiteral("-c 'GRANT SELECT, INSERT, UPDATE, DELETE ON ALL TABLES IN SCHEMA public TO %1' "
                       "-c 'GRANT USAGE, SELECT ON ALL SEQUENCES IN SCHEMA public TO %1'")
            .arg(role);
    const QString defaults =
        QStringLiteral("-c 'ALTER DEFAULT PRIVILEGES FOR ROLE %2 IN SCHEMA public GRANT SELECT, INSERT, UPDATE, DELETE ON TABLES TO %1' "
                       "-c 'ALTER DEFAULT PRIVILEGES FOR ROLE %2 IN SCHEMA public GRANT USAGE, SELECT ON SEQUENCES TO %1'")
            .arg(role, asOwner);
    throw Failure(Failure::Kind::Failed,
                  QStringLiteral("数据库用户 %1 没有读取%2的权限（SELECT），不能备份数据库 %3：备份要读取其中每一个表和序列。"
                                 "请用数据库的所有者 %4 备份，或由数据库管理员按 README 的多工作站一节授予该用户这些权限后再备份，"
                                 "例如在服务器上：\n  sudo -u postgres psql -d %3 %5\n  sudo -u postgres psql -d %3 %6")
                      .arg(server.user, what.join(QStringLiteral("和")), server.database, owner, grants, defaults));
}

} // namespace

void backupPostgres(const Server &server, const QString &target, bool startsAnew)
{
    if (startsAnew)
        clearStopRequest();
    if (!QFileInfo(target).absoluteDir().exists())
        throw Failure(Failure::Kind::Failed, QStringLiteral("备份文件所在的文件夹不存在"));
    const int major = requireClientFor(server, QStringLiteral("pg_dump"));
    requireBackupRights(server);
    BackupFile dump(target);
    const ToolResult r = runTool(QStringLiteral("pg_dump"),
                                 connectionArguments(server)
                                     << QStringLiteral("--format=custom") << QStringLiteral("--file") << dump.path(),
                                 toolEnvironment(&server, QString(), major), false);
    if (!r.ok)
        throw Failure(Failure::Kind::Failed, QStringLiteral("备份程序 pg_dump 出错，备份没有完成，没有写出备份文件"),
                      r.errors);
    try {
        checkArchiveReads(dump.path());
    } catch (const Failure &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("写出的备份没有通过检查"), e.detail());
    }
    if (!renameOver(dump.path(), target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    dump.take();
}

} // namespace okv::backup
