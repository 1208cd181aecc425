#pragma once
// A statement of many bound values (a batch of rows), run through the
// engine's own client library on the connection Qt opened. Qt 6.4 is slow
// there in both drivers: for PostgreSQL it sends a prepared statement's values
// as literals of an EXECUTE, which the server parses at a cost that grows
// faster than their number, and it costs a PREPARE and a DEALLOCATE round trip
// of their own; for SQLite it names every placeholder, and SQLite looks each
// name up among those before it while preparing. Here the values go as bound
// parameters (PostgreSQL: one round trip per execution; SQLite: anonymous
// placeholders, the statement prepared once and reused). Errors throw
// DbError and end the transaction as okv::Sql does.
//
//   okv::BulkSql q(db, "insert into t (a, b) values (?,?),(?,?)");
//   q.exec({a1, b1, a2, b2});

#include "Database.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <functional>
#include <memory>
#include <string_view>

namespace okv {

// A row as the engine hands it over, valid only inside the call that
// receives it.
class BulkRow {
public:
    virtual int columns() const = 0;
    virtual bool isNull(int column) const = 0;
    // The column's text in UTF-8, empty for NULL.
    virtual std::string_view text(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual qint64 integer(int column) const = 0;
    // As BulkSql::value.
    virtual QVariant value(int column) const = 0;

protected:
    ~BulkRow() = default;
};

class BulkSql {
public:
    // `statement` has one ? per value and no ? in its texts.
    BulkSql(const QSqlDatabase &db, const QString &statement);
    ~BulkSql();
    BulkSql(const BulkSql &) = delete;
    BulkSql &operator=(const BulkSql &) = delete;

    // Runs the statement with these values (bound as Qt binds them: a null
    // QVariant or null QString is NULL) and keeps the rows it returns.
    // Values of QString type stay referenced until exec() returns.
    BulkSql &exec(const QList<QVariant> &values);
    // Runs the statement and hands each row to `take` as it is read, keeping
    // none: for rows folded as they come.
    void each(const QList<QVariant> &values, const std::function<void(const BulkRow &)> &take);
    bool next();
    // Integers as qlonglong, floating point numbers as double, texts as QString.
    QVariant value(int column) const;
    QString text(int column) const { return value(column).toString(); }
    int rowsAffected() const { return m_rowsAffected; }

    struct Engine; // one per engine, in BulkSql.cpp

private:
    QSqlDatabase m_db;
    QString m_statement;
    std::unique_ptr<Engine> m_engine;
    QList<QList<QVariant>> m_rows;
    qsizetype m_at = -1;
    int m_rowsAffected = 0;
};

} // namespace okv
