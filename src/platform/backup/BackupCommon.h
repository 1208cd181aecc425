#pragma once
// What every backup and restore shares: its failure, the hooks through which
// tests and the wait follow its steps, and the server-machine check.

#include <QString>
#include <QtGlobal>
#include <functional>
#include <stdexcept>

namespace okv::backup {

class Failure : public std::runtime_error {
public:
    enum class Kind {
        Failed,     // the backup or restore could not be done; nothing was changed
        NotABackup, // the chosen file is no sound backup
        Foreign,    // a sound database, but not one of this program
    };
    Failure(Kind kind, const QString &message, const QString &detail = QString());
    Kind kind() const { return m_kind; }
    // A Chinese sentence of ours; detail() is the tool's or the database's own
    // text, never a password.
    QString message() const { return m_message; }
    QString detail() const { return m_detail; }

private:
    Kind m_kind;
    QString m_message;
    QString m_detail;
};

// For tests: `hook` runs after each step of a restore with the step's name
// ("copied", "loaded" before its commit, "data in" of an SQLite file; "others ended",
// "database taken" and "tool let in" of a held server's database, and the
// caller's own steps);
// it may end the process to stand for a crash there. Empty: none.
void setStepHook(std::function<void(const QString &step)> hook);
void afterStep(const QString &step);

// What an SQLite backup or restore is doing, for the wait shown meanwhile:
// copying the database (`done` of `total` bytes written) or checking the copy
// (`done`: milliseconds since the check began). A restore of either engine
// also reports once that it has taken the database: from then on it replaces
// what the database holds.
struct Progress {
    enum class Step { Copying, Checking, Taken };
    Step step = Step::Copying;
    qint64 done = 0;
    qint64 total = 0;
};
// `hook` receives the progress of backupSqlite and restoreSqlite on the
// thread that runs them: when the copying starts and ends, at most every
// tenth of a second between, when the check starts and about every quarter
// of a second while it runs. It runs while the engine works on the database
// (inside a statement of the check: `done` > 0) and must not use a
// connection. Empty: none.
void setProgressHook(std::function<void(const Progress &)> hook);

// For tests: `hook` receives each statement that this layer runs on a copy
// of an SQLite file it wrote or took in (the checks of a backup or restore).
// Empty: none.
void setCopyStatementHook(std::function<void(const QString &statement)> hook);

// True when the host part of `serverName` ("host" or "host:port") is this
// machine's name or one of its addresses, compared exactly.
bool isThisMachine(const QString &serverName);

} // namespace okv::backup
