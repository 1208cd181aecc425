/*
 * Locates config.ini, reads and writes the login settings in it, and turns them into the values a
 * connection needs. configPath() picks the file, read() parses it and deciphers the password, and
 * toConnection() cleans the result up. save() goes the other way, trying the file that was read
 * first and the account's folder second. Two process-wide strings can replace the executable's
 * folder and the database name, and they affect only calls made after they are set.
 */
#include "AppConfig.h"

#include "des.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

#include <cerrno>
#include <sys/stat.h>

namespace okv::config {

namespace {
// Handing out a reference lets the getter and the setter share one string, which is built on first
// use. Empty means that no override is set.
QString &dirOverride()
{
    static QString d;
    return d;
}

QString &databaseOverride()
{
    static QString d;
    return d;
}

// Blanks and control characters at both ends are not part of a setting.
QString trimmed(const QString &s)
{
    // Narrows the range [b, e) from both ends, so blanks inside stay: " a b\n" becomes "a b". The
    // control category also catches characters such as NUL, which isSpace() does not. When nothing
    // else is left, b meets e and the result is empty.
    int b = 0, e = s.size();
    while (b < e && (s.at(b).isSpace() || s.at(b).category() == QChar::Other_Control))
        ++b;
    while (e > b && (s.at(e - 1).isSpace() || s.at(e - 1).category() == QChar::Other_Control))
        --e;
    return s.mid(b, e - b);
}
} // namespace

QString executableDir()
{
    if (!dirOverride().isEmpty())
        return dirOverride();
    // Needs the QCoreApplication object to exist, unless a folder was set before.
    return QCoreApplication::applicationDirPath();
}

void setExecutableDir(const QString &dir)
{
    dirOverride() = dir;
}

void setDatabaseNameForTesting(const QString &name)
{
    databaseOverride() = name;
}

QString configPathIn(const QString &dir)
{
    return QDir(dir).filePath(QStringLiteral("config.ini"));
}

QString accountConfigDir()
{
    // A relative XDG_CONFIG_HOME is to be ignored.
    QString base = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (base.isEmpty() || QDir::isRelativePath(base))
        base = QDir::homePath() + QStringLiteral("/.config");
    return QDir(base).filePath(QStringLiteral("oskavel"));
}

QString configFileOverride()
{
    const QString file = qEnvironmentVariable("OSKAVEL_CONFIG_FILE");
    return file.isEmpty() ? file : QFileInfo(file).absoluteFilePath();
}

QString configPath()
{
    if (const QString file = configFileOverride(); !file.isEmpty())
        return file;
    const QString own = configPathIn(accountConfigDir());
    // Looked up anew on each call, so once save() has created the account's file, later calls
    // choose it over the one beside the executable.
    return QFileInfo::exists(own) ? own : configPathIn(executableDir());
}

Settings read(const QString &path)
{
    IniFile ini;
    if (!ini.load(path))
        throw ConfigFileError(QStringLiteral("无法读取 %1").arg(path));
    Settings s;
    const QString driver = ini.value(QStringLiteral("Driver"), QStringLiteral("Driver"));
    // A blank driver entry keeps the default from Settings, PostgreSQL; only a name that is
    // present but unknown is an error.
    if (!driver.trimmed().isEmpty() && !parseDriverName(driver, &s.driver))
        throw ConfigError(QStringLiteral("未知的数据库类型：%1").arg(driver));
    s.server = ini.value(QStringLiteral("ServerName"), QStringLiteral("ServerName"));
    s.user = ini.value(QStringLiteral("UserID"), QStringLiteral("UserID"));
    s.password = decipherConfigPassword(ini.value(QStringLiteral("PassWord"), QStringLiteral("PassWord")));
    return s;
}

namespace {
// The settings over what else the file at `from` holds.
IniFile withSettings(const QString &from, const Settings &s)
{
    IniFile ini;
    // Loaded first so that the other entries survive the rewrite. The result is not tested, as the
    // file need not exist yet.
    ini.load(from);
    ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), s.server);
    ini.setValue(QStringLiteral("UserID"), QStringLiteral("UserID"), s.user);
    ini.setValue(QStringLiteral("PassWord"), QStringLiteral("PassWord"), encipherConfigPassword(s.password));
    ini.setValue(QStringLiteral("Driver"), QStringLiteral("Driver"), driverName(s.driver));
    return ini;
}

// Makes the missing folders down to `path`, readable by their owner only, and
// takes them away again unless kept: a write that fails leaves no empty folder.
class PrivateFolders {
public:
    // Goes backwards because parents were recorded before their children. rmdir() takes only empty
    // folders, so one that has gained content meanwhile stays.
    ~PrivateFolders()
    {
        for (auto it = m_made.crbegin(); it != m_made.crend(); ++it)
            QDir().rmdir(*it);
    }
    // Empty when the folder is there; else what stopped it.
    QString make(const QString &path)
    {
        const QFileInfo info(path);
        if (info.isDir())
            return {};
        // exists() follows links and is false for a dangling one, hence the separate test for a
        // link.
        if (info.exists() || info.isSymLink())
            return QStringLiteral("%1 不是文件夹").arg(info.absoluteFilePath());
        const QString parent = info.absolutePath();
        // The root is its own parent; stopping here ends the recursion.
        if (parent == info.absoluteFilePath())
            return fileErrorText(ENOENT);
        // Climbs to the nearest existing folder and creates on the way back. If only /home/u
        // exists, a call for /home/u/.config/oskavel makes .config first, then oskavel.
        if (const QString why = make(parent); !why.isEmpty())
            return why;
        errno = 0;
        // The mode is given at creation, so the folder is at no moment open to others, and errno
        // still holds the cause for the message.
        if (::mkdir(QFile::encodeName(info.absoluteFilePath()).constData(), 0700) != 0)
            return QStringLiteral("无法建立文件夹 %1（%2）").arg(info.absoluteFilePath(), fileErrorText(errno));
        // Only folders made here are recorded, so the destructor leaves those that were there
        // before alone.
        m_made << info.absoluteFilePath();
        return {};
    }
    void keep() { m_made.clear(); }

private:
    QStringList m_made;
};

// Writes `ini` to `path`, making its folder when missing; empty when done,
// else what stopped it.
QString saveCreatingFolder(const IniFile &ini, const QString &path)
{
    PrivateFolders folders;
    if (const QString why = folders.make(QFileInfo(path).absolutePath()); !why.isEmpty())
        return why;
    QString why;
    if (!ini.save(path, &why))
        return why;
    // Without this the destructor would try to remove the new folders; the early returns above
    // rely on it doing so.
    folders.keep();
    return {};
}
} // namespace

void write(const QString &path, const Settings &s)
{
    if (const QString why = saveCreatingFolder(withSettings(path, s), path); !why.isEmpty())
        throw ConfigFileError(QStringLiteral("无法写入 %1：%2。").arg(path, why));
}

QString save(const Settings &s)
{
    const QString readFrom = configPath();
    // Composed once from the file that was read, so the account's copy also receives that file's
    // other entries.
    const IniFile ini = withSettings(readFrom, s);
    QString why;
    if (ini.save(readFrom, &why))
        return readFrom;
    // When this equals readFrom, the fallback would only retry the file that has just failed, so
    // the first error is reported at once.
    const QString own = configPathIn(accountConfigDir());
    // A file named for this run alone is the only one it writes.
    if (own == readFrom || !configFileOverride().isEmpty())
        throw ConfigFileError(QStringLiteral("无法写入 %1：%2。").arg(readFrom, why));
    if (const QString ownWhy = saveCreatingFolder(ini, own); !ownWhy.isEmpty())
        throw ConfigFileError(
            QStringLiteral("无法写入 %1：%2。改为写入本账户的 %3，也没有成功：%4。").arg(readFrom, why, own, ownWhy));
    return own;
}

QString describe(Driver driver, const QString &server)
{
    return driver == Driver::SQLite ? QStringLiteral("SQLite 数据库文件 %1").arg(server.trimmed())
                                    : QStringLiteral("PostgreSQL 服务器 %1").arg(server.trimmed());
}

ConnectionSettings toConnection(const Settings &s)
{
    ConnectionSettings c;
    c.driver = s.driver;
    c.server = trimmed(s.server);
    c.user = trimmed(s.user);
    c.password = trimmed(s.password);
    if (!databaseOverride().isEmpty())
        c.database = databaseOverride();
    // With the executable in /opt/app, "data/shop.db" becomes "/opt/app/data/shop.db", whatever
    // the current directory is. An empty name is left empty, as it would otherwise turn into the
    // folder's own path.
    if (c.driver == Driver::SQLite && !c.server.isEmpty() && QFileInfo(c.server).isRelative())
        c.server = QDir(executableDir()).filePath(c.server);
    return c;
}

} // namespace okv::config
