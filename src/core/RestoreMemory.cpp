#include "RestoreMemory.h"

#include "platform/db/Database.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <mutex>

namespace okv::restore {

namespace {

using Told = QHash<QString, QSet<QString>>;

// What this program knows: the file as it first read it, and what it told
// itself since. Another program's telling since does not silence this one.
struct Memory {
    QString path;
    bool loaded = false;
    Told before;
    Told run;
    QString problem; // why the file cannot keep what is told; empty while it can
};

std::mutex memoryMutex;

Memory &memory()
{
    static Memory m;
    return m;
}

QString reasonOf(QFileDevice::FileError error)
{
    switch (error) {
    case QFileDevice::ResourceError: return QStringLiteral("磁盘已满或系统资源不足");
    case QFileDevice::WriteError: return QStringLiteral("写入失败，磁盘可能已满");
    case QFileDevice::ReadError: return QStringLiteral("读取失败");
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError: return QStringLiteral("没有权限打开，它或它所在的文件夹可能属于另一个账户或是只读的");
    default: return QStringLiteral("无法读写");
    }
}

QString problemText(const QString &path, const QString &why)
{
    return QStringLiteral("本机无法记住已提示过哪些数据库恢复：%1 %2。以后启动时可能再次提示已提示过的恢复。")
        .arg(QDir::toNativeSeparators(path), why);
}

// The file's content; false (with `why`) when it is there and cannot be read.
bool readFile(const QString &path, QJsonObject *state, QString *why)
{
    *state = {};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *why = reasonOf(f.error());
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *why = reasonOf(f.error());
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QStringLiteral("内容不完整或已损坏");
        return false;
    }
    *state = doc.object();
    return true;
}

Memory &loaded()
{
    Memory &m = memory();
    const QString path = stateFile();
    if (m.loaded && m.path == path)
        return m;
    // Another account's folder is another workstation's memory.
    m = Memory{};
    m.path = path;
    m.loaded = true;
    QJsonObject state;
    QString why;
    if (!readFile(path, &state, &why)) {
        m.problem = problemText(path, why);
        return m;
    }
    for (auto it = state.constBegin(); it != state.constEnd(); ++it) {
        QSet<QString> &told = m.before[it.key()]; // known, if with nothing told
        for (const QJsonValue &v : it.value().toArray())
            told.insert(v.toString());
    }
    return m;
}

// Holds the file against the other programs of the account while it is read,
// merged and written.
class FileLock {
public:
    explicit FileLock(const QString &path) : m_lock(path + QStringLiteral(".lock"))
    {
        // A program that died holding it leaves a lock that a later one takes over.
        m_lock.setStaleLockTime(30000);
    }
    QString take()
    {
        const QString folder = QFileInfo(m_lock.fileName()).absolutePath();
        if (!QDir().mkpath(folder))
            return QStringLiteral("（无法建立文件夹 %1，它所在的文件夹可能属于另一个账户或是只读的）")
                .arg(QDir::toNativeSeparators(folder));
        if (m_lock.tryLock(10000))
            return {};
        switch (m_lock.error()) {
        case QLockFile::LockFailedError: return QStringLiteral("被另一个程序长时间占用");
        case QLockFile::PermissionError:
            return QStringLiteral("没有权限写入它所在的文件夹，该文件夹可能属于另一个账户或是只读的");
        default: return QStringLiteral("无法写入它所在的文件夹，磁盘可能已满");
        }
    }

private:
    QLockFile m_lock;
};

// Adds `tags` of `key` to the file, keeping what other programs wrote
// meanwhile. Empty on success, else why not.
QString writeTold(const QString &path, const QString &key, const QStringList &tags)
{
    FileLock lock(path);
    if (QString why = lock.take(); !why.isEmpty())
        return why;
    QJsonObject state;
    QString why;
    // A file cut short is replaced: what it held is lost either way.
    readFile(path, &state, &why);
    QJsonArray told = state.value(key).toArray();
    for (const QString &tag : tags)
        if (!told.contains(tag))
            told.append(tag);
    state.insert(key, told);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return reasonOf(f.error());
    if (f.write(QJsonDocument(state).toJson(QJsonDocument::Compact)) < 0 || !f.commit())
        return reasonOf(f.error());
    return {};
}

bool write(Memory &m, const QString &key, const QStringList &tags)
{
    const QString why = writeTold(m.path, key, tags);
    if (why.isEmpty()) {
        // What the file could not be read for is mended by the write.
        m.problem.clear();
        return true;
    }
    m.problem = problemText(m.path, why);
    return false;
}

} // namespace

QString stateFile()
{
    // A relative XDG_STATE_HOME is to be ignored.
    QString base = qEnvironmentVariable("XDG_STATE_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.local/state");
    return QDir(base).filePath(QStringLiteral("oskavel/restores-told.json"));
}

QString databaseKey(const QSqlDatabase &db)
{
    if (driverOf(db) == Driver::SQLite) {
        const QFileInfo file(db.databaseName());
        const QString canonical = file.canonicalFilePath();
        return QStringLiteral("sqlite:") + (canonical.isEmpty() ? file.absoluteFilePath() : canonical);
    }
    try {
        Sql q(db, QStringLiteral("select (select system_identifier from pg_control_system()), "
                                 "(select oid from pg_database where datname = current_database())"));
        q.exec();
        if (q.next() && !q.text(0).isEmpty() && !q.text(1).isEmpty())
            return QStringLiteral("postgresql:%1/%2").arg(q.text(0), q.text(1));
    } catch (const DbError &e) {
        // A server that keeps its identity from the role: the settings name it.
        if (e.kind() != DbError::Kind::Other)
            throw;
    }
    return QStringLiteral("postgresql://%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName());
}

bool knowsDatabase(const QString &key)
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    // A file that cannot be read cannot say the database is new: its
    // restores are told rather than passed over.
    if (!m.problem.isEmpty() && m.before.isEmpty())
        return true;
    return m.before.contains(key) || m.run.contains(key);
}

QSet<QString> toldRestores(const QString &key)
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    return m.before.value(key) + m.run.value(key);
}

bool markTold(const QString &key, const QStringList &tags)
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    QSet<QString> &told = m.run[key];
    for (const QString &tag : tags)
        told.insert(tag);
    return write(m, key, tags);
}

bool adoptDatabase(const QString &key, const QStringList &tags)
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    if (!write(m, key, tags))
        return false;
    QSet<QString> &told = m.run[key];
    for (const QString &tag : tags)
        told.insert(tag);
    return true;
}

QString memoryProblem()
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    if (!m.problem.isEmpty())
        return m.problem;
    FileLock probe(m.path);
    if (const QString why = probe.take(); !why.isEmpty())
        m.problem = problemText(m.path, why);
    return m.problem;
}

void forgetRunMemory()
{
    std::lock_guard lock(memoryMutex);
    memory() = Memory{};
}

} // namespace okv::restore
