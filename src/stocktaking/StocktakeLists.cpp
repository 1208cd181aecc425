/*
 * Describes the goods, bill and line lists of stocktaking as queries, turns opened lists into
 * tables for export, deletes a bill and fills its printed report. The query functions return a
 * table, columns, condition and order and read no rows themselves. Search text goes in as a bound
 * value, while column names come from fixed lists. Search modes are positions in the mode lists,
 * and the exports address columns by position, so labels, columns and constants must stay in step.
 */
#include "StocktakeLists.h"

#include "BillPrint.h"
#include "Clock.h"
#include "Numeric.h"
#include "Stocktaking.h"
#include "gUnitVemtrix.h"
#include "platform/db/Dialect.h"

namespace okv::stocktaking {

namespace {

using paged::Column;
using paged::Condition;
using paged::ListQuery;
using paged::SortKey;

const QString goodsTable = QStringLiteral("货品目录");

ListQuery goodsQuery(const Condition &condition)
{
    ListQuery q;
    q.table = goodsTable;
    // takeGoodsExport addresses these by the TakeGoods constants, so a column moved or inserted
    // here shifts its headings and cells.
    q.columns = {{QStringLiteral("流水号"), QStringLiteral("流水号")}, {QStringLiteral("编号"), QStringLiteral("编号")},
                 {QStringLiteral("名称"), QStringLiteral("名称")},     {QStringLiteral("规格"), QStringLiteral("规格")},
                 {QStringLiteral("仓位"), QStringLiteral("仓位")},     {QStringLiteral("单位"), QStringLiteral("单位")},
                 {QStringLiteral("库存"), QStringLiteral("库存")},     {QStringLiteral("实盘数量"), QStringLiteral("盘点库存")},
                 {QStringLiteral("进货价"), QStringLiteral("进货价")}};
    q.condition = condition;
    // Pages are read separately, and without a fixed order SQL may return the rows differently
    // each time.
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    return q;
}

// "column LIKE :p" finding `text` anywhere in the column.
Condition contains(const QSqlDatabase &db, const QString &column, const QString &text)
{
    return {dialect::likeClause(db, column, QStringLiteral(":p")), {{QStringLiteral("p"), dialect::containsPattern(text)}}};
}

} // namespace

QStringList takeGoodsSearchModes()
{
    // The position is the mode of takeGoodsSearch: 5, 按照条码查询, picks entry 5 of its columns, 条码.
    return {QStringLiteral("显示全部"),     QStringLiteral("按照编号查询"), QStringLiteral("按照名称查询"),
            QStringLiteral("按照规格查询"), QStringLiteral("按照仓位查询"), QStringLiteral("按照条码查询"),
            QStringLiteral("低于警戒库存查询"), QStringLiteral("按照备注查询")};
}

ListQuery takeGoodsOfCategory(const QSqlDatabase &db, const QString &category)
{
    // An empty category lists all goods. Otherwise any category containing the text matches, so 钢
    // also finds 不锈钢.
    return goodsQuery(category.isEmpty() ? Condition{} : contains(db, QStringLiteral("类别"), category));
}

ListQuery takeGoodsSearch(const QSqlDatabase &db, int mode, const QString &text)
{
    // Entries 0 and 6 are empty because those modes search no column: 0 shows everything, 6
    // compares two.
    static const QStringList columns = {QString(), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"),
                                        QStringLiteral("仓位"), QStringLiteral("条码"), QString(), QStringLiteral("备注")};
    // Also covers -1, the index of a combo box without a choice, and keeps columns.at(mode) in
    // range.
    if (text.isEmpty() || mode <= 0 || mode >= columns.size())
        return goodsQuery({});
    // Both sides are columns of the same row, so nothing is bound; this has to come before
    // contains, as entry 6 has no name.
    if (mode == 6)
        return goodsQuery({QStringLiteral("库存 <= 警戒库存"), {}});
    return goodsQuery(contains(db, columns.at(mode), text));
}

workbook::Table takeGoodsExport(const paged::PagedListModel &goods)
{
    using workbook::CellKind;
    workbook::Table t;
    for (int c = TakeGoodsNo; c <= TakeGoodsPrice; ++c) {
        const bool number = c == TakeGoodsStock || c == TakeGoodsPrice;
        t.columns.append({goods.headerData(c, Qt::Horizontal).toString(), number ? CellKind::Number : CellKind::Text, 0});
    }
    // A list not opened yields the headings alone, without rows or closing row.
    if (!goods.isOpen())
        return t;
    for (const paged::PagedListModel::Row &r : goods.allRows()) {
        QVariantList row;
        for (int c = TakeGoodsNo; c <= TakeGoodsPrice; ++c)
            row << r.value(c);
        t.rows.append(row);
    }
    t.closingRow = workbook::countRow(t.rows.size());
    return t;
}

QStringList takeBillSearchModes()
{
    return {QStringLiteral("显示全部"), QStringLiteral("按照单据编号查询"), QStringLiteral("按照经办人查询"),
            QStringLiteral("按照货品编号查询")};
}

ListQuery takeBills(const QSqlDatabase &db, int mode, const QString &text)
{
    ListQuery q;
    q.table = takeTable;
    // The joined table used for goods numbers exposes the same seven names, so these columns serve
    // both forms.
    q.columns = {{QStringLiteral("ID"), QStringLiteral("ID")},         {QStringLiteral("流水号"), QStringLiteral("流水号")},
                 {QStringLiteral("单据编号"), QStringLiteral("单据编号")}, {QStringLiteral("日期"), QStringLiteral("日期")},
                 {QStringLiteral("负责人"), QStringLiteral("负责人")},     {QStringLiteral("盈亏金额"), QStringLiteral("盈亏金额")},
                 {QStringLiteral("盈亏数量"), QStringLiteral("盈亏数量")}};
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    if (text.isEmpty() || mode <= 0 || mode > TakeSearchByGoodsNo)
        return q;
    if (mode == 1) {
        q.condition = contains(db, QStringLiteral("单据编号"), text);
    } else if (mode == 2) {
        // Labelled 经办人 in the mode list; the column is 负责人.
        q.condition = contains(db, QStringLiteral("负责人"), text);
    } else {
        // A bill once per matching line, in entry order of bills, then lines.
        q.table = QStringLiteral("(select h.ID, h.流水号, h.单据编号, h.日期, h.负责人, h.盈亏金额, h.盈亏数量, "
                                 "d.流水号 as 明细流水号, d.编号 as 明细编号 from 盘点单 h join 盘点明细 d on d.ID = h.ID) t");
        q.condition = contains(db, QStringLiteral("明细编号"), text);
        q.order << SortKey{QStringLiteral("明细流水号"), false, false};
    }
    return q;
}

ListQuery takeLines(const QSqlDatabase &db, const QString &billId, int mode, const QString &text)
{
    ListQuery q;
    q.table = takeLineTable;
    // takeLinesExport relies on this order too, with the numeric columns together at the end from
    // 数量 on.
    for (const char *c : {"ID", "流水号", "编号", "名称", "类别", "规格", "仓位", "数量", "金额", "实盘数量", "单价", "盘盈盘亏",
                          "盘盈亏金额"})
        q.columns << Column{QString::fromUtf8(c), QString::fromUtf8(c)};
    // Present in each mode, so the list stays within one bill.
    q.condition = {QStringLiteral("ID = :id"), {{QStringLiteral("id"), billId}}};
    // Only the goods number search narrows the lines; the other modes concern the bill itself and
    // leave its lines complete.
    if (mode == TakeSearchByGoodsNo && !text.isEmpty()) {
        const Condition like = contains(db, QStringLiteral("编号"), text);
        q.condition.sql += QStringLiteral(" and ") + like.sql;
        // The names :id and :p differ, so merging the binds overwrites neither.
        q.condition.binds.insert(like.binds);
    }
    q.order = {{QStringLiteral("流水号"), false, false}};
    q.totals.shown = false;
    return q;
}

int deleteTakeBill(const QSqlDatabase &db, qlonglong key)
{
    // The key is 流水号, not the ID by which takeLines and buildTakeReport find a bill's lines.
    return executeWrite(db, QStringLiteral("delete from 盘点单 where 流水号 = :k"), {{"k", key}});
}

workbook::Table takeLinesExport(const paged::PagedListModel &lines)
{
    using workbook::CellKind;
    workbook::Table t;
    for (int c = TakeLineNo; c <= TakeLineDiffAmount; ++c)
        t.columns.append({lines.headerData(c, Qt::Horizontal).toString(),
                          c >= TakeLineQuantity ? CellKind::Number : CellKind::Text, 0});
    if (!lines.isOpen())
        return t;
    for (const paged::PagedListModel::Row &r : lines.allRows()) {
        QVariantList row;
        for (int c = TakeLineNo; c <= TakeLineDiffAmount; ++c)
            row << r.value(c);
        t.rows.append(row);
    }
    t.closingRow = workbook::countRow(t.rows.size());
    return t;
}

report::Report buildTakeReport(const QSqlDatabase &db, const QString &billId, const QString &manager)
{
    billprint::BillPrint p;
    p.templateName = QStringLiteral("pandian.json");
    p.bannerObject = QStringLiteral("Memo25");
    p.headBands = {QStringLiteral("报表标题1"), QStringLiteral("主项头3")};
    // Eleven names for the eleven texts appended per line, paired by position: the fifth, Memo21,
    // receives 数量.
    p.lineObjects = {QStringLiteral("Memo33"), QStringLiteral("Memo18"), QStringLiteral("Memo19"), QStringLiteral("Memo20"),
                     QStringLiteral("Memo21"), QStringLiteral("Memo22"), QStringLiteral("Memo23"), QStringLiteral("Memo24"),
                     QStringLiteral("Memo5"),  QStringLiteral("Memo6"),  QStringLiteral("Memo7")};
    p.billNo = scalar(db, QStringLiteral("select 单据编号 from 盘点单 where ID = :id"), {{"id", billId}}).toString();
    Sql sums(db, QStringLiteral("select sum(数量), sum(金额), sum(盘盈盘亏), sum(盘盈亏金额) from 盘点明细 where ID = :id"));
    sums.exec({{"id", billId}});
    const bool any = sums.next();
    const auto sum = [&](int c) { return numberText(any ? sums.value(c).toDouble() : 0.0); };
    p.texts = {{QStringLiteral("Memo1"), companyName + QStringLiteral("货品盘点单")},
               {QStringLiteral("Memo26"), sum(0)},
               {QStringLiteral("Memo27"), sum(1)},
               {QStringLiteral("Memo8"), sum(2)},
               {QStringLiteral("Memo9"), sum(3)},
               {QStringLiteral("Memo29"), QStringLiteral("时间：")
                                              + utcNow().toLocalTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}};
    p.signatures = {{QStringLiteral("Memo28"), QStringLiteral("负责人:"), manager, QString()}};
    Sql lines(db, QStringLiteral("select 编号, 名称, 规格, 仓位, 数量, 单位, 单价, 金额, 实盘数量, 盘盈盘亏, 盘盈亏金额 "
                                 "from 盘点明细 where ID = :id order by 流水号"));
    lines.exec({{"id", billId}});
    while (lines.next()) {
        // Indexes follow the select list: 0 to 3 and 5 are texts, 4 and 6 to 10 numbers.
        p.lineTexts.append({lines.text(0), lines.text(1), lines.text(2), lines.text(3), numberText(lines.value(4)),
                            lines.text(5), numberText(lines.value(6)), numberText(lines.value(7)),
                            numberText(lines.value(8)), numberText(lines.value(9)), numberText(lines.value(10))});
    }
    return billprint::buildBillReport(p);
}

} // namespace okv::stocktaking
