// What a workstation has seen of the restores of its database: the mark it
// remembers, a restore pending its notice, and the bills it was told saved.
#include "RestoreMark.h"

#include "Database.h"

#include <QHash>
#include <QList>
#include <QSet>

#include <mutex>

namespace okv {

namespace {

// By connection name, of the thread that owns the connection.
struct Watch {
    QString mark;
    bool pending = false;
};

QHash<QString, Watch> &watches()
{
    thread_local QHash<QString, Watch> byConnection;
    return byConnection;
}

std::function<void()> &noticeHook()
{
    static std::function<void()> hook;
    return hook;
}

struct ToldBill {
    QString number;
    QString id;
    QString table;
};

// A form settles on the GUI thread; saves may run on others.
std::mutex billsMutex;

QHash<QString, QString> &storedTables()
{
    static QHash<QString, QString> byId;
    return byId;
}

QList<ToldBill> &toldBills()
{
    static QList<ToldBill> bills;
    return bills;
}

// The IDs among `ids` that `table` holds by ID, or that a stock ledger
// header names, in batches of a bounded number of bound values.
QSet<QString> idsWithATrace(const QSqlDatabase &db, const QString &table, const QStringList &ids)
{
    constexpr int batch = 200;
    QSet<QString> found;
    for (qsizetype from = 0; from < ids.size(); from += batch) {
        const QStringList part = ids.mid(from, batch);
        QStringList inHeader, inLedger;
        for (qsizetype i = 0; i < part.size(); ++i) {
            inHeader << QStringLiteral(":h%1").arg(i);
            inLedger << QStringLiteral(":l%1").arg(i);
        }
        Sql q(db, QStringLiteral("select ID from %1 where ID in (%2) union all "
                                 "select 引用ID from 出入库单 where 引用ID in (%3)")
                      .arg(table, inHeader.join(QLatin1Char(',')), inLedger.join(QLatin1Char(','))));
        for (qsizetype i = 0; i < part.size(); ++i) {
            q.bind(inHeader.at(i).mid(1).toLatin1().constData(), part.at(i));
            q.bind(inLedger.at(i).mid(1).toLatin1().constData(), part.at(i));
        }
        q.exec();
        while (q.next())
            found.insert(q.text(0));
    }
    return found;
}

} // namespace

QString restoreMoment(const QDateTime &moment)
{
    return moment.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

RestoreRecord newestRestore(const QSqlDatabase &db)
{
    Sql q(db, QStringLiteral("select 恢复时间, 备份时间 from %1 where 流水号 = (select max(流水号) from %1)")
                  .arg(restoreRecordTable));
    q.exec();
    RestoreRecord r;
    if (q.next()) {
        r.restoredAt = q.text(0);
        r.backupOf = q.text(1);
    }
    return r;
}

QString restoreMarkColumn(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return QString();
    return QStringLiteral("cast(to_regclass('public.%1') as oid)").arg(restoreRecordTable);
}

void rememberRestoreMark(const QSqlDatabase &db)
{
    const QString column = restoreMarkColumn(db);
    QString mark;
    try {
        if (!column.isEmpty())
            mark = scalar(db, QStringLiteral("select ") + column).toString();
    } catch (const DbError &) {
        // Not watched rather than compared with another database's mark.
        watches().remove(db.connectionName());
        throw;
    }
    watches()[db.connectionName()] = Watch{mark, false};
}

bool watchesRestores(const QSqlDatabase &db)
{
    return watches().contains(db.connectionName()) && driverOf(db) == Driver::PostgreSQL;
}

void noteRestoreMark(const QSqlDatabase &db, const QString &mark)
{
    const auto it = watches().find(db.connectionName());
    if (it == watches().end())
        return;
    if (it->mark != mark) {
        it->mark = mark;
        it->pending = true;
    }
    if (it->pending && noticeHook())
        noticeHook()();
}

bool restorePending(const QSqlDatabase &db)
{
    return watches().value(db.connectionName()).pending;
}

bool takePendingRestore(const QSqlDatabase &db)
{
    const auto it = watches().find(db.connectionName());
    if (it == watches().end() || !it->pending)
        return false;
    it->pending = false;
    return true;
}

void setRestoreNoticeHook(std::function<void()> hook)
{
    noticeHook() = std::move(hook);
}

void noteStoredBill(const QString &billId, const QString &table)
{
    if (billId.isEmpty() || table.isEmpty())
        return;
    std::lock_guard lock(billsMutex);
    storedTables().insert(billId, table);
}

void noteToldSaved(const QString &billNo, const QString &billId)
{
    std::lock_guard lock(billsMutex);
    const QString table = storedTables().value(billId);
    if (table.isEmpty())
        return;
    for (const ToldBill &b : toldBills())
        if (b.id == billId)
            return;
    toldBills() << ToldBill{billNo, billId, table};
}

void forgetToldBills()
{
    std::lock_guard lock(billsMutex);
    toldBills().clear();
    storedTables().clear();
}

QStringList billsTakenAway(const QSqlDatabase &db)
{
    QList<ToldBill> told;
    {
        std::lock_guard lock(billsMutex);
        told = toldBills();
    }
    QHash<QString, QStringList> byTable;
    for (const ToldBill &b : told)
        byTable[b.table] << b.id;
    QSet<QString> standing;
    for (auto it = byTable.cbegin(); it != byTable.cend(); ++it)
        standing.unite(idsWithATrace(db, it.key(), it.value()));
    QStringList gone;
    QSet<QString> goneIds;
    for (const ToldBill &b : told) {
        if (!standing.contains(b.id)) {
            gone << b.number;
            goneIds.insert(b.id);
        }
    }
    std::lock_guard lock(billsMutex);
    toldBills().removeIf([&goneIds](const ToldBill &b) { return goneIds.contains(b.id); });
    return gone;
}

} // namespace okv
