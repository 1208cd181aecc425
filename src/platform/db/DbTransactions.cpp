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
//   one result only). The answer is kept with the transaction. (The program's
//   own connection reads its database's restore mark there too: RestoreMark.h.)
// - When COMMIT fails because the connection went, the connection is opened
//   again and the server asked txid_status(ID):
//     committed   - the transaction is stored: commit() returns as after any
//                   commit, and what waits for the commit runs;
//     aborted     - nothing was stored: commit() throws the lost connection;
//     in progress - the COMMIT has reached the server but is not yet done
//                   (it waits for a synchronous standby, say): asked again
//                   every 100 ms until lockWaitMs() has passed;
//     anything else, or no answer - the outcome is unknown.
//   Committed counts once the statement's snapshot shows the transaction
//   ended: a server may mark it committed while its COMMIT still waits,
//   before what it stored can be read.
//   Unknown, or the connection cannot be opened again: commit() throws
//   Kind::CommitUnknown, whose message names the bill (nameTransactionBill).
// - A save of a named bill that ended unknown is remembered by the entry of
//   the form that pressed it (BillPress), with its ID, the bill's number and
//   the digest of the bill as entered. The next save of that entry asks
//   first, before anything the first press may have changed and outside
//   any transaction (earlierPress): txid_status(ID) once more, the answer
//   kept for later presses:
//     committed - what became of the bill since, in one statement: its row
//                 in its table by its ID (its approval, 取消 and 是否红冲 as
//                 the kind has them), and the stock ledger headers (出入库单)
//                 that name that ID as their 引用ID, flagged 是否红冲 or not:
//                   there, approved or not - the same content is the same
//                           bill, stored: "单据X已保存" (approved since:
//                           "…，之后已审核"), nothing stored again; other
//                           content is a bill of its own and takes the next
//                           number, its notice naming both, as every answer
//                           to that press does, refusals included;
//                   there, cancelled (取消 in its approval list) or reversed
//                   (红字反冲 in its list); or gone, its ledger standing (a
//                   list's 删除 takes the header only; the stock moved), the
//                   ledger flagged or not (reversed, then deleted) - still
//                           the first press's: the same content stores
//                           nothing, and every press says what became of X
//                           ("…之后已红字反冲；本次没有再入账"); other content
//                           as above, told that it is a new bill when it
//                           takes X's number, freed by the delete;
//                   no trace (a backup of before it restored) - forgotten,
//                           as aborted;
//     aborted   - forgotten: the save goes on as if first;
//     refused as "in the future" (SQLSTATE 22023: an ID this server has not
//               given; a standby promoted, a cluster restored from files) -
//               never a transaction of this server, so nothing of it is
//               stored here: forgotten, as aborted;
//     in progress - its COMMIT still runs: waited for as above, within
//               lockWaitMs(), and answered by its outcome; still running
//               then, Kind::CommitUnknown again;
//     otherwise - Kind::CommitUnknown again.
//   A form cleared or opened anew has a new entry: whatever it saves is a
//   new bill, under the next number where its number is taken.
//   Every save routine keeps this order through saveBill() (SaveRule.h).
#include "DbTransactions.h"
#include "DatabaseInternal.h"
#include "NativeHandle.h"
#include "PostgresLink.h"
#include "RestoreMark.h"

#include <QCryptographicHash>
#include <QDeadlineTimer>
#include <QHash>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <memory>
#include <stdexcept>

namespace okv {

using namespace detail;

namespace {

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
    const DbError::Hold held = heldDatabase(db);
    throw heldError(held == DbError::Hold::None ? DbError::Hold::Restore : held);
}

// The statements that begin a transaction of the program on PostgreSQL,
// `mode` its BEGIN's, sent as one round trip with `more` columns after the
// gate's: the restore's write gate taken shared (PostgresLink.h), so that a
// database held by a restore or an upgrade refuses the transaction before it
// does anything, and the session's whole lock wait, which it does not have
// outside a transaction (loneLockWaitMs).
QByteArray beginStatements(const char *mode, const QString &more)
{
    return QStringLiteral("BEGIN %1; SELECT pg_try_advisory_xact_lock_shared(%2, %3), "
                          "set_config('lock_timeout', coalesce(current_setting('%4', true), '%5'), true)%6")
        .arg(QLatin1String(mode))
        .arg(restoreLockClass)
        .arg(writeGateKey)
        .arg(QLatin1String(sessionLockWaitSetting))
        .arg(lockWaitMs())
        .arg(more)
        .toUtf8();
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
    // The program's own connection reads in the same round trip the mark by
    // which it learns that a restore ran since it last looked (RestoreMark.h).
    const bool program = writesOnlyInTransactions(db);
    const bool marked = watchesRestores(db);
    QString more = QStringLiteral(", txid_current()");
    if (program)
        more += QStringLiteral(", set_config('transaction_read_only', (select reset_val from pg_settings "
                               "where name = 'default_transaction_read_only'), true)");
    const int markColumn = program ? 4 : 3;
    if (marked)
        more += QStringLiteral(", ") + restoreMarkColumn(db);
    const QByteArray begin = beginStatements(program ? "READ WRITE" : "", more);
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn, begin.constData()), PQclear);
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1) {
        if (PQgetvalue(r.get(), 0, 0)[0] != 't')
            refuseHeld(db, conn);
        xid = QString::fromLatin1(PQgetvalue(r.get(), 0, 2));
        if (program && qstrcmp(PQgetvalue(r.get(), 0, 3), "on") == 0)
            learnReadOnlyAgain(db);
        if (marked)
            noteRestoreMark(db, QString::fromLatin1(PQgetvalue(r.get(), 0, markColumn)));
        noteServerWord(db);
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

// What the server says of a transaction ID, asked by txid_status() in a
// statement of its own outside any transaction, where a refusal costs nothing.
enum class XidStatus {
    Committed,    // and visible: what it stored can be read
    Aborted,
    InProgress,   // its COMMIT not yet done (waiting for a synchronous standby, say)
    NotGivenHere, // refused as "in the future" (22023): no transaction of this server's
    Other,        // none of these (too old to tell)
    Failed,       // the statement failed otherwise: `failure`
};

XidStatus askXidStatus(const QSqlDatabase &db, const QString &xid, QSqlError &failure)
{
    // A server may mark a transaction committed while its COMMIT still waits,
    // before others see what it stored: committed counts once the statement's
    // own snapshot shows it ended.
    for (int attempt = 1;; ++attempt) {
        QSqlQuery q(db);
        ++preparedCount;
        if (q.prepare(QStringLiteral("select txid_status(cast(:x as bigint)), "
                                     "txid_visible_in_snapshot(cast(:y as bigint), txid_current_snapshot())"))) {
            q.bindValue(QStringLiteral(":x"), xid);
            q.bindValue(QStringLiteral(":y"), xid);
            ++executedCount;
            if (q.exec() && q.next()) {
                const QString status = q.value(0).toString();
                if (status == QLatin1String("in progress") || (!status.isEmpty() && !q.value(1).toBool()))
                    return XidStatus::InProgress;
                if (status == QLatin1String("committed"))
                    return XidStatus::Committed;
                if (status == QLatin1String("aborted"))
                    return XidStatus::Aborted;
                return XidStatus::Other;
            }
        }
        failure = q.lastError();
        if (failure.nativeErrorCode() == QLatin1String("22023"))
            return XidStatus::NotGivenHere;
        // A connection found lost by the first round trip has run nothing.
        if (attempt == 1 && !db.isOpen()) {
            try {
                reopenIfLost(db);
            } catch (const DbError &) {
                return XidStatus::Failed;
            }
            continue;
        }
        return XidStatus::Failed;
    }
}

enum class CommitOutcome { Committed, RolledBack, Unreachable, Unknown };

// How the server ended transaction `xid`, whose COMMIT lost its answer, asked
// over the connection opened again. A COMMIT that has reached the server
// but is not yet done leaves it in progress: asked again until the lock wait
// has passed, then unknown. An ID the server refuses as not yet given is
// unknown here too (reconnected to another server): the next press asks.
CommitOutcome commitOutcome(const QSqlDatabase &db, const QString &xid)
{
    try {
        reopenIfLost(db);
    } catch (const DbError &) {
        return CommitOutcome::Unreachable;
    }
    const QDeadlineTimer deadline(lockWaitMs());
    for (;;) {
        QSqlError failure;
        switch (askXidStatus(db, xid, failure)) {
        case XidStatus::Committed:
            return CommitOutcome::Committed;
        case XidStatus::Aborted:
            return CommitOutcome::RolledBack;
        case XidStatus::InProgress:
            if (deadline.hasExpired())
                return CommitOutcome::Unknown;
            QThread::msleep(100);
            continue;
        case XidStatus::NotGivenHere:
        case XidStatus::Other:
        case XidStatus::Failed:
            return CommitOutcome::Unknown;
        }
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

SaveOutcome earlierPress(const BillPress &press, const QString &table, bool cancellable, bool reversible)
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
        // Asked before the save's transaction, where the server's refusal of
        // an ID it has not given costs nothing.
        if (inTransaction(db))
            throw std::logic_error("an earlier press is asked before the save's transaction");
        reopenIfLost(db);
        // A COMMIT still running (waiting for a synchronous standby, say) is
        // waited for within the lock wait; still running then, not known.
        const QDeadlineTimer deadline(lockWaitMs());
        bool waiting = false;
        const auto idle = qScopeGuard([&waiting] {
            if (waiting)
                setBusy(false);
        });
        for (bool asked = false; !asked;) {
            QSqlError failure;
            switch (askXidStatus(db, it->xid, failure)) {
            case XidStatus::Committed:
                it->stored = true;
                asked = true;
                break;
            case XidStatus::Aborted:
            case XidStatus::NotGivenHere:
                // Nothing of it stored here: a save as if first.
                saves.erase(it);
                return earlier;
            case XidStatus::InProgress:
                if (deadline.hasExpired())
                    throw commitUnknown(it->bill, BillAction::Save, true, QStringLiteral("in progress"));
                if (!waiting) {
                    waiting = true;
                    setBusy(true);
                }
                QThread::msleep(100);
                break;
            case XidStatus::Other:
                throw commitUnknown(it->bill, BillAction::Save, true, QString());
            case XidStatus::Failed:
                throw databaseError(db, failure);
            }
        }
    }
    // Committed is not enough: what became of the bill since, in one
    // statement. Its header by its ID: 1 standing, 2 approved since, 3
    // cancelled (取消 in its approval list), 4 reversed. Gone, the stock
    // ledger's headers that name it, which a list's delete leaves standing:
    // 1 they stand, 2 reversed (the reversal flags them too); none, no trace.
    QString header;
    if (reversible)
        header += QStringLiteral(" when 是否红冲 <> 0 then 4");
    if (cancellable)
        header += QStringLiteral(" when 当前状态 = '取消' then 3 when 当前状态 <> '待审核' then 2");
    header = header.isEmpty() ? QStringLiteral("1") : QStringLiteral("case%1 else 1 end").arg(header);
    Sql fate(db, QStringLiteral("select (select max(%1) from %2 where ID = :id), "
                                "(select max(case when 是否红冲 <> 0 then 2 else 1 end) from 出入库单 where 引用ID = :ref)")
                     .arg(header, table));
    fate.exec({{"id", it->billId}, {"ref", it->billId}});
    fate.next();
    const QVariant here = fate.value(0);
    const QVariant ledger = fate.value(1);
    using Since = SaveOutcome::Since;
    if (!here.isNull()) {
        static constexpr Since headerFates[] = {Since::Standing, Since::Approved, Since::Cancelled, Since::Reversed};
        earlier.since = headerFates[std::clamp(here.toInt(), 1, 4) - 1];
    } else if (!ledger.isNull()) {
        earlier.since = ledger.toInt() == 2 ? Since::ReversedDeleted : Since::Deleted;
    } else {
        // No trace left (a backup of before it restored, or a pending bill
        // deleted, which moved nothing): a save of its own, as if first.
        saves.erase(it);
        return earlier;
    }
    if (it->content == digestOf(press.content)) {
        earlier.saved = earlier.since == Since::Standing || earlier.since == Since::Approved;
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
    const QByteArray begin = beginStatements("ISOLATION LEVEL REPEATABLE READ READ ONLY", QString());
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
