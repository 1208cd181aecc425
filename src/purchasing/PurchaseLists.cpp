/*
 * Feeds the header and line grids of two purchase lists from whichever tables a PurchaseListKind
 * names. A search mode, its text and a date range become a HeaderFilter, which the header model
 * turns into a paged query; the lines model then loads by a bill's ID. The totals row and the
 * exports address columns by enum index, so the name lists here have to keep the order of the
 * enums in the header. The delete works on the database alone and touches no model.
 */
#include "PurchaseLists.h"

#include "PurchaseOrders.h"

namespace okv::purchasing {

namespace {

const QString approvedState = QStringLiteral("已审核");

// Field names of the master grid, also its titles.
const QStringList &listColumnNames()
{
    // The position of a name is its PurchaseListColumn value: 单据编号 is 2 (PlBillNo), 金额合计 is 6
    // (PlTotal). A name inserted here without its enumerator shifts the totals and the export.
    static const QStringList names = {QStringLiteral("ID"),     QStringLiteral("流水号"), QStringLiteral("单据编号"),
                                      QStringLiteral("日期"),   QStringLiteral("负责人"), QStringLiteral("供应商"),
                                      QStringLiteral("金额合计"), QStringLiteral("备注")};
    return names;
}

} // namespace

const PurchaseListKind &orderListKind()
{
    // A function-local static, because both models keep only a reference to their kind; a
    // temporary kind would leave them dangling.
    static const PurchaseListKind k{QStringLiteral("采购订货单"), orderTable, orderLineTable,
                                    QStringLiteral("采购订单明细"), true, QString(), PurchasePrint::OrderList, 14};
    return k;
}

const PurchaseListKind &billListKind()
{
    static const PurchaseListKind k{QStringLiteral("采购单"), purchaseBillTable, purchaseBillLineTable,
                                    QStringLiteral("采购明细"), false, QStringLiteral("采购单"), PurchasePrint::BillList, 15};
    return k;
}

QStringList listSearchCaptions()
{
    return {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照供应商查询"),
            QStringLiteral("按照负责人查询")};
}

billlist::HeaderFilter listSearchFilter(ListSearch mode, const QString &text, const QDate &from, const QDate &to)
{
    QString column;
    switch (mode) {
    // The column stays empty here, and that alone tells search() there is no text condition, even
    // though the text is still passed on.
    case ListSearch::All: break;
    case ListSearch::ByBillNo: column = QStringLiteral("单据编号"); break;
    case ListSearch::BySupplier: column = QStringLiteral("供应商"); break;
    case ListSearch::ByManager: column = QStringLiteral("负责人"); break;
    }
    return billlist::HeaderFilter::search(column, text, from, to);
}

PurchaseListModel::PurchaseListModel(const QSqlDatabase &db, const PurchaseListKind &kind, QObject *parent)
    : HeaderListModel(db, listColumnNames(), {PlTotal}, -1, parent), m_kind(kind)
{
}

void PurchaseListModel::fill(const billlist::HeaderFilter &filter)
{
    paged::ListQuery q;
    q.table = m_kind.headerTable;
    for (const QString &name : listColumnNames())
        q.columns.append({name, name});
    q.condition = billlist::headerCondition(database(), approvedState, filter);
    // Newest first; the header table's list index has this order.
    q.order = billlist::newestFirst();
    q.totals = {PlBillNo, QStringLiteral("合计:"), {{PlTotal, QStringLiteral("金额合计")}}};
    PagedListModel::fill(q);
}

namespace {

QList<billlist::LineField> lineFields(bool hasRatio)
{
    using billlist::FieldKind;
    // In PurchaseLineColumn order, 流水号 at 0 to 类别 at 14.
    QList<billlist::LineField> f = {
        {QStringLiteral("流水号"), FieldKind::Key}, {QStringLiteral("ID")}, {QStringLiteral("编号")},
        {QStringLiteral("名称")}, {QStringLiteral("规格")}, {QStringLiteral("单位")},
        {QStringLiteral("数量"), FieldKind::Number}, {QStringLiteral("单价"), FieldKind::Number},
        {QStringLiteral("金额"), FieldKind::Number}, {QStringLiteral("辅助数量"), FieldKind::Number},
        {QStringLiteral("辅助单位")}, {QStringLiteral("供应商")}, {QStringLiteral("条码")}, {QStringLiteral("仓位")},
        {QStringLiteral("类别")}};
    // Appended last, at index 15 (PnRatio), so the other indexes are the same for both kinds.
    if (hasRatio)
        f.append({QStringLiteral("换算比率"), FieldKind::Number});
    return f;
}

} // namespace

PurchaseLinesModel::PurchaseLinesModel(const QSqlDatabase &db, const PurchaseListKind &kind, QObject *parent)
    : StoredLinesModel(db, lineFields(kind.hasRatio), parent), m_kind(kind)
{
}

void PurchaseLinesModel::fill(const QString &billId)
{
    fillFrom(m_kind.lineTable, billId);
}

int deletePurchaseHeader(const QSqlDatabase &db, const PurchaseListKind &kind, qlonglong key, const QString &billId)
{
    Transaction tx(db);
    // Both values must match one row, so a key paired with another bill's ID deletes nothing and 0
    // is returned. The table name is inserted as text because SQL cannot bind it as a parameter.
    const int n = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(kind.headerTable),
                          {{"k", key}, {"id", billId}});
    tx.commit();
    return n;
}

workbook::Table purchaseHeadersExport(const PurchaseListModel &list)
{
    return billlist::headersExportTable(list, {{PlBillNo, false, 15}, {PlDate, false, 15}, {PlManager},
                                               {PlSupplier, false, 15}, {PlTotal, true}, {PlRemark, false, 20}});
}

workbook::Table purchaseLinesExport(const PurchaseLinesModel &lines)
{
    // Starting at PnNo leaves out the two hidden columns before it, 流水号 and ID.
    return billlist::linesExportTable(lines, PnNo);
}

} // namespace okv::purchasing
