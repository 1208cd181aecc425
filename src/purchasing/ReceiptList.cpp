#include "ReceiptList.h"

#include "platform/Database.h"

namespace okv::purchasing {

namespace {

const QString receivedState = QStringLiteral("已入库");
const QString dateColumn = QStringLiteral("开单日期");

// Field names of the master grid, also its titles.
const QStringList &listColumnNames()
{
    static const QStringList names = {
        QStringLiteral("ID"),     QStringLiteral("流水号"),   QStringLiteral("单据编号"), QStringLiteral("开单日期"),
        QStringLiteral("开单人"), QStringLiteral("供应商"),   QStringLiteral("合计应付"), QStringLiteral("实际付款"),
        QStringLiteral("挂账金额"), QStringLiteral("备注"),   QStringLiteral("送货员"),   QStringLiteral("验收员"),
        QStringLiteral("收货员"), QStringLiteral("复核员"),   QStringLiteral("原始编号"), QStringLiteral("是否红冲"),
    };
    return names;
}

} // namespace

QStringList receiptSearchCaptions()
{
    return {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照供应商查询"),
            QStringLiteral("按照开单人查询"), QStringLiteral("按照红冲操作员查询")};
}

billlist::HeaderFilter receiptSearchFilter(ReceiptSearch mode, const QString &text, const QDate &from, const QDate &to)
{
    QString column;
    switch (mode) {
    case ReceiptSearch::All: break;
    case ReceiptSearch::ByBillNo: column = QStringLiteral("单据编号"); break;
    case ReceiptSearch::BySupplier: column = QStringLiteral("供应商"); break;
    case ReceiptSearch::ByClerk: column = QStringLiteral("开单人"); break;
    case ReceiptSearch::ByReversalOperator: column = QStringLiteral("红冲操作员"); break;
    }
    return billlist::HeaderFilter::search(column, text, from, to);
}

ReceiptListModel::ReceiptListModel(const QSqlDatabase &db, QObject *parent)
    : HeaderListModel(db, listColumnNames(), {RcPayable, RcPaid, RcOwed}, RcReversed, parent)
{
}

void ReceiptListModel::fill(const billlist::HeaderFilter &filter)
{
    paged::ListQuery q;
    q.table = receiptTable;
    for (const QString &name : listColumnNames())
        q.columns.append({name, name});
    q.condition = billlist::headerCondition(database(), receivedState, filter, dateColumn);
    // The receipt table's list index has this order.
    q.order = billlist::newestFirst(dateColumn);
    q.totals = {RcBillNo,
                QStringLiteral("合计:"),
                {{RcPayable, QStringLiteral("合计应付")}, {RcPaid, QStringLiteral("实际付款")}, {RcOwed, QStringLiteral("挂账金额")}}};
    PagedListModel::fill(q);
}

ReceiptLinesModel::ReceiptLinesModel(const QSqlDatabase &db, QObject *parent)
    : StoredLinesModel(db, billlist::postedLineFields(), parent)
{
}

void ReceiptLinesModel::fill(const QString &billId)
{
    fillFrom(receiptLineTable, billId);
}

int deleteReceiptHeader(const QSqlDatabase &db, qlonglong key, const QString &billId)
{
    Transaction tx(db);
    const int n = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(receiptTable),
                          {{"k", key}, {"id", billId}});
    tx.commit();
    return n;
}

std::optional<ReceiptState> storedReceiptState(const QSqlDatabase &db, qlonglong key)
{
    Sql q(db, QStringLiteral("select 是否红冲, 备注 from %1 where 流水号 = :k").arg(receiptTable));
    q.exec({{"k", key}});
    if (!q.next())
        return std::nullopt;
    return ReceiptState{q.value(0).toInt() != 0, q.value(1).toString()};
}

workbook::Table receiptHeadersExport(const ReceiptListModel &list)
{
    return billlist::headersExportTable(list, {{RcBillNo, false, 15}, {RcDate, false, 15}, {RcClerk},
                                               {RcSupplier, false, 15}, {RcPayable, true}, {RcPaid, true},
                                               {RcOwed, true}, {RcRemark, false, 20}, {RcDeliverer}, {RcInspector},
                                               {RcReceiver}, {RcChecker}, {RcOriginalNo}});
}

workbook::Table receiptLinesExport(const ReceiptLinesModel &lines)
{
    return billlist::linesExportTable(lines, billlist::LnNo);
}

} // namespace okv::purchasing
