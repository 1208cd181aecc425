#include "Backup.h"

#include "Database.h"
#include "NativeHandle.h"
#include "PostgresLink.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QLockFile>
#include <QNetworkInterface>
#include <QSysInfo>
#include <QThread>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QUuid>

#include <QSqlError>

#include "ServerAddress.h"

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace okv::backup {

namespace {

QString uniqueTag()
{
    return QUuid::createUuid().toString(QUuid::Id128).left(16);
}

// The name of the file that a step (`what`: "backup", "restore", "old")
// places beside `path`: hidden, named after `path`, the step and `tag`.
QString stepFileBeside(const QString &path, const QString &what, const QString &tag = uniqueTag())
{
    const QFileInfo fi(path);
    return fi.absoluteDir().filePath(QLatin1Char('.') + fi.fileName() + QLatin1Char('.') + what + QLatin1Char('-')
                                     + tag);
}

// The files stepFileBeside(path, what, tag) has named beside `path`, by tag.
QMap<QString, QString> stepFilesBeside(const QString &path, const QString &what)
{
    const QFileInfo fi(path);
    const QRegularExpression name(QLatin1String("^") + QRegularExpression::escape(QLatin1Char('.') + fi.fileName())
                                  + QLatin1String("\\.") + what + QLatin1String("-([0-9a-f]{16})$"));
    QMap<QString, QString> found;
    const QDir dir = fi.absoluteDir();
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (const auto m = name.match(entry); m.hasMatch())
            found.insert(m.captured(1), dir.filePath(entry));
    }
    return found;
}

// Held by a restore of an SQLite file while it runs. A lock whose process has
// ended is free again, however old: that restore's files are leftovers.
class RestoreLock {
public:
    explicit RestoreLock(const QString &dbFile)
        : m_lock(QFileInfo(dbFile).absoluteDir().filePath(QLatin1Char('.') + QFileInfo(dbFile).fileName()
                                                          + QLatin1String(".restore.lock")))
    {
        m_lock.setStaleLockTime(0);
    }
    bool take() { return m_lock.tryLock(0); }

private:
    QLockFile m_lock;
};

// fsync(2) of a file or folder, so that a power cut cannot undo what a rename
// of it relies on.
bool syncToDisk(const QString &path)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    const bool ok = ::fsync(fd) == 0;
    ::close(fd);
    return ok;
}

void syncFolderOf(const QString &file)
{
    syncToDisk(QFileInfo(file).absolutePath());
}

// rename(2): atomic within one file system, and it replaces an existing target.
bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// The files SQLite keeps beside a database while it is in use.
const QStringList companionSuffixes{QStringLiteral("-wal"), QStringLiteral("-shm"), QStringLiteral("-journal")};

void removeCompanions(const QString &file)
{
    for (const QString &s : companionSuffixes)
        QFile::remove(file + s);
}

void removeWithCompanions(const QString &file)
{
    QFile::remove(file);
    removeCompanions(file);
}

std::function<void(const QString &)> &stepHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

std::function<void(const Progress &)> &progressHook()
{
    static std::function<void(const Progress &)> hook;
    return hook;
}

std::function<void(const QString &)> &copyStatementHook()
{
    static std::function<void(const QString &)> hook;
    return hook;
}

void report(Progress::Step step, qint64 done = 0, qint64 total = 0)
{
    if (progressHook())
        progressHook()({step, std::min(done, total), total});
}

// Reports the copying at most every tenth of a second.
class CopyProgress {
public:
    explicit CopyProgress(qint64 total) : m_total(total)
    {
        report(Progress::Step::Copying, 0, m_total);
        m_since.start();
    }
    bool due() const { return m_since.elapsed() >= 100; }
    void at(qint64 done)
    {
        if (!due())
            return;
        report(Progress::Step::Copying, done, m_total);
        m_since.restart();
    }
    void done() { report(Progress::Step::Copying, m_total, m_total); }

private:
    qint64 m_total;
    QElapsedTimer m_since;
};

// Copies `from` into the new file `to`, reporting how far it has come.
bool copyFile(const QString &from, const QString &to)
{
    QFile in(from), out(to);
    if (!in.open(QIODevice::ReadOnly) || !out.open(QIODevice::NewOnly | QIODevice::WriteOnly))
        return false;
    CopyProgress progress(in.size());
    QByteArray chunk(8 << 20, Qt::Uninitialized);
    qint64 copied = 0;
    for (;;) {
        const qint64 n = in.read(chunk.data(), chunk.size());
        if (n < 0)
            return false;
        if (n == 0)
            break;
        if (out.write(chunk.constData(), n) != n)
            return false;
        copied += n;
        progress.at(copied);
    }
    progress.done();
    return out.flush();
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
    // `busyWaitMs`: how long a statement waits for another connection's lock.
    explicit FileConnection(const QString &file, int busyWaitMs = -1)
        : m_name(QStringLiteral("okv_backup_") + uniqueTag())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_name);
        db.setDatabaseName(file);
        if (busyWaitMs >= 0)
            db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(busyWaitMs));
        if (!db.open())
            throw Failure(Failure::Kind::NotABackup, QStringLiteral("所选文件不是有效的数据库备份"),
                          db.lastError().text());
        if (copyStatementHook()) {
            if (sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*"))
                sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, &FileConnection::traced, nullptr);
        }
    }
    ~FileConnection()
    {
        QSqlDatabase::database(m_name, false).close();
        QSqlDatabase::removeDatabase(m_name);
    }
    QSqlDatabase db() const { return QSqlDatabase::database(m_name, false); }

private:
    static int traced(unsigned, void *, void *statement, void *)
    {
        if (copyStatementHook())
            copyStatementHook()(QString::fromUtf8(sqlite3_sql(static_cast<sqlite3_stmt *>(statement))));
        return 0;
    }

    QString m_name;
};

bool hasCompanions(const QString &file)
{
    return std::any_of(companionSuffixes.cbegin(), companionSuffixes.cend(),
                       [&file](const QString &s) { return QFile::exists(file + s); });
}

// A log beside the database that no connection holds any more (its program
// ended without closing the file) is played into the file and removed, as
// SQLite does when the last connection closes: a connection of ours opens
// the file, reads and closes. A log that stays belongs to a connection of
// another program. False then.
bool logLetGo(const QString &dbFile)
{
    if (!hasCompanions(dbFile))
        return true;
    try {
        FileConnection c(dbFile, 1000);
        QSqlQuery(c.db()).exec(QStringLiteral("select count(*) from sqlite_master"));
    } catch (const Failure &) {
    }
    return !hasCompanions(dbFile);
}

// Whether a lock of any process lies on bytes [start, start + length) of the
// file. Only for a file this process has no connection to: closing the
// descriptor would drop this process's own locks on it.
bool lockedByAnyone(const QString &file, off_t start, off_t length)
{
    const int fd = ::open(QFile::encodeName(file).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return errno != ENOENT; // cannot look: taken as held
    struct flock probe {};
    probe.l_type = F_WRLCK;
    probe.l_whence = SEEK_SET;
    probe.l_start = start;
    probe.l_len = length;
    // An open file description's lock test sees this process's locks too.
    const bool held = ::fcntl(fd, F_OFD_GETLK, &probe) != 0 || probe.l_type != F_UNLCK;
    ::close(fd);
    return held;
}

// A connection of another program may have the database open: it holds
// SQLite's locks on the file or on its shared-memory index. Only before this
// process opens the file.
bool openElsewhere(const QString &dbFile)
{
    // SQLite's lock bytes: the database file's at 1 GiB, the index's from 120 on.
    return (QFileInfo::exists(dbFile) && lockedByAnyone(dbFile, 0x40000000, 512))
        || (QFileInfo::exists(dbFile + QStringLiteral("-shm")) && lockedByAnyone(dbFile + QStringLiteral("-shm"), 120, 16));
}

// The files of backups (their copies before they take the chosen name) that
// no backup writes any more: a backup holds its file (flock) while it runs.
void removeLeftBackups(const QString &folder)
{
    static const QRegularExpression name(QStringLiteral("^\\..+\\.backup-[0-9a-f]{16}$"));
    const QDir dir(folder);
    for (const QString &entry : dir.entryList(QDir::Files | QDir::Hidden | QDir::System)) {
        if (!name.match(entry).hasMatch())
            continue;
        const QString path = dir.filePath(entry);
        const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        if (fd < 0)
            continue;
        if (::flock(fd, LOCK_EX | LOCK_NB) == 0)
            removeWithCompanions(path);
        ::close(fd);
    }
}

// The new file a backup is written to beside its target, held (flock) while
// the backup runs and removed unless taken; leftovers of backups that ended
// midway go first.
class BackupFile {
public:
    explicit BackupFile(const QString &target)
    {
        removeLeftBackups(QFileInfo(target).absolutePath());
        for (int attempt = 0; attempt < 3 && m_fd < 0; ++attempt) {
            m_path = stepFileBeside(target, QStringLiteral("backup"));
            const int fd = ::open(QFile::encodeName(m_path).constData(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
            if (fd < 0)
                throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"),
                              QString::fromLocal8Bit(std::strerror(errno)));
            // Another backup's cleanup may have taken it before the lock:
            // then the name no longer leads to this file.
            struct stat byName {}, held {};
            if (::flock(fd, LOCK_EX | LOCK_NB) == 0 && ::fstat(fd, &held) == 0
                && ::stat(QFile::encodeName(m_path).constData(), &byName) == 0 && held.st_ino == byName.st_ino
                && held.st_dev == byName.st_dev)
                m_fd = fd;
            else
                ::close(fd);
        }
        if (m_fd < 0)
            throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"));
    }
    ~BackupFile()
    {
        if (!m_taken)
            removeWithCompanions(m_path);
        if (m_fd >= 0)
            ::close(m_fd);
    }
    BackupFile(const BackupFile &) = delete;
    BackupFile &operator=(const BackupFile &) = delete;
    const QString &path() const { return m_path; }
    void take() { m_taken = true; }

private:
    QString m_path;
    int m_fd = -1;
    bool m_taken = false;
};

// Opens as SQLite, is as long as its pages, and passes its own quick check:
// every page read and its b-tree structure sound, every row's columns as
// declared (NOT NULL, CHECK). What the full integrity check adds, index
// entries matched against their rows one look-up each, costs twenty times as
// much and grows faster than the file.
void checkSqliteFile(const QSqlDatabase &db, Failure::Kind kind)
{
    report(Progress::Step::Checking);
    QSqlQuery q(db);
    // SQLite reads the missing end of a cut file as zeros.
    if (!q.exec(QStringLiteral("select page_count * page_size from pragma_page_count(), pragma_page_size()")) || !q.next())
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    if (q.value(0).toLongLong() != QFileInfo(db.databaseName()).size())
        throw Failure(kind, QStringLiteral("文件不完整"));
    if (!q.exec(QStringLiteral("PRAGMA quick_check")))
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    QStringList problems;
    while (q.next())
        problems << q.value(0).toString();
    if (q.lastError().isValid())
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    if (problems != QStringList{QStringLiteral("ok")})
        throw Failure(kind, QStringLiteral("文件没有通过数据库的完整性检查"), problems.join(QLatin1Char(' ')).left(300));
}

QString quotedIdentifier(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

// What quick_check leaves to the full check, index entries against rows, as
// far as their number tells: every index but a partial one holds one entry
// per row of its table. A file copied while it was being written may hold a
// table and its index from two moments, each sound in itself. One walk
// through each index, where matching every row with its entries takes a
// look-up per entry.
void checkIndexCounts(const QSqlDatabase &db, Failure::Kind kind)
{
    QSqlQuery q(db);
    QList<std::pair<QString, QString>> indexes;
    if (!q.exec(QStringLiteral("select m.name, i.name from sqlite_schema m, pragma_index_list(m.name) i "
                               "where m.type = 'table' and i.partial = 0 order by m.name")))
        throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
    while (q.next())
        indexes.append({q.value(0).toString(), q.value(1).toString()});
    // A bare count(*) reads the pages' cell counts, of whichever b-tree the
    // engine finds smallest; a condition makes it walk the index named.
    auto count = [&](const QString &table, const QString &how) {
        if (!q.exec(QStringLiteral("select count(*) from %1 %2").arg(quotedIdentifier(table), how)) || !q.next())
            throw Failure(kind, QStringLiteral("文件不是完好的 SQLite 数据库"), q.lastError().text());
        return q.value(0).toLongLong();
    };
    QString table;
    qint64 rows = 0;
    for (const auto &[t, index] : indexes) {
        if (t != table) {
            table = t;
            rows = count(table, QStringLiteral("not indexed"));
        }
        const qint64 entries = count(table, QStringLiteral("indexed by %1 where 1").arg(quotedIdentifier(index)));
        if (entries != rows)
            throw Failure(kind, QStringLiteral("文件没有通过数据库的完整性检查"),
                          QStringLiteral("索引 %1 有 %2 项，表 %3 有 %4 行").arg(index).arg(entries).arg(table).arg(rows));
    }
}

// --- Child processes -----------------------------------------------------------

struct ToolResult {
    bool ok = false;
    QByteArray output;
    QString errors;
};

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
QProcessEnvironment toolEnvironment(const Server *server, const QString &appName = QString(), int major = 0)
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const char *k : {"PGPASSWORD", "PGOPTIONS", "PGSERVICE", "PGDATABASE", "PGAPPNAME"})
        env.remove(QLatin1String(k));
    env.insert(QStringLiteral("PGCONNECT_TIMEOUT"), QStringLiteral("8"));
    // The tools set lock_timeout to 0 for their sessions, so a lock wait is
    // limited by the program's watcher; should the tool end without the
    // program's word, its server session notices within a second and ends,
    // its transaction and locks with it. A server before 14 has no such
    // check and would refuse the tool's connection for the unknown setting.
    if (major >= 14)
        env.insert(QStringLiteral("PGOPTIONS"), QStringLiteral("-c client_connection_check_interval=1000"));
    if (server && !server->password.isEmpty())
        env.insert(QStringLiteral("PGPASSWORD"), server->password);
    if (!appName.isEmpty())
        env.insert(QStringLiteral("PGAPPNAME"), appName);
    return env;
}

// The server's major version, once the newest installed `tool` is found to be
// at least as new: an older one cannot dump a newer server's database (and its
// archives are read back by the same version).
// A database held for a restore lets no new connection in: its version is
// asked over the hold's own connection to the server then.
int requireClientFor(const Server &server, const QString &tool, const QSqlDatabase *asked = nullptr)
{
    const int major = asked ? serverMajor(*asked) : serverMajorOf(server);
    const QString refusal = clientRefusal(tool, newestTool(tool).major, major);
    if (!refusal.isEmpty())
        throw Failure(Failure::Kind::Failed, refusal);
    return major;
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

Failure::Failure(Kind kind, const QString &message, const QString &detail)
    : std::runtime_error(message.toStdString()), m_kind(kind), m_message(message), m_detail(detail)
{
}

void setStepHook(std::function<void(const QString &step)> hook)
{
    stepHook() = std::move(hook);
}

void setProgressHook(std::function<void(const Progress &)> hook)
{
    progressHook() = std::move(hook);
}

void setCopyStatementHook(std::function<void(const QString &statement)> hook)
{
    copyStatementHook() = std::move(hook);
}

void afterStep(const QString &step)
{
    if (stepHook())
        stepHook()(step);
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
    BackupFile copy(target);
    try {
        // The copy holds the pages in use; how far it has come, its length.
        const qint64 total = scalar(db, QStringLiteral("select (c.page_count - f.freelist_count) * s.page_size from "
                                                       "pragma_page_count() c, pragma_freelist_count() f, "
                                                       "pragma_page_size() s"))
                                 .toLongLong();
        CopyProgress progress(total);
        struct Watch {
            sqlite3 *handle;
            CopyProgress *progress;
            QString path;
            static int step(void *self)
            {
                auto *w = static_cast<Watch *>(self);
                if (w->progress->due())
                    w->progress->at(QFileInfo(w->path).size());
                return 0;
            }
            ~Watch()
            {
                if (handle)
                    sqlite3_progress_handler(handle, 0, nullptr, nullptr);
            }
        } watch{nativeHandle<sqlite3>(db, "sqlite3*"), &progress, copy.path()};
        if (watch.handle)
            sqlite3_progress_handler(watch.handle, 10000, &Watch::step, &watch);
        // An empty file is one that VACUUM INTO may write.
        Sql vacuum(db, QStringLiteral("VACUUM INTO :file"));
        vacuum.exec({{"file", copy.path()}});
        progress.done();
    } catch (const DbError &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法写入备份文件"), e.detail());
    }
    {
        FileConnection c(copy.path());
        checkSqliteFile(c.db(), Failure::Kind::Failed);
    }
    if (!renameOver(copy.path(), target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    copy.take();
}

void restoreSqlite(const QString &dbFile, const QString &backupFile,
                   const std::function<void(const QSqlDatabase &copy)> &prepare, const Reconnect &reconnect)
{
    if (!QFileInfo(backupFile).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    RestoreLock lock(dbFile);
    if (!lock.take())
        throw Failure(Failure::Kind::Failed, QStringLiteral("另一个恢复正在进行，数据库没有改动"));
    // Files of restores that ended midway; the database open now is the one that counts.
    for (const QString &what : {QStringLiteral("restore"), QStringLiteral("old")}) {
        for (const QString &f : stepFilesBeside(dbFile, what))
            removeWithCompanions(f);
    }
    // The copy lives in the database's folder, so that it goes in by a rename;
    // the old file's second name shares its tag, which tells a start-up how far
    // a restore cut short had come.
    const QString tag = uniqueTag();
    ScratchFile copy(stepFileBeside(dbFile, QStringLiteral("restore"), tag));
    if (!copyFile(backupFile, copy.path))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份文件复制到数据库所在的文件夹"));
    QFile::setPermissions(copy.path, QFile::permissions(dbFile));
    {
        FileConnection c(copy.path);
        checkSqliteFile(c.db(), Failure::Kind::NotABackup);
        checkIndexCounts(c.db(), Failure::Kind::NotABackup);
        prepare(c.db());
    }
    // Closed last, the copy has written its log back; a log left beside it
    // would not travel with the rename.
    for (const QString &s : companionSuffixes) {
        if (QFile::exists(copy.path + s))
            throw Failure(Failure::Kind::Failed, QStringLiteral("备份的副本仍在使用中"));
    }
    if (!syncToDisk(copy.path))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份的副本写入磁盘"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    afterStep(QStringLiteral("copied"));

    reconnect.closeAll();
    auto reopenOld = [&](const QString &message, const QString &detail) {
        try {
            reconnect.reopenAll();
        } catch (...) {
            // The next action of the program tries again.
        }
        throw Failure(Failure::Kind::Failed, message, detail);
    };
    // The last connection to close writes its log back and removes it; a log
    // that a program ended without closing is played in now. A log still
    // there belongs to a connection of another program: the file is not
    // swapped under it, and no log of the old file is left to be played into
    // the new one.
    if (!logLetGo(dbFile))
        reopenOld(QStringLiteral("数据库文件正被其他程序使用，请先关闭其他程序再恢复，数据库没有改动"), QString());
    // The old file gets a second name, so that one rename puts the copy in
    // its place: at no moment is there no database file.
    const QString old = stepFileBeside(dbFile, QStringLiteral("old"), tag);
    if (::link(QFile::encodeName(dbFile).constData(), QFile::encodeName(old).constData()) != 0
        && !QFile::copy(dbFile, old)) // a file system without hard links
        reopenOld(QStringLiteral("无法在数据库所在的文件夹中保留原来的数据库，数据库没有改动"),
                  QString::fromLocal8Bit(std::strerror(errno)));
    syncFolderOf(dbFile);
    afterStep(QStringLiteral("kept"));
    if (!renameOver(copy.path, dbFile)) {
        const QString cause = QString::fromLocal8Bit(std::strerror(errno));
        QFile::remove(old);
        reopenOld(QStringLiteral("无法把备份换入数据库文件，数据库没有改动"), cause);
    }
    copy.take();
    syncFolderOf(dbFile);
    afterStep(QStringLiteral("swapped"));
    // The swapped file that cannot be opened goes, with the log its opening
    // made; the old one comes back by one rename.
    auto undo = [&](const QString &detail) {
        try {
            reconnect.closeAll();
        } catch (...) {
        }
        removeCompanions(dbFile);
        renameOver(old, dbFile);
        syncFolderOf(dbFile);
        reopenOld(QStringLiteral("恢复后的数据库无法打开，原来的数据库已放回"), detail.trimmed());
    };
    try {
        reconnect.reopenAll();
    } catch (const DbError &e) {
        undo(e.message() + QLatin1Char(' ') + e.detail());
    } catch (const std::exception &e) {
        undo(QString::fromLocal8Bit(e.what()));
    }
    afterStep(QStringLiteral("reopened"));
    QFile::remove(old);
}

namespace {

enum class FileCheck { Sound, Damaged, NotChecked };

// What SQLite's own check says of the file, told apart from a check that
// could not run to its end.
FileCheck checkRestoredFile(const QString &dbFile)
{
    if (!QFileInfo(dbFile).isFile())
        return FileCheck::Damaged;
    // The file is no database, or its pages contradict each other.
    auto verdict = [](const QSqlError &e) {
        static const QStringList damaged{QStringLiteral("11"), QStringLiteral("24"), QStringLiteral("26")};
        return damaged.contains(e.nativeErrorCode()) ? FileCheck::Damaged : FileCheck::NotChecked;
    };
    try {
        FileConnection c(dbFile, lockWaitMs());
        QSqlQuery q(c.db());
        if (!q.exec(QStringLiteral("PRAGMA quick_check")))
            return verdict(q.lastError());
        QStringList problems;
        while (q.next())
            problems << q.value(0).toString();
        if (q.lastError().isValid())
            return verdict(q.lastError());
        return problems == QStringList{QStringLiteral("ok")} ? FileCheck::Sound : FileCheck::Damaged;
    } catch (const Failure &) {
        return FileCheck::NotChecked;
    }
}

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

} // namespace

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
    const int major = requireClientFor(server, QStringLiteral("pg_dump"));
    BackupFile dump(target);
    const ToolResult r = runTool(QStringLiteral("pg_dump"),
                                 connectionArguments(server)
                                     << QStringLiteral("--format=custom") << QStringLiteral("--file") << dump.path(),
                                 toolEnvironment(&server, QString(), major), false);
    if (!r.ok)
        throw Failure(Failure::Kind::Failed, QStringLiteral("pg_dump 没有完成备份"), r.errors);
    try {
        archiveTables(dump.path());
    } catch (const Failure &e) {
        throw Failure(Failure::Kind::Failed, QStringLiteral("写出的备份没有通过检查"), e.detail());
    }
    if (!renameOver(dump.path(), target))
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法把备份写到所选的文件名"),
                      QString::fromLocal8Bit(std::strerror(errno)));
    dump.take();
}

QMap<QString, QStringList> archiveTables(const QString &archive)
{
    if (!QFileInfo(archive).isFile())
        throw Failure(Failure::Kind::NotABackup, notABackupMessage());
    const ToolResult schema = runTool(QStringLiteral("pg_restore"),
                                      {QStringLiteral("--schema-only"), QStringLiteral("--file=-"), archive},
                                      toolEnvironment(nullptr), true);
    if (!schema.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), schema.errors);
    // A damaged or cut archive may still show its table of contents: every
    // entry is read once, into nothing.
    const ToolResult whole = runTool(QStringLiteral("pg_restore"), {QStringLiteral("--file=-"), archive},
                                     toolEnvironment(nullptr), false);
    if (!whole.ok)
        throw Failure(Failure::Kind::NotABackup, notABackupMessage(), whole.errors);
    // CREATE TABLE public."货品目录" (
    //     "流水号" integer NOT NULL,
    //     CONSTRAINT … CHECK (…)
    // );
    static const QString identifier = QStringLiteral(R"(("(?:[^"]|"")+"|[^\s."(]+))");
    static const QRegularExpression create(
        QStringLiteral(R"(^CREATE (?:UNLOGGED )?TABLE %1\.%1 \($)").arg(identifier));
    static const QRegularExpression column(QStringLiteral(R"(^\s+%1\s)").arg(identifier));
    auto unquoted = [](const QString &name) {
        return name.startsWith(QLatin1Char('"')) ? name.mid(1, name.size() - 2).replace(QStringLiteral("\"\""), QStringLiteral("\""))
                                                 : name;
    };
    QMap<QString, QStringList> tables;
    QStringList *current = nullptr;
    for (const QString &line : QString::fromUtf8(schema.output).split(QLatin1Char('\n'))) {
        if (!current) {
            const QRegularExpressionMatch m = create.match(line);
            if (m.hasMatch() && unquoted(m.captured(1)) == QLatin1String("public"))
                current = &tables[unquoted(m.captured(2))];
            continue;
        }
        if (line.startsWith(QLatin1Char(')'))) {
            current = nullptr;
            continue;
        }
        const QRegularExpressionMatch m = column.match(line);
        if (m.hasMatch() && m.captured(1) != QLatin1String("CONSTRAINT"))
            *current << unquoted(m.captured(1));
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

namespace {

QString quotedName(const QString &name)
{
    return QLatin1Char('"') + QString(name).replace(QLatin1Char('"'), QStringLiteral("\"\"")) + QLatin1Char('"');
}

const QString maintenanceDatabase = QStringLiteral("postgres");

// The lock that lets one restore of a database run at a time, taken in the
// maintenance database, where every restore's keeper is: a number of ours and
// the database's oid. False when another session holds it.
bool takeRestoreLock(const QSqlDatabase &keeper, const QString &database, bool *found = nullptr)
{
    Sql q(keeper, QStringLiteral("select pg_try_advisory_lock((1330337364::bigint << 32) | d.oid::bigint) "
                                 "from pg_database d where d.datname = :db"));
    q.exec({{"db", database}});
    const bool exists = q.next();
    if (found)
        *found = exists;
    return exists && q.value(0).toBool();
}

} // namespace

// pg_restore waits for its guard's locks once connected; the sessions that
// came in with it are ended, and then the guard lets it go on.
struct HoldAdmission {
    ServerHold *hold;
    QString appName;
    bool done = false;

    void open()
    {
        QSqlDatabase guard = QSqlDatabase::database(hold->m_guard, false);
        QSqlQuery q(guard);
        if (!q.exec(QStringLiteral("begin"))
            || !q.exec(QStringLiteral("do $$declare t regclass; begin for t in select c.oid from pg_class c "
                                      "where c.relnamespace = 'public'::regnamespace and c.relkind in ('r', 'p') loop "
                                      "execute format('lock table %s in access exclusive mode', t); end loop; end$$")))
            throw databaseError(guard, q.lastError());
        hold->setAllowConnections(true);
    }
    void step(const QSqlDatabase &watch)
    {
        Sql q(watch, QStringLiteral("select pid from pg_stat_activity where application_name = :app and datname = :db "
                                    "and wait_event_type = 'Lock'"));
        q.exec({{"app", appName}, {"db", hold->m_server.database}});
        if (!q.next())
            return;
        const int tool = q.value(0).toInt();
        hold->setAllowConnections(false);
        hold->endOtherSessions({hold->m_guardPid, tool});
        QSqlDatabase guard = QSqlDatabase::database(hold->m_guard, false);
        QSqlQuery commit(guard);
        if (!commit.exec(QStringLiteral("commit")))
            throw databaseError(guard, commit.lastError());
        done = true;
    }
    // The tool is stopped before it is let in.
    void abandon() noexcept
    {
        QSqlQuery(QSqlDatabase::database(hold->m_guard, false)).exec(QStringLiteral("rollback"));
    }
    // The tool ended before it was let in.
    void close() noexcept
    {
        if (done)
            return;
        try {
            hold->setAllowConnections(false);
        } catch (...) {
        }
        QSqlQuery(QSqlDatabase::database(hold->m_guard, false)).exec(QStringLiteral("rollback"));
    }
};

namespace {

void restoreInto(const Server &server, const QString &archive, int lockWaitMs, ServerHold *hold)
{
    // pg_restore sets lock_timeout to 0 for its session, so its waiting is
    // watched from a connection of ours, found by the name it runs under.
    const QSqlDatabase keeper = hold ? hold->server() : QSqlDatabase();
    const int major = requireClientFor(server, QStringLiteral("pg_restore"), hold ? &keeper : nullptr);
    const QString appName = QStringLiteral("oskavel-restore-") + uniqueTag();
    const QString watcher = QStringLiteral("okv_restore_watch_") + uniqueTag();
    const ConnectionSettings s = server.settings();
    bool gaveUp = false;
    QString notLetIn;
    ToolResult r;
    HoldAdmission admission{hold, appName, hold == nullptr};
    try {
        // A held database lets no new connection in: its keeper watches.
        QSqlDatabase watch = hold ? hold->server() : openConnection(s, watcher);
        if (hold)
            admission.open();
        QElapsedTimer waiting;
        auto tick = [&](QProcess &) {
            if (gaveUp)
                return;
            if (!admission.done) {
                try {
                    admission.step(watch);
                } catch (const std::exception &e) {
                    notLetIn = QString::fromLocal8Bit(e.what());
                    admission.abandon();
                    QSqlQuery cancel(watch);
                    cancel.prepare(QStringLiteral("select pg_cancel_backend(pid) from pg_stat_activity where application_name = :app"));
                    cancel.bindValue(QStringLiteral(":app"), appName);
                    cancel.exec();
                    gaveUp = true;
                }
                return;
            }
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
                    toolEnvironment(&server, appName, major), false, tick);
    } catch (const DbError &e) {
        admission.close();
        QSqlDatabase::database(watcher, false).close();
        QSqlDatabase::removeDatabase(watcher);
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    } catch (...) {
        admission.close();
        QSqlDatabase::database(watcher, false).close();
        QSqlDatabase::removeDatabase(watcher);
        throw;
    }
    admission.close();
    QSqlDatabase::database(watcher, false).close();
    QSqlDatabase::removeDatabase(watcher);
    if (!notLetIn.isEmpty())
        throw Failure(Failure::Kind::Failed, QStringLiteral("无法在恢复开始前断开其他工作站的连接，数据库没有改动"), notLetIn);
    if (gaveUp && !r.ok)
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("其他工作站正在使用要恢复的数据表，等待超时，数据库没有改动，请稍后再试"), r.errors);
    if (!r.ok)
        throw Failure(Failure::Kind::Failed, QStringLiteral("pg_restore 没有完成恢复，数据库没有改动"), r.errors);
}

} // namespace

void restorePostgres(const Server &server, const QString &archive, int lockWaitMs)
{
    restoreInto(server, archive, lockWaitMs, nullptr);
}

ServerHold::ServerHold(const Server &server)
    : m_server(server)
    , m_keeper(QStringLiteral("okv_hold_keeper_") + uniqueTag())
    , m_guard(QStringLiteral("okv_hold_guard_") + uniqueTag())
{
    ConnectionSettings maintenance = server.settings();
    maintenance.database = maintenanceDatabase;
    try {
        try {
            openConnection(maintenance, m_keeper);
        } catch (const DbError &e) {
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("无法连接服务器上的数据库 %1，不能在恢复前断开其他工作站的连接，数据库没有改动")
                              .arg(maintenanceDatabase),
                          e.detail());
        }
        bool found = false;
        if (!takeRestoreLock(this->server(), m_server.database, &found))
            throw Failure(Failure::Kind::Failed, found ? QStringLiteral("另一个恢复正在进行，数据库没有改动")
                                                       : QStringLiteral("服务器上没有数据库 %1").arg(m_server.database));
        // Open again should a restore that ended midway have left it closed.
        setAllowConnections(true);
        const QSqlDatabase guard = openConnection(m_server.settings(), m_guard);
        m_guardPid = scalar(guard, QStringLiteral("select pg_backend_pid()")).toInt();
        setAllowConnections(false);
        endOtherSessions({m_guardPid});
    } catch (const DbError &e) {
        giveBack();
        throw Failure(Failure::Kind::Failed, e.message(), e.detail());
    } catch (...) {
        giveBack();
        throw;
    }
    afterStep(QStringLiteral("database taken"));
}

ServerHold::~ServerHold()
{
    giveBack();
}

QSqlDatabase ServerHold::server() const
{
    return QSqlDatabase::database(m_keeper, false);
}

void ServerHold::restore(const QString &archive, int lockWaitMs)
{
    restoreInto(m_server, archive, lockWaitMs, this);
}

void ServerHold::setAllowConnections(bool allow)
{
    QSqlQuery q(server());
    if (q.exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS %2")
                   .arg(quotedName(m_server.database), allow ? QStringLiteral("true") : QStringLiteral("false")))) {
        m_closed = !allow;
        return;
    }
    if (q.lastError().nativeErrorCode() == QLatin1String("42501"))
        throw Failure(Failure::Kind::Failed,
                      QStringLiteral("数据库用户 %1 不是数据库 %2 的所有者，不能在恢复前断开其他工作站的连接。"
                                     "请用数据库的所有者恢复，数据库没有改动")
                          .arg(m_server.user, m_server.database),
                      q.lastError().databaseText());
    throw databaseError(server(), q.lastError());
}

// Ends every other client session of the database and waits until they are
// gone; one that is still starting shows up within a moment, so the database
// counts as free after two looks without one.
void ServerHold::endOtherSessions(const QList<int> &keep)
{
    QElapsedTimer waited;
    waited.start();
    int emptyLooks = 0;
    QStringList refused;
    while (emptyLooks < 2) {
        Sql others(server(), QStringLiteral("select pid from pg_stat_activity where datname = :db "
                                            "and backend_type = 'client backend' and pid <> :a and pid <> :b"));
        others.exec({{"db", m_server.database}, {"a", keep.value(0)}, {"b", keep.value(1, keep.value(0))}});
        QList<int> pids;
        while (others.next())
            pids << others.value(0).toInt();
        emptyLooks = pids.isEmpty() ? emptyLooks + 1 : 0;
        for (const int pid : pids) {
            QSqlQuery end(server());
            end.prepare(QStringLiteral("select pg_terminate_backend(:pid)"));
            end.bindValue(QStringLiteral(":pid"), pid);
            if (!end.exec())
                refused << end.lastError().databaseText();
        }
        if (!refused.isEmpty())
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("数据库用户 %1 无法断开其他工作站与数据库的连接，恢复被取消，数据库没有改动")
                              .arg(m_server.user),
                          refused.first());
        if (waited.elapsed() > 10000)
            throw Failure(Failure::Kind::Failed,
                          QStringLiteral("其他工作站与数据库的连接没有按时断开，恢复被取消，数据库没有改动"));
        QThread::msleep(emptyLooks > 0 ? 100 : 20);
    }
}

void ServerHold::giveBack() noexcept
{
    QSqlDatabase::database(m_guard, false).close();
    QSqlDatabase::removeDatabase(m_guard);
    if (m_closed) {
        // The server may have dropped the keeper meanwhile: once more on a new connection.
        for (int attempt = 0; attempt < 2 && m_closed; ++attempt) {
            try {
                if (attempt > 0) {
                    ConnectionSettings maintenance = m_server.settings();
                    maintenance.database = maintenanceDatabase;
                    openConnection(maintenance, m_keeper);
                }
                setAllowConnections(true);
            } catch (...) {
            }
        }
    }
    QSqlDatabase::database(m_keeper, false).close();
    QSqlDatabase::removeDatabase(m_keeper);
}

// --- What restores cut short leave ---------------------------------------------

namespace {

const QString workFolderPrefix = QStringLiteral("okv-restore-");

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
            // A scratch database that a session is connected to belongs to a
            // restore that runs right now (it holds one open from start to
            // end); DROP without FORCE refuses it should one connect meanwhile.
            QSqlQuery q(db);
            q.prepare(QStringLiteral("select d.datname from pg_database d "
                                     "where d.datname like :prefix and pg_get_userbyid(d.datdba) = current_user "
                                     "and not exists (select 1 from pg_stat_activity a where a.datname = d.datname)"));
            q.bindValue(QStringLiteral(":prefix"), QString(scratchDatabasePrefix).replace(QLatin1Char('_'), QStringLiteral("\\_"))
                                                       + QLatin1Char('%'));
            QStringList left;
            if (q.exec()) {
                while (q.next())
                    left << q.value(0).toString();
            }
            static const QRegularExpression ours(QLatin1String("^") + scratchDatabasePrefix + QLatin1String("[0-9a-f]{16}$"));
            for (const QString &d : left) {
                if (ours.match(d).hasMatch())
                    QSqlQuery(db).exec(QStringLiteral("DROP DATABASE IF EXISTS \"%1\"").arg(d));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}

bool openLeftClosedDatabase(const Server &server, int connectTimeoutSeconds)
{
    const QString name = QStringLiteral("okv_reopen_") + uniqueTag();
    bool answered = false;
    {
        QSqlDatabase m = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
        m.setHostName(server.host);
        m.setPort(server.port);
        m.setUserName(server.user);
        m.setPassword(server.password);
        m.setDatabaseName(maintenanceDatabase);
        m.setConnectOptions(QStringLiteral("connect_timeout=%1").arg(connectTimeoutSeconds));
        answered = m.open();
        try {
            // Closed and no restore running: one that ended midway closed it.
            if (answered && takeRestoreLock(m, server.database)
                && !scalar(m, QStringLiteral("select datallowconn from pg_database where datname = :db"), {{"db", server.database}})
                        .toBool())
                QSqlQuery(m).exec(QStringLiteral("ALTER DATABASE %1 WITH ALLOW_CONNECTIONS true").arg(quotedName(server.database)));
        } catch (const std::exception &) {
            // Left for the next start or restore.
        }
        m.close();
    }
    QSqlDatabase::removeDatabase(name);
    return answered;
}

void recoverInterruptedRestore(const ConnectionSettings &settings)
{
    try {
        if (settings.driver == Driver::SQLite) {
            if (!settings.server.trimmed().isEmpty())
                recoverSqliteRestore(settings.server.trimmed());
            return;
        }
        removeLeftWorkFolders();
        const ServerAddress at = serverAddress(settings.server);
        Server server;
        server.host = at.host;
        server.port = at.port;
        server.user = settings.user.trimmed();
        server.password = settings.password.trimmed();
        server.database = settings.database;
        // The start-up reports an unreachable server itself.
        if (openLeftClosedDatabase(server, 3))
            dropLeftScratchDatabases(server, 3);
    } catch (const std::exception &) {
        // Left for the next start or restore.
    }
}

} // namespace okv::backup
