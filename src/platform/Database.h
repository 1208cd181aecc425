#pragma once
// One API over SQLite and PostgreSQL: connections, prepared statements with
// named parameters, and an all-or-nothing transaction guard.

#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QVariant>
#include <initializer_list>
#include <stdexcept>
#include <utility>

namespace okv {

enum class Driver { SQLite, PostgreSQL };

QString driverName(Driver d);              // "sqlite" / "postgresql" as written in config.ini
bool parseDriverName(const QString &text, Driver *out);

struct ConnectionSettings {
    Driver driver = Driver::PostgreSQL;
    QString server;          // SQLite: database file; PostgreSQL: host or host:port
    QString user;
    QString password;
    QString database = QStringLiteral("okvjxd");
};

// A database error. Its text never carries a password.
class DbError : public std::runtime_error {
public:
    explicit DbError(const QString &message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// Opens (or re-opens) the named connection with the given settings.
// Throws DbError on failure; the connection is left closed then.
QSqlDatabase openConnection(const ConnectionSettings &settings, const QString &connectionName);

Driver driverOf(const QSqlDatabase &db);

using Binds = std::initializer_list<std::pair<const char *, QVariant>>;

// A prepared statement on one connection; every value is bound, never pasted.
// Errors throw DbError.
class Sql {
public:
    Sql(const QSqlDatabase &db, const QString &statement);
    Sql &bind(const char *name, const QVariant &value);
    Sql &bind(Binds binds);
    Sql &exec();
    Sql &exec(Binds binds) { bind(binds); return exec(); }
    bool next() { return m_query.next(); }
    QVariant value(int i) const { return m_query.value(i); }
    QVariant value(const QString &column) const { return m_query.value(column); }
    QString text(int i) const { return m_query.value(i).toString(); }
    QString text(const QString &column) const { return m_query.value(column).toString(); }
    int rowsAffected() const { return m_query.numRowsAffected(); }
    QSqlQuery &query() { return m_query; }
private:
    QSqlQuery m_query;
    QString m_statement;
};

// Runs a statement and returns the number of rows it changed.
int execute(const QSqlDatabase &db, const QString &statement, Binds binds = {});
// Runs a select and returns the first column of its first row (invalid when none).
QVariant scalar(const QSqlDatabase &db, const QString &statement, Binds binds = {});

// All or nothing: rolls back unless commit() was called. SQLite takes the write
// lock at once (BEGIN IMMEDIATE) so two workstations cannot both read-then-write.
class Transaction {
public:
    explicit Transaction(const QSqlDatabase &db);
    ~Transaction();
    Transaction(const Transaction &) = delete;
    Transaction &operator=(const Transaction &) = delete;
    void commit();
private:
    QSqlDatabase m_db;
    bool m_open = false;
};

// Identity value of the row just inserted by `sql` into `table`.
qlonglong lastInsertKey(Sql &sql);

} // namespace okv
