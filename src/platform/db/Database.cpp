// The statements of the database layer (Sql, execute, scalar) and the counts
// of what every part of it sends.
#include "Database.h"
#include "DatabaseInternal.h"

#include <QDeadlineTimer>
#include <QRegularExpression>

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
    static const QRegularExpression write(QStringLiteral(R"(^\s*(insert|update|delete)\b)"),
                                          QRegularExpression::CaseInsensitiveOption);
    if (driverOf(m_db) == Driver::PostgreSQL && !inTransaction(m_db) && write.match(m_statement).hasMatch()) {
        transact(m_db, [this] { run(); });
        return *this;
    }
    return run();
}

Sql &Sql::run()
{
    refuseInEndedTransaction(m_db);
    const QDeadlineTimer deadline(lockWaitMs());
    for (int attempt = 1;; ++attempt) {
        ++executedCount;
        if (m_query.exec())
            return *this;
        const DbError error = databaseError(m_db, m_query.lastError(), m_statement);
        if (!detail::mayRunAgain(m_db, error, attempt, deadline)) {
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
