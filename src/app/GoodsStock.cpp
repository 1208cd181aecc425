/*
 * Holds the 货品目录 rows of a set of goods in memory and writes stock changes to both memory and
 * table. Keys are first registered with add, which gives each distinct key a row number; load then
 * reads them, and the later calls work with those numbers. m_keys, m_rows and m_index describe the
 * same rows and grow together. Because apply and create also update the memory row, a later check
 * or movement starts from the new figures without another query.
 */
#include "GoodsStock.h"

#include "StockNotice.h"
#include "platform/Dialect.h"

#include <QStringList>
#include <algorithm>
#include <cmath>
#include <numeric>
#include <tuple>

namespace okv {

namespace {

// One statement per key costs nearly as much as the writes that follow.
constexpr int readBatch = 64;

// Texts are kept as stored; NULL becomes the empty text, never bound as NULL.
QString text(const QVariant &v)
{
    return v.isNull() ? QStringLiteral("") : v.toString();
}

} // namespace

double round4(double v)
{
    // Rounds to four decimals, so 0.1 + 0.2 becomes 0.3. A tiny negative such as -0.00001 rounds
    // to -0.0, which the next line turns into plain 0.
    const double r = std::round(v * 10000.0) / 10000.0;
    return r == 0.0 ? 0.0 : r;
}

QVariant numberOrNull(const std::optional<double> &v)
{
    // The empty case is a null that still has the type double, so it can be bound as a numeric
    // NULL.
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> lineRatio(double quantity, double auxQuantity, const std::optional<double> &fallback)
{
    if (auxQuantity != 0.0)
        return QString::number(quantity / auxQuantity, 'g', 15).toDouble();
    return fallback;
}

bool GoodsKey::operator==(const GoodsKey &o) const
{
    return no == o.no && name == o.name && location == o.location;
}

bool GoodsKey::operator<(const GoodsKey &o) const
{
    return std::tie(no, name, location) < std::tie(o.no, o.name, o.location);
}

size_t qHash(const GoodsKey &k, size_t seed)
{
    // The hash has to cover the same fields as operator==, or equal keys could be missed in
    // m_index.
    return qHashMulti(seed, k.no, k.name, k.location);
}

GoodsStock::GoodsStock(const QSqlDatabase &db, bool lock) : m_db(db), m_lock(lock) {}

int GoodsStock::add(const GoodsKey &key)
{
    // A key added twice gets the same number. A new key gets the size of m_keys before it is
    // appended, which is also its position in m_rows.
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        it = m_index.insert(key, int(m_keys.size()));
        m_keys << key;
        m_rows << GoodsRow{};
    }
    return *it;
}

int GoodsStock::indexOf(const GoodsKey &key) const
{
    return m_index.value(key, -1);
}

void GoodsStock::load()
{
    // Row numbers are sorted by key before reading, so the order in which batches ask for row
    // locks does not depend on the order in which the goods were added.
    QList<int> order(m_keys.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(), [this](int a, int b) { return m_keys.at(a) < m_keys.at(b); });
    read(order, m_select, readBatch, m_lock);
}

void GoodsStock::read(const QList<int> &rows, std::optional<Sql> &cached, int batch, bool lock)
{
    // With 150 keys and a batch of 64 the loop runs for 64, 64 and 22. The full batches share the
    // cached statement; the last needs its own, because the number of terms is part of the SQL
    // text.
    for (qsizetype first = 0; first < rows.size(); first += batch) {
        const int n = int(std::min<qsizetype>(batch, rows.size() - first));
        std::optional<Sql> rest;
        Sql *q = nullptr;
        if (n == batch) {
            if (!cached)
                cached.emplace(m_db, select(n, lock));
            q = &*cached;
        } else {
            rest.emplace(m_db, select(n, lock));
            q = &*rest;
        }
        for (int i = 0; i < n; ++i) {
            const GoodsKey &k = m_keys.at(rows.at(first + i));
            q->query().bindValue(QStringLiteral(":n%1").arg(i), k.no);
            q->query().bindValue(QStringLiteral(":m%1").arg(i), k.name);
            q->query().bindValue(QStringLiteral(":l%1").arg(i), k.location);
        }
        q->exec();
        while (q->next()) {
            // Only a row that matches a key exactly, character for character.
            const int at = m_index.value(GoodsKey{q->text(1), q->text(2), q->text(3)}, -1);
            if (at < 0)
                continue;
            const qlonglong rowKey = q->value(0).toLongLong();
            GoodsRow &g = m_rows[at];
            // If several stored rows have the same key, the lowest 流水号 wins: after 12, row 7
            // replaces it, but not the reverse. It also means that reading a found row again does
            // not refresh it.
            if (g.found && g.rowKey <= rowKey)
                continue;
            g.found = true;
            g.rowKey = rowKey;
            g.stock = q->value(4).toDouble();
            g.auxStock = q->value(5).toDouble();
            g.mnemonic = text(q->value(6));
            g.goodsId = text(q->value(7));
            const QVariant ratio = q->value(8);
            g.ratio = ratio.isNull() ? std::nullopt : std::optional<double>(ratio.toDouble());
        }
        // Releases the result so that the cached statement can be bound and run again.
        q->query().finish();
    }
}

QString GoodsStock::select(int keys, bool lock) const
{
    QStringList terms;
    // The numbers in the placeholders match the ones bound in read: key 0 uses :n0, :m0 and :l0.
    for (int i = 0; i < keys; ++i)
        terms << QStringLiteral("(编号 = :n%1 and 名称 = :m%1 and 仓位 = :l%1)").arg(i);
    return QStringLiteral("select 流水号, 编号, 名称, 仓位, 库存, 辅助库存, 助记码, ID, 换算比率 from 货品目录 where ")
        + terms.join(QStringLiteral(" or ")) + QStringLiteral(" order by 编号, 名称, 仓位")
        + (lock ? dialect::forUpdate(m_db) : QString());
}

bool GoodsStock::covers(int row, double quantity) const
{
    const GoodsRow &g = m_rows.at(row);
    // Goods not found count as stock 0. Rounding comes before the comparison, so 0.3 in stock
    // covers 0.1 + 0.2 although the raw difference is slightly below zero.
    return round4((g.found ? g.stock : 0.0) - quantity) >= 0;
}

qsizetype GoodsStock::firstShortTake(const QList<Take> &takes, Tally tally) const
{
    // Take 10 in stock and two takes of 6 from the same row. Whole sums them first, so index 0 is
    // already short at 12; Running lets the first pass at 6 and reports index 1.
    QList<double> taken(m_rows.size(), 0.0);
    if (tally == Tally::Whole)
        for (const Take &t : takes)
            taken[t.row] += t.quantity;
    for (qsizetype i = 0; i < takes.size(); ++i) {
        const Take &t = takes.at(i);
        if (tally == Tally::Running)
            taken[t.row] += t.quantity;
        if (!covers(t.row, taken.at(t.row)))
            return i;
    }
    return -1;
}

// The row must have been found, because its rowKey selects the record to update. The new stock is
// written as a finished figure, not as a difference, so it is right only if nobody else has
// changed the record since it was read.
StockChange GoodsStock::apply(int row, double delta, double auxDelta)
{
    static const QString stockHolder = QStringLiteral(":stock");
    static const QString auxHolder = QStringLiteral(":aux");
    static const QString keyHolder = QStringLiteral(":k");
    if (!m_update)
        m_update.emplace(m_db, QStringLiteral("update 货品目录 set 库存 = :stock, 辅助库存 = :aux where 流水号 = :k"));
    GoodsRow &g = m_rows[row];
    StockChange c;
    c.before = g.stock;
    c.auxBefore = g.auxStock;
    // Each call continues from the last: 10 with a delta of -3 gives 7, and a second -3 starts at
    // 7.
    g.stock = c.after = round4(c.before + delta);
    g.auxStock = c.auxAfter = round4(c.auxBefore + auxDelta);
    m_update->query().bindValue(stockHolder, g.stock);
    m_update->query().bindValue(auxHolder, g.auxStock);
    m_update->query().bindValue(keyHolder, g.rowKey);
    m_update->exec();
    noteStockMoved(m_db);
    return c;
}

bool GoodsStock::create(int row, const NewGoods &goods)
{
    // There are two cached statements because 警戒库存 appears in the column list only when an alert
    // level is given.
    std::optional<Sql> &q = goods.alert ? m_insertAlert : m_insert;
    if (!q) {
        QString columns = QStringLiteral("编号, 名称, 规格, 单位, 辅助单位, 辅助库存, 库存, 进货价, 出货价, ID, "
                                         "条码, 仓位, 供应商, 类别, 换算比率");
        QString values = QStringLiteral(":no, :name, :spec, :unit, :auxUnit, :aux, :stock, :price, :price2, :id, "
                                        ":barcode, :loc, :supplier, :category, :ratio");
        if (goods.alert) {
            columns += QStringLiteral(", 警戒库存");
            values += QStringLiteral(", :alert");
        }
        columns += QStringLiteral(", 助记码");
        values += QStringLiteral(", :mnemonic");
        // If the key exists by now, the insert changes nothing and raises no error; the count of
        // affected rows below tells the two outcomes apart.
        q.emplace(m_db, QStringLiteral("insert into 货品目录 (%1) values (%2) ON CONFLICT (编号, 名称, 仓位) DO NOTHING")
                            .arg(columns, values));
    }
    const GoodsKey &k = m_keys.at(row);
    // Rounded once here, so that the table and the memory row receive the same value.
    const double stock = round4(goods.stock);
    const double auxStock = round4(goods.auxStock);
    q->bind({{"no", k.no},
             {"name", k.name},
             {"spec", goods.spec},
             {"unit", goods.unit},
             {"auxUnit", goods.auxUnit},
             {"aux", auxStock},
             {"stock", stock},
             {"price", round4(goods.price)},
             {"price2", round4(goods.price)},
             {"id", goods.goodsId},
             {"barcode", goods.barcode},
             {"loc", k.location},
             {"supplier", goods.supplier},
             {"category", goods.category},
             {"ratio", numberOrNull(goods.ratio)},
             {"mnemonic", goods.mnemonic}});
    if (goods.alert)
        q->bind("alert", *goods.alert);
    q->exec();
    GoodsRow &g = m_rows[row];
    if (q->rowsAffected() > 0) {
        noteStockMoved(m_db);
        g.found = true;
        // With the new key stored, apply can work on this row straight away.
        g.rowKey = lastInsertKey(*q);
        g.stock = stock;
        g.auxStock = auxStock;
        g.mnemonic = goods.mnemonic;
        g.goodsId = goods.goodsId;
        g.ratio = goods.ratio;
        return true;
    }
    // The row is reset first because read skips a row already found under the same or a lower 流水号.
    g = GoodsRow{};
    // Reads just this key, with a lock whatever m_lock says, through its own cached one-key
    // statement. The caller gets false with the stored figures in memory and the new quantities
    // not added.
    read({row}, m_reread, 1, true);
    return false;
}

} // namespace okv
