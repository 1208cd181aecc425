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
    bool approved = true; // has a 当前状态 an approval or a cancel may change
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
    {"盘点单", "盘点单", "日期", "''", "盈亏金额", false},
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

// The same with the bill's state, as kept before a restore.
QString keptColumns(const BillKind &k)
{
    return accountColumns(k)
           + (k.approved ? QStringLiteral(", coalesce(h.当前状态, '') as 状态") : QStringLiteral(", '' as 状态"));
}

QString keptTable(int index)
{
    return QStringLiteral("okv_bills_before_%1").arg(index);
}

const QString pendingState = QStringLiteral("待审核");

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

// The bills an approval makes (their kinds), each under the ID of the
// order it approved (its table), and an order's state while pending.
const std::pair<const char *, const char *> approvedFrom[] = {{"销售单", "销售订单"}, {"采购单", "采购订单"}};

// Tag lists bound as :<prefix>0, :<prefix>1 …
QString tagMarks(const char *prefix, const QStringList &tags)
{
    QStringList marks;
    for (qsizetype i = 0; i < tags.size(); ++i)
        marks << QStringLiteral(":%1%2").arg(QLatin1String(prefix)).arg(i);
    return marks.join(QLatin1Char(','));
}

void bindTags(Sql &q, const char *prefix, const QStringList &tags)
{
    for (qsizetype i = 0; i < tags.size(); ++i)
        q.bind(QByteArray(prefix + QByteArray::number(i)).constData(), tags.at(i));
}

// How an account row `a` of restore r is read, held against the database as
// it is now, each an index lookup: its kind's table holds the bill again;
// the bill there that carries its number; the order pending again whose
// approval made it; what the restore did to it; the order taken beside it
// whose approval made it, gone too; pending now; and taken by a restore told
// here before (bound as :t0 …).
QString takenColumnsOf(const Restore &r)
{
    QString back = QStringLiteral("case a.单据类别");
    QString holder = QStringLiteral("case a.单据类别");
    QString pending = QStringLiteral("case a.单据类别");
    for (const BillKind &k : billKinds) {
        const QString kind = QString::fromUtf8(k.kind);
        const QString table = QString::fromUtf8(k.table);
        back += QStringLiteral(" when '%1' then exists (select 1 from %2 h where h.ID = a.ID)").arg(kind, table);
        holder += QStringLiteral(" when '%1' then (select h.ID from %2 h where h.单据编号 = a.单据编号)").arg(kind, table);
        if (k.approved)
            pending += QStringLiteral(" when '%1' then exists (select 1 from %2 h where h.ID = a.ID and h.当前状态 = '%3')")
                           .arg(kind, table, pendingState);
    }
    // A bill an approval made shares the ID of the order approved; that
    // order back and pending means the restore undid the approval; taken
    // beside it and gone, the order is what is entered again.
    QString order = QStringLiteral("case a.单据类别");
    QString beside = QStringLiteral("case a.单据类别");
    for (const auto &[made, approved] : approvedFrom) {
        const QString m = QString::fromUtf8(made), o = QString::fromUtf8(approved);
        order += QStringLiteral(" when '%1' then (select '%2 ' || o.单据编号 from %2 o where o.ID = a.ID and o.当前状态 = '%3')")
                     .arg(m, o, pendingState);
        beside += QStringLiteral(" when '%1' then (select min('%2 ' || o.单据编号) from %3 o where o.恢复标识 = a.恢复标识 "
                                 "and o.ID = a.ID and o.单据类别 = '%2' and o.变化 = '%4' "
                                 "and not exists (select 1 from %2 x where x.ID = o.ID))")
                      .arg(m, o, accountTable, takenChange);
    }
    const QString earlier = r.toldBefore.isEmpty()
                                ? QStringLiteral("1 = 0")
                                : QStringLiteral("exists (select 1 from %1 t where t.恢复标识 in (%2) and t.ID = a.ID "
                                                 "and t.单据类别 = a.单据类别 and t.变化 = '%3')")
                                      .arg(accountTable, tagMarks("t", r.toldBefore), takenChange);
    return QStringLiteral("a.单据类别 as c0, a.单据编号 as c1, a.日期 as c2, a.往来单位 as c3, a.金额 as c4, a.ID as c5, "
                          "%1 else 1 = 0 end as c6, %2 end as c7, %3 end as c8, a.变化 as c9, %4 end as c10, "
                          "%5 else 1 = 0 end as c11, %6 as c12")
        .arg(back, holder, order, beside, pending, earlier);
}
// Then the row's key.
constexpr int keyColumn = 13;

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
    b.change = q.text(9);
    b.orderTakenBeside = q.text(10);
    b.pendingNow = q.value(11).toBool();
    return b;
}

// Each bill once: a row of r is told under a newer restore told with it
// that took it or turned it back (one that brought it back leaves it r's,
// to be told back), bound as :n0 ….
QString toldUnderR(const Restore &r)
{
    if (r.newer.isEmpty())
        return QStringLiteral("1 = 1");
    return QStringLiteral("not exists (select 1 from %1 n where n.恢复标识 in (%2) and n.ID = a.ID and n.单据类别 = a.单据类别 "
                          "and (n.变化 <> '%3' or a.变化 = '%3'))")
        .arg(accountTable, tagMarks("n", r.newer), broughtBackChange);
}

// The rows of `which`, over the columns of takenColumnsOf (as `c<i>`).
QString whichRows(Told which)
{
    const QString taken = QStringLiteral("c9 = '%1'").arg(takenChange);
    switch (which) {
    case Told::Taken:
        return taken;
    case Told::Gone:
        return taken + QStringLiteral(" and not c6");
    case Told::Back:
        return taken + QStringLiteral(" and c6");
    case Told::Pending:
        return QStringLiteral("c9 = '%1' and c11").arg(pendingChange);
    case Told::Returned:
        return QStringLiteral("c9 = '%1' and c6 and c12").arg(broughtBackChange);
    case Told::All:
        break;
    }
    return QStringLiteral("(%1 or c9 = '%2' and c11 or c9 = '%3' and c6 and c12)").arg(taken, pendingChange, broughtBackChange);
}

// r's rows as told, each column named c<i>, then the row's key; `where`
// over the account row `a`, `which` over the columns.
QString toldRows(const Restore &r, const QString &where, Told which)
{
    return QStringLiteral("select * from (select %1, a.流水号 as k from %2 a where a.恢复标识 = :tag and %3%4) s where %5")
        .arg(takenColumnsOf(r), accountTable, toldUnderR(r), where.isEmpty() ? QString() : QStringLiteral(" and ") + where,
             whichRows(which));
}

Sql &bindRestore(Sql &q, const Restore &r)
{
    q.bind("tag", r.tag);
    bindTags(q, "n", r.newer);
    bindTags(q, "t", r.toldBefore);
    return q;
}

qint64 limitOf(qsizetype limit)
{
    return limit < 0 ? std::numeric_limits<qint64>::max() : qint64(limit);
}

void readTaken(const QSqlDatabase &db, Restore &r, qsizetype billsRead)
{
    countBills(db, r);
    r.taken = billsRead == 0 ? QList<TakenBill>() : billsOf(db, r, Told::Taken, 0, billsRead);
}

// The kept bills `kept` (a schema-qualified temp table of kind `k`) held
// against the live table once the backup is in, in the caller's
// transaction: those gone are taken; those there again whose approval (or
// cancel) is undone are turned back to pending; and those present now that
// were not before and that an earlier restore took are brought back.
void writeAccount(const QSqlDatabase &db, const QString &tag, const BillKind &k, const QString &kept,
                  const QString &live, const QString &account)
{
    const QString table = live + QString::fromUtf8(k.table);
    const Binds binds{{"tag", tag}, {"kind", QString::fromUtf8(k.kind)}};
    execute(db, QStringLiteral("insert into %1 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID, 变化) "
                               "select :tag, :kind, b.单据编号, b.日期, b.往来单位, b.金额, b.ID, '%4' from %2 b "
                               "where not exists (select 1 from %3 h where h.ID = b.ID) "
                               "order by b.日期, b.单据编号")
                    .arg(account, kept, table, takenChange),
            binds);
    if (k.approved)
        execute(db, QStringLiteral("insert into %1 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID, 变化) "
                                   "select :tag, :kind, b.单据编号, b.日期, b.往来单位, b.金额, b.ID, '%4' from %2 b "
                                   "join %3 h on h.ID = b.ID where b.状态 <> '%5' and h.当前状态 = '%5' "
                                   "order by b.日期, b.单据编号")
                        .arg(account, kept, table, pendingChange, pendingState),
                binds);
    execute(db, QStringLiteral("insert into %1 (恢复标识, 单据类别, 单据编号, 日期, 往来单位, 金额, ID, 变化) "
                               "select :tag, :kind, %5, '%4' from %3 h "
                               "where not exists (select 1 from %2 b where b.ID = h.ID) "
                               "and exists (select 1 from %1 t where t.ID = h.ID and t.单据类别 = :kind and t.变化 = '%6') "
                               "order by 4, 3")
                    .arg(account, kept, table, broughtBackChange, accountColumns(k), takenChange),
            binds);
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
                                       .arg(keptTable(i), keptColumns(k), QString::fromUtf8(k.table)));
            runAsItStands(session, QStringLiteral("create index %1_id on pg_temp.%1 (ID)").arg(keptTable(i)));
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
        for (const BillKind &k : billKinds)
            writeAccount(session, tag, k, QStringLiteral("pg_temp.") + keptTable(i++), QString(), accountTable);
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
                                    .arg(keptTable(i), keptColumns(k), QString::fromUtf8(k.table)));
            runAsItStands(live, QStringLiteral("create index temp.%1_id on %1 (ID)").arg(keptTable(i)));
            ++i;
        }
        load();
        insertRecord(live, tag, backupOf);
        i = 0;
        for (const BillKind &k : billKinds) {
            writeAccount(live, tag, k, QStringLiteral("temp.") + keptTable(i), QStringLiteral("main."),
                         QStringLiteral("main.") + accountTable);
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
    QStringList toldBefore(told.cbegin(), told.cend());
    toldBefore.sort();
    for (qsizetype i = 0; i < out.size(); ++i) {
        Restore &r = out[i];
        for (qsizetype j = i + 1; j < out.size(); ++j)
            r.newer << out.at(j).tag;
        r.toldBefore = toldBefore;
        if (r.accountKnown)
            readTaken(db, r, billsRead);
    }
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

void countBills(const QSqlDatabase &db, Restore &r)
{
    const QString taken = QStringLiteral("c9 = '%1'").arg(takenChange);
    Sql q(db, QStringLiteral("select coalesce(sum(case when %1 and not c6 then 1 else 0 end), 0), "
                             "coalesce(sum(case when %1 and not c6 and c10 is not null then 1 else 0 end), 0), "
                             "coalesce(sum(case when %1 and c6 then 1 else 0 end), 0), "
                             "coalesce(sum(case when %2 then 1 else 0 end), 0), "
                             "coalesce(sum(case when %3 then 1 else 0 end), 0) from (%4) u")
                  .arg(taken, whichRows(Told::Pending), whichRows(Told::Returned),
                       toldRows(r, QString(), Told::All)));
    bindRestore(q, r).exec();
    if (!q.next())
        return;
    r.goneCount = q.value(0).toLongLong();
    r.orderMadeCount = q.value(1).toLongLong();
    r.backCount = q.value(2).toLongLong();
    r.pendingCount = q.value(3).toLongLong();
    r.returnedCount = q.value(4).toLongLong();
    r.takenCount = r.goneCount + r.backCount + r.pendingCount + r.returnedCount;
}

QList<TakenBill> billsOf(const QSqlDatabase &db, const Restore &r, Told which, qsizetype offset, qsizetype limit)
{
    QList<TakenBill> bills;
    Sql q(db, toldRows(r, QString(), which) + QStringLiteral(" order by k limit :limit offset :offset"));
    bindRestore(q, r);
    q.exec({{"limit", limitOf(limit)}, {"offset", qint64(offset)}});
    while (q.next())
        bills << takenRow(q);
    return bills;
}

QList<TakenBill> takenBills(const QSqlDatabase &db, const QString &tag, qsizetype offset, qsizetype limit)
{
    Restore r;
    r.tag = tag;
    return billsOf(db, r, Told::Taken, offset, limit);
}

QList<TakenBill> takenAmong(const QSqlDatabase &db, const QString &tag, const QStringList &ids)
{
    Restore r;
    r.tag = tag;
    return takenAmong(db, r, ids);
}

QList<TakenBill> takenAmong(const QSqlDatabase &db, const Restore &r, const QStringList &ids)
{
    // Sorted here: ordered by 流水号, SQLite would pass over the restore's
    // whole account by that index rather than look the IDs up by theirs.
    QList<std::pair<qlonglong, TakenBill>> found;
    for (qsizetype from = 0; from < ids.size(); from += 500) {
        const QStringList chunk = ids.mid(from, 500);
        Sql q(db, toldRows(r, QStringLiteral("a.ID in (%1)").arg(tagMarks("i", chunk)), Told::All));
        bindRestore(q, r);
        bindTags(q, "i", chunk);
        q.exec();
        while (q.next())
            found.append({q.value(keyColumn).toLongLong(), takenRow(q)});
    }
    std::sort(found.begin(), found.end(), [](const auto &a, const auto &b) { return a.first < b.first; });
    QList<TakenBill> bills;
    for (const auto &f : std::as_const(found))
        bills << f.second;
    return bills;
}

} // namespace okv::restore
