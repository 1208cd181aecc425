#include "RestoreAccount.h"

#include "platform/db/Database.h"
#include "platform/db/RestoreMark.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>

#include <algorithm>
#include <limits>
#include <mutex>
#include <utility>

namespace okv::restore {

namespace {

const QString accountTable = QStringLiteral("数据恢复单据");

// Every kind of bill with a header of its own: what a clerk would enter again.
// The columns are expressions over the header, the same on both engines.
struct BillKind {
    const char *table;
    const char *kind;
    const char *date;
    const char *partner;
    const char *amount;
};

const BillKind billKinds[] = {
    {"采购订单", "采购订单", "日期", "供应商", "金额合计"},
    {"采购单", "采购单", "日期", "供应商", "金额合计"},
    {"采购入库单", "采购入库单", "开单日期", "供应商", "合计应付"},
    {"采购退货单", "采购退货单", "日期", "供应商", "合计应收"},
    {"销售订单", "销售订单", "日期", "购买单位", "应收款"},
    {"销售单", "销售单", "日期", "购买单位", "应收款"},
    {"销售退货单", "销售退货单", "日期", "退回单位", "应退款"},
    {"货品报损单", "货品报损单", "日期", "报损部门", "金额合计"},
    {"车间领用", "车间领用单", "日期", "领用部门", "金额合计"},
    {"成品入库单", "成品入库单", "日期", "相关单位", "金额合计"},
    {"次品返工单", "次品返工单", "日期", "相关单位", "金额合计"},
    {"借出单", "借出单", "日期", "借出单位", "金额合计"},
    {"归还单", "归还单", "日期", "归还单位", "金额合计"},
    {"赠送单", "赠送单", "日期", "赠送单位", "金额合计"},
    {"调拨单", "车间调拨单", "日期", "coalesce(调出车间, '') || ' → ' || coalesce(调入车间, '')", "金额合计"},
    {"货品调拨单", "货品调拨单", "日期", "coalesce(调出仓位, '') || ' → ' || coalesce(调入仓位, '')", "金额合计"},
    {"盘点单", "盘点单", "日期", "''", "盈亏金额"},
};

QString tableOfKind(const QString &kind)
{
    for (const BillKind &k : billKinds)
        if (kind == QString::fromUtf8(k.kind))
            return QString::fromUtf8(k.table);
    return QString();
}

// The columns an account row takes from a header `h`, as the account's own.
QString accountColumns(const BillKind &k)
{
    return QStringLiteral("coalesce(h.单据编号, '') as 单据编号, coalesce(h.%1, '') as 日期, "
                          "substr(coalesce(%2, ''), 1, 1300) as 往来单位, coalesce(h.%3, 0) as 金额, h.ID as ID")
        .arg(QString::fromUtf8(k.date), QString::fromUtf8(k.partner), QString::fromUtf8(k.amount));
}

QString keptTable(int index)
{
    return QStringLiteral("okv_bills_before_%1").arg(index);
}

// A statement PostgreSQL does not prepare (a table made or dropped, its
// figures taken), with no value in it, run as it stands.
void runAsItStands(const QSqlDatabase &db, const QString &statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement))
        throw databaseError(db, q.lastError(), statement);
}

const QString recordTable = QStringLiteral("数据恢复记录");
const QString begun = QStringLiteral("已开始");
const QString completed = QStringLiteral("已完成");

// A backup whose time is not known is stored as an empty text, never NULL.
QString momentOrEmpty(const QDateTime &moment)
{
    return moment.isValid() ? restoreMoment(moment) : QStringLiteral("");
}

void insertRecord(const QSqlDatabase &db, const QString &tag, const QDateTime &backupOf)
{
    execute(db, QStringLiteral("insert into %1 (恢复时间, 备份时间, 恢复标识, 记录状态) values (:at, :of, :tag, :state)")
                    .arg(recordTable),
            {{"at", restoreMoment(QDateTime::currentDateTime())},
             {"of", momentOrEmpty(backupOf)},
             {"tag", tag},
             {"state", completed}});
}

// The records as a workstation reads them (RestoreAccount.h), oldest first:
// tag, key, restored at, backup of, whether begun only, and whether it is to
// be read now.
QString recordsRead(const QSqlDatabase &db, const QString &where = QString())
{
    const QString mark = restoreMarkColumn(db);
    // SQLite's records are written whole, with the rows that go in.
    const QString readable = mark.isEmpty()
                                 ? QStringLiteral("1 = 1")
                                 : QStringLiteral("(记录状态 <> '%1' or (恢复前标记 <> %2 and not %3))")
                                       .arg(begun, restoreBegunMarkColumn(db), restoreUnderWayColumn(db));
    return QStringLiteral("select 恢复标识, 流水号, 恢复时间, 备份时间, 记录状态 = '%1' from %2 where %3%4 order by 流水号")
        .arg(begun, recordTable, readable, where.isEmpty() ? QString() : QStringLiteral(" and ") + where);
}

// A record written before restores had tags is still one to tell, once.
QString tagOf(const QString &stored, const QString &key, const QString &restoredAt)
{
    return stored.isEmpty() ? QStringLiteral("#%1 %2").arg(key, restoredAt) : stored;
}

TakenBill takenRow(const Sql &q)
{
    TakenBill b;
    b.kind = q.text(0);
    b.table = tableOfKind(b.kind);
    b.number = q.text(1);
    b.date = q.text(2);
    b.partner = q.text(3);
    b.amount = q.value(4).toDouble();
    b.id = q.text(5);
    b.back = q.value(6).toBool();
    b.numberHolder = q.text(7);
    b.approvedOrder = q.text(8);
    return b;
}

// The bills an approval makes (their kinds), each under the ID of the
// order it approved (its table), and an order's state while pending.
const std::pair<const char *, const char *> approvedFrom[] = {{"销售单", "销售订单"}, {"采购单", "采购订单"}};
const QString pendingOrder = QStringLiteral("待审核");

// An account row `a` as read, held against the database as it is now: its
// kind's table holds the bill again, and the bill there that carries its
// number. Each an index lookup, in the statement that reads the row.
QString takenColumnsOf()
{
    QString back = QStringLiteral("case a.单据类别");
    QString holder = QStringLiteral("case a.单据类别");
    for (const BillKind &k : billKinds) {
        const QString kind = QString::fromUtf8(k.kind);
        const QString table = QString::fromUtf8(k.table);
        back += QStringLiteral(" when '%1' then exists (select 1 from %2 h where h.ID = a.ID)").arg(kind, table);
        holder += QStringLiteral(" when '%1' then (select h.ID from %2 h where h.单据编号 = a.单据编号)").arg(kind, table);
    }
    // A bill an approval made shares the ID of the order approved; that
    // order back and pending means the restore undid the approval.
    QString order = QStringLiteral("case a.单据类别");
    for (const auto &[made, approved] : approvedFrom)
        order += QStringLiteral(" when '%1' then (select '%2 ' || o.单据编号 from %2 o where o.ID = a.ID and o.当前状态 = '%3')")
                     .arg(QString::fromUtf8(made), QString::fromUtf8(approved), pendingOrder);
    return QStringLiteral("a.单据类别, a.单据编号, a.日期, a.往来单位, a.金额, a.ID, %1 else 1 = 0 end, %2 end, %3 end")
        .arg(back, holder, order);
}

const QString takenColumns = takenColumnsOf();

qsizetype takenCountOf(const QSqlDatabase &db, const QString &tag)
{
    return scalar(db, QStringLiteral("select count(*) from %1 where 恢复标识 = :tag").arg(accountTable), {{"tag", tag}})
        .toLongLong();
}

void readTaken(const QSqlDatabase &db, Restore &r, qsizetype billsRead)
{
    r.takenCount = takenCountOf(db, r.tag);
    r.taken = billsRead == 0 ? QList<TakenBill>() : takenBills(db, r.tag, 0, billsRead);
}

} // namespace

QString newTag()
{
    return QUuid::createUuid().toString(QUuid::WithoutBraces);
}

QStringList tablesKeptByRestore()
{
    return {recordTable, accountTable, identityTable};
}

QStringList billKindTables()
{
    QStringList tables;
    for (const BillKind &k : billKinds)
        tables << QString::fromUtf8(k.table);
    return tables;
}

void keepBillsBefore(const QSqlDatabase &session)
{
    // Kept past the transaction's end, for the rest of the hold's session,
    // which is new to each restore.
    transact(session, [&] {
        int i = 0;
        for (const BillKind &k : billKinds) {
            runAsItStands(session, QStringLiteral("create temp table %1 as select %2 from %3 h")
                                       .arg(keptTable(i), accountColumns(k), QString::fromUtf8(k.table)));
            // Without figures of its size the planner would look each one up alone.
            runAsItStands(session, QStringLiteral("analyze pg_temp.%1").arg(keptTable(i)));
            ++i;
        }
    });
}

void settleBegunRestores(const QSqlDatabase &session)
{
    transact(session, [&] {
        execute(session, QStringLiteral("delete from %1 where 记录状态 = :begun and 恢复前标记 = %2")
                             .arg(recordTable, restoreBegunMarkColumn(session)),
                {{"begun", begun}});
    });
}

QString beginServerRestore(const QSqlDatabase &session, const QString &tag, const QDateTime &backupOf)
{
    settleBegunRestores(session);
    const QString at = restoreMoment(QDateTime::currentDateTime());
    transact(session, [&] {
        const QString mark = writeRestoreBegunMark(session);
        execute(session, QStringLiteral("insert into %1 (恢复时间, 备份时间, 恢复标识, 记录状态, 恢复前标记) "
                                        "values (:at, :of, :tag, :state, :mark)")
                             .arg(recordTable),
                {{"at", at}, {"of", momentOrEmpty(backupOf)}, {"tag", tag}, {"state", begun}, {"mark", mark}});
    });
    return at;
}

void recordServerRestore(const QSqlDatabase &session, const QString &tag, const QDateTime &backupOf)
{
    transact(session, [&] {
        if (execute(session, QStringLiteral("update %1 set 记录状态 = :done where 恢复标识 = :tag").arg(recordTable),
                    {{"done", completed}, {"tag", tag}})
            == 0)
            insertRecord(session, tag, backupOf);
        int i = 0;
        for (const BillKind &k : billKinds) {
            execute(session, QStringLiteral("insert into %1 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                            "select :tag, :kind, b.单据编号, b.日期, b.往来单位, b.金额, b.ID from pg_temp.%2 b "
                                            "where not exists (select 1 from %3 h where h.ID = b.ID) "
                                            "order by b.日期, b.单据编号")
                                 .arg(accountTable, keptTable(i), QString::fromUtf8(k.table)),
                    {{"tag", tag}, {"kind", QString::fromUtf8(k.kind)}});
            ++i;
        }
        scalar(session, QStringLiteral("select pg_notify('%1', :tag)").arg(QLatin1String(restoreChannel)),
               {{"tag", tag}});
    });
}

void recordFileRestore(const QSqlDatabase &live, const QString &tag, const QDateTime &backupOf,
                       const std::function<void()> &load)
{
    transact(live, [&] {
        int i = 0;
        for (const BillKind &k : billKinds) {
            runAsItStands(live, QStringLiteral("create temp table %1 as select %2 from main.%3 h")
                                    .arg(keptTable(i), accountColumns(k), QString::fromUtf8(k.table)));
            ++i;
        }
        load();
        insertRecord(live, tag, backupOf);
        i = 0;
        for (const BillKind &k : billKinds) {
            execute(live, QStringLiteral("insert into main.%1 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID) "
                                         "select :tag, :kind, b.单据编号, b.日期, b.往来单位, b.金额, b.ID from temp.%2 b "
                                         "where not exists (select 1 from main.%3 h where h.ID = b.ID) "
                                         "order by b.日期, b.单据编号")
                              .arg(accountTable, keptTable(i), QString::fromUtf8(k.table)),
                    {{"tag", tag}, {"kind", QString::fromUtf8(k.kind)}});
            runAsItStands(live, QStringLiteral("drop table temp.%1").arg(keptTable(i)));
            ++i;
        }
    });
}

QStringList restoreTags(const QSqlDatabase &db)
{
    QStringList tags;
    Sql q(db, recordsRead(db));
    q.exec();
    while (q.next())
        tags << tagOf(q.text(0), q.text(1), q.text(2));
    return tags;
}

QList<Restore> restoresNotIn(const QSqlDatabase &db, const QSet<QString> &told, qsizetype billsRead)
{
    QList<Restore> out;
    {
        Sql q(db, recordsRead(db));
        q.exec();
        while (q.next()) {
            Restore r;
            r.tag = tagOf(q.text(0), q.text(1), q.text(2));
            if (told.contains(r.tag))
                continue;
            r.restoredAt = q.text(2);
            r.backupOf = q.text(3);
            r.accountKnown = !q.value(4).toBool();
            out << r;
        }
    }
    for (Restore &r : out)
        if (r.accountKnown)
            readTaken(db, r, billsRead);
    return out;
}

Restore restoreOf(const QSqlDatabase &db, const QString &tag, qsizetype billsRead)
{
    Restore r;
    Sql q(db, QStringLiteral("select 恢复时间, 备份时间, 记录状态 from %1 where 恢复标识 = :tag").arg(recordTable));
    q.exec({{"tag", tag}});
    if (!q.next())
        return r;
    r.tag = tag;
    r.restoredAt = q.text(0);
    r.backupOf = q.text(1);
    r.accountKnown = q.text(2) != begun;
    if (r.accountKnown)
        readTaken(db, r, billsRead);
    return r;
}

QList<TakenBill> takenBills(const QSqlDatabase &db, const QString &tag, qsizetype offset, qsizetype limit)
{
    QList<TakenBill> bills;
    Sql q(db, QStringLiteral("select %1 from %2 a where a.恢复标识 = :tag order by a.流水号 limit :limit offset :offset")
                  .arg(takenColumns, accountTable));
    q.exec({{"tag", tag}, {"limit", limit < 0 ? std::numeric_limits<qint64>::max() : qint64(limit)},
            {"offset", qint64(offset)}});
    while (q.next())
        bills << takenRow(q);
    return bills;
}

QList<TakenBill> takenAmong(const QSqlDatabase &db, const QString &tag, const QStringList &ids)
{
    // Sorted here: ordered by 流水号, SQLite would pass over the restore's
    // whole account by that index rather than look the IDs up by theirs.
    QList<std::pair<qlonglong, TakenBill>> found;
    for (qsizetype from = 0; from < ids.size(); from += 500) {
        const QStringList chunk = ids.mid(from, 500);
        QStringList marks;
        for (qsizetype i = 0; i < chunk.size(); ++i)
            marks << QStringLiteral(":i%1").arg(i);
        Sql q(db, QStringLiteral("select %1, a.流水号 from %2 a where a.恢复标识 = :tag and a.ID in (%3)")
                      .arg(takenColumns, accountTable, marks.join(QLatin1Char(','))));
        q.bind("tag", tag);
        for (qsizetype i = 0; i < chunk.size(); ++i)
            q.bind(QByteArray("i" + QByteArray::number(i)).constData(), chunk.at(i));
        q.exec();
        while (q.next())
            found.append({q.value(9).toLongLong(), takenRow(q)});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TakenBill> bills;
    for (const auto &f : std::as_const(found))
        bills << f.second;
    return bills;
}

} // namespace okv::restore
