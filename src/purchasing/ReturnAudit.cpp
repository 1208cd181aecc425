/*
 * Reads what the return audit window shows: the pending returns, the lines of one return and
 * whether a return is still pending. A search mode becomes a HeaderFilter, and PendingReturnList
 * turns that into a paged query which always carries the pending state. Nothing here writes or
 * locks.
 */
#include "ReturnAudit.h"

#include "PurchaseReturns.h"
#include "platform/db/Database.h"

namespace okv::purchasing {

namespace {

const QString pendingState = QStringLiteral("待审核");

// Field names of the pending list, also its titles.
const QStringList &listColumnNames()
{
    // The order is that of PendingReturnColumn, by which the cells are addressed; a name added or
    // moved here needs the same change there.
    static const QStringList names = {
        QStringLiteral("ID"),       QStringLiteral("流水号"), QStringLiteral("单据编号"), QStringLiteral("日期"),
        QStringLiteral("供应商"),   QStringLiteral("经办人"), QStringLiteral("合计应收"), QStringLiteral("供应商编号"),
        QStringLiteral("开票员"),   QStringLiteral("负责人"), QStringLiteral("送货员"),   QStringLiteral("发货员"),
        QStringLiteral("复核员"),   QStringLiteral("备注"),   QStringLiteral("实际收款"), QStringLiteral("挂账金额"),
    };
    return names;
}

} // namespace

QStringList pendingReturnSearchCaptions()
{
    // One caption per PendingReturnSearch value, in the enum's order, since the box position
    // stands for the mode.
    return {QStringLiteral("显示全部"), QStringLiteral("按照单据编号查询"), QStringLiteral("按照供应商查询"),
            QStringLiteral("按照经办人查询")};
}

billlist::HeaderFilter pendingReturnSearchFilter(PendingReturnSearch mode, const QString &text, const QDate &from, const QDate &to)
{
    // Stays empty for All, which leaves the search without a text column.
    QString column;
    switch (mode) {
    case PendingReturnSearch::All: break;
    case PendingReturnSearch::ByBillNo: column = QStringLiteral("单据编号"); break;
    case PendingReturnSearch::BySupplier: column = QStringLiteral("供应商"); break;
    case PendingReturnSearch::ByClerk: column = QStringLiteral("经办人"); break;
    }
    return billlist::HeaderFilter::search(column, text, from, to);
}

// The three columns named here are the amounts: total, received and owed.
PendingReturnList::PendingReturnList(const QSqlDatabase &db, QObject *parent)
    : HeaderListModel(db, listColumnNames(), {PrTotal, PrPaid, PrOwed}, -1, parent)
{
}

void PendingReturnList::fill(const billlist::HeaderFilter &filter)
{
    // The return table's list index has this order.
    PagedListModel::fill(listQuery(filter, billlist::newestFirst()));
}

void PendingReturnList::fillByEntry()
{
    // Sorted by 流水号 instead of the date, so a return dated back keeps its place by entry.
    PagedListModel::fill(listQuery(billlist::HeaderFilter::opening(), {{QStringLiteral("流水号"), false, false}}));
}

// Shared by both fills, which differ only in filter and order; the pending state is put into the
// condition here, so neither can leave it out.
paged::ListQuery PendingReturnList::listQuery(const billlist::HeaderFilter &filter, const QList<paged::SortKey> &order) const
{
    paged::ListQuery q;
    q.table = returnTable;
    // Each name serves twice, as the field read and as the title shown.
    for (const QString &name : listColumnNames())
        q.columns.append({name, name});
    q.condition = billlist::headerCondition(database(), pendingState, filter);
    q.order = order;
    q.totals.shown = false;
    return q;
}

// The fields must keep the order of ReturnLineColumn: rowOfKey finds the key through RlKey, the
// second place.
ReturnLinesModel::ReturnLinesModel(const QSqlDatabase &db, QObject *parent)
    : StoredLinesModel(db,
                       billlist::lineFields({QStringLiteral("ID"), QStringLiteral("流水号"), QStringLiteral("编号"),
                                             QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                                             QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                             QStringLiteral("仓位"), QStringLiteral("供应商"), QStringLiteral("类别"),
                                             QStringLiteral("辅助数量"), QStringLiteral("辅助单位"),
                                             QStringLiteral("换算比率")}),
                       parent)
{
}

void ReturnLinesModel::fill(const QString &billId)
{
    fillFrom(returnLineTable, billId);
}

int ReturnLinesModel::rowOfKey(const QString &rowKey) const
{
    // Looks through the rows from the top and compares the keys as text, so the key must be
    // written just as the model shows it.
    for (int r = 0; r < rowCount(); ++r)
        if (data(index(r, RlKey)).toString() == rowKey)
            return r;
    return -1;
}

bool returnPending(const QSqlDatabase &db, const QString &billId)
{
    // Read without a lock, so the answer can be outdated a moment later. It suits a check before
    // asking the user; the writing functions test the state again under lock.
    return scalar(db, QStringLiteral("select 当前状态 from %1 where ID = :id").arg(returnTable), {{"id", billId}}).toString()
        == pendingState;
}

} // namespace okv::purchasing
