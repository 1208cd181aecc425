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

namespace okv::restore {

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
};

// A restore as its record tells it, with what it took.
struct Restore {
    QString tag;        // what a workstation remembers it by
    QString restoredAt; // yyyy-MM-dd hh:mm:ss
    QString backupOf;   // the backup's time; empty when not known
    // False: its data went in but its account was never completed, so which
    // bills it took is not known (only that those saved after the backup are gone).
    bool accountKnown = true;
    qsizetype takenCount = 0;   // every bill it took
    QList<TakenBill> taken;     // the first of them, as many as were asked for
};

// Every bill, when reading a restore.
inline constexpr qsizetype allBills = -1;

// A new restore's tag.
QString newTag();

// PostgreSQL, on the restore's own session in the held database, once no one
// else can write and before the backup goes in: the bills there now, kept in
// that session only (the backup's tables replace the database's, not these).
// Throws DbError.
void keepBillsBefore(const QSqlDatabase &session);
// PostgreSQL, on the same session once the backup is in: the restore's record
// and, of the bills kept before, those the database no longer holds, in one
// transaction; every workstation listening hears of it. Throws DbError.
void recordServerRestore(const QSqlDatabase &session, const QString &tag, const QDateTime &backupOf);
// SQLite: into `copy`, the file about to replace `liveFile`, the record and
// the bills of `liveFile` that the copy does not hold. Throws DbError.
void recordFileRestore(const QSqlDatabase &copy, const QString &liveFile, const QString &tag,
                       const QDateTime &backupOf);

// Every restore recorded in `db`'s database, oldest first: their tags only.
// Throws DbError.
QStringList restoreTags(const QSqlDatabase &db);
// The restores recorded whose tags are not in `told`, oldest first, each with
// the first `billsRead` bills it took (allBills: all of them) and their count.
// Throws DbError.
QList<Restore> restoresNotIn(const QSqlDatabase &db, const QSet<QString> &told, qsizetype billsRead = allBills);
// The restore of tag `tag`, the same way; empty `restoredAt` when none is
// recorded. Throws DbError.
Restore restoreOf(const QSqlDatabase &db, const QString &tag, qsizetype billsRead = allBills);
// The bills restore `tag` took, in the account's order, from `offset` on,
// at most `limit` (allBills: the rest). Throws DbError.
QList<TakenBill> takenBills(const QSqlDatabase &db, const QString &tag, qsizetype offset, qsizetype limit);
// Of the bills with the IDs `ids`, those restore `tag` took. Throws DbError.
QList<TakenBill> takenAmong(const QSqlDatabase &db, const QString &tag, const QStringList &ids);

} // namespace okv::restore

// What a workstation has told of them: RestoreMemory.
#include "core/RestoreMemory.h"
