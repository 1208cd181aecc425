#pragma once
// A restore's account of what it took, kept in the database it restored:
// every bill present when the restore took the database and absent once the
// backup was in, beside the restore's record. Written by the restore itself,
// never inferred later from what is missing; read by every workstation,
// which remembers in a file of its account which restores it has told of.

#include "platform/db/DbConnections.h"

#include <QDateTime>
#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

#include <functional>

namespace okv::restore {

// What a restore did to a bill, as its account says.
inline const QString takenChange = QStringLiteral("拿走");
inline const QString pendingChange = QStringLiteral("回到待审核");
inline const QString broughtBackChange = QStringLiteral("带回");

// A bill a restore took, as it stood when the restore took the database.
struct TakenBill {
    QString table;   // the kind's header table
    QString kind;    // 采购入库单 …
    QString number;  // 单据编号, free again since
    QString date;
    QString partner; // supplier, customer, department, or where a transfer went
    double amount = 0;
    QString id;
    bool toldHere = false; // this workstation's clerk was told it saved
    // As the database is when read: it holds the bill again (a later
    // restore brought it back), and the ID of the bill that carries its
    // number now (empty: none).
    bool back = false;
    QString numberHolder;
    bool numberSavedHere = false; // that bill is one told saved here
    // Made by approving an order that waits for approval again (its kind
    // and number): approved again, not entered again. Empty: none.
    QString approvedOrder;
    // What the restore did to it (the account's 变化): taken, its approval
    // undone, or brought back.
    QString change = takenChange;
    // Made by approving an order the same restore took, gone too (its kind
    // and number): the order is entered and approved again, not this bill.
    QString orderTakenBeside;
    bool pendingNow = false; // its approval undone, and pending still
};


// A restore as its record tells it, with what it took.
struct Restore {
    QString tag;        // what a workstation remembers it by
    QString restoredAt; // yyyy-MM-dd hh:mm:ss
    QString backupOf;   // the backup's time; empty when not known
    // False: its data went in but its account was never completed, so which
    // bills it took is not known (only that those saved after the backup are gone).
    bool accountKnown = true;
    // Told beside it, each bill once: the newer restores told with it (a
    // bill one of them took or turned back is told under it), and those told
    // here before (a bill one of them took that this one brought back is
    // told as back).
    QStringList newer;
    QStringList toldBefore;
    // Counted over its whole account as the database is now (countBills),
    // each bill under the newest restore told that took it: gone, of those
    // made by approving an order gone beside them, back since, turned back
    // to pending and pending still, and brought back after a notice here
    // told them gone.
    qsizetype goneCount = 0;
    qsizetype orderMadeCount = 0;
    qsizetype backCount = 0;
    qsizetype pendingCount = 0;
    qsizetype returnedCount = 0;
    qsizetype takenCount = 0;   // every bill it tells of: the sum of the above but orderMadeCount
    QList<TakenBill> taken;     // the first of those it took, gone or back, as many as were asked for
    QList<TakenBill> pending;   // the first turned back to pending
    QList<TakenBill> returned;  // the first brought back after a notice here told them gone
};

// Which of a restore's bills are read.
enum class Told {
    Taken,    // taken, gone or back
    Gone,
    Back,
    Pending,  // turned back to pending, and pending still
    Returned, // brought back, told gone here before
    All,      // every bill it tells of
};

// Every bill, when reading a restore.
inline constexpr qsizetype allBills = -1;

// A new restore's tag.
QString newTag();

// The tables every restore keeps as the live database has them, whatever
// the backup held: the restores' own history, their records and accounts
// (each restore adds its own, so that the history only grows), and the
// database's identity (RestoreMark.h).
QStringList tablesKeptByRestore();
// The header tables of the bill kinds a restore accounts for: every table
// with a 单据编号 but the stock ledger's headers (出入库单, the trace of a
// posting, not a bill a clerk enters) and the history's own.
QStringList billKindTables();

// PostgreSQL, on the restore's own session in the held database, once no
// one else can write and before the backup goes in: the bills there now,
// kept in that session only (the backup's tables replace the database's,
// not these). Throws DbError.
void keepBillsBefore(const QSqlDatabase &session);
// PostgreSQL, on the same session, before the backup goes in: the records
// begun by earlier restores whose data never went in are settled
// (settleBegunRestores), and this restore's record begins, with the mark
// the database has now, in a transaction of its own, in a table the backup
// does not replace. Returns the moment recorded as the restore's.
// Throws DbError.
QString beginServerRestore(const QSqlDatabase &session, const QString &tag, const QDateTime &backupOf);
// PostgreSQL, on a restore's session while it holds the database: every
// record begun whose mark is still the database's goes, for its data never
// went in (its pg_restore failed, or was ended with the program that ran
// it). Throws DbError.
void settleBegunRestores(const QSqlDatabase &session);
// PostgreSQL, on the same session once the backup is in: the record begun
// is completed, with the bills kept before that the database no longer
// holds, in one transaction; every workstation listening hears of it.
// Throws DbError.
void recordServerRestore(const QSqlDatabase &session, const QString &tag, const QDateTime &backupOf);
// SQLite, on the connection that restores the database file, in one
// transaction (the caller's, when one is open): the bills there now are
// kept, `load` puts the backup's rows in place of the database's, and this
// restore's record is written with the bills kept that the database no
// longer holds, in the history that a restore keeps. `backupOf` invalid:
// not known. Throws DbError, or what `load` throws.
void recordFileRestore(const QSqlDatabase &live, const QString &tag, const QDateTime &backupOf,
                       const std::function<void()> &load);

// How a workstation reads the history: a record begun and never completed
// is a restore whose account is not known once its data are seen to have
// gone in (the database's mark is no longer the one it noted) and no restore
// holds the database; until then it is not told (it may never have gone in,
// or its restore is completing it).

// Every restore recorded in `db`'s database that a workstation reads, oldest
// first: their tags only.
// Throws DbError.
QStringList restoreTags(const QSqlDatabase &db);
// The restores recorded that a workstation reads whose tags are not in
// `told`, oldest first, each with
// the first `billsRead` bills it took (allBills: all of them) and their count.
// Throws DbError.
QList<Restore> restoresNotIn(const QSqlDatabase &db, const QSet<QString> &told, qsizetype billsRead = allBills);
// The restore of tag `tag` as recorded, begun records included; empty
// `restoredAt` when none is recorded. Throws DbError.
Restore restoreOf(const QSqlDatabase &db, const QString &tag, qsizetype billsRead = allBills);
// Counts `r`'s bills (Restore's counts) in one statement over its account,
// held against the database as it is now. Throws DbError.
void countBills(const QSqlDatabase &db, Restore &r);
// The bills restore `tag` took, in the account's order, from `offset` on,
// at most `limit` (allBills: the rest), each held against the database as
// it is now (TakenBill::back, numberHolder). Throws DbError.
QList<TakenBill> takenBills(const QSqlDatabase &db, const QString &tag, qsizetype offset, qsizetype limit);
// The same of restore `r` as told beside r.newer and r.toldBefore: those
// of kind `which`, each bill once.
QList<TakenBill> billsOf(const QSqlDatabase &db, const Restore &r, Told which, qsizetype offset, qsizetype limit);
// Of the bills with the IDs `ids`, those restore `tag` (`r`) has in its
// account, in the account's order, held against the database as takenBills
// holds them. Throws DbError.
QList<TakenBill> takenAmong(const QSqlDatabase &db, const QString &tag, const QStringList &ids);
QList<TakenBill> takenAmong(const QSqlDatabase &db, const Restore &r, const QStringList &ids);

} // namespace okv::restore

// What a workstation has told of them: RestoreMemory.
#include "core/RestoreMemory.h"
