/*
 * Finds, reads and writes config.ini and turns its contents into connection settings. configPath
 * picks the file, read parses it into Settings, and toConnection trims the values and completes a
 * relative SQLite path. Saving goes the other way: withSettings lays the four settings over the
 * file's present contents, and save falls back to the account's folder when the first file cannot
 * be written. Two static overrides, for the folder and the database name, apply while they are not
 * empty.
 */
#include "AppConfig.h"

#include "des.h"
#include "platform/IniFile.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>

namespace okv::config {

namespace {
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
    // b and e bound the part kept, e excluded. Tab, space, "sa", space gives b = 2 and e = 4,
    // hence "sa"; text of blanks alone ends with b == e and gives an empty string.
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

QString configPath()
{
    const QString own = configPathIn(accountConfigDir());
    return QFileInfo::exists(own) ? own : configPathIn(executableDir());
}

Settings read(const QString &path)
{
    IniFile ini;
    if (!ini.load(path))
        throw ConfigFileError(QStringLiteral("无法读取 %1").arg(path));
    Settings s;
    const QString driver = ini.value(QStringLiteral("Driver"), QStringLiteral("Driver"));
    // A missing or blank driver keeps the default of Settings; only a non-blank unknown name
    // throws.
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
    // The result is ignored because the file may not exist yet, as on a first save.
    ini.load(from);
    ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), s.server);
    ini.setValue(QStringLiteral("UserID"), QStringLiteral("UserID"), s.user);
    ini.setValue(QStringLiteral("PassWord"), QStringLiteral("PassWord"), encipherConfigPassword(s.password));
    ini.setValue(QStringLiteral("Driver"), QStringLiteral("Driver"), driverName(s.driver));
    return ini;
}

// Missing folders down to `path` are made readable by their owner only.
bool makePrivateFolder(const QString &path)
{
    const QFileInfo info(path);
    if (info.isDir())
        return true;
    // A plain file or a dangling link in the way cannot become a folder.
    if (info.exists() || info.isSymLink())
        return false;
    const QString parent = info.absolutePath();
    // Parents are made first. At the root a path is its own parent, which ends the recursion.
    return parent != info.absoluteFilePath() && makePrivateFolder(parent)
        && QDir().mkdir(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}
} // namespace

void write(const QString &path, const Settings &s)
{
    if (!withSettings(path, s).save(path))
        throw ConfigFileError(QStringLiteral("无法写入 %1").arg(path));
}

QString save(const Settings &s)
{
    const QString readFrom = configPath();
    const IniFile ini = withSettings(readFrom, s);
    if (ini.save(readFrom))
        return readFrom;
    const QString own = configPathIn(accountConfigDir());
    // If both paths are the same, that file has just failed. Once written, the account's file is
    // the one configPath finds first.
    if (own != readFrom && makePrivateFolder(accountConfigDir()) && ini.save(own))
        return own;
    throw ConfigFileError(QStringLiteral("无法写入 %1").arg(own));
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
    // Only for SQLite is the server a file. With the folder /opt/app, data/a.db becomes
    // /opt/app/data/a.db; an empty name stays empty.
    if (c.driver == Driver::SQLite && !c.server.isEmpty() && QFileInfo(c.server).isRelative())
        c.server = QDir(executableDir()).filePath(c.server);
    return c;
}

} // namespace okv::config
