#include "Database.h"

#include <QFileInfo>
#include <QHash>
#include <QSqlDriver>
#include <QSqlError>

#include <algorithm>

namespace okv {

namespace {

// Depth of open Transaction guards per connection: inner guards join the
// outer one. A connection lives on one thread, so each thread keeps its own.
QHash<QString, int> &transactionDepth()
{
    thread_local QHash<QString, int> depth;
    return depth;
}

struct CommitWaiter {
    std::function<void()> done;
    const void *tag;
};

// What waits for the outermost commit, per connection (see transactionDepth).
QHash<QString, QList<CommitWaiter>> &commitWaiters()
{
    thread_local QHash<QString, QList<CommitWaiter>> waiters;
    return waiters;
}

QString scrub(QString text, const QString &secret)
{
    if (!secret.isEmpty())
        text.replace(secret, QStringLiteral("***"));
    return text;
}

QString errorText(const QSqlError &e)
{
    QString t = e.databaseText().trimmed();
    if (t.isEmpty())
        t = e.text().trimmed();
    return t;
}

// PostgreSQL reports SQLSTATE codes; SQLite has no deadlock of its own (its
// writers queue on the one write lock).
DbError::Kind errorKind(const QSqlError &e)
{
    const QString code = e.nativeErrorCode();
    if (code == QLatin1String("40P01"))
        return DbError::Kind::Deadlock;
    if (code == QLatin1String("40001"))
        return DbError::Kind::Serialization;
    return DbError::Kind::Other;
}

DbError failure(const QSqlError &e)
{
    return DbError(errorText(e), errorKind(e));
}

} // namespace

QString driverName(Driver d)
{
    return d == Driver::SQLite ? QStringLiteral("sqlite") : QStringLiteral("postgresql");
}

bool parseDriverName(const QString &text, Driver *out)
{
    const QString t = text.trimmed().toLower();
    if (t == QLatin1String("sqlite")) {
        *out = Driver::SQLite;
        return true;
    }
    if (t == QLatin1String("postgresql") || t == QLatin1String("postgres")) {
        *out = Driver::PostgreSQL;
        return true;
    }
    return false;
}

DbError::DbError(const QString &message, Kind kind)
    : std::runtime_error(message.toStdString()), m_message(message), m_kind(kind)
{
}

QSqlDatabase openConnection(const ConnectionSettings &s, const QString &connectionName)
{
    if (QSqlDatabase::contains(connectionName)) {
        QSqlDatabase old = QSqlDatabase::database(connectionName, false);
        old.close();
    }
    QSqlDatabase db;
    if (s.driver == Driver::SQLite) {
        const QString file = s.server.trimmed();
        // Opening a missing file would create an empty database without tables.
        if (file.isEmpty() || !QFileInfo(file).isFile())
            throw DbError(QStringLiteral("数据库文件不存在：%1").arg(file));
        db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connectionName);
        db.setDatabaseName(file);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=10000"));
    } else {
        db = QSqlDatabase::contains(connectionName) ? QSqlDatabase::database(connectionName, false)
                                                    : QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), connectionName);
        QString host = s.server.trimmed();
        int port = 5432;
        const int colon = host.lastIndexOf(QLatin1Char(':'));
        if (colon > 0 && !host.contains(QLatin1Char(']'), Qt::CaseSensitive)) {
            bool ok = false;
            const int p = host.mid(colon + 1).toInt(&ok);
            if (ok) {
                port = p;
                host = host.left(colon);
            }
        }
        db.setHostName(host.isEmpty() ? QStringLiteral("localhost") : host);
        db.setPort(port);
        db.setUserName(s.user.trimmed());
        db.setPassword(s.password.trimmed());
        db.setDatabaseName(s.database);
        db.setConnectOptions(QStringLiteral("connect_timeout=8"));
    }
    if (!db.open()) {
        const QString msg = scrub(errorText(db.lastError()), s.password.trimmed());
        db.close();
        throw DbError(msg.isEmpty() ? QStringLiteral("无法连接数据库") : msg);
    }
    if (s.driver == Driver::SQLite) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("PRAGMA foreign_keys = ON"));
    }
    return db;
}

Driver driverOf(const QSqlDatabase &db)
{
    return db.driverName() == QLatin1String("QSQLITE") ? Driver::SQLite : Driver::PostgreSQL;
}

Sql::Sql(const QSqlDatabase &db, const QString &statement)
    : m_query(db), m_statement(statement)
{
    if (!db.isOpen())
        throw DbError(QStringLiteral("数据库连接未打开"));
    m_query.setForwardOnly(true);
    if (!m_query.prepare(statement))
        throw failure(m_query.lastError());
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
    if (!m_query.exec())
        throw failure(m_query.lastError());
    return *this;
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

Transaction::Transaction(const QSqlDatabase &db) : m_db(db)
{
    int &depth = transactionDepth()[m_db.connectionName()];
    if (depth == 0) {
        QSqlQuery q(m_db);
        const QString begin = driverOf(m_db) == Driver::SQLite ? QStringLiteral("BEGIN IMMEDIATE")
                                                                : QStringLiteral("BEGIN");
        if (!q.exec(begin))
            throw failure(q.lastError());
    }
    ++depth;
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    int &depth = transactionDepth()[m_db.connectionName()];
    --depth;
    if (depth == 0) {
        commitWaiters().remove(m_db.connectionName());
        QSqlQuery q(m_db);
        q.exec(QStringLiteral("ROLLBACK"));
    }
}

void Transaction::commit()
{
    if (!m_open)
        return;
    int &depth = transactionDepth()[m_db.connectionName()];
    if (depth == 1) {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            const DbError error = failure(q.lastError());
            commitWaiters().remove(m_db.connectionName());
            QSqlQuery r(m_db);
            r.exec(QStringLiteral("ROLLBACK"));
            depth = 0;
            m_open = false;
            throw error;
        }
    }
    --depth;
    m_open = false;
    if (depth == 0) {
        const QList<CommitWaiter> waiters = commitWaiters().take(m_db.connectionName());
        for (const CommitWaiter &w : waiters)
            w.done();
    }
}

void afterCommit(const QSqlDatabase &db, std::function<void()> done, const void *tag)
{
    if (!inTransaction(db)) {
        done();
        return;
    }
    QList<CommitWaiter> &waiters = commitWaiters()[db.connectionName()];
    if (tag && std::any_of(waiters.cbegin(), waiters.cend(), [tag](const CommitWaiter &w) { return w.tag == tag; }))
        return;
    waiters << CommitWaiter{std::move(done), tag};
}

bool inTransaction(const QSqlDatabase &db)
{
    return transactionDepth().value(db.connectionName()) > 0;
}

qlonglong lastInsertKey(Sql &sql)
{
    const QVariant v = sql.query().lastInsertId();
    if (!v.isValid())
        throw DbError(QStringLiteral("无法取得新记录的流水号"));
    return v.toLongLong();
}

} // namespace okv
