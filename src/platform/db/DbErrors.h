#pragma once
// Errors of the database layer: what the server said, as far as the program
// acts on it, and the Chinese sentence a person is shown.

#include <QSqlDatabase>
#include <QSqlError>
#include <QString>
#include <stdexcept>

namespace okv {

// A database error. message() is a Chinese sentence of ours that names what
// failed; detail() holds the database's own text, if any (never a password).
class DbError : public std::runtime_error {
public:
    // What the server said, as far as the program acts on it.
    enum class Kind {
        Other,
        Deadlock,        // the server ended the transaction to break a lock cycle
        Serialization,   // the server ended the transaction for a concurrent change
        ConnectionLost,  // the connection to the server is gone
        LockTimeout,     // another workstation held the rows longer than lockWaitMs()
        ValueTooLong,    // a text longer than its column
        UniqueViolation, // a value that must be unique is taken
        CommitUnknown,   // the connection went during COMMIT and the server could not be asked how it ended
        DiskFull,        // no room left where the database is stored
        IoError,         // SQLite: reading or writing the file failed, with room left on its disk
        ReadOnly,        // the database may be read but not written
        FileUnusable,    // SQLite: the file is no database, damaged, or not to be opened by this account
        Cancelled,       // the statement was stopped on request (a cancel or an interrupt)
    };
    // What keeps the database from the program, when that is why it failed:
    // nothing is wrong with the settings, and the same action goes through
    // once it is over.
    enum class Hold {
        None,
        Restore,  // a restore holds the server's database
        Upgrade,  // the set-up tool's upgrade holds the server's database
        Closed,   // the server's database does not accept connections (ALLOW_CONNECTIONS false)
        // The server refused the database as not accepting connections, and
        // whether its administrator closed it could not be asked: the role
        // may connect to neither "postgres" nor "template1".
        ClosedOrRefused,
        FileHeld, // SQLite: another program keeps the file to itself (the set-up tool's upgrade)
    };
    explicit DbError(const QString &message, Kind kind = Kind::Other, const QString &detail = QString(),
                     Hold hold = Hold::None);
    // The failure of an action, told "<action>失败：<cause>" ("保存到日志失败：数据库是只读的…").
    static DbError failed(const QString &action, const QString &cause, Kind kind, const QString &detail = QString());
    QString message() const { return m_message; }
    // The action whose failure the message tells ("保存到日志"); empty when it tells none.
    QString action() const { return m_action; }
    // The same failure told of `action` in place of its own; as it is when
    // its message tells no action.
    DbError toldAs(const QString &action) const;
    QString detail() const { return m_detail; }
    Kind kind() const { return m_kind; }
    Hold hold() const { return m_hold; }
    // The whole transaction may succeed when run again from its start.
    bool retryable() const { return m_kind == Kind::Deadlock || m_kind == Kind::Serialization; }
private:
    QString m_message;
    QString m_action;
    QString m_cause;
    QString m_detail;
    Kind m_kind;
    Hold m_hold;
};

// The error of a failed statement on `db`, classified, with our message.
// `statement` names what failed (its table); it may be empty.
DbError databaseError(const QSqlDatabase &db, const QSqlError &error, const QString &statement = QString());

// A failure met while saving a bill whose header table is `bill` ("销售单"),
// its earlier press asked, its checks and writes: a cause that lies in the
// database as a whole (read-only, its disk full or failing) is told as the
// save's ("保存销售单失败：数据库是只读的…"), whichever statement met it first;
// any other as it is, naming its own statement.
DbError failedSave(const DbError &error, const QString &bill);

// Message of a deadlock or serialization failure that persisted over every attempt.
QString retriesExhaustedMessage();

} // namespace okv
