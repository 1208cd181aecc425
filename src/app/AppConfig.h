#pragma once
// config.ini: where the database is and how to log in. The account's own file
// comes first, then the one beside the executable.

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
// The file the program reads: the account's own when there is one, else the
// one beside the executable (which need not exist).
QString configPath();

// Throws ConfigFileError (unreadable file), ConfigError (unknown driver) or
// CipherError (undecodable password).
Settings read(const QString &path);
// Throws ConfigFileError when the file cannot be written; it is then as it was.
void write(const QString &path, const Settings &settings);
// The connection dialogs' save: into the file read, keeping what else it
// holds, or where that may not be written, into the account's own file (its
// folder made readable by the account only). Returns the path written;
// throws ConfigFileError when neither can be written.
QString save(const Settings &settings);

// Tests run on databases of their own name instead of the fixed one.
void setDatabaseNameForTesting(const QString &name);

// Trimmed values; a relative SQLite file is taken from the executable's folder.
ConnectionSettings toConnection(const Settings &settings);

} // namespace okv::config
