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

QString configPath()
{
    return configPathIn(executableDir());
}

Settings read(const QString &path)
{
    IniFile ini;
    if (!ini.load(path))
        throw ConfigError(QStringLiteral("无法读取 %1").arg(path));
    Settings s;
    const QString driver = ini.value(QStringLiteral("Driver"), QStringLiteral("Driver"));
    if (!driver.trimmed().isEmpty() && !parseDriverName(driver, &s.driver))
        throw ConfigError(QStringLiteral("未知的数据库类型：%1").arg(driver));
    s.server = ini.value(QStringLiteral("ServerName"), QStringLiteral("ServerName"));
    s.user = ini.value(QStringLiteral("UserID"), QStringLiteral("UserID"));
    s.password = decipherConfigPassword(ini.value(QStringLiteral("PassWord"), QStringLiteral("PassWord")));
    return s;
}

void write(const QString &path, const Settings &s)
{
    IniFile ini;
    ini.load(path); // keeps whatever else the file holds
    ini.setValue(QStringLiteral("ServerName"), QStringLiteral("ServerName"), s.server);
    ini.setValue(QStringLiteral("UserID"), QStringLiteral("UserID"), s.user);
    ini.setValue(QStringLiteral("PassWord"), QStringLiteral("PassWord"), encipherConfigPassword(s.password));
    ini.setValue(QStringLiteral("Driver"), QStringLiteral("Driver"), driverName(s.driver));
    if (!ini.save(path))
        throw ConfigError(QStringLiteral("无法写入 %1").arg(path));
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
    if (c.driver == Driver::SQLite && !c.server.isEmpty() && QFileInfo(c.server).isRelative())
        c.server = QDir(executableDir()).filePath(c.server);
    return c;
}

} // namespace okv::config
