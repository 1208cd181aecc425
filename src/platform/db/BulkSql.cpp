/*
 * Runs one SQL statement with positional ? parameters straight through libpq or the SQLite C API,
 * on the connection Qt holds, and hands the result rows over without a QSqlQuery between. The
 * BulkSql constructor picks the engine by driver: SQLite prepares the text once and steps it,
 * PostgreSQL gets text and parameters together at each execution. Both engines pass rows to a
 * callback as a BulkRow, a view onto the library's own result that holds good during the callback
 * alone. each() streams to the caller's callback and decides on failure whether to run again;
 * exec() goes through each() and keeps copies of the rows, which next() and value() then walk.
 */
#include "BulkSql.h"

#include "DatabaseInternal.h"
#include "NativeHandle.h"

#include <QLocale>
#include <QSqlDriver>
#include <QSqlError>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <charconv>
#include <cmath>
#include <functional>
#include <vector>

namespace okv {

namespace {

// The code is PostgreSQL's SQLSTATE or SQLite's extended result code in decimal, and stays empty
// for a failure found here before the engine was asked.
QSqlError statementError(const QString &text, const QString &code)
{
    return QSqlError(QStringLiteral("批量语句执行失败"), text, QSqlError::StatementError, code);
}

// As Qt binds them: a null QString or QByteArray is NULL too.
bool isNullValue(const QVariant &v)
{
    if (v.isNull())
        return true;
    // QVariant::isNull() does not look inside the value in Qt 6: a variant holding a null QString
    // says it is not null, so the string itself has to be asked. An empty but non-null string
    // stays an empty string.
    if (v.typeId() == QMetaType::QString)
        return static_cast<const QString *>(v.constData())->isNull();
    if (v.typeId() == QMetaType::QByteArray)
        return static_cast<const QByteArray *>(v.constData())->isNull();
    return false;
}

} // namespace

// What BulkSql needs of a database library. One engine serves many executions, so run() must leave
// nothing behind that would disturb the next one, whether it succeeded, failed or was left by an
// exception from `take`.
struct BulkSql::Engine {
    using Take = std::function<void(const BulkRow &)>;
    virtual ~Engine() = default;
    // Runs the statement, handing each row to `take`; false with `error` set
    // when it fails.
    virtual bool run(const QList<QVariant> &values, const Take &take, int &affected, QSqlError &error) = 0;
    // SQLite: whether the statement writes (PostgreSQL's session refuses a write itself).
    virtual bool writes() const { return false; }
};

namespace {

// Parameters in PostgreSQL's own numbering ($1, $2, …) for the ? of our texts.
QByteArray numbered(const QString &statement)
{
    QString s;
    s.reserve(statement.size() * 2);
    int n = 0;
    // The quote character we are inside of, or null outside quotes. `a = ? and b = '?'` becomes `a
    // = $1 and b = '?'`. A doubled quote, as in 'it''s ?', closes the literal and opens it again
    // at once, so the ? after it is still left alone.
    QChar quote;
    for (const QChar c : statement) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            s += c;
        } else if (c == QLatin1Char('?')) {
            s += QLatin1Char('$') + QString::number(++n);
        } else {
            if (c == QLatin1Char('\'') || c == QLatin1Char('"'))
                quote = c;
            s += c;
        }
    }
    return s.toUtf8();
}

// A value in PostgreSQL's text form, as Qt's driver writes its literals.
QByteArray pgText(const QVariant &v)
{
    switch (v.typeId()) {
    case QMetaType::QString:
        return static_cast<const QString *>(v.constData())->toUtf8();
    case QMetaType::Double: {
        const double d = v.toDouble();
        if (std::isnan(d))
            return QByteArrayLiteral("NaN");
        if (std::isinf(d))
            return d > 0 ? QByteArrayLiteral("Infinity") : QByteArrayLiteral("-Infinity");
        // The shortest digits that read back as the same double: 0.1 goes out as 0.1, not as a
        // rounded or a seventeen-digit form.
        return QString::number(d, 'g', QLocale::FloatingPointShortest).toLatin1();
    }
    case QMetaType::Bool:
        return v.toBool() ? QByteArrayLiteral("true") : QByteArrayLiteral("false");
    case QMetaType::QByteArray:
        // Null byte arrays never get here, as run() passes them as NULL first. The throw leaves
        // run() before anything has been sent.
        throw DbError(QStringLiteral("批量语句不能传送二进制数据"));
    default:
        return v.toString().toUtf8();
    }
}

// One row of a result libpq already holds whole; at() moves the same object from row to row. Its
// views point into the PGresult, which run() frees on return, so a callback must copy what it
// wants to keep.
class PgRow : public BulkRow {
public:
    PgRow(const PGresult *r) : m_r(r) {}
    void at(int row) { m_row = row; }

    int columns() const override { return PQnfields(m_r); }
    bool isNull(int column) const override { return PQgetisnull(m_r, m_row, column); }
    std::string_view text(int column) const override
    {
        return {PQgetvalue(m_r, m_row, column), size_t(PQgetlength(m_r, m_row, column))};
    }
    double real(int column) const override
    {
        double d = 0;
        const char *begin = raw(column), *end = begin + length(column);
        // The whole field has to be consumed for the fast reading to count. A NULL arrives as an
        // empty field, fails here and comes out of the fallback as 0, the same as SQLite gives.
        const auto [at, error] = std::from_chars(begin, end, d);
        // Qt's reading of what is not a plain number ("Infinity", "NaN").
        return error == std::errc() && at == end ? d : QByteArray::fromRawData(begin, end - begin).toDouble();
    }
    qint64 integer(int column) const override
    {
        qint64 i = 0;
        const char *begin = raw(column), *end = begin + length(column);
        const auto [at, error] = std::from_chars(begin, end, i);
        // Text that is not a whole number, such as 12.5, stops from_chars at the point; the
        // fallback does not accept it either and gives 0.
        return error == std::errc() && at == end ? i : QByteArray::fromRawData(begin, end - begin).toLongLong();
    }
    QVariant value(int column) const override
    {
        const bool null = isNull(column);
        // The type comes from the column, so a NULL still carries the type its column would have
        // had. A numeric becomes a double here and may lose digits beyond a double's precision;
        // text() gives them all.
        switch (PQftype(m_r, column)) {
        case 20: // int8
        case 21: // int2
        case 23: // int4
        case 26: // oid
            return null ? QVariant(QMetaType::fromType<qlonglong>()) : QVariant(integer(column));
        case 700:  // float4
        case 701:  // float8
        case 1700: // numeric
            return null ? QVariant(QMetaType::fromType<double>()) : QVariant(real(column));
        case 16: // bool
            return null ? QVariant(QMetaType::fromType<bool>()) : QVariant(raw(column)[0] == 't');
        default:
            return null ? QVariant(QMetaType::fromType<QString>())
                        : QVariant(QString::fromUtf8(raw(column), length(column)));
        }
    }

private:
    const char *raw(int column) const { return PQgetvalue(m_r, m_row, column); }
    int length(int column) const { return PQgetlength(m_r, m_row, column); }

    const PGresult *m_r;
    int m_row = 0;
};

class PgEngine : public BulkSql::Engine {
public:
    PgEngine(PGconn *conn, const QString &statement) : m_conn(conn), m_statement(numbered(statement)) {}

    bool run(const QList<QVariant> &values, const Take &take, int &affected, QSqlError &error) override
    {
        // Both vectors get their full size up front: params points into the byte arrays in texts,
        // which must stay alive and unchanged until PQexecParams returns. An entry left at nullptr
        // is SQL NULL, while an empty string has a valid pointer to zero characters.
        std::vector<QByteArray> texts(size_t(values.size()));
        std::vector<const char *> params(size_t(values.size()), nullptr);
        for (qsizetype i = 0; i < values.size(); ++i) {
            if (isNullValue(values.at(i)))
                continue;
            texts[size_t(i)] = pgText(values.at(i));
            params[size_t(i)] = texts[size_t(i)].constData();
        }
        // Parse, bind and execute in one round trip; the types of the
        // parameters are inferred as for a prepared statement.
        const std::unique_ptr<PGresult, void (*)(PGresult *)> r(
            PQexecParams(m_conn, m_statement.constData(), int(values.size()), nullptr, params.data(), nullptr,
                         nullptr, 0),
            PQclear);
        // libpq may return no result at all, for example when out of memory; the message then has
        // to come from the connection.
        const ExecStatusType status = r ? PQresultStatus(r.get()) : PGRES_FATAL_ERROR;
        if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) {
            const char *state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
            QString code = state ? QString::fromLatin1(state) : QString();
            // A connection that broke may leave no SQLSTATE from the server, so the code for a
            // connection failure is put in, whatever the result said.
            if (PQstatus(m_conn) == CONNECTION_BAD)
                code = QStringLiteral("08006");
            const char *message = r ? PQresultErrorMessage(r.get()) : PQerrorMessage(m_conn);
            error = statementError(QString::fromUtf8(message).trimmed(), code);
            return false;
        }
        PgRow row(r.get());
        for (int i = 0, count = PQntuples(r.get()); i < count; ++i) {
            row.at(i);
            take(row);
        }
        // libpq gives the count as text: "3" after an insert of three rows, and an empty string,
        // read as 0, for commands that count nothing.
        affected = QByteArray(PQcmdTuples(r.get())).toInt();
        return true;
    }

private:
    PGconn *m_conn;
    QByteArray m_statement;
};

// The row the statement stands on at present, so one object serves every step. A text view lasts
// until the next step or reset, and reading a column as another type may convert it in place: ask
// isNull() or value() before text() on the same column.
class SqliteRow : public BulkRow {
public:
    explicit SqliteRow(sqlite3_stmt *stmt) : m_stmt(stmt) {}

    int columns() const override { return sqlite3_column_count(m_stmt); }
    bool isNull(int column) const override { return sqlite3_column_type(m_stmt, column) == SQLITE_NULL; }
    std::string_view text(int column) const override
    {
        // The text first, then its length: in this order SQLite converts once.
        const auto *utf8 = reinterpret_cast<const char *>(sqlite3_column_text(m_stmt, column));
        return utf8 ? std::string_view(utf8, size_t(sqlite3_column_bytes(m_stmt, column))) : std::string_view();
    }
    double real(int column) const override { return sqlite3_column_double(m_stmt, column); }
    qint64 integer(int column) const override { return sqlite3_column_int64(m_stmt, column); }
    QVariant value(int column) const override
    {
        switch (sqlite3_column_type(m_stmt, column)) {
        case SQLITE_INTEGER:
            return QVariant(qlonglong(integer(column)));
        case SQLITE_FLOAT:
            return QVariant(real(column));
        case SQLITE_BLOB:
            return QVariant(QByteArray(static_cast<const char *>(sqlite3_column_blob(m_stmt, column)),
                                       sqlite3_column_bytes(m_stmt, column)));
        case SQLITE_NULL:
            // Untyped, unlike PostgreSQL's nulls: SQLite's types belong to the single value, not
            // to the column.
            return QVariant();
        default: {
            const std::string_view utf8 = text(column);
            return QVariant(QString::fromUtf8(utf8.data(), qsizetype(utf8.size())));
        }
        }
    }

private:
    sqlite3_stmt *m_stmt;
};

class SqliteEngine : public BulkSql::Engine {
public:
    explicit SqliteEngine(sqlite3 *db) : m_db(db) {}
    // Finalizing a null statement does nothing, so an engine whose prepare() failed can be
    // destroyed like any other.
    ~SqliteEngine() override { sqlite3_finalize(m_stmt); }

    bool prepare(const QString &statement, QSqlError &error)
    {
        // Anonymous placeholders: SQLite numbers them as it meets them.
        if (sqlite3_prepare16_v2(m_db, statement.utf16(), int(statement.size() * sizeof(QChar)), &m_stmt, nullptr)
            == SQLITE_OK)
            return true;
        error = lastError();
        return false;
    }

    bool writes() const override { return !sqlite3_stmt_readonly(m_stmt); }

    bool run(const QList<QVariant> &values, const Take &take, int &affected, QSqlError &error) override
    {
        // Reset comes first, as SQLite refuses new bindings on a statement still being stepped.
        // The old bindings are dropped before m_texts is cleared, because they point into it.
        sqlite3_reset(m_stmt);
        sqlite3_clear_bindings(m_stmt);
        m_texts.clear();
        m_texts.reserve(size_t(values.size()));
        // SQLite itself would not object to missing values: with three ? and two values, the third
        // would silently be NULL.
        if (sqlite3_bind_parameter_count(m_stmt) != values.size()) {
            error = statementError(QStringLiteral("参数个数不符"), QString());
            return false;
        }
        for (qsizetype i = 0; i < values.size(); ++i) {
            // SQLite counts parameters from 1, so the value at index 0 goes to parameter 1.
            if (!bind(int(i) + 1, values.at(i))) {
                error = lastError();
                return false;
            }
        }
        // Reset whatever way the rows end, a throwing `take` included.
        const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> resetting(m_stmt, sqlite3_reset);
        const SqliteRow row(m_stmt);
        for (;;) {
            const int rc = sqlite3_step(m_stmt);
            if (rc == SQLITE_DONE)
                break;
            if (rc != SQLITE_ROW) {
                // Read before the guard above resets the statement, since the message belongs to
                // the connection's most recent call.
                error = lastError();
                return false;
            }
            take(row);
        }
        affected = sqlite3_changes(m_db);
        return true;
    }

private:
    QSqlError lastError() const
    {
        const auto *text = static_cast<const QChar *>(sqlite3_errmsg16(m_db));
        return statementError(QString(text), QString::number(sqlite3_extended_errcode(m_db)));
    }

    // The types Qt's driver binds, in the same way.
    bool bind(int at, const QVariant &v)
    {
        if (isNullValue(v))
            return sqlite3_bind_null(m_stmt, at) == SQLITE_OK;
        switch (v.typeId()) {
        case QMetaType::QString:
            return bindText(at, *static_cast<const QString *>(v.constData()));
        case QMetaType::Int:
        case QMetaType::Bool:
            return sqlite3_bind_int(m_stmt, at, v.toInt()) == SQLITE_OK;
        case QMetaType::Double:
            return sqlite3_bind_double(m_stmt, at, v.toDouble()) == SQLITE_OK;
        // An unsigned int goes in as 64 bits: 3000000000 does not fit into a signed 32-bit int.
        case QMetaType::UInt:
        case QMetaType::LongLong:
            return sqlite3_bind_int64(m_stmt, at, v.toLongLong()) == SQLITE_OK;
        case QMetaType::QByteArray: {
            const QByteArray *b = static_cast<const QByteArray *>(v.constData());
            // SQLite keeps the pointer and makes no copy. The bytes are those of the caller's
            // `values`, which outlive the stepping in run().
            return sqlite3_bind_blob(m_stmt, at, b->constData(), int(b->size()), SQLITE_STATIC) == SQLITE_OK;
        }
        default:
            return bindText(at, v.toString());
        }
    }

    // As UTF-8, the database's own encoding: SQLite would otherwise convert
    // every text, a character at a time, in memory it allocates under a lock.
    bool bindText(int at, const QString &s)
    {
        const QByteArray &utf8 = m_texts.emplace_back(s.toUtf8());
        return sqlite3_bind_text(m_stmt, at, utf8.constData(), int(utf8.size()), SQLITE_STATIC) == SQLITE_OK;
    }

    sqlite3 *m_db;
    sqlite3_stmt *m_stmt = nullptr;
    std::vector<QByteArray> m_texts; // bound until the statement is reset
};

} // namespace

BulkSql::BulkSql(const QSqlDatabase &db, const QString &statement)
    : m_db(detail::currentConnection(db)), m_statement(statement)
{
    // Order matters: the connection is checked and, if need be, reopened before its native handle
    // is taken, as the engine keeps that raw handle for all later executions.
    detail::refuseInEndedTransaction(m_db);
    reopenIfLost(m_db);
    if (driverOf(m_db) == Driver::PostgreSQL) {
        PGconn *conn = nativeHandle<PGconn>(m_db, "pg_conn*");
        if (!conn)
            throw DbError(QStringLiteral("无法取得数据库连接的句柄"));
        m_engine = std::make_unique<PgEngine>(conn, statement);
        return;
    }
    sqlite3 *handle = nativeHandle<sqlite3>(m_db, "sqlite3*");
    if (!handle)
        throw DbError(QStringLiteral("无法取得数据库连接的句柄"));
    auto engine = std::make_unique<SqliteEngine>(handle);
    detail::countPrepared();
    QSqlError error;
    if (!engine->prepare(statement, error)) {
        const DbError e = databaseError(m_db, error, statement);
        detail::endFailedTransaction(m_db, e);
        throw e;
    }
    m_engine = std::move(engine);
}

// Engine is a complete type only in this file, so the destructor that deletes it has to be defined
// here.
BulkSql::~BulkSql() = default;

BulkSql &BulkSql::exec(const QList<QVariant> &values)
{
    // Each row is copied out as QVariants, because the BulkRow is gone after the callback. If
    // each() throws, m_rows stays empty as each() left it, and no half-read result can be seen.
    QList<QList<QVariant>> rows; // kept only once the statement succeeded
    each(values, [&rows](const BulkRow &row) {
        QList<QVariant> values;
        const int columns = row.columns();
        values.reserve(columns);
        for (int c = 0; c < columns; ++c)
            values << row.value(c);
        rows << values;
    });
    m_rows = std::move(rows);
    return *this;
}

// Runs the statement until it succeeds or its failure is final. An exception thrown by `take` is
// not caught here and goes straight to the caller, without a retry.
void BulkSql::each(const QList<QVariant> &values, const std::function<void(const BulkRow &)> &take)
{
    detail::refuseInEndedTransaction(m_db);
    detail::refuseLoneWrite(m_db, m_engine->writes(), m_statement);
    m_rows.clear();
    m_at = -1;
    // Set once, outside the loop, so that all attempts share a single lock wait instead of each
    // getting a new one.
    const QDeadlineTimer deadline(lockWaitMs());
    for (int attempt = 1;; ++attempt) {
        detail::countExecuted();
        m_rowsAffected = 0;
        QSqlError error;
        if (m_engine->run(values, take, m_rowsAffected, error))
            return;
        const DbError e = databaseError(m_db, error, m_statement);
        // Only PostgreSQL reports these, and it hands rows over only once the
        // statement has run whole: none were taken.
        switch (detail::loneRun(m_db, e, attempt, deadline)) {
        case detail::LoneRun::Again:
            continue;
        case detail::LoneRun::InTransaction:
            // The same call runs again from the start, this time inside a transaction that
            // transact() provides; the inner each() sets the rows and the affected count.
            transact(m_db, [&] { each(values, take); });
            return;
        case detail::LoneRun::Fail:
            detail::endFailedTransaction(m_db, e);
            throw e;
        }
    }
}

bool BulkSql::next()
{
    // With two rows, two calls succeed and the third returns false, leaving m_at on the last row.
    // Without rows the first call already returns false and m_at stays -1.
    if (m_at + 1 >= m_rows.size())
        return false;
    ++m_at;
    return true;
}

QVariant BulkSql::value(int column) const
{
    // Valid only after next() has returned true: before that m_at is -1, which is no index into
    // m_rows.
    return m_rows.at(m_at).value(column);
}

} // namespace okv
