// Transactions of the database layer: the guard, the rerun rule, and the
// COMMIT-outcome protocol.
//
// The guard: the outermost Transaction on a connection begins it, inner ones
// join it. A failed statement on PostgreSQL (on SQLite, one after which the
// engine rolled back itself) ends the whole transaction: it is rolled back at
// once, and every later statement of it, and its commit, throw that error.
//
// The rerun rule: a deadlock or a serialization failure rolls back all the
// server did. transact() runs the outermost transaction again from its start;
// a single statement outside a transaction runs again on its own
// (mayRunAgain). Both give up after transactionAttempts runs, a statement
// also once lockWaitMs() has passed.
//
// The COMMIT-outcome protocol (PostgreSQL; an SQLite file has no link to lose):
// - At BEGIN the server is asked the transaction's ID in the same round trip
//   ("BEGIN; SELECT txid_current()" through libpq, since Qt's driver reads
//   one result only). The answer is kept with the transaction.
// - When COMMIT fails because the connection went, the connection is opened
//   again and the server asked txid_status(ID):
//     committed   - the transaction is stored: commit() returns as after any
//                   commit, and what waits for the commit runs;
//     aborted     - nothing was stored: commit() throws the lost connection;
//     in progress - the COMMIT has reached the server but is not yet done:
//                   asked again every 100 ms until lockWaitMs() has passed;
//     anything else, or no answer - the outcome is unknown.
//   Unknown, or the connection cannot be opened again: commit() throws
//   Kind::CommitUnknown, whose message names the bill (nameTransactionBill).
// - A save of a named bill that ended unknown is remembered by the entry of
//   the form that pressed it (BillPress), with its ID, the bill's number and
//   the digest of the bill as entered. The next save of that entry asks
//   first, before anything the first press may have changed (earlierPress):
//   txid_status(ID) once more, the answer kept for later presses:
//     committed - what became of the bill since, in one statement: its row
//                 in its table by its ID, and whether a stock ledger header
//                 (出入库单) names that ID as its 引用ID:
//                   there - the same content is the same bill, stored:
//                           "单据X已保存", nothing stored again; other
//                           content is a bill of its own and takes the next
//                           number, its notice naming both, as every answer
//                           to that press does, refusals included;
//                   there, cancelled (取消 in its approval list), or gone
//                   with its ledger standing (a list's 删除 takes the header
//                   only; the stock moved) - still the first press's: the
//                           same content stores nothing, and every press says
//                           what became of X ("…之后已在列表中删除，库存已按它
//                           变动；本次没有再入账"); other content as above;
//                   no trace (a backup of before it restored) - forgotten,
//                           as aborted;
//     aborted   - forgotten: the save goes on as if first;
//     an ID at or past the next this server gives (txid_status would say
//               "is in the future": a standby promoted, a cluster restored
//               from files) - never a transaction of this server, so
//               nothing of it is stored here: forgotten, as aborted;
//     otherwise - Kind::CommitUnknown again.
//   A form cleared or opened anew has a new entry: whatever it saves is a
//   new bill, under the next number where its number is taken.
//   Every save routine keeps this order through saveBill() (SaveRule.h).
#include "DbTransactions.h"
#include "DatabaseInternal.h"
#include "NativeHandle.h"
#include "PostgresLink.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>

namespace okv {

using namespace detail;

namespace {

// What the server is taken to answer of a transaction ID it has not given
// yet: a transaction of another server's, never stored here.
constexpr const char *notGivenHere = "not given here";

// A save whose commit's outcome could not be learnt, by its press's entry, until it is.
struct UnknownSave {
    QString connection; // where it was made, and where its outcome is asked
    QString xid;
    QString bill;
    QByteArray content; // digest of the bill as entered
    QString billId;
    bool stored = false; // learnt since: committed
};

QHash<QString, UnknownSave> &unknownSaves()
{
    thread_local QHash<QString, UnknownSave> saves;
    return saves;
}

QByteArray digestOf(const QStringList &content)
{
    QCryptographicHash digest(QCryptographicHash::Sha256);
    for (const QString &field : content) {
        const QByteArray bytes = field.toUtf8();
        const qint64 size = bytes.size();
        digest.addData(QByteArrayView(reinterpret_cast<const char *>(&size), sizeof size));
        digest.addData(bytes);
    }
    return digest.result();
}

std::function<void(bool)> &busyHook()
{
    static std::function<void(bool)> hook;
    return hook;
}

struct CommitWaiter {
    std::function<void()> done;
    const void *tag;
};

// What waits for the outermost commit, per connection (see transactionStates).
QHash<QString, QList<CommitWaiter>> &commitWaiters()
{
    thread_local QHash<QString, QList<CommitWaiter>> waiters;
    return waiters;
}

// The refusal of a transaction that found the write gate taken: a restore
// or an upgrade holds the database, and the workstation is told which.
[[noreturn]] void refuseHeld(const QSqlDatabase &db, PGconn *conn)
{
    PQclear(PQexec(conn, "ROLLBACK"));
    const QString held = heldDatabaseMessage(db);
    throw DbError(held.isEmpty() ? restoreUnderWayMessage() : held, DbError::Kind::ConnectionLost);
}

// The statements that begin a transaction of the program on PostgreSQL,
// `mode` its BEGIN's, sent as one round trip with `more` columns after the
// gate's: the restore's write gate taken shared (PostgresLink.h), so that a
// database held by a restore or an upgrade refuses the transaction before it
// does anything, and the session's whole lock wait, which it does not have
// outside a transaction (loneLockWaitMs).
QByteArray beginStatements(const char *mode, const char *more)
{
    return QStringLiteral("BEGIN %1; SELECT pg_try_advisory_xact_lock_shared(%2, %3), "
                          "set_config('lock_timeout', coalesce(current_setting('%4', true), '%5'), true)%6")
        .arg(QLatin1String(mode))
        .arg(restoreLockClass)
        .arg(writeGateKey)
        .arg(QLatin1String(sessionLockWaitSetting))
        .arg(lockWaitMs())
        .arg(QLatin1String(more))
        .toLatin1();
}

// BEGIN on PostgreSQL, with the transaction's ID in the same round trip (Qt's
// driver reads the result of one statement only): by it the server is asked
// later how a COMMIT that lost its answer ended. txid_current() and
// txid_status() are the forms every supported server (12 on) knows.
bool beginWithId(const QSqlDatabase &db, QString &xid, QSqlError &error)
{
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    if (!conn) {
        error = QSqlError(QString(), QString(), QSqlError::ConnectionError, QStringLiteral("08003"));
        return false;
    }
    // A program session, read-only outside transactions by our own SET, begins
    // READ WRITE, and the same round trip makes its transaction read-only
    // again when the server's own setting for it is (the reset value, which
    // our SET leaves alone and a reload of postgresql.conf reaches): a frozen
    // server refuses its writes as it refuses anyone's. Any other session
    // begins as its settings say.
    const bool program = writesOnlyInTransactions(db);
    const QByteArray begin =
        beginStatements(program ? "READ WRITE" : "",
                        program ? ", txid_current(), set_config('transaction_read_only', (select reset_val from pg_settings "
                                  "where name = 'default_transaction_read_only'), true)"
                                : ", txid_current()");
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn, begin.constData()), PQclear);
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        if (PQgetvalue(r.get(), 0, 0)[0] != 't')
            refuseHeld(db, conn);
        xid = QString::fromLatin1(PQgetvalue(r.get(), 0, 2));
        if (program && qstrcmp(PQgetvalue(r.get(), 0, 3), "on") == 0)
            learnReadOnlyAgain(db);
        return true;
    }
    const char *state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    error = QSqlError(QString(), QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)).trimmed(),
                      QSqlError::TransactionError,
                      lost ? QStringLiteral("08006") : state ? QString::fromLatin1(state) : QString());
    if (!lost)
        PQclear(PQexec(conn, "ROLLBACK"));
    // READ WRITE refused (a server in recovery): learnt again as a new session.
    if (error.nativeErrorCode() == QLatin1String("25006"))
        learnReadOnlyAgain(db);
    return false;
}

enum class CommitOutcome { Committed, RolledBack, Unreachable, Unknown };

// How the server ended transaction `xid`, whose COMMIT lost its answer, asked
// over the connection opened again. A COMMIT that has reached the server
// but is not yet done leaves it in progress for a moment: asked again until
// the lock wait has passed.
CommitOutcome commitOutcome(const QSqlDatabase &db, const QString &xid)
{
    try {
        reopenIfLost(db);
    } catch (const DbError &) {
        return CommitOutcome::Unreachable;
    }
    const QDeadlineTimer deadline(lockWaitMs());
    for (;;) {
        QSqlQuery q(db);
        ++preparedCount;
        ++executedCount;
        if (!q.prepare(QStringLiteral("select txid_status(cast(:x as bigint))")))
            return CommitOutcome::Unknown;
        q.bindValue(QStringLiteral(":x"), xid);
        if (!q.exec() || !q.next())
            return CommitOutcome::Unknown;
        const QString status = q.value(0).toString();
        if (status == QLatin1String("committed"))
            return CommitOutcome::Committed;
        if (status == QLatin1String("aborted"))
            return CommitOutcome::RolledBack;
        if (status != QLatin1String("in progress") || deadline.hasExpired())
            return CommitOutcome::Unknown;
        QThread::msleep(100);
    }
}

void setBusy(bool busy)
{
    if (busyHook() && onGuiThread())
        busyHook()(busy);
}

} // namespace

namespace detail {

QHash<QString, TransactionState> &transactionStates()
{
    thread_local QHash<QString, TransactionState> states;
    return states;
}

TransactionState &stateOf(const QSqlDatabase &db)
{
    return transactionStates()[db.connectionName()];
}

// PostgreSQL ends a transaction at its first failed statement. It is rolled
// back here at once, so that statements freed while the error travels up
// (their DEALLOCATE) do not meet an aborted transaction, and the locks go.
// SQLite rolls one back itself after some failures (a batch's ROLLBACK
// conflict rule, a full disk): it ends then too, so that nothing after it
// runs, and commits, outside a transaction.
void endFailedTransaction(const QSqlDatabase &db, const DbError &error)
{
    TransactionState &st = stateOf(db);
    if (st.depth == 0 || st.ended)
        return;
    const bool postgres = driverOf(db) == Driver::PostgreSQL;
    if (!postgres) {
        sqlite3 *handle = nativeHandle<sqlite3>(db, "sqlite3*");
        if (!handle || !sqlite3_get_autocommit(handle))
            return;
    }
    st.ended = true;
    st.cause = error;
    if (postgres && db.isOpen()) {
        QSqlQuery q(db);
        q.exec(QStringLiteral("ROLLBACK"));
        ++executedCount;
    }
}

void refuseInEndedTransaction(const QSqlDatabase &db)
{
    const TransactionState &st = stateOf(db);
    if (st.ended)
        throw st.cause;
}

// A single statement outside a transaction that the server ended for a
// deadlock or a serialization failure was rolled back as a whole: running it
// again is as if it had waited its turn.
bool mayRunAgain(const QSqlDatabase &db, const DbError &error, int attempt, const QDeadlineTimer &deadline)
{
    if (!error.retryable() || stateOf(db).depth > 0)
        return false;
    if (attempt >= transactionAttempts || deadline.hasExpired())
        throw DbError(retriesExhaustedMessage(), error.kind(), error.detail());
    ++rerunCount;
    return true;
}

} // namespace detail

void setTransactionBusyHook(std::function<void(bool)> hook)
{
    busyHook() = std::move(hook);
}

Transaction::Transaction(const QSqlDatabase &db) : m_db(currentConnection(db))
{
    TransactionState &st = stateOf(m_db);
    if (st.depth == 0) {
        setBusy(true);
        try {
            reopenIfLost(m_db);
            const bool postgres = driverOf(m_db) == Driver::PostgreSQL;
            for (int attempt = 1;; ++attempt) {
                QSqlQuery q(m_db);
                QString xid;
                QSqlError failure;
                ++executedCount;
                if (postgres ? beginWithId(m_db, xid, failure) : q.exec(QStringLiteral("BEGIN IMMEDIATE"))) {
                    st = TransactionState();
                    st.xid = xid;
                    break;
                }
                const DbError error = databaseError(m_db, postgres ? failure : q.lastError(), QString());
                if (attempt == 1 && error.kind() == DbError::Kind::ConnectionLost) {
                    reopenIfLost(m_db);
                    continue;
                }
                throw error;
            }
        } catch (...) {
            setBusy(false);
            throw;
        }
    } else {
        refuseInEndedTransaction(m_db);
    }
    ++st.depth;
    m_open = true;
}

Transaction::~Transaction()
{
    if (!m_open)
        return;
    TransactionState &st = stateOf(m_db);
    if (--st.depth > 0)
        return;
    commitWaiters().remove(m_db.connectionName());
    if (!st.ended && m_db.isOpen()) {
        QSqlQuery q(m_db);
        ++executedCount;
        q.exec(QStringLiteral("ROLLBACK"));
    }
    st = TransactionState();
    setBusy(false);
}

void Transaction::commit()
{
    if (!m_open)
        return;
    TransactionState &st = stateOf(m_db);
    if (st.depth == 1) {
        if (st.ended) {
            const DbError cause = st.cause;
            commitWaiters().remove(m_db.connectionName());
            st = TransactionState();
            m_open = false;
            setBusy(false);
            throw cause;
        }
        QSqlQuery q(m_db);
        ++executedCount;
        bool committed = q.exec(QStringLiteral("COMMIT"));
        const DbError error = committed ? DbError(QString()) : databaseError(m_db, q.lastError(), QString());
        if (!committed && m_db.isOpen()) {
            QSqlQuery r(m_db);
            ++executedCount;
            r.exec(QStringLiteral("ROLLBACK"));
        }
        const QList<CommitWaiter> waiters = commitWaiters().take(m_db.connectionName());
        const QString xid = st.xid;
        const QString bill = st.bill;
        const BillAction action = st.action;
        const QByteArray content = st.content;
        const QString billId = st.billId;
        const QString entry = st.entry;
        st = TransactionState();
        m_open = false;
        // The server may have committed before the connection went: never
        // report a stored bill as not saved.
        if (!committed && error.kind() == DbError::Kind::ConnectionLost && !xid.isEmpty()) {
            const CommitOutcome outcome = commitOutcome(m_db, xid);
            switch (outcome) {
            case CommitOutcome::Committed:
                committed = true;
                break;
            case CommitOutcome::RolledBack:
                break;
            case CommitOutcome::Unreachable:
            case CommitOutcome::Unknown: {
                setBusy(false);
                const DbError unknown = commitUnknown(bill, action, outcome == CommitOutcome::Unknown, error.detail());
                if (action == BillAction::Save && !bill.isEmpty() && !entry.isEmpty())
                    unknownSaves().insert(entry, {m_db.connectionName(), xid, bill, content, billId, false});
                throw unknown;
            }
            }
        }
        setBusy(false);
        if (!committed)
            throw error;
        // The entry's bill is stored now: its form settles and takes a new entry.
        if (!entry.isEmpty())
            unknownSaves().remove(entry);
        for (const CommitWaiter &w : waiters)
            w.done();
        return;
    }
    --st.depth;
    m_open = false;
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

void nameTransactionBill(const QSqlDatabase &db, const QString &billNo, BillAction action)
{
    TransactionState &st = stateOf(currentConnection(db));
    if (st.depth > 0 && st.bill.isEmpty()) {
        st.bill = billNo;
        st.action = action;
    }
}

void describeSavedBill(const QSqlDatabase &db, const QString &billId, const BillPress &press)
{
    TransactionState &st = stateOf(currentConnection(db));
    if (st.depth == 0 || press.entry.isEmpty())
        return;
    st.entry = press.entry;
    st.content = digestOf(press.content);
    st.billId = billId;
}

SaveOutcome earlierPress(const BillPress &press, const QString &table, bool cancellable)
{
    SaveOutcome earlier;
    if (press.entry.isEmpty())
        return earlier;
    QHash<QString, UnknownSave> &saves = unknownSaves();
    const auto it = saves.find(press.entry);
    if (it == saves.end())
        return earlier;
    const QSqlDatabase db = QSqlDatabase::database(it->connection, false);
    if (!it->stored) {
        if (!db.isValid() || driverOf(db) != Driver::PostgreSQL) {
            saves.erase(it);
            return earlier;
        }
        // An ID at or past the first this server has yet to give is none of
        // its transactions (txid_status would refuse it as in the future).
        const QString status =
            scalar(db,
                   QStringLiteral("select case when cast(:x as bigint) < txid_snapshot_xmax(txid_current_snapshot()) "
                                  "then txid_status(cast(:y as bigint)) else '%1' end")
                       .arg(QLatin1String(notGivenHere)),
                   {{"x", it->xid}, {"y", it->xid}})
                .toString();
        if (status == QLatin1String("aborted") || status == QLatin1String(notGivenHere)) {
            saves.erase(it);
            return earlier;
        }
        if (status != QLatin1String("committed"))
            throw commitUnknown(it->bill, BillAction::Save, true, status);
        it->stored = true;
    }
    // Committed is not enough: a restore or a list's delete may have taken
    // the bill since, and 取消 may have cancelled it. One statement: the bill
    // by its ID (1, or 2 when cancelled; none when gone) and whether a stock
    // ledger header names it, which a list's delete leaves standing.
    const QString state =
        cancellable ? QStringLiteral("case when 当前状态 = '取消' then 2 else 1 end") : QStringLiteral("1");
    Sql fate(db, QStringLiteral("select (select max(%1) from %2 where ID = :id), "
                                "exists (select 1 from 出入库单 where 引用ID = :ref)")
                     .arg(state, table));
    fate.exec({{"id", it->billId}, {"ref", it->billId}});
    fate.next();
    const QVariant here = fate.value(0);
    if (here.isNull() && !fate.value(1).toBool()) {
        // No trace left (a backup of before it restored, or a pending bill
        // deleted, which moved nothing): a save of its own, as if first.
        saves.erase(it);
        return earlier;
    }
    earlier.since = here.isNull()        ? SaveOutcome::Since::Deleted
                    : here.toInt() == 2 ? SaveOutcome::Since::Cancelled
                                         : SaveOutcome::Since::Standing;
    if (it->content == digestOf(press.content)) {
        earlier.saved = earlier.since == SaveOutcome::Since::Standing;
        earlier.byFirstPress = true;
        earlier.billNo = it->bill;
        earlier.billId = it->billId;
    } else {
        earlier.firstBillNo = it->bill;
    }
    return earlier;
}

QString unknownSaveNumber(const QString &entry)
{
    return entry.isEmpty() ? QString() : unknownSaves().value(entry).bill;
}

SaveOutcome storedNow(const SaveOutcome &earlier, const QString &billNo, const QString &billId)
{
    SaveOutcome now;
    now.saved = true;
    now.billNo = billNo;
    now.billId = billId;
    now.firstBillNo = earlier.firstBillNo;
    now.since = earlier.since;
    return now;
}

bool inTransaction(const QSqlDatabase &db)
{
    return transactionStates().value(db.connectionName()).depth > 0;
}

void beginReadSnapshot(const QSqlDatabase &db)
{
    if (driverOf(db) == Driver::SQLite) {
        QSqlQuery q(db);
        ++executedCount;
        if (!q.exec(QStringLiteral("BEGIN")))
            throw databaseError(db, q.lastError());
        return;
    }
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    if (!conn)
        throw connectionLost(QString());
    const QByteArray begin = beginStatements("ISOLATION LEVEL REPEATABLE READ READ ONLY", "");
    ++executedCount;
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn, begin.constData()), PQclear);
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        if (PQgetvalue(r.get(), 0, 0)[0] != 't')
            refuseHeld(db, conn);
        return;
    }
    const char *state = r ? PQresultErrorField(r.get(), PG_DIAG_SQLSTATE) : nullptr;
    const bool lost = PQstatus(conn) == CONNECTION_BAD;
    const QSqlError error(QString(), QString::fromUtf8(r ? PQresultErrorMessage(r.get()) : PQerrorMessage(conn)).trimmed(),
                          QSqlError::TransactionError,
                          lost ? QStringLiteral("08006") : state ? QString::fromLatin1(state) : QString());
    if (!lost)
        PQclear(PQexec(conn, "ROLLBACK"));
    throw databaseError(db, error);
}

} // namespace okv
