// What a workstation has seen of the restores of its database: the mark it
// remembers, a restore met and not yet told, and the bills it was told saved.
#include "RestoreMark.h"

#include "DatabaseInternal.h"
#include "DbTransactions.h"
#include "NativeHandle.h"
#include "PostgresLink.h"

#include <QCoreApplication>
#include <QHash>
#include <QList>
#include <QSqlQuery>
#include <QThread>
#include <QUuid>
#include <QUuid>

#include <libpq-fe.h>

#include <atomic>
#include <memory>
#include <mutex>

namespace okv {

namespace {

// The program's database, as its login opened it: every program connection
// to it (workers on other threads too) compares with the same mark.
struct Watch {
    bool on = false;
    QString database; // the settings' server and database
    QString mark;
};

std::mutex watchMutex;

Watch &watch()
{
    static Watch w;
    return w;
}

std::atomic<bool> met{false};

std::function<void()> &noticeHook()
{
    static std::function<void()> hook;
    return hook;
}

QString databaseOf(const QSqlDatabase &db)
{
    return db.hostName() + QLatin1Char(':') + QString::number(db.port()) + QLatin1Char('/') + db.databaseName();
}

void meet()
{
    met = true;
    if (noticeHook())
        noticeHook()();
}

struct ToldBill {
    QString number;
    QString table;
};

// A form settles on the GUI thread; saves may run on others.
std::mutex billsMutex;

QHash<QString, QString> &storedTables()
{
    static QHash<QString, QString> byId;
    return byId;
}

// By ID, and by kind and number: a restore's account is marked against them
// bill by bill, whatever its size.
QHash<QString, ToldBill> &toldBills()
{
    static QHash<QString, ToldBill> byId;
    return byId;
}

QHash<QString, QString> &toldNumbers()
{
    static QHash<QString, QString> idByKindAndNumber;
    return idByKindAndNumber;
}

QString kindAndNumber(const QString &table, const QString &number)
{
    return table + QChar(0x1f) + number;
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
    // The identity table's comment: every restore writes it anew as its
    // rows go in, in their transaction.
    return QStringLiteral("coalesce(obj_description(to_regclass('public.数据库标识'), 'pg_class'), '')");
}

namespace {

// A fresh mark as the comment of `table`, inside the caller's transaction.
QString writeMarkOf(const QSqlDatabase &db, const char *table, const char *setting)
{
    const QString mark = QUuid::createUuid().toString(QUuid::Id128).left(20);
    // COMMENT takes no parameter: the value reaches it bound, through a setting.
    scalar(db, QStringLiteral("select set_config('%1', :mark, true)").arg(QLatin1String(setting)), {{"mark", mark}});
    const QString statement = QStringLiteral("do $$ begin execute format('comment on table public.%1 is %L', "
                                             "current_setting('%2')); end $$")
                                  .arg(QString::fromUtf8(table), QLatin1String(setting));
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw databaseError(db, q.lastError(), statement);
    return mark;
}

} // namespace

QString writeRestoreMark(const QSqlDatabase &db)
{
    return writeMarkOf(db, "数据库标识", "okv.restore_mark");
}

QString newDatabaseIdentity()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QString databaseIdentity(const QSqlDatabase &db)
{
    return scalar(db, QStringLiteral("select min(标识) from %1").arg(identityTable)).toString();
}

bool ensureDatabaseIdentity(const QSqlDatabase &db)
{
    if (!databaseIdentity(db).isEmpty())
        return false;
    execute(db, QStringLiteral("delete from %1").arg(identityTable));
    execute(db, QStringLiteral("insert into %1 (标识) values (:id)").arg(identityTable), {{"id", newDatabaseIdentity()}});
    return true;
}

QString restoreBegunMarkColumn(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return QString();
    return QStringLiteral("coalesce(obj_description(to_regclass('public.数据库版本'), 'pg_class'), '')");
}

QString writeRestoreBegunMark(const QSqlDatabase &db)
{
    return writeMarkOf(db, "数据库版本", "okv.begun_mark");
}

QString restoreUnderWayColumn(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return QString();
    // Its write gate, held exclusively: a transaction that got past its BEGIN
    // finds it let go.
    return QStringLiteral("exists (select 1 from pg_locks where locktype = 'advisory' and granted and mode = 'ExclusiveLock' "
                          "and database = (select oid from pg_database where datname = current_database()) "
                          "and classid = %1 and objid = %2 and objsubid = 2)")
        .arg(restoreLockClass)
        .arg(writeGateKey);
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
        std::lock_guard lock(watchMutex);
        watch() = Watch{};
        throw;
    }
    std::lock_guard lock(watchMutex);
    watch() = Watch{!column.isEmpty(), databaseOf(db), mark};
    met = false;
}

bool watchesRestores(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL || !detail::writesOnlyInTransactions(db))
        return false;
    std::lock_guard lock(watchMutex);
    return watch().on && watch().database == databaseOf(db);
}

namespace {
void noteMarkRead();
} // namespace

void noteRestoreMark(const QSqlDatabase &db, const QString &mark)
{
    noteMarkRead();
    {
        std::lock_guard lock(watchMutex);
        Watch &w = watch();
        if (!w.on || w.database != databaseOf(db) || w.mark == mark)
            return;
        w.mark = mark;
    }
    meet();
}

void noteServerWord(const QSqlDatabase &db)
{
    if (driverOf(db) != Driver::PostgreSQL)
        return;
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    if (!conn)
        return;
    bool restored = false;
    while (PGnotify *n = PQnotifies(conn)) {
        restored = restored || qstrcmp(n->relname, restoreChannel) == 0;
        PQfreemem(n);
    }
    if (restored && watchesRestores(db))
        meet();
}

void noteRestoreMet()
{
    meet();
}

bool restoreMet()
{
    return met;
}

bool takeRestoreMet()
{
    return met.exchange(false);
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

std::function<void(const QString &, const QString &, const QString &)> &toldSavedKeeper()
{
    static std::function<void(const QString &, const QString &, const QString &)> keeper;
    return keeper;
}

void setToldSavedKeeper(std::function<void(const QString &table, const QString &billNo, const QString &billId)> keeper)
{
    std::lock_guard lock(billsMutex);
    toldSavedKeeper() = std::move(keeper);
}

void noteToldSavedBefore(const QString &table, const QString &billNo, const QString &billId)
{
    std::lock_guard lock(billsMutex);
    if (table.isEmpty() || billId.isEmpty())
        return;
    toldBills().insert(billId, ToldBill{billNo, table});
    toldNumbers().insert(kindAndNumber(table, billNo), billId);
}

void noteToldSaved(const QString &billNo, const QString &billId)
{
    std::function<void(const QString &, const QString &, const QString &)> keeper;
    QString table;
    {
        std::lock_guard lock(billsMutex);
        table = storedTables().value(billId);
        if (table.isEmpty() || toldBills().contains(billId))
            return;
        toldBills().insert(billId, ToldBill{billNo, table});
        toldNumbers().insert(kindAndNumber(table, billNo), billId);
        keeper = toldSavedKeeper();
    }
    if (keeper)
        keeper(table, billNo, billId);
}

void forgetToldBills()
{
    std::lock_guard lock(billsMutex);
    toldBills().clear();
    toldNumbers().clear();
    storedTables().clear();
}

bool toldSavedHere(const QString &table, const QString &billId)
{
    std::lock_guard lock(billsMutex);
    const auto it = toldBills().constFind(billId);
    return it != toldBills().cend() && it->table == table;
}

QHash<QString, QString> toldSavedBills()
{
    std::lock_guard lock(billsMutex);
    QHash<QString, QString> tables;
    for (auto it = toldBills().cbegin(); it != toldBills().cend(); ++it)
        tables.insert(it.key(), it->table);
    return tables;
}

bool numberSavedHereSince(const QString &table, const QString &billNo, const QString &billId)
{
    std::lock_guard lock(billsMutex);
    const QString id = toldNumbers().value(kindAndNumber(table, billNo));
    return !id.isEmpty() && id != billId;
}

namespace {

// An action's statements: whether it read outside a transaction, whether its
// mark was read already, and the connection that read.
struct Turn {
    bool posted = false;
    bool read = false;
    bool markRead = false;
    QString connection;
};

Turn &turn()
{
    static Turn t;
    return t;
}

bool onApplicationThread()
{
    const QCoreApplication *app = QCoreApplication::instance();
    return app && QThread::currentThread() == app->thread();
}

void endTurn()
{
    Turn &t = turn();
    const Turn was = t;
    t = Turn{};
    if (!was.read || was.markRead)
        return;
    const QSqlDatabase db = QSqlDatabase::database(was.connection, false);
    if (!db.isOpen() || !watchesRestores(db) || inTransaction(db))
        return;
    PGconn *conn = nativeHandle<PGconn>(db, "pg_conn*");
    // Never over a statement whose rows are still being fetched.
    if (!conn || PQtransactionStatus(conn) != PQTRANS_IDLE)
        return;
    // A mark read while a restore holds the database is not yet the one it
    // leaves: as a BEGIN is refused then, the look learns nothing.
    const QByteArray statement =
        QStringLiteral("select %1, %2").arg(restoreMarkColumn(db), restoreUnderWayColumn(db)).toUtf8();
    const std::unique_ptr<PGresult, void (*)(PGresult *)> r(PQexec(conn, statement.constData()), PQclear);
    // A session lost meanwhile is opened again, and looks, at the next statement.
    if (r && PQresultStatus(r.get()) == PGRES_TUPLES_OK && PQntuples(r.get()) == 1
        && PQgetvalue(r.get(), 0, 1)[0] != 't')
        noteRestoreMark(db, QString::fromLatin1(PQgetvalue(r.get(), 0, 0)));
    noteServerWord(db);
    // What the look itself noted belongs to no action.
    t = Turn{};
}

void postTurnEnd()
{
    Turn &t = turn();
    if (t.posted)
        return;
    t.posted = true;
    QMetaObject::invokeMethod(QCoreApplication::instance(), endTurn, Qt::QueuedConnection);
}

void noteMarkRead()
{
    if (!onApplicationThread())
        return;
    turn().markRead = true;
    postTurnEnd();
}

} // namespace

void noteReadOutsideTransaction(const QSqlDatabase &db)
{
    if (!onApplicationThread() || !watchesRestores(db) || inTransaction(db))
        return;
    Turn &t = turn();
    t.read = true;
    t.connection = db.connectionName();
    postTurnEnd();
}

} // namespace okv
