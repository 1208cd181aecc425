#include "StockView.h"

#include "CategoryTree.h"
#include "core/MasterRows.h"
#include "core/StockLedger.h"
#include "platform/db/Dialect.h"
#include "platform/sheets/WorkbookExport.h"

#include <QColor>
#include <QSet>
#include <algorithm>
#include <cmath>

namespace okv::stock {

namespace {

// Columns a filter may name; anything else is a programming error.
const QSet<QString> &filterColumns()
{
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

QString selectList(const QString &alias = QString())
{
    QStringList cols;
    for (const QString &c : columnNames())
        cols << (alias.isEmpty() ? c : alias + QLatin1Char('.') + c);
    return cols.join(QStringLiteral(", "));
}

struct Condition {
    QString sql; // empty: no condition
    QVariantMap binds;
};

Condition conditionOf(const QSqlDatabase &db, const GoodsFilter &f)
{
    switch (f.kind) {
    case GoodsFilter::Kind::All:
        return {};
    case GoodsFilter::Kind::Contains:
        return {dialect::likeClause(db, f.column, QStringLiteral(":pattern")),
                {{QStringLiteral("pattern"), dialect::containsPattern(f.text)}}};
    case GoodsFilter::Kind::BelowAlert:
        return {QStringLiteral("库存 < 警戒库存"), {}};
    case GoodsFilter::Kind::Custom:
        return {f.customCondition.trimmed(), f.customBinds};
    }
    return {};
}

QString where(const Condition &c, const QString &more = QString())
{
    if (c.sql.isEmpty())
        return more.isEmpty() ? QString() : QStringLiteral(" WHERE ") + more;
    return QStringLiteral(" WHERE (") + c.sql + QLatin1Char(')')
        + (more.isEmpty() ? QString() : QStringLiteral(" AND ") + more);
}

void bindAll(Sql &q, const QVariantMap &binds)
{
    for (auto it = binds.cbegin(); it != binds.cend(); ++it)
        q.bind(it.key().toUtf8().constData(), it.value());
}

// The aggregate of a filter joined with its goods rows in 流水号 order: one
// statement, so the totals and the rows come from the same reading. Every
// result row starts with count, sum(库存), sum(辅助库存), stock value; an
// empty list gives one row whose goods columns are null.
QString listStatement(const Condition &c, bool limited)
{
    return QStringLiteral(
               "SELECT a.n, a.s1, a.s2, a.v, %1 FROM "
               "(SELECT COUNT(*) AS n, SUM(库存) AS s1, SUM(辅助库存) AS s2, SUM(库存 * 进货价) AS v "
               "FROM 货品目录%2) a "
               "LEFT JOIN (SELECT %3 FROM 货品目录%2 ORDER BY 流水号%4) g ON 1 = 1 "
               "ORDER BY g.流水号")
        .arg(selectList(QStringLiteral("g")), where(c), selectList(),
             limited ? QStringLiteral(" LIMIT :lim") : QString());
}

constexpr int aggregateColumns = 4;

GoodsTotals totalsOf(Sql &q)
{
    GoodsTotals t;
    t.count = q.value(0).toLongLong();
    t.stock = q.value(1);
    t.auxStock = q.value(2);
    t.stockValue = q.value(3).isNull() ? 0.0 : q.value(3).toDouble();
    return t;
}

QVector<QVariant> goodsFields(Sql &q, int first)
{
    QVector<QVariant> row(ColumnCount);
    for (int c = 0; c < ColumnCount; ++c)
        row[c] = q.value(first + c);
    return row;
}

double asNumber(const QVariant &v)
{
    return v.isNull() ? 0.0 : v.toDouble();
}

} // namespace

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
    f.kind = condition.trimmed().isEmpty() ? Kind::All : Kind::Custom;
    f.customCondition = condition;
    f.customBinds = binds;
    f.label = label;
    return f;
}

GoodsFilter searchFilter(SearchMode mode, const QString &text)
{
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

GoodsTotals readTotals(const QSqlDatabase &db, const GoodsFilter &filter)
{
    const Condition c = conditionOf(db, filter);
    Sql q(db, QStringLiteral("SELECT COUNT(*), SUM(库存), SUM(辅助库存), SUM(库存 * 进货价) FROM 货品目录")
                  + where(c));
    bindAll(q, c.binds);
    q.exec();
    q.next();
    return totalsOf(q);
}

bool isBelowAlert(const QVariant &stock, const QVariant &alert)
{
    // nearbyint rounds halves to the even neighbour in the default rounding mode.
    return std::nearbyint(asNumber(stock)) < std::nearbyint(asNumber(alert));
}


// ---------------------------------------------------------------------------

GoodsListModel::GoodsListModel(const QSqlDatabase &db, QObject *parent)
    : QAbstractTableModel(parent), m_db(db)
{
}

GoodsListModel::FirstReading GoodsListModel::readFirst(const GoodsFilter &filter) const
{
    const Condition c = conditionOf(m_db, filter);
    Sql q(m_db, listStatement(c, true));
    bindAll(q, c.binds);
    q.bind("lim", pageSize);
    ++m_statements;
    q.exec();

    FirstReading r;
    bool haveTotals = false;
    while (q.next()) {
        if (!haveTotals) {
            r.totals = totalsOf(q);
            haveTotals = true;
        }
        if (!q.value(aggregateColumns + ColKey).isNull())
            r.first.rows.append(goodsFields(q, aggregateColumns));
    }
    return r;
}

void GoodsListModel::take(FirstReading &&r)
{
    m_totals = r.totals;
    m_pages.clear();
    m_failedPages.clear();
    if (!r.first.rows.isEmpty())
        m_pages.insert(0, std::move(r.first));
}

void GoodsListModel::fill(const GoodsFilter &filter)
{
    // Read first, so that a failing statement leaves the list as it was.
    FirstReading r = readFirst(filter);
    beginResetModel();
    m_filter = filter;
    take(std::move(r));
    endResetModel();
}

void GoodsListModel::refresh()
{
    FirstReading r = readFirst(m_filter);
    if (r.totals.count != m_totals.count) {
        beginResetModel();
        take(std::move(r));
        endResetModel();
        return;
    }
    take(std::move(r));
    emit dataChanged(index(0, 0), index(rowCount() - 1, ColumnCount - 1));
}

void GoodsListModel::removeDeletedRows(QList<int> rows)
{
    rows.erase(std::remove_if(rows.begin(), rows.end(), [this](int r) { return !isGoodsRow(r); }),
               rows.end());
    std::sort(rows.begin(), rows.end(), std::greater<int>());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    const qlonglong expected = m_totals.count - rows.size();
    m_pages.clear();
    m_failedPages.clear();
    // Contiguous runs from the bottom up, so that earlier rows keep their numbers.
    int i = 0;
    while (i < rows.size()) {
        int last = rows[i];
        int first = last;
        while (i + 1 < rows.size() && rows[i + 1] == first - 1)
            first = rows[++i];
        ++i;
        beginRemoveRows(QModelIndex(), first, last);
        m_totals.count -= last - first + 1;
        endRemoveRows();
    }
    const GoodsTotals now = readTotals(m_db, m_filter);
    ++m_statements;
    if (now.count != expected) {
        // Another workstation changed the list meanwhile; show it as it is.
        refresh();
        return;
    }
    m_totals = now;
    emit dataChanged(index(totalsRow(), 0), index(totalsRow(), ColumnCount - 1));
}

const GoodsListModel::Page *GoodsListModel::page(int index) const
{
    const auto it = m_pages.constFind(index);
    if (it != m_pages.constEnd())
        return &*it;
    if (m_failedPages.contains(index))
        return nullptr;
    try {
        return loadPage(index);
    } catch (const DbError &e) {
        m_failedPages.insert(index, true);
        emit const_cast<GoodsListModel *>(this)->loadFailed(e.message());
        return nullptr;
    }
}

const GoodsListModel::Page *GoodsListModel::loadPage(int index) const
{
    const Condition c = conditionOf(m_db, m_filter);
    // Scrolling down reads on from the page above by key; a jump uses the offset.
    const auto above = m_pages.constFind(index - 1);
    const bool byKey = above != m_pages.constEnd() && above->rows.size() == pageSize;
    const QString statement = QStringLiteral("SELECT %1 FROM 货品目录%2 ORDER BY 流水号 LIMIT :lim%3")
                                  .arg(selectList(),
                                       where(c, byKey ? QStringLiteral("流水号 > :after") : QString()),
                                       byKey ? QString() : QStringLiteral(" OFFSET :off"));
    Sql q(m_db, statement);
    bindAll(q, c.binds);
    q.bind("lim", pageSize);
    if (byKey)
        q.bind("after", above->rows.last().at(ColKey));
    else
        q.bind("off", qlonglong(index) * pageSize);
    ++m_statements;
    q.exec();
    Page p;
    while (q.next())
        p.rows.append(goodsFields(q, 0));
    // Keep memory bounded when someone scrolls through everything.
    if (m_pages.size() >= 64) {
        const Page keep = m_pages.value(index - 1);
        m_pages.clear();
        if (!keep.rows.isEmpty())
            m_pages.insert(index - 1, keep);
    }
    return &*m_pages.insert(index, p);
}

QVariant GoodsListModel::field(int row, int column) const
{
    if (column < 0 || column >= ColumnCount)
        return {};
    if (row == totalsRow()) {
        switch (column) {
        case ColCode: return m_filter.label;
        case ColStock: return m_totals.stock;
        case ColAuxStock: return m_totals.auxStock;
        default: return {};
        }
    }
    if (!isGoodsRow(row))
        return {};
    const Page *p = page(row / pageSize);
    const int at = row % pageSize;
    if (!p || at >= p->rows.size())
        return {};
    return p->rows.at(at).at(column);
}

qlonglong GoodsListModel::rowKey(int row) const
{
    return isGoodsRow(row) ? field(row, ColKey).toLongLong() : 0;
}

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
    const Condition c = conditionOf(m_db, m_filter);
    Sql q(m_db, QStringLiteral("SELECT COUNT(*), SUM(CASE WHEN 流水号 = :key THEN 1 ELSE 0 END) FROM 货品目录")
                    + where(c, QStringLiteral("流水号 <= :key")));
    bindAll(q, c.binds);
    q.bind("key", key);
    ++m_statements;
    q.exec();
    if (!q.next() || q.value(1).toInt() == 0)
        return -1;
    return q.value(0).toInt() - 1;
}

int GoodsListModel::rowOfId(const QString &id) const
{
    if (id.isEmpty())
        return -1;
    const Condition c = conditionOf(m_db, m_filter);
    Sql q(m_db, QStringLiteral("SELECT MIN(流水号) FROM 货品目录") + where(c, QStringLiteral("ID = :id")));
    bindAll(q, c.binds);
    q.bind("id", id);
    ++m_statements;
    q.exec();
    if (!q.next() || q.value(0).isNull())
        return -1;
    return rowOfKey(q.value(0).toLongLong());
}

int GoodsListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : static_cast<int>(m_totals.count) + 1;
}

int GoodsListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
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
        if (col == ColKey)
            return v.isNull() ? QString() : QString::number(v.toLongLong());
        return v.toString();
    }
    case Qt::TextAlignmentRole:
        if (isNumberColumn(col))
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    case Qt::BackgroundRole:
        if (data(index, BelowAlertRole).toBool())
            return QColor(Qt::red);
        return {};
    case BelowAlertRole:
        return isGoodsRow(row) && isBelowAlert(field(row, ColStock), field(row, ColAlert));
    case GoodsRowRole:
        return isGoodsRow(row);
    default:
        return {};
    }
}

QVariant GoodsListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < ColumnCount)
        return columnNames().at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

// ---------------------------------------------------------------------------

int deleteGoodsRows(const QSqlDatabase &db, const QList<qlonglong> &keys)
{
    if (keys.isEmpty())
        return 0;
    // Prepared before the transaction, so that it is freed after the rollback.
    // Each row's stock as it goes, for its ledger line.
    Sql q(db, QStringLiteral("DELETE FROM 货品目录 WHERE 流水号 = :key RETURNING ") + adjustmentColumns());
    Transaction tx(db);
    QList<StockAdjustment> gone;
    for (qlonglong k : keys) {
        q.bind("key", k);
        q.exec();
        while (q.next()) {
            gone << stockHeld(q);
            gone.last().after = gone.last().auxAfter = 0.0;
        }
    }
    StockAdjustmentWriter ledger(db, QStringLiteral("删除货品"));
    for (const StockAdjustment &a : std::as_const(gone))
        ledger.add(a);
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
    for (int c = ColCode; c <= ColId; ++c) {
        const double width = (c == ColSupplier || c == ColId) ? 25 : 0;
        table.columns.append({columnNames().at(c), isNumberColumn(c) ? CellKind::Number : CellKind::Text, width});
    }

    const Condition c = conditionOf(db, filter);
    Sql q(db, listStatement(c, false));
    bindAll(q, c.binds);
    q.exec();
    GoodsTotals totals;
    bool haveTotals = false;
    while (q.next()) {
        if (!haveTotals) {
            totals = totalsOf(q);
            haveTotals = true;
        }
        if (q.value(aggregateColumns + ColKey).isNull())
            continue;
        QVariantList row;
        for (int col = ColCode; col <= ColId; ++col)
            row << q.value(aggregateColumns + col);
        table.rows.append(row);
    }

    QVariantList totalsRow;
    for (int col = ColCode; col <= ColId; ++col) {
        switch (col) {
        case ColCode: totalsRow << filter.label; break;
        case ColAuxStock: totalsRow << totals.auxStock; break;
        case ColStock: totalsRow << totals.stock; break;
        default: totalsRow << QVariant(); break;
        }
    }
    table.rows.append(totalsRow);
    // The count is of goods rows; the totals row is not one.
    table.closingRow = okv::workbook::countRow(totals.count, QStringLiteral(", 仓库中总的库存金额: ")
                                                                  + numberText(QVariant(totals.stockValue)));
    return table;
}

} // namespace okv::stock
