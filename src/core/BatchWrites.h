#pragma once
// Per-line writes of a posting, sent as a few statements instead of one per
// line: a workstation reaches a PostgreSQL server over a network, where every
// statement costs a round trip. Rows are buffered and sent as multi-row
// statements, as many rows a statement as boundValuesPerStatement() allows;
// on PostgreSQL each column of a batch goes as one bound array (unnest), which
// the server parses far faster than a list of single values. Every value
// stays bound. flush() sends the rest; call it before commit:
//
//   okv::RowInserter lines(db, "车间领用明细", {"编号", "数量", ...});
//   for (...) lines.add({no, quantity, ...});
//   lines.flush();
//   tx.commit();

#include "platform/db/BulkSql.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <initializer_list>
#include <optional>

namespace okv {

// Values one statement binds at most on this connection's engine.
int boundValuesPerStatement(const QSqlDatabase &db);
// Rows of `columns` values each that one statement carries.
int rowsPerStatement(const QSqlDatabase &db, int columns);

// Rows buffered but never sent would be lost without a word: a writer that
// goes with rows left, other than through an exception, stops the program.
class PendingRowsGuard {
protected:
    PendingRowsGuard();
    void check(qsizetype pending, const char *what) const;

private:
    int m_exceptions;
};

class RowInserter : PendingRowsGuard {
public:
    // `suffix` follows the values (e.g. "ON CONFLICT … DO NOTHING RETURNING …");
    // `onSent` then reads each statement's result.
    RowInserter(const QSqlDatabase &db, const QString &table, const QStringList &columns,
                const QString &suffix = QString(), std::function<void(BulkSql &)> onSent = {});
    ~RowInserter();
    RowInserter(const RowInserter &) = delete;
    RowInserter &operator=(const RowInserter &) = delete;

    // One value per column, in order. Sends a full batch.
    void add(std::initializer_list<QVariant> values);
    void add(const QList<QVariant> &values);
    void flush();
    qsizetype pending() const { return m_values.size() / m_columns.size(); }

private:
    void send(int rows);
    QString statement(int rows) const;

    QSqlDatabase m_db;
    QString m_table;
    QStringList m_columns;
    QString m_suffix;
    std::function<void(BulkSql &)> m_onSent;
    int m_batch;
    QList<QVariant> m_values;
    std::optional<BulkSql> m_full;
};

// Sets columns of rows chosen by their key, many rows a statement:
// update … set c = v.column2 … from (values (…), (…)) as v where key = v.column1;
// on PostgreSQL from unnest(keys, column arrays), each array cast to its
// column's type.
class RowUpdater : PendingRowsGuard {
public:
    struct Column {
        QString name;
        QString type; // "double precision", "text", …
    };
    RowUpdater(const QSqlDatabase &db, const QString &table, const QString &keyColumn, const QList<Column> &columns);
    ~RowUpdater();
    RowUpdater(const RowUpdater &) = delete;
    RowUpdater &operator=(const RowUpdater &) = delete;

    // The row's key and one value per column. A key given twice takes its
    // last values.
    void add(qlonglong key, std::initializer_list<QVariant> values);
    void flush();
    qsizetype pending() const { return m_keys.size(); }

private:
    void send(int rows);
    void forgetSent(int rows);
    QString statement(int rows) const;

    QSqlDatabase m_db;
    QString m_table;
    QString m_keyColumn;
    QList<Column> m_columns;
    int m_batch;
    QList<qlonglong> m_keys;
    QHash<qlonglong, qsizetype> m_rowOfKey; // into m_keys
    QList<QVariant> m_values;
    std::optional<BulkSql> m_full;
};

} // namespace okv
