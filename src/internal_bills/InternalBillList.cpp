/*
 * Backs the bill list window: it maps each kind's header columns to one common set of grid fields,
 * turns a search into a HeaderFilter and feeds the paged header model and the lines model. Table
 * names come from kindInfo, field aliases from listKinds, so a kind must be known to both before a
 * query is built. A reprint reads the stored header row, sums the lines and passes the result to
 * the same report builder that the entry form uses. Unknown kinds end in a DbError, except in the
 * look-ups and searchFilter, which return an empty or reduced result.
 */
#include "InternalBillList.h"

#include "GoodsPicker.h"
#include "InternalBills.h"
#include "platform/db/Dialect.h"


namespace okv::internal {

using okv::picker::numberText;
using okv::billlist::shownNumber;

namespace {

const QString postedState = QStringLiteral("已审核");
const QString totalsLabel = QStringLiteral("合计");

// Without a second argument the field carries the name of its table column: f("日期") gives {日期,
// 日期}, while f("开单员", "经办人") shows column 经办人 under the name 开单员.
std::pair<QString, QString> f(const char *name, const char *column = nullptr)
{
    const QString n = QString::fromUtf8(name);
    return {n, column ? QString::fromUtf8(column) : n};
}

// Entries must stay in kind order without gaps, because listKind takes the entry at index kind -
// 1.
const QList<ListKind> &listKinds()
{
    static const QList<ListKind> kinds = {
        {1, QStringLiteral("车间领用单"), QStringLiteral("车间领用单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员", "经办人"), f("相关单位", "领用部门"),
          f("金额合计"), f("摘要"), f("部门经理"), f("单位编号", "部门编号"), f("领用员"), f("发货员"),
          f("复核员"), f("是否红冲")}},
        {2, QStringLiteral("成品入库单"), QStringLiteral("成品入库单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位"), f("金额合计"), f("摘要"),
          f("部门经理"), f("单位编号"), f("送货员"), f("复核员"), f("是否红冲")}},
        {3, QStringLiteral("次品返工单"), QStringLiteral("次品返工单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位"), f("金额合计"), f("摘要"),
          f("部门经理"), f("单位编号"), f("送货员"), f("复核员"), f("是否红冲")}},
        {4, QStringLiteral("货品报损单"), QStringLiteral("货品报损单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位", "报损部门"), f("金额合计"),
          f("摘要"), f("部门经理"), f("单位编号", "部门编号"), f("财务"), f("复核员"), f("是否红冲")}},
        {5, QStringLiteral("借出单"), QStringLiteral("货品借出单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位", "借出单位"), f("金额合计"),
          f("摘要"), f("单位编号"), f("借出员"), f("发货员"), f("开票员"), f("复核员"), f("是否红冲")}},
        {6, QStringLiteral("归还单"), QStringLiteral("货品归还单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位", "归还单位"), f("金额合计"),
          f("摘要"), f("单位编号"), f("归还员"), f("发货员"), f("开票员"), f("复核员"), f("是否红冲")}},
        {7, QStringLiteral("赠送单"), QStringLiteral("公司赠送单"),
         {f("ID"), f("流水号"), f("单据编号"), f("日期"), f("开单员"), f("相关单位", "赠送单位"), f("金额合计"),
          f("摘要"), f("单位编号"), f("送货员"), f("发货员"), f("开票员"), f("复核员"), f("是否红冲")}},
    };
    return kinds;
}

// Checks both tables of kinds, so callers may dereference kindInfo(kind) afterwards without a null
// test of their own.
const ListKind &requireKind(int kind)
{
    const ListKind *k = listKind(kind);
    if (!k || !kindInfo(kind))
        throw DbError(QStringLiteral("未知的单据类别 %1").arg(kind));
    return *k;
}

} // namespace

// The order must match enum ListColumn entry by entry, since the model is addressed by those
// numbers: LcTotal is 7 and 金额合计 stands at index 7. A new column has to be added at the same place
// in both.
const QStringList &listColumnNames()
{
    static const QStringList names = {
        QStringLiteral("ID"),     QStringLiteral("流水号"),   QStringLiteral("单据编号"), QStringLiteral("日期"),
        QStringLiteral("开单员"), QStringLiteral("相关单位"), QStringLiteral("单位编号"), QStringLiteral("金额合计"),
        QStringLiteral("摘要"),   QStringLiteral("送货员"),   QStringLiteral("收货员"),   QStringLiteral("复核员"),
        QStringLiteral("部门经理"), QStringLiteral("领用员"), QStringLiteral("财务"),     QStringLiteral("借出员"),
        QStringLiteral("归还员"), QStringLiteral("是否红冲"),
    };
    return names;
}

bool ListKind::hasField(const QString &name) const
{
    return !columnOf(name).isEmpty();
}

// Translates a grid field into the kind's real column: for kind 4, 相关单位 gives 报损部门. The empty
// result for an unlisted field is what hasField tests.
QString ListKind::columnOf(const QString &name) const
{
    for (const auto &[field, column] : fields)
        if (field == name)
            return column;
    return QString();
}

const ListKind *listKind(int kind)
{
    if (kind < 1 || kind > listKinds().size())
        return nullptr;
    return &listKinds().at(kind - 1);
}

QStringList searchModeCaptions()
{
    return {QStringLiteral("显示全部"), QStringLiteral("按单据编号查询"), QStringLiteral("按照相关单位查询"),
            QStringLiteral("按照开单人查询"), QStringLiteral("按照红冲操作员查询")};
}

// Starts from the plain date range and adds a column and text only when there is something to look
// for. Party and Creator go through columnOf because those columns differ by kind: a Creator
// search on kind 1 compares 经办人, on kind 2 开单员. The other two columns are named directly. An
// unknown kind gets the date range alone rather than an error.
HeaderFilter searchFilter(int kind, SearchMode mode, const QString &text, const QDate &from, const QDate &to)
{
    HeaderFilter h = HeaderFilter::dates(from, to);
    const ListKind *k = listKind(kind);
    if (text.isEmpty() || !k)
        return h;
    switch (mode) {
    case SearchMode::ShowAll:
        return h;
    case SearchMode::BillNo:
        h.column = QStringLiteral("单据编号");
        break;
    case SearchMode::Party:
        h.column = k->columnOf(QStringLiteral("相关单位"));
        break;
    case SearchMode::Creator:
        h.column = k->columnOf(QStringLiteral("开单员"));
        break;
    case SearchMode::ReversalOperator:
        h.column = QStringLiteral("红冲操作员");
        break;
    }
    h.text = text;
    return h;
}

// ---------------------------------------------------------------------------

BillListModel::BillListModel(const QSqlDatabase &db, QObject *parent)
    : HeaderListModel(db, listColumnNames(), {LcTotal}, LcReversed, parent)
{
}

void BillListModel::fill(int kind, const HeaderFilter &filter)
{
    m_kind = kind;
    const ListKind *k = listKind(kind);
    // The model is closed before the throw so that rows of the previously shown kind don't stay
    // behind under the new m_kind.
    if (!k || !kindInfo(kind)) {
        close();
        throw DbError(QStringLiteral("未知的单据类别 %1").arg(kind));
    }
    okv::paged::ListQuery q;
    q.table = kindInfo(kind)->headerTable;
    // Every grid column is passed, including those the kind lacks, whose column name is then
    // empty; leaving them out would shift the later columns away from their ListColumn numbers.
    for (const QString &name : listColumnNames())
        q.columns.append({name, k->columnOf(name)});
    q.condition = okv::billlist::headerCondition(database(), postedState, filter);
    // Newest first, bills without a date last; the header table's list index
    // has this order.
    q.order = okv::billlist::newestFirst();
    q.totals = {LcBillNo, totalsLabel, {{LcTotal, QStringLiteral("金额合计")}}};
    PagedListModel::fill(q);
}

// ---------------------------------------------------------------------------

BillLinesModel::BillLinesModel(const QSqlDatabase &db, QObject *parent) : StoredLinesModel(db, okv::billlist::postedLineFields(), parent)
{
}

void BillLinesModel::fill(int kind, const QString &billId)
{
    // An empty ID is a valid request to clear the grid, so the kind is checked only when there is
    // a bill to read. The conditional on the next line relies on this: kindInfo is dereferenced
    // only after requireKind has passed.
    if (!billId.isEmpty())
        requireKind(kind);
    fillFrom(billId.isEmpty() ? QString() : kindInfo(kind)->lineTable, billId);
}

// ---------------------------------------------------------------------------

int deleteBillHeader(const QSqlDatabase &db, int kind, qlonglong key, const QString &billId)
{
    requireKind(kind);
    Transaction tx(db);
    // Both 流水号 and ID must match, so a key paired with another bill's ID deletes nothing and
    // returns 0. The table name is put into the text because SQL can't bind identifiers; it comes
    // from kindInfo, and the values are bound.
    const int n = execute(db, QStringLiteral("delete from %1 where 流水号 = :k and ID = :id").arg(kindInfo(kind)->headerTable),
                          {{"k", key}, {"id", billId}});
    tx.commit();
    return n;
}

okv::workbook::Table headersExportTable(const BillListModel &list)
{
    return okv::billlist::headersExportTable(list, {{LcBillNo, false, 15}, {LcDate, false, 15}, {LcClerk},
                                                    {LcParty, false, 15}, {LcPartyCode}, {LcTotal, true, 20},
                                                    {LcRemark}});
}

okv::workbook::Table linesExportTable(const BillLinesModel &lines)
{
    return okv::billlist::linesExportTable(lines, LnNo);
}

// Fills the same PrintHeader that the entry form would, but from the database, so both printouts
// share one layout. Kinds store the people under different column names; partyColumns and
// clerkColumn lead each one back to its control name.
std::optional<ListPrint> buildListPrint(const QSqlDatabase &db, int kind, const QString &billId)
{
    requireKind(kind);
    const KindInfo *info = kindInfo(kind);
    PrintHeader h;
    {
        Sql q(db, QStringLiteral("select * from %1 where ID = :id order by 流水号").arg(info->headerTable));
        q.exec({{"id", billId}});
        // An empty ID or a missing header row means there is nothing to print, which is told apart
        // from a failure by returning nullopt instead of throwing.
        if (billId.isEmpty() || !q.next())
            return std::nullopt;
        h.billNo = q.text(QStringLiteral("单据编号"));
        h.date = q.text(QStringLiteral("日期"));
        h.remark = q.text(QStringLiteral("摘要"));
        h.totalAmount = shownNumber(q.value(QStringLiteral("金额合计")));
        // The signature people by the entry-form control that feeds each column.
        for (const HeaderColumn &c : info->partyColumns) {
            h.people.insert(c.control, q.text(c.column));
            // The partner's column has a different name in several kinds, so it is recognised by
            // its control, ComboBox5. It is stored in people as well, because the loss report
            // signs with that control.
            if (c.control == QLatin1String("ComboBox5"))
                h.partner = q.text(c.column);
        }
        h.people.insert(QStringLiteral("ComboBox2"), q.text(info->clerkColumn));
    }
    {
        Sql q(db, QStringLiteral("select sum(数量), sum(辅助数量) from %1 where ID = :id").arg(info->lineTable));
        q.exec({{"id", billId}});
        const bool any = q.next();
        h.totalQuantity = numberText(any ? q.value(0).toDouble() : 0.0);
        h.totalAuxQuantity = numberText(any ? q.value(1).toDouble() : 0.0);
    }
    const QList<PrintLine> lines = storedPrintLines(db, kind, billId);
    return ListPrint{buildInternalBillReport(kind, h, lines), int(lines.size())};
}

} // namespace okv::internal
