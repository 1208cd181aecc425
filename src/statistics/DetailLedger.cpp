#include "DetailLedger.h"

namespace okv::stats {

namespace {

struct Field {
    const char *title;
    const char *expression;
    int width;
};

const QList<Field> &fields()
{
    static const QList<Field> f = {
        {"ID", "出入库单.ID", 0},
        {"流水号", "出入库单.流水号", 0},
        {"编号", "出入库明细.编号", 70},
        {"名称", "出入库明细.名称", 100},
        {"类别", "出入库明细.类别", 60},
        {"规格", "出入库明细.规格", 60},
        {"仓位", "出入库明细.仓位", 60},
        {"单位", "出入库明细.单位", 60},
        {"原有库存数量", "出入库明细.原有库存数量", 60},
        {"数量", "出入库明细.数量", 60},
        {"结存", "出入库明细.结存", 70},
        {"单据编号", "出入库单.引用单号", 90},
        {"单据类别", "出入库单.引用类别", 70},
        {"单价", "出入库明细.单价", 60},
        {"金额", "出入库明细.金额", 70},
        {"制单日期", "出入库单.制单日期", 100},
        {"相关单位", "出入库单.相关单位", 100},
        {"单位编号", "出入库单.单位编号", 70},
        {"是否红冲", "出入库单.是否红冲", 0},
        {"单据编号", "出入库单.单据编号", 0},
        {"单据类别", "出入库单.单据类别", 0},
    };
    return f;
}

// Only the lines of unreversed postings add to the totals.
QString unreversedSum(const QString &column)
{
    return QStringLiteral("CASE WHEN 出入库单.是否红冲 = 0 THEN %1 END").arg(column);
}

} // namespace

const QStringList &detailColumnNames()
{
    static const QStringList names = [] {
        QStringList n;
        for (const Field &f : fields())
            n << QString::fromUtf8(f.title);
        return n;
    }();
    return names;
}

QList<int> detailNumberColumns()
{
    return {DcStockBefore, DcQuantity, DcStockAfter, DcPrice, DcAmount};
}

const QList<int> &detailColumnWidths()
{
    static const QList<int> widths = [] {
        QList<int> w;
        for (const Field &f : fields())
            w << f.width;
        return w;
    }();
    return widths;
}

okv::paged::ListQuery detailLedgerQuery(const QSqlDatabase &db, const LedgerRange &range, const LedgerTerm &extra)
{
    okv::paged::ListQuery q;
    q.table = QStringLiteral("出入库单 JOIN 出入库明细 ON 出入库单.ID = 出入库明细.ID");
    for (const Field &f : fields())
        q.columns.append({QString::fromUtf8(f.title), QString::fromUtf8(f.expression)});
    const LedgerTerm dates = rangeTerm(QStringLiteral("出入库单.制单日期"), range);
    // Both engines would walk the headers in 流水号 order, from the first
    // one and to the last, discarding every one outside the range: years of
    // them around a month. The walk runs from the range's first header to
    // its last (a bill dated back lies between them, later ones do not), each
    // found through the date index, or from the ledger's first or to its last
    // when the range reaches past its first or last date; the totals row,
    // which reads the whole range, stops there too.
    const bool lite = driverOf(db) == Driver::SQLite;
    // PostgreSQL: `+ 0` keeps the key's index out of finding the two ends.
    const QString key = lite ? QStringLiteral("流水号") : QStringLiteral("流水号 + 0");
    const QString within = rangeTerm(QStringLiteral("制单日期"), range).sql;
    const QString ends =
        QStringLiteral("出入库单.流水号 BETWEEN CASE WHEN :rangeFrom <= (SELECT MIN(制单日期) FROM 出入库单) THEN 0"
                       " ELSE (SELECT MIN(%1) FROM 出入库单 WHERE %2) END"
                       " AND CASE WHEN :rangeEnd > (SELECT MAX(制单日期) FROM 出入库单) THEN (SELECT MAX(流水号) FROM 出入库单)"
                       " ELSE (SELECT MAX(%1) FROM 出入库单 WHERE %2) END")
            .arg(key, within);
    // The date index kept out of the walk itself: by SQLite's unary plus,
    // which then yields the lines in list order and stops at the page's end;
    // by `IS TRUE` on PostgreSQL, whose planner still reckons with how many
    // headers are in the range.
    const QString datesSql = lite ? ends + QStringLiteral(" AND ") + rangeTerm(QStringLiteral("+出入库单.制单日期"), range).sql
                                  : ends + QStringLiteral(" AND (%1) IS TRUE").arg(dates.sql);
    q.condition.sql = datesSql + extra.andClause();
    for (const LedgerTerm *t : {&dates, &extra})
        for (const auto &[name, value] : t->binds)
            q.condition.binds.insert(QString::fromLatin1(name), value);
    // PostgreSQL cannot reckon with the walk's two bounds, which it knows only
    // when the statement runs, and would read a whole history's totals as a
    // few headers' lines; it plans the plain range well for any length.
    if (!lite)
        q.totalsCondition.sql = dates.sql + extra.andClause();
    q.order = {{QStringLiteral("出入库单.流水号"), false, false}, {QStringLiteral("出入库明细.流水号"), false, false}};
    q.totals.labelColumn = DcNumber;
    q.totals.label = QStringLiteral("合计:");
    q.totals.sums = {{DcQuantity, unreversedSum(QStringLiteral("出入库明细.数量"))},
                     {DcAmount, unreversedSum(QStringLiteral("出入库明细.金额"))}};
    q.totals.first = true;
    return q;
}

DetailLedgerModel::DetailLedgerModel(const QSqlDatabase &db, QObject *parent)
    : HeaderListModel(db, detailColumnNames(), detailNumberColumns(), DcReversed, parent)
{
}

DetailExport readDetailExport(const QSqlDatabase &db, const okv::paged::ListQuery &query,
                              const std::optional<okv::paged::PagedListModel::Totals> &shown)
{
    using okv::paged::PagedListModel;
    using okv::workbook::CellKind;
    DetailExport e;
    okv::workbook::Table &t = e.table;
    const QList<int> numbers = detailNumberColumns();
    for (int c = DcNumber; c <= DcPartyCode; ++c) {
        const int sheetColumn = c - DcNumber + 1;
        double width = 0;
        if (QList<int>{1, 2, 4, 5, 6}.contains(sheetColumn))
            width = 8;
        else if (sheetColumn >= 11)
            width = 15;
        t.columns.append({detailColumnNames().at(c), numbers.contains(c) ? CellKind::Number : CellKind::Text, width});
    }
    const auto add = [&t](const PagedListModel::Row &r) {
        QVariantList row;
        row.reserve(DcPartyCode - DcNumber + 1);
        for (int c = DcNumber; c <= DcPartyCode; ++c)
            row << r.value(c);
        t.rows.append(row);
    };
    e.totals = shown ? *shown : PagedListModel::readTotals(db, query);
    add(e.totals.sums);
    PagedListModel::eachRow(db, query, add, shown ? shown->count : -1);
    return e;
}

} // namespace okv::stats
