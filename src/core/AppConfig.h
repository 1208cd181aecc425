#pragma once
// config.ini: where the database is and how to log in. The account's own file
// comes first, then the one beside the executable.

#include "platform/db/Database.h"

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

// The file itself could not be read or written (as opposed to what it says).
class ConfigFileError : public ConfigError {
public:
    using ConfigError::ConfigError;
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
QString configPathIn(const QString &dir);
// The account's own folder: $XDG_CONFIG_HOME/oskavel, by default ~/.config/oskavel.
QString accountConfigDir();
// The file that OSKAVEL_CONFIG_FILE names for this run alone, made absolute;
// empty when it is not set.
QString configFileOverride();
// The file the program reads: the one OSKAVEL_CONFIG_FILE names when set;
// else the account's own when there is one, else the one beside the
// executable (which need not exist).
QString configPath();

// Throws ConfigFileError (unreadable file), ConfigError (unknown driver) or
// CipherError (undecodable password).
Settings read(const QString &path);
// Missing folders on the way are made readable by the account only. Throws
// ConfigFileError, naming the cause, when the file cannot be written; it is
// then as it was and no folder was made.
void write(const QString &path, const Settings &settings);
// The connection dialogs' save: into the file read, keeping what else it
// holds, or where that may not be written, into the account's own file (made
// as write() does). Returns the path written; throws ConfigFileError naming
// the file read and why, then the account's and why, when neither can be
// written. A file named by OSKAVEL_CONFIG_FILE is the only one tried.
QString save(const Settings &settings);

// How the set-up tool and the start-up name a database: "SQLite 数据库文件 …" or
// "PostgreSQL 服务器 …".
QString describe(Driver driver, const QString &server);

// Tests run on databases of their own name instead of the fixed one.
void setDatabaseNameForTesting(const QString &name);

// Trimmed values; a relative SQLite file is taken from the executable's folder.
ConnectionSettings toConnection(const Settings &settings);

} // namespace okv::config
