// The statements of the database layer (Sql, execute, scalar) and the counts
// of what every part of it sends.
#include "Database.h"
#include "RestoreMark.h"
#include "DatabaseInternal.h"
#include "NativeHandle.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

#include <sqlite3.h>

namespace okv {

using namespace detail;

namespace detail {

std::atomic<qint64> executedCount{0};
std::atomic<qint64> preparedCount{0};
std::atomic<qint64> rerunCount{0};
std::atomic<qint64> freedCount{0};

void countExecuted()
{
    ++executedCount;
}

void countPrepared()
{
    ++preparedCount;
}

std::atomic<bool> loneWritesRefused{false};

LoneRun loneRun(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline)
{
    if (driverOf(db) == Driver::PostgreSQL && stateOf(db).depth == 0) {
        // The session is read-only outside a transaction: the statement
        // writes, and the server did nothing.
        if (error.kind() == DbError::Kind::ReadOnly && !loneWritesRefused)
            return LoneRun::InTransaction;
        // Not a restore nor an upgrade (databaseError would have named it):
        // a change of a table's structure, waited for as a transaction would.
        if (error.kind() == DbError::Kind::LockTimeout && !deadline.hasExpired())
            return LoneRun::Again;
    }
    return mayRunAgain(db, error, attempt, deadline) ? LoneRun::Again : LoneRun::Fail;
}

void refuseLoneWrite(const QSqlDatabase &db, bool writes, const QString &statement)
{
    // VACUUM INTO and PRAGMA change no rows; VACUUM cannot run in a transaction.
    static const QRegularExpression maintenance(QStringLiteral(R"(^\s*(vacuum|pragma)\b)"),
                                                QRegularExpression::CaseInsensitiveOption);
    if (!writes || !loneWritesRefused || driverOf(db) != Driver::SQLite || stateOf(db).depth > 0
        || !writesOnlyInTransactions(db) || maintenance.match(statement).hasMatch())
        return;
    throw databaseError(db,
                        QSqlError(QString(), QStringLiteral("a write outside a transaction on the program's session"),
                                  QSqlError::StatementError, QString::number(SQLITE_READONLY)),
                        statement);
}

} // namespace detail

StatementCounts statementCounts()
{
    return {executedCount.load(), preparedCount.load(), rerunCount.load(), freedCount.load()};
}

void resetStatementCounts()
{
    executedCount = 0;
    preparedCount = 0;
    rerunCount = 0;
    freedCount = 0;
}

void countRerun()
{
    ++rerunCount;
}

void refuseLoneWritesForTesting(bool refuse)
{
    loneWritesRefused = refuse;
}

Sql::Sql(const QSqlDatabase &connection, const QString &statement, Cursor cursor)
    : m_db(currentConnection(connection)), m_query(m_db), m_statement(statement)
{
    const QSqlDatabase &db = m_db;
    refuseInEndedTransaction(db);
    reopenIfLost(db);
    for (int attempt = 1;; ++attempt) {
        if (attempt > 1)
            m_query = QSqlQuery(db);
        m_query.setForwardOnly(cursor == ForwardOnly);
        ++preparedCount;
        if (m_query.prepare(statement)) {
            m_prepared = true;
            return;
        }
        const DbError error = databaseError(db, m_query.lastError(), statement);
        // A connection found lost by the prepare (the first round trip of a
        // statement on PostgreSQL) has run nothing yet: open it and go on.
        if (attempt == 1 && error.kind() == DbError::Kind::ConnectionLost && stateOf(db).depth == 0) {
            reopenIfLost(db);
            continue;
        }
        endFailedTransaction(db, error);
        throw error;
    }
}

Sql::~Sql()
{
    // Qt's PostgreSQL driver sends a DEALLOCATE of its own when the query goes.
    if (m_prepared && m_db.isOpen() && driverOf(m_db) == Driver::PostgreSQL)
        ++freedCount;
}

Sql &Sql::bind(const char *name, const QVariant &value)
{
    m_query.bindValue(QLatin1Char(':') + QLatin1String(name), value);
    return *this;
}

Sql &Sql::bind(Binds binds)
{
    for (const auto &b : binds)
        bind(b.first, b.second);
    return *this;
}

Sql &Sql::exec()
{
    // A statement that says at its start that it writes goes into a
    // transaction at once, sparing the round trip the server would refuse.
    // That is not the gate: a session of the program is read-only outside a
    // transaction, so whatever else writes is refused by the server and run
    // again in one (loneRun).
    static const QRegularExpression write(QStringLiteral(R"(^\s*(insert|update|delete)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (driverOf(m_db) == Driver::PostgreSQL && !inTransaction(m_db) && !loneWritesRefused
        && write.match(m_statement).hasMatch()) {
        transact(m_db, [this] { run(); });
        return *this;
    }
    return run();
}

Sql &Sql::run()
{
    refuseInEndedTransaction(m_db);
    // Refused when run, as PostgreSQL refuses it: a statement prepared before
    // its transaction may run inside it. Nothing is asked outside the tests.
    if (loneWritesRefused)
        if (sqlite3_stmt *stmt = nativeStatement<sqlite3_stmt>(m_query, "sqlite3_stmt*"))
            refuseLoneWrite(m_db, !sqlite3_stmt_readonly(stmt), m_statement);
    const QDeadlineTimer deadline(lockWaitMs());
    for (int attempt = 1;; ++attempt) {
        ++executedCount;
        if (m_query.exec()) {
            noteServerWord(m_db);
            noteReadOutsideTransaction(m_db);
            return *this;
        }
        const DbError error = databaseError(m_db, m_query.lastError(), m_statement);
        switch (loneRun(m_db, error, attempt, deadline)) {
        case LoneRun::Again:
            continue;
        case LoneRun::InTransaction:
            transact(m_db, [this] { run(); });
            return *this;
        case LoneRun::Fail:
            endFailedTransaction(m_db, error);
            throw error;
        }
    }
}

int execute(const QSqlDatabase &db, const QString &statement, Binds binds)
{
    Sql q(db, statement);
    q.exec(binds);
    return q.rowsAffected();
}

int executeWrite(const QSqlDatabase &db, const QString &statement, Binds binds)
{
    return transact(db, [&] { return execute(db, statement, binds); });
}

QVariant scalar(const QSqlDatabase &db, const QString &statement, Binds binds)
{
    Sql q(db, statement);
    q.exec(binds);
    return q.next() ? q.value(0) : QVariant();
}

qlonglong lastInsertKey(Sql &sql)
{
    const QVariant v = sql.query().lastInsertId();
    if (!v.isValid())
        throw DbError(QStringLiteral("无法取得新记录的流水号"));
    return v.toLongLong();
}

} // namespace okv
