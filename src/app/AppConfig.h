#pragma once
// config.ini beside the executable: where the database is and how to log in.

#include "platform/Database.h"

#include <QString>
#include <stdexcept>

namespace okv::config {

class ConfigError : public std::runtime_error {
public:
    explicit ConfigError(const QString &m) : std::runtime_error(m.toStdString()), m_message(m) {}
    QString message() const { return m_message; }
private:
    QString m_message;
};

struct Settings {
    Driver driver = Driver::PostgreSQL;
    QString server;
    QString user;
    QString password; // in clear only in memory; enciphered in the file
};

// Folder of the running executable; tests may point it elsewhere.
QString executableDir();
void setExecutableDir(const QString &dir);
QString configPath();
QString configPathIn(const QString &dir);

// Throws ConfigError (unreadable file) or CipherError (undecodable password).
Settings read(const QString &path);
// Throws ConfigError when the file cannot be written.
void write(const QString &path, const Settings &settings);

// Tests run on databases of their own name instead of the fixed one.
void setDatabaseNameForTesting(const QString &name);

// Trimmed values; a relative SQLite file is taken from the executable's folder.
ConnectionSettings toConnection(const Settings &settings);

} // namespace okv::config
