#include "RestoreMemory.h"

#include "platform/db/Database.h"
#include "platform/db/RestoreMark.h"

#include <QCryptographicHash>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLockFile>
#include <QSaveFile>

#include <functional>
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
    QString readProblem; // why it could not be read whole when first read
};

std::mutex memoryMutex;

Memory &memory()
{
    static Memory m;
    return m;
}

// Why `f` failed, as the system reported it: the kind in words, the
// system's own text beside.
QString reasonOf(const QFileDevice &f)
{
    QString kind;
    switch (f.error()) {
    case QFileDevice::ResourceError: kind = QStringLiteral("磁盘已满或系统资源不足"); break;
    case QFileDevice::WriteError: kind = QStringLiteral("写入失败"); break;
    case QFileDevice::ReadError: kind = QStringLiteral("读取失败"); break;
    case QFileDevice::OpenError:
    case QFileDevice::PermissionsError: kind = QStringLiteral("无法打开"); break;
    default: kind = QStringLiteral("无法读写"); break;
    }
    const QString said = f.errorString().trimmed();
    return said.isEmpty() ? kind : QStringLiteral("%1（%2）").arg(kind, said);
}

// Why the folder `folder` cannot be made or written into, as the file
// system shows it: the first of its folders that is there is a file, or
// may not be written into.
QString folderReason(const QString &folder)
{
    QFileInfo at(folder);
    while (!at.exists() && !at.isRoot() && at.absoluteFilePath() != at.absolutePath())
        at = QFileInfo(at.absolutePath());
    const QString where = QDir::toNativeSeparators(at.absoluteFilePath());
    if (at.exists() && !at.isDir())
        return QStringLiteral("%1 是一个文件，不是文件夹").arg(where);
    if (at.exists() && !at.isWritable())
        return QStringLiteral("没有在文件夹 %1 中写入的权限").arg(where);
    return QStringLiteral("无法在文件夹 %1 中写入").arg(where);
}

QString problemText(const QString &path, const QString &why)
{
    return QStringLiteral("本机无法记住已提示过哪些数据库恢复：%1 %2。本机只提示本次运行期间发生的恢复，"
                          "此前的恢复不再一一列出。")
        .arg(QDir::toNativeSeparators(path), why);
}

// Of a file cut short or damaged, the databases' entries that can still be
// read whole, in their order.
QJsonObject salvage(const QByteArray &bytes)
{
    QJsonObject out;
    const qsizetype n = bytes.size();
    // Past the string that opens at `i`; -1 when it does not end.
    const auto stringEnd = [&](qsizetype i) -> qsizetype {
        for (++i; i < n; ++i) {
            if (bytes[i] == '\\')
                ++i;
            else if (bytes[i] == '"')
                return i + 1;
        }
        return -1;
    };
    const auto skipBlanks = [&](qsizetype i) {
        while (i < n && (bytes[i] == ' ' || bytes[i] == '\n' || bytes[i] == '\r' || bytes[i] == '\t' || bytes[i] == ','))
            ++i;
        return i;
    };
    qsizetype i = skipBlanks(0);
    if (i >= n || bytes[i] != '{')
        return out;
    for (i = skipBlanks(i + 1); i < n && bytes[i] == '"'; i = skipBlanks(i)) {
        const qsizetype start = i;
        i = stringEnd(i);
        if (i < 0)
            break;
        while (i < n && bytes[i] != ':')
            ++i;
        ++i;
        while (i < n && bytes[i] == ' ')
            ++i;
        if (i >= n || (bytes[i] != '[' && bytes[i] != '{'))
            break;
        int depth = 0;
        for (; i < n; ++i) {
            const char c = bytes[i];
            if (c == '"') {
                i = stringEnd(i) - 1;
                if (i < 0)
                    break;
            } else if (c == '[' || c == '{') {
                ++depth;
            } else if ((c == ']' || c == '}') && --depth == 0) {
                ++i;
                break;
            }
        }
        if (i <= 0 || depth != 0)
            break;
        QJsonParseError parse;
        const QJsonDocument entry = QJsonDocument::fromJson("{" + bytes.mid(start, i - start) + "}", &parse);
        if (parse.error != QJsonParseError::NoError)
            break;
        const QJsonObject o = entry.object();
        for (auto it = o.constBegin(); it != o.constEnd(); ++it)
            out.insert(it.key(), it.value());
    }
    return out;
}

// The file's content; false (with `why`) when it is there and cannot be
// read whole: `state` then holds what of it could be.
bool readFile(const QString &path, QJsonObject *state, QString *why)
{
    *state = {};
    QFile f(path);
    if (!f.exists())
        return true;
    if (!f.open(QIODevice::ReadOnly)) {
        *why = reasonOf(f);
        return false;
    }
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) {
        *why = reasonOf(f);
        return false;
    }
    QJsonParseError parse;
    const QJsonDocument doc = QJsonDocument::fromJson(bytes, &parse);
    if (parse.error != QJsonParseError::NoError || !doc.isObject()) {
        *why = QStringLiteral("内容不完整或已损坏");
        *state = salvage(bytes);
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
    if (!readFile(path, &state, &why))
        m.readProblem = problemText(path, why);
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
            return QStringLiteral("无法建立文件夹 %1：%2").arg(QDir::toNativeSeparators(folder), folderReason(folder));
        if (m_lock.tryLock(10000))
            return {};
        switch (m_lock.error()) {
        case QLockFile::LockFailedError: return QStringLiteral("被另一个程序长时间占用");
        default: return folderReason(folder);
        }
    }

private:
    QLockFile m_lock;
};

// Changes the file by `change`, keeping what other programs wrote
// meanwhile. Empty on success, else why not.
QString changeFile(const QString &path, const std::function<void(QJsonObject &)> &change)
{
    FileLock lock(path);
    if (QString why = lock.take(); !why.isEmpty())
        return why;
    QJsonObject state;
    QString why;
    // A file cut short is written anew with what of it could be read; one
    // that cannot be read is not written over.
    if (!readFile(path, &state, &why) && state.isEmpty() && QFile::exists(path) && !QFileInfo(path).isReadable())
        return why;
    change(state);
    QSaveFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return reasonOf(f);
    if (f.write(QJsonDocument(state).toJson(QJsonDocument::Compact)) < 0 || !f.commit())
        return reasonOf(f);
    return {};
}

QString writeTold(const QString &path, const QString &key, const QStringList &tags)
{
    return changeFile(path, [&](QJsonObject &state) {
        QJsonArray told = state.value(key).toArray();
        for (const QString &tag : tags)
            if (!told.contains(tag))
                told.append(tag);
        state.insert(key, told);
    });
}

bool settle(Memory &m, const QString &why)
{
    if (why.isEmpty()) {
        m.problem.clear();
        return true;
    }
    m.problem = problemText(m.path, why);
    return false;
}

bool write(Memory &m, const QString &key, const QStringList &tags)
{
    return settle(m, writeTold(m.path, key, tags));
}

// The keys under which earlier releases kept `db`: its settings (host, port
// and name), the server's system identifier with the database's oid, the
// SQLite file as its path.
QStringList earlierKeys(const QSqlDatabase &db)
{
    if (driverOf(db) == Driver::SQLite) {
        const QFileInfo file(db.databaseName());
        const QString canonical = file.canonicalFilePath();
        return {QStringLiteral("sqlite:") + (canonical.isEmpty() ? file.absoluteFilePath() : canonical)};
    }
    QStringList keys{QStringLiteral("postgresql://%1:%2/%3").arg(db.hostName()).arg(db.port()).arg(db.databaseName())};
    try {
        Sql q(db, QStringLiteral("select (select system_identifier from pg_control_system()), "
                                 "(select oid from pg_database where datname = current_database())"));
        q.exec();
        if (q.next() && !q.text(0).isEmpty() && !q.text(1).isEmpty())
            keys << QStringLiteral("postgresql:%1/%2").arg(q.text(0), q.text(1));
    } catch (const DbError &e) {
        // A server that keeps its identifier from the role: it was never a key.
        if (e.kind() != DbError::Kind::Other)
            throw;
    }
    return keys;
}

// What the file holds under `earlier` comes under `key`, once: the earlier
// entries go from the file with the write.
void takeOver(Memory &m, const QString &key, const QStringList &earlier)
{
    QStringList found;
    for (const QString &e : earlier)
        if (e != key && m.before.contains(e))
            found << e;
    if (found.isEmpty())
        return;
    QSet<QString> &told = m.before[key];
    for (const QString &e : std::as_const(found))
        told += m.before.take(e);
    settle(m, changeFile(m.path, [&](QJsonObject &state) {
        QJsonArray merged = state.value(key).toArray();
        for (const QString &e : std::as_const(found)) {
            for (const QJsonValue &v : state.value(e).toArray())
                if (!merged.contains(v))
                    merged.append(v);
            state.remove(e);
        }
        state.insert(key, merged);
    }));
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
    const QString identity = databaseIdentity(db);
    const QStringList earlier = earlierKeys(db);
    // A database without one (of an older version, read by a test) is known as before.
    const QString key = identity.isEmpty() ? earlier.last() : QStringLiteral("db:") + identity;
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
    if (!m.before.contains(key) && !m.run.contains(key))
        takeOver(m, key, earlier);
    return key;
}

bool knowsDatabase(const QString &key)
{
    std::lock_guard lock(memoryMutex);
    Memory &m = loaded();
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
    // Adopted in this run whatever the file keeps: what was before it is
    // not this workstation's news, kept or not.
    QSet<QString> &told = m.run[key];
    for (const QString &tag : tags)
        told.insert(tag);
    return write(m, key, tags) && m.readProblem.isEmpty();
}

QString toldBillsFile(const QString &key)
{
    const QByteArray name = QCryptographicHash::hash(key.toUtf8(), QCryptographicHash::Sha1).toHex();
    return QFileInfo(stateFile()).absoluteDir().filePath(QStringLiteral("bills-told/%1.txt").arg(QLatin1String(name)));
}

namespace {

// One line a bill: its day, kind's table, number and ID, as a JSON array.
QByteArray billLine(const QString &day, const QString &table, const QString &billNo, const QString &billId)
{
    return QJsonDocument(QJsonArray{day, table, billNo, billId}).toJson(QJsonDocument::Compact) + '\n';
}

QString keepBill(const QString &path, const QByteArray &line)
{
    FileLock lock(path);
    if (QString why = lock.take(); !why.isEmpty())
        return why;
    QFile f(path);
    if (!f.open(QIODevice::Append) || f.write(line) < 0 || !f.flush())
        return reasonOf(f);
    return {};
}

} // namespace

void keepToldBillsOf(const QString &key)
{
    const QString path = toldBillsFile(key);
    const QString oldest = QDate::currentDate().addDays(-keptBillDays).toString(Qt::ISODate);
    QList<QByteArray> kept;
    bool dropped = false;
    {
        QFile f(path);
        if (f.open(QIODevice::ReadOnly)) {
            while (!f.atEnd()) {
                const QByteArray line = f.readLine();
                const QJsonArray a = QJsonDocument::fromJson(line).array();
                // A line cut short, or of a bill too old for a restore to take.
                if (a.size() < 4 || a.at(0).toString() < oldest) {
                    dropped = true;
                    continue;
                }
                kept << (line.endsWith('\n') ? line : line + '\n');
            }
        }
    }
    if (kept.size() > keptBillsMax) {
        kept = kept.mid(kept.size() - keptBillsMax);
        dropped = true;
    }
    for (const QByteArray &line : std::as_const(kept)) {
        const QJsonArray a = QJsonDocument::fromJson(line).array();
        okv::noteToldSavedBefore(a.at(1).toString(), a.at(2).toString(), a.at(3).toString());
    }
    if (dropped) {
        FileLock lock(path);
        if (lock.take().isEmpty()) {
            QSaveFile f(path);
            if (f.open(QIODevice::WriteOnly)) {
                for (const QByteArray &line : std::as_const(kept))
                    f.write(line);
                f.commit();
            }
        }
    }
    okv::setToldSavedKeeper([path](const QString &table, const QString &billNo, const QString &billId) {
        const QString why = keepBill(path, billLine(QDate::currentDate().toString(Qt::ISODate), table, billNo, billId));
        if (why.isEmpty())
            return;
        std::lock_guard lock(memoryMutex);
        memory().problem = problemText(path, why);
    });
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
    // A file read only in part keeps what is told from now on, but what it
    // lost is lost: said once.
    return m.problem.isEmpty() ? m.readProblem : m.problem;
}

void forgetRunMemory()
{
    okv::setToldSavedKeeper({});
    std::lock_guard lock(memoryMutex);
    memory() = Memory{};
}

} // namespace okv::restore
