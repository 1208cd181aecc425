#pragma once
// What the program finds when it starts: its settings, the database they
// name, whether another piece of work holds it, and its schema version. The
// main window asks, shows the boxes and offers 重试.

#include "core/AppConfig.h"
#include "platform/db/DbErrors.h"

#include <QString>

#include <optional>

namespace okv::views {

struct StartOutcome {
    enum class Kind {
        Connected,      // the program's connection is open on a database of its version
        NoSettings,     // there is no config.ini: the settings are still to be typed
        Held,           // the database is held (`hold`); 重试 may find it free; nothing of ours is open on it
        Failed,         // the settings, the file or the server failed
        VersionProblem, // open, but on a database this program does not work on
    };
    Kind kind = Kind::Failed;
    DbError::Hold hold = DbError::Hold::None;
    // Held, VersionProblem: what the person is told. Failed: the cause when
    // it is not the settings' or the server's (config.ini unreadable, a
    // database file that cannot be used); empty otherwise.
    QString text;
    // Failed: the engine's or the server's own words, if any (no password).
    QString detail;
    // What config.ini says, once read: for the settings dialog to be
    // corrected from.
    std::optional<config::Settings> settings;
    // Connected: the database opened, as a person names it.
    QString opened;
};

// Reads config.ini at `configPath`, settles what cut-short restores left,
// opens the program's connection (okv::connectApp) and checks the schema
// version. A database held by a restore or an upgrade, closed to connections
// or (SQLite) kept by another program to itself is told at once, not after
// the lock wait. Never throws.
StartOutcome openDatabaseAtStart(const QString &configPath);

// What a person starting the program is told about a hold; `database`: the
// file or the server's database held.
QString heldAtStartMessage(DbError::Hold hold, const QString &database);

} // namespace okv::views
