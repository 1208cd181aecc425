#pragma once
// Transactions of the database layer: the all-or-nothing guard, running a
// transaction again after a deadlock, and what a commit whose answer was
// lost turns out to have done (the protocol is described in DbTransactions.cpp).

#include "DbErrors.h"
#include "SaveOutcome.h"

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <functional>
#include <type_traits>

namespace okv {

// How often a transaction (transact()) or a single statement outside one is
// run when the server ends it for a deadlock or a serialization failure.
inline constexpr int transactionAttempts = 4;

// Called with true before the outermost transaction of the GUI thread starts
// (it may have to wait for another workstation) and with false when it ends.
void setTransactionBusyHook(std::function<void(bool busy)> hook);

// Counts a transaction or a statement run again (see statementCounts() in Database.h).
void countRerun();

// All or nothing: rolls back unless commit() was called. SQLite takes the write
// lock at once (BEGIN IMMEDIATE) so two workstations cannot both read-then-write.
// On PostgreSQL a failed statement ends the whole transaction at once: later
// statements of it are refused until the outermost guard goes.
// When the connection to PostgreSQL goes while COMMIT is under way, the
// server may have committed all the same: commit() connects again and asks
// it. Committed, it returns as after any commit; rolled back, it throws the
// lost connection; when the server cannot tell, it throws Kind::CommitUnknown
// with a message naming the transaction's bill (nameTransactionBill).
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

// What a transaction does to the bill it names: the message given when the
// outcome of its commit cannot be learnt says what is not known.
enum class BillAction { Save, Approval, Reversal };

// Names the bill that the outermost transaction open on `db` stores (or
// approves, or reverses), by its number as its list shows it, for the message
// given when the outcome of its commit cannot be learnt. The first name given
// to a transaction counts; outside a transaction it does nothing.
void nameTransactionBill(const QSqlDatabase &db, const QString &billNo, BillAction action = BillAction::Save);

// What the save open on `db` stores: its bill's ID and the press that
// saves it (see earlierPress). Given inside the transaction, before its
// commit; outside a transaction, or for a press of no entry, it does nothing.
// Save routines leave it to saveBill() (SaveRule.h).
void describeSavedBill(const QSqlDatabase &db, const QString &billId, const BillPress &press);

// A save whose commit ended in Kind::CommitUnknown is remembered by its
// press's entry, with its transaction, its bill's number and content, until
// its outcome is learnt. Every save asks this first, outside any
// transaction, before it looks at stock, numbers or approvals, which the
// first press may have changed: what the earlier press of the same entry
// turned out to do, asking the server when not yet known.
// - No such press, or it was rolled back, or the server refuses its
//   transaction's ID as one it has not given (a standby promoted or a
//   cluster restored from files since), or no trace of its bill is left (not
//   in `table`, the kind's header table, by the ID the press stored, nor
//   named by a stock ledger header: a backup of before it restored): not
//   saved, nothing to tell; the save goes on.
// - It stored this content: byFirstPress, with its number and ID, and what
//   became of the bill since (`since`): saved while it stands in `table`,
//   approved or not (approval read for a `cancellable` kind, saved pending);
//   cancelled (a `cancellable` kind's 当前状态 取消), reversed (a `reversible`
//   kind's 是否红冲; once its header is deleted, its ledger headers'),
//   deleted in its list with its ledger standing: not saved. Either way the
//   save returns that and stores nothing (so on every later press).
// - It stored other content: not saved, firstBillNo its number (and `since`);
//   the save goes on as a bill of its own (storedNow() carries both over).
// Its COMMIT still running at the server: waited for within lockWaitMs();
// not to be learnt then, or at all: throws Kind::CommitUnknown again.
SaveOutcome earlierPress(const BillPress &press, const QString &table, bool cancellable, bool reversible);

// The number of the bill that the save of `entry` whose outcome is not known
// took (the one its message names); empty when there is none.
QString unknownSaveNumber(const QString &entry);

// The outcome of a save that has stored `billNo` (ID `billId`) after
// `earlier`, which earlierPress() gave.
SaveOutcome storedNow(const SaveOutcome &earlier, const QString &billNo, const QString &billId);

// True while a Transaction guard is open on this connection (in this thread).
bool inTransaction(const QSqlDatabase &db);

// Runs `done` once the outermost transaction open on `db` has committed; a
// rollback forgets it. Outside a transaction it runs at once. Of several
// waiters with the same non-null `tag` in one transaction only the first runs.
void afterCommit(const QSqlDatabase &db, std::function<void()> done, const void *tag = nullptr);

// Runs work() in one transaction and commits it. When the server ends the
// transaction for a deadlock or a serialization failure, work() runs again from
// its start, so it must begin from its inputs each time. Inside an outer
// transaction it simply joins it: only the outermost one can be run again.
template <class Work>
auto transact(const QSqlDatabase &db, Work &&work) -> decltype(work())
{
    const bool outermost = !inTransaction(db);
    for (int attempt = 1;; ++attempt) {
        try {
            Transaction tx(db);
            if constexpr (std::is_void_v<decltype(work())>) {
                work();
                tx.commit();
                return;
            } else {
                auto result = work();
                tx.commit();
                return result;
            }
        } catch (const DbError &e) {
            if (!outermost || !e.retryable())
                throw;
            if (attempt >= transactionAttempts)
                throw DbError(retriesExhaustedMessage(), e.kind(), e.detail());
            countRerun();
        }
    }
}

} // namespace okv
