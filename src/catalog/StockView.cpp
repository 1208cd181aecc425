/*
 * Turns a search, a tree node or a custom condition into a GoodsFilter and runs it over 货品目录 in
 * two ways. GoodsListModel passes it as a paged query to its base class for the screen, while
 * exportTable reads totals and rows with one statement. Both take their condition and binds from
 * conditionOf, so they select by the same rule. Cells are addressed through the Column enum, so
 * columnNames, the select lists and the enum have to keep one order. Deleting goods is separate
 * from the filters and writes its stock ledger lines in the same transaction.
 */
#include "StockView.h"

#include "CategoryTree.h"
#include "core/MasterRows.h"
#include "core/StockLedger.h"
#include "platform/db/Dialect.h"
#include "platform/sheets/WorkbookExport.h"

#include <QColor>
#include <QSet>
#include <cmath>
#include <utility>

namespace okv::stock {

namespace {

// Columns a filter may name; anything else is a programming error.
const QSet<QString> &filterColumns()
{
    // These names are put into the SQL text, not bound, which is why contains() checks against
    // this set. 助记码, 备注 and 类别 can be searched although the grid has no column for them.
    static const QSet<QString> cols = {
        QStringLiteral("助记码"), QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"),
        QStringLiteral("仓位"),   QStringLiteral("条码"), QStringLiteral("备注"), QStringLiteral("类别"),
        QStringLiteral("供应商"),
    };
    return cols;
}

bool isNumberColumn(int column)
{
    switch (column) {
    case ColAuxStock: case ColStock: case ColAlert: case ColBuyPrice: case ColSellPrice:
        return true;
    default:
        return false;
    }
}

// With alias g the result starts "g.流水号, g.编号"; the export needs the alias because its outer
// select reads from two subqueries.
QString selectList(const QString &alias = QString())
{
    QStringList cols;
    for (const QString &c : columnNames())
        cols << (alias.isEmpty() ? c : alias + QLatin1Char('.') + c);
    return cols.join(QStringLiteral(", "));
}

// An empty condition means every goods row. The placeholder names in the SQL must match the keys
// of the binds, which are written without the colon.
paged::Condition conditionOf(const QSqlDatabase &db, const GoodsFilter &f)
{
    switch (f.kind) {
    case GoodsFilter::Kind::All:
        return {};
    case GoodsFilter::Kind::Contains:
        return {dialect::likeClause(db, f.column, QStringLiteral(":pattern")),
                {{QStringLiteral("pattern"), dialect::containsPattern(f.text)}}};
    case GoodsFilter::Kind::BelowAlert:
        // Compares the stored values unrounded, and SQL leaves out rows where either is null. The
        // red marking rounds first and takes null as 0, so stock 9.6 against alert 10 is listed
        // here but not red.
        return {QStringLiteral("库存 < 警戒库存"), {}};
    case GoodsFilter::Kind::Custom:
        return {f.customCondition.trimmed(), f.customBinds};
    }
    return {};
}

// The list of a filter as the paged list reads it.
paged::ListQuery goodsQuery(const QSqlDatabase &db, const GoodsFilter &filter)
{
    paged::ListQuery q;
    q.table = QStringLiteral("货品目录");
    for (const QString &c : columnNames())
        q.columns.append({c, c});
    q.condition = conditionOf(db, filter);
    q.order = {{QStringLiteral("流水号"), false, false}};
    // The label stands under 编号 because the first column, 流水号, is hidden in the grid.
    q.totals.labelColumn = ColCode;
    q.totals.label = filter.label;
    q.totals.sums = {{ColStock, QStringLiteral("库存")}, {ColAuxStock, QStringLiteral("辅助库存")}};
    return q;
}

// The aggregate of a filter joined with all its goods rows in 流水号 order:
// one statement, so the totals and the rows come from the same reading.
// Every result row starts with count, sum(库存), sum(辅助库存), stock value;
// an empty list gives one row whose goods columns are null.
QString exportStatement(const paged::Condition &c)
{
    const QString where = c.sql.isEmpty() ? QString() : QStringLiteral(" WHERE (") + c.sql + QLatin1Char(')');
    // The condition is inserted twice, so the totals cover exactly the rows listed. The three
    // texts are passed to a single arg call, which replaces in one pass; chained calls would take
    // a "%1" inside the condition for a place marker.
    return QStringLiteral(
               "SELECT a.n, a.s1, a.s2, a.v, %1 FROM "
               "(SELECT COUNT(*) AS n, SUM(库存) AS s1, SUM(辅助库存) AS s2, SUM(库存 * 进货价) AS v "
               "FROM 货品目录%2) a "
               "LEFT JOIN (SELECT %3 FROM 货品目录%2) g ON 1 = 1 "
               "ORDER BY g.流水号")
        .arg(selectList(QStringLiteral("g")), where, selectList());
}

// Goods column c of an export row stands at this offset plus c: 库存 is column 7 and so value 11. It
// must change together with the leading a.* columns of exportStatement.
constexpr int aggregateColumns = 4;

double asNumber(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

// The position in this list is the Column value, so a new column goes in at the same place in
// both. The names serve as SQL columns and as captions, so rewording one for display would break
// the queries.
const QStringList &columnNames()
{
    static const QStringList names = {
        QStringLiteral("流水号"),   QStringLiteral("编号"),     QStringLiteral("名称"),
        QStringLiteral("规格"),     QStringLiteral("辅助单位"), QStringLiteral("单位"),
        QStringLiteral("辅助库存"), QStringLiteral("库存"),     QStringLiteral("警戒库存"),
        QStringLiteral("进货价"),   QStringLiteral("出货价"),   QStringLiteral("供应商"),
        QStringLiteral("仓位"),     QStringLiteral("条码"),     QStringLiteral("ID"),
    };
    return names;
}

// An item's position must equal its SearchMode value: 低于警戒库存查询 stands at index 6, which is
// BelowAlert.
QStringList searchModeCaptions()
{
    return {QStringLiteral("按照货品拼音首字母查询"), QStringLiteral("按照编号查询"),
            QStringLiteral("按照名称查询"),           QStringLiteral("按照规格查询"),
            QStringLiteral("按照仓位查询"),           QStringLiteral("按照条码查询"),
            QStringLiteral("低于警戒库存查询"),       QStringLiteral("按照备注查询"),
            QStringLiteral("显示全部")};
}

GoodsFilter GoodsFilter::all(const QString &label)
{
    GoodsFilter f;
    f.label = label;
    return f;
}

GoodsFilter GoodsFilter::contains(const QString &column, const QString &text, const QString &label)
{
    Q_ASSERT(filterColumns().contains(column));
    GoodsFilter f;
    f.kind = Kind::Contains;
    // Where asserts are compiled out, an unknown column falls back to 编号, so only names from the
    // set reach the SQL text.
    f.column = filterColumns().contains(column) ? column : QStringLiteral("编号");
    f.text = text;
    f.label = label;
    return f;
}

GoodsFilter GoodsFilter::belowAlert(const QString &label)
{
    GoodsFilter f;
    f.kind = Kind::BelowAlert;
    f.label = label;
    return f;
}

GoodsFilter GoodsFilter::custom(const QString &condition, const QVariantMap &binds, const QString &label)
{
    GoodsFilter f;
    // A blank condition becomes All, and conditionOf then drops the binds too, which would
    // otherwise have no placeholder to go to.
    f.kind = condition.trimmed().isEmpty() ? Kind::All : Kind::Custom;
    f.customCondition = condition;
    f.customBinds = binds;
    f.label = label;
    return f;
}

GoodsFilter searchFilter(SearchMode mode, const QString &text)
{
    // Tested before the mode, so 低于警戒库存查询 with an empty text lists all goods, while any other text
    // gives the alert list.
    if (text.isEmpty() || mode == SearchMode::ShowAll)
        return GoodsFilter::all(labelSearch);
    switch (mode) {
    case SearchMode::Mnemonic: return GoodsFilter::contains(QStringLiteral("助记码"), text, labelSearch);
    case SearchMode::Code: return GoodsFilter::contains(QStringLiteral("编号"), text, labelSearch);
    case SearchMode::Name: return GoodsFilter::contains(QStringLiteral("名称"), text, labelSearch);
    case SearchMode::Spec: return GoodsFilter::contains(QStringLiteral("规格"), text, labelSearch);
    case SearchMode::Location: return GoodsFilter::contains(QStringLiteral("仓位"), text, labelSearch);
    case SearchMode::Barcode: return GoodsFilter::contains(QStringLiteral("条码"), text, labelSearch);
    case SearchMode::BelowAlert: return GoodsFilter::belowAlert(labelSearch);
    case SearchMode::Remark: return GoodsFilter::contains(QStringLiteral("备注"), text, labelSearch);
    case SearchMode::ShowAll: break;
    }
    return GoodsFilter::all(labelSearch);
}

GoodsFilter categoryFilter(const QString &nodeText, bool isRoot)
{
    if (isRoot)
        return GoodsFilter::all(labelReload);
    // The name is matched anywhere in 类别, so a node named 螺丝 also lists goods of the category
    // 不锈钢螺丝.
    return GoodsFilter::contains(QStringLiteral("类别"), okv::catalog::nodeName(nodeText), labelReload);
}

GoodsFilter supplierFilter(const QString &nodeText, bool isRoot)
{
    if (isRoot)
        return GoodsFilter::all(labelReload);
    return GoodsFilter::contains(QStringLiteral("供应商"), nodeText, labelReload);
}

GoodsFilter locationFilter(const QString &nodeText, bool isRoot)
{
    if (isRoot)
        return GoodsFilter::all(labelSearch);
    return GoodsFilter::contains(QStringLiteral("仓位"), nodeText, labelSearch);
}

// Stock 2.5 against alert 3 compares 2 < 3 and is below; stock 2.6 compares 3 < 3 and is not.
bool isBelowAlert(const QVariant &stock, const QVariant &alert)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::nearbyint(asNumber(stock)) < std::nearbyint(asNumber(alert));
}


// ---------------------------------------------------------------------------

GoodsListModel::GoodsListModel(const QSqlDatabase &db, QObject *parent) : PagedListModel(db, parent) {}

// The filter is remembered only after the reading succeeded. If that throws, m_filter still
// describes the rows on show, and refresh repeats those.
void GoodsListModel::fill(const GoodsFilter &filter)
{
    fillOrKeep(goodsQuery(database(), filter));
    m_filter = filter;
}

// A list not yet open is filled with m_filter, which at first is the default filter for all goods.
void GoodsListModel::refresh()
{
    if (!isOpen())
        fill(m_filter);
    else
        PagedListModel::refresh();
}

// The 0 doubles as "no goods row" in keysOfRows and rowOfId, so a real 流水号 must not be 0.
qlonglong GoodsListModel::rowKey(int row) const
{
    return isGoodsRow(row) ? field(row, ColKey).toLongLong() : 0;
}

// Keys come back in the order of `rows`, and a row given twice gives its key twice.
QList<qlonglong> GoodsListModel::keysOfRows(const QList<int> &rows) const
{
    QList<qlonglong> keys;
    for (int r : rows)
        if (const qlonglong k = rowKey(r))
            keys << k;
    return keys;
}

int GoodsListModel::rowOfKey(qlonglong key) const
{
    return rowOfKeys({key});
}

int GoodsListModel::rowOfId(const QString &id) const
{
    if (id.isEmpty() || !isOpen())
        return -1;
    // The first row holding the ID, then its place counted as a key's is.
    paged::ListQuery first = query();
    // The old condition is bracketed because AND binds tighter than OR: "a OR b AND ID = x" would
    // accept every row matching a, whatever its ID.
    first.condition.sql = first.condition.sql.isEmpty()
                              ? QStringLiteral("ID = :goods_id")
                              : QStringLiteral("(%1) AND ID = :goods_id").arg(first.condition.sql);
    // A custom condition must not use :goods_id for itself, since this insert would replace its
    // value.
    first.condition.binds.insert(QStringLiteral("goods_id"), id);
    qlonglong key = 0;
    // The key remains 0 when the current filter has no goods row with this ID, and the result is
    // then -1.
    eachRow(database(), first, [&key](const Row &r) { key = r.at(ColKey).toLongLong(); }, 1);
    return key ? rowOfKey(key) : -1;
}

QVariant GoodsListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row();
    const int col = index.column();
    switch (role) {
    case Qt::DisplayRole: {
        const QVariant v = field(row, col);
        if (isNumberColumn(col))
            return numberText(v);
        // A missing key is shown as an empty text, because converting a null would print 0.
        if (col == ColKey)
            return v.isNull() ? QString() : QString::number(v.toLongLong());
        return v.toString();
    }
    case Qt::TextAlignmentRole:
        if (isNumberColumn(col))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        // Asks the model's own role, so the colour and BelowAlertRole cannot disagree.
        if (data(index, BelowAlertRole).toBool())
            return QColor(Qt::red);
        return {};
    case BelowAlertRole:
        // The goods-row test comes first and keeps the totals row, whose stock is a sum, from
        // being marked.
        return isGoodsRow(row) && isBelowAlert(field(row, ColStock), field(row, ColAlert));
    case GoodsRowRole:
        return isGoodsRow(row);
    default:
        return {};
    }
}

// ---------------------------------------------------------------------------

int deleteGoodsRows(const QSqlDatabase &db, const QList<qlonglong> &keys)
{
    if (keys.isEmpty())
        return 0;
    // Prepared before the transaction, so that it is freed after the rollback.
    // Each row's stock as it goes, for its ledger line.
    Sql q(db, QStringLiteral("DELETE FROM 货品目录 WHERE 流水号 = :key RETURNING ") + adjustmentColumns());
    // Leaving by an exception before the commit undoes the deletes and the ledger lines together.
    Transaction tx(db);
    QList<StockAdjustment> gone;
    for (qlonglong k : keys) {
        q.bind("key", k);
        q.exec();
        // A key without a row returns nothing here. With keys 5, 9, 5 and no row 9, one row is
        // gathered, and the function returns 1.
        while (q.next()) {
            gone << stockHeld(q);
            // stockHeld gives the stock the row had; the amounts afterwards are set to 0 because
            // the row is gone.
            gone.last().after = gone.last().auxAfter = 0.0;
        }
    }
    StockAdjustmentWriter ledger(db, QStringLiteral("删除货品"));
    for (const StockAdjustment &a : std::as_const(gone))
        ledger.add(a);
    // Has to come before the commit, so that lines still held by the writer join the same
    // transaction as the deletes.
    ledger.flush();
    tx.commit();
    return int(gone.size());
}

QStringList supplierNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("SELECT 单位名称 FROM 往来单位 WHERE 采购供应商 = 1 ORDER BY 流水号"));
}

QStringList locationNames(const QSqlDatabase &db)
{
    return columnTexts(db, QStringLiteral("SELECT 仓位 FROM 仓位目录 ORDER BY 流水号"));
}

okv::workbook::Table exportTable(const QSqlDatabase &db, const GoodsFilter &filter)
{
    using okv::workbook::CellKind;
    okv::workbook::Table table;
    // Starting at ColCode leaves 流水号 out, while ID is exported although the grid hides it. The row
    // loops below must run over the same range, or cells would stand under the wrong captions.
    for (int c = ColCode; c <= ColId; ++c) {
        const double width = (c == ColSupplier || c == ColId) ? 25 : 0;
        table.columns.append({columnNames().at(c), isNumberColumn(c) ? CellKind::Number : CellKind::Text, width});
    }

    const paged::Condition c = conditionOf(db, filter);
    Sql q(db, exportStatement(c));
    for (auto it = c.binds.cbegin(); it != c.binds.cend(); ++it)
        q.bind(it.key().toUtf8().constData(), it.value());
    q.exec();
    qlonglong count = 0;
    QVariant stock, auxStock;
    double stockValue = 0;
    bool haveTotals = false;
    while (q.next()) {
        // Every result row repeats the same four aggregates, so they are taken from the first one
        // only.
        if (!haveTotals) {
            count = q.value(0).toLongLong();
            stock = q.value(1);
            auxStock = q.value(2);
            stockValue = asNumber(q.value(3));
            haveTotals = true;
        }
        // An empty list still gives one row with null goods columns. It is skipped only after its
        // totals were read, so the export then has a count of 0, empty sums and a stock value of
        // 0.
        if (q.value(aggregateColumns + ColKey).isNull())
            continue;
        QVariantList row;
        for (int col = ColCode; col <= ColId; ++col)
            row << q.value(aggregateColumns + col);
        table.rows.append(row);
    }

    QVariantList totalsRow;
    // Columns without a total get an empty cell, which keeps the sums under 辅助库存 and 库存.
    for (int col = ColCode; col <= ColId; ++col) {
        switch (col) {
        case ColCode: totalsRow << filter.label; break;
        case ColAuxStock: totalsRow << auxStock; break;
        case ColStock: totalsRow << stock; break;
        default: totalsRow << QVariant(); break;
        }
    }
    table.rows.append(totalsRow);
    // The count is of goods rows; the totals row is not one.
    table.closingRow = okv::workbook::countRow(count, QStringLiteral(", 仓库中总的库存金额: ")
                                                           + numberText(QVariant(stockValue)));
    return table;
}

} // namespace okv::stock
