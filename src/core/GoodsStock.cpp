/*
 * Holds the catalogue rows a posting touches and writes their new figures back in batches. add()
 * gives each goods key an index that m_keys, m_rows, m_isChanged and m_isReceived share; load()
 * fills the rows, apply() and receive() change them in memory, and create() inserts new goods at
 * once. Until flush() the database still has the old figures, so it must run before commit. Stock
 * sums go through addStock(), which keeps binary rounding noise out of comparisons and stored
 * values.
 */
#include "GoodsStock.h"

#include "BillLines.h"
#include "StockNotice.h"
#include "platform/db/Dialect.h"

#include <QStringList>
#include <algorithm>
#include <charconv>
#include <cmath>
#include <iterator>
#include <numeric>
#include <tuple>

namespace okv {

namespace {

using okv::lines::storedText;

} // namespace

// Adds two figures and rounds off binary noise: 0.1 + 0.2 gives 0.30000000000000004, is written
// with 11 decimals and comes back as 0.3.
double addStock(double a, double b)
{
    const double sum = a + b;
    const double scale = std::max(std::abs(a), std::abs(b));
    // Two zeros also leave here, before log10(0) would give an infinity that no int can hold.
    if (sum == 0.0)
        return 0.0; // never -0
    if (!std::isfinite(sum))
        return sum;
    // The larger operand sets the precision, since it brings the noise: 100000.1 - 100000 is off
    // by about 6e-12, and magnitude 5 leaves 6 decimals, giving 0.1.
    const int magnitude = std::max(0, int(std::floor(std::log10(scale))));
    const int decimals = 11 - magnitude;
    if (decimals < 0)
        return sum;
    // Decimal text rounds the binary value exactly, where sum * 10^n would
    // not; the standard conversions do it without a locale's cost.
    char digits[64];
    const std::to_chars_result written =
        std::to_chars(std::begin(digits), std::end(digits), sum, std::chars_format::fixed, decimals);
    double rounded = 0.0;
    if (written.ec != std::errc() || std::from_chars(digits, written.ptr, rounded).ec != std::errc())
        return sum;
    // A gap above a hundredth of the last decimal kept is real quantity, not noise: 100000 +
    // 0.0000004 would round to 100000, but 4e-7 exceeds 1e-8, so the sum stays as it is.
    if (std::abs(sum - rounded) > std::pow(10.0, -decimals - 2))
        return sum;
    // A tiny negative remainder is written as "-0.000…" and read back as -0, which this turns into
    // 0.
    return rounded == 0.0 ? 0.0 : rounded;
}

QString stockShortageText(const QString &no, const QString &name)
{
    return QStringLiteral("货品编号:") + no + QStringLiteral("名称:") + name + QStringLiteral("库存不足,操作被取消");
}

QVariant numberOrNull(const std::optional<double> &v)
{
    return v ? QVariant(*v) : QVariant(QMetaType::fromType<double>());
}

std::optional<double> lineRatio(double quantity, double auxQuantity, const std::optional<double> &fallback)
{
    // Fifteen digits drop the noise of the division: 0.3 / 0.1 gives 2.9999999999999996 and
    // becomes 3. Without an auxiliary quantity there is nothing to divide by.
    if (auxQuantity != 0.0)
        return QString::number(quantity / auxQuantity, 'g', 15).toDouble();
    return fallback;
}

// Weighs the old price by the stock before the receipt: 10 at 2.00 plus 5 at 3.50 gives 37.5 / 15
// = 2.5. Stock at or below zero before the receipt has no weight, so the receipt's price is taken;
// if stock is still not positive afterwards, the old price stays.
double movingAveragePrice(const std::optional<double> &price, double before, double after, double quantity,
                          double unitPrice)
{
    if (!price)
        return round4(unitPrice);
    if (after <= 0.0)
        return *price;
    if (before > 0.0)
        return round4((*price * before + unitPrice * quantity) / after);
    return round4(unitPrice);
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
    // Must use the same three fields as operator==, or equal keys could miss each other in
    // m_index.
    return qHashMulti(seed, k.no, k.name, k.location);
}

GoodsStock::GoodsStock(const QSqlDatabase &db, bool lock) : m_db(db), m_lock(lock) {}

// Lines with the same goods get the same index, so their changes add up in one row. Rows are only
// appended, which keeps earlier indexes valid; a new row has no figures until load() or create().
int GoodsStock::add(const GoodsKey &given)
{
    // One rule everywhere: a goods key is stored and found without blanks around it.
    const GoodsKey key{given.no.trimmed(), given.name.trimmed(), given.location.trimmed()};
    auto it = m_index.find(key);
    if (it == m_index.end()) {
        it = m_index.insert(key, int(m_keys.size()));
        m_keys << key;
        m_rows << GoodsRow{};
        m_isChanged << false;
        m_isReceived << false;
    }
    return *it;
}

int GoodsStock::indexOf(const GoodsKey &key) const
{
    return m_index.value(GoodsKey{key.no.trimmed(), key.name.trimmed(), key.location.trimmed()}, -1);
}

void GoodsStock::load()
{
    QList<int> order(m_keys.size());
    std::iota(order.begin(), order.end(), 0);
    read(order, m_lock);
}

void GoodsStock::read(QList<int> rows, bool lock)
{
    // Goes through the goods in key order whatever the order of the bill's lines, which makes it
    // less likely that two locking postings each hold a row the other waits for.
    std::sort(rows.begin(), rows.end(), [this](int a, int b) { return m_keys.at(a) < m_keys.at(b); });
    const int batch = rowsPerStatement(m_db, 3);
    std::optional<BulkSql> full;
    for (qsizetype first = 0; first < rows.size(); first += batch) {
        const int n = int(std::min<qsizetype>(batch, rows.size() - first));
        std::optional<BulkSql> partial;
        // Full batches share one prepared statement and a shorter last one gets its own: with a
        // batch of 1000, 2500 keys run `full` twice and `partial` once with 500.
        if (n == batch && !full)
            full.emplace(m_db, select(n, lock));
        BulkSql &q = n == batch ? *full : partial.emplace(m_db, select(n, lock));
        QList<QVariant> values;
        values.reserve(3 * n);
        for (int i = 0; i < n; ++i) {
            const GoodsKey &k = m_keys.at(rows.at(first + i));
            values << k.no << k.name << k.location;
        }
        q.exec(values);
        while (q.next()) {
            // Only a row that matches a key exactly, character for character.
            const int at = m_index.value(GoodsKey{q.text(1), q.text(2), q.text(3)}, -1);
            if (at < 0)
                continue;
            const qlonglong rowKey = q.value(0).toLongLong();
            GoodsRow &g = m_rows[at];
            // The lowest 流水号 wins if several records match a key. A row already found is therefore
            // not refreshed by reading it again; create() clears rows first for this reason.
            if (g.found && g.rowKey <= rowKey)
                continue;
            g.found = true;
            g.rowKey = rowKey;
            g.stock = q.value(4).toDouble();
            g.auxStock = q.value(5).toDouble();
            g.mnemonic = storedText(q.value(6));
            g.goodsId = storedText(q.value(7));
            const QVariant ratio = q.value(8);
            g.ratio = ratio.isNull() ? std::nullopt : std::optional<double>(ratio.toDouble());
            // NULL stays apart from 0: without a price, movingAveragePrice() takes the receipt's
            // price, whereas a price of 0 is averaged in.
            const QVariant price = q.value(9);
            g.price = price.isNull() ? std::nullopt : std::optional<double>(price.toDouble());
            g.supplier = storedText(q.value(10));
        }
    }
}

// read() takes these columns by position, so a change to the list must be made there too. column1
// to column3 are the names both engines give the columns of a VALUES list.
QString GoodsStock::select(int keys, bool lock) const
{
    QStringList terms;
    terms.reserve(keys);
    for (int i = 0; i < keys; ++i)
        terms << QStringLiteral("(?,?,?)");
    // Joined, so that SQLite finds each key through the unique index instead
    // of testing every row of the catalogue against the list.
    return QStringLiteral("select g.流水号, g.编号, g.名称, g.仓位, g.库存, g.辅助库存, g.助记码, g.ID, g.换算比率, g.进货价, g.供应商 "
                          "from (values %1) as k join 货品目录 g "
                          "on g.编号 = k.column1 and g.名称 = k.column2 and g.仓位 = k.column3 "
                          "order by g.编号, g.名称, g.仓位")
               .arg(terms.join(QLatin1Char(',')))
        + (lock ? dialect::forUpdate(m_db, QStringLiteral("g")) : QString());
}

// Goods not found count as stock 0. addStock() lets a take of 0.1 + 0.2 empty a stock of 0.3,
// where plain subtraction would leave a tiny negative and refuse it.
bool GoodsStock::covers(int row, double quantity) const
{
    const GoodsRow &g = m_rows.at(row);
    return addStock(g.found ? g.stock : 0.0, -quantity) >= 0;
}

// Returns the index of the first take the stock cannot cover, or -1, and changes nothing. With
// stock 5 and takes of 3 and 4 of the same goods, Whole tests the total 7 at once and returns 0;
// Running passes 3, fails at 7 and returns 1.
qsizetype GoodsStock::firstShortTake(const QList<Take> &takes, Tally tally) const
{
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

// Does not refuse a result below zero; covers() or firstShortTake() tell that beforehand. The row
// needs a record behind it, because flush() writes by its rowKey.
StockChange GoodsStock::apply(int row, double delta, double auxDelta)
{
    GoodsRow &g = m_rows[row];
    StockChange c;
    c.before = g.stock;
    c.auxBefore = g.auxStock;
    g.stock = c.after = addStock(c.before, delta);
    g.auxStock = c.auxAfter = addStock(c.auxBefore, auxDelta);
    // Listed once however often it changes, so flush() sends only the final figures.
    if (!m_isChanged.at(row)) {
        m_isChanged[row] = true;
        m_changed << row;
    }
    return c;
}

StockChange GoodsStock::receive(int row, double quantity, double auxQuantity, double unitPrice,
                                const QString &supplier)
{
    // Comes first because the average price needs the stock both before and after the receipt.
    const StockChange c = apply(row, quantity, auxQuantity);
    GoodsRow &g = m_rows[row];
    g.price = movingAveragePrice(g.price, c.before, c.after, quantity, unitPrice);
    // A receipt that names no supplier keeps the one the catalogue holds.
    if (!supplier.trimmed().isEmpty())
        g.supplier = supplier;
    m_isReceived[row] = true;
    return c;
}

void GoodsStock::flush()
{
    if (m_changed.isEmpty())
        return;
    const RowUpdater::Column stock{QStringLiteral("库存"), QStringLiteral("double precision")};
    const RowUpdater::Column auxStock{QStringLiteral("辅助库存"), QStringLiteral("double precision")};
    // Rows that were only applied leave 进货价 and 供应商 untouched in the database; received rows write
    // all four columns.
    RowUpdater update(m_db, QStringLiteral("货品目录"), QStringLiteral("流水号"), {stock, auxStock});
    RowUpdater receipt(m_db, QStringLiteral("货品目录"), QStringLiteral("流水号"),
                       {stock, auxStock, {QStringLiteral("进货价"), QStringLiteral("double precision")},
                        {QStringLiteral("供应商"), QStringLiteral("text")}});
    std::sort(m_changed.begin(), m_changed.end(),
              [this](int a, int b) { return m_rows.at(a).rowKey < m_rows.at(b).rowKey; });
    for (const int row : std::as_const(m_changed)) {
        const GoodsRow &g = m_rows.at(row);
        if (m_isReceived.at(row))
            receipt.add(g.rowKey, {g.stock, g.auxStock, numberOrNull(g.price), g.supplier});
        else
            update.add(g.rowKey, {g.stock, g.auxStock});
    }
    // From here the updaters hold the rows, and another flush() does nothing until a row changes
    // again.
    m_changed.clear();
    m_isChanged.fill(false);
    m_isReceived.fill(false);
    update.flush();
    receipt.flush();
    noteStockMoved(m_db);
}

GoodsStock::~GoodsStock()
{
    // Changes never flushed count as pending rows.
    check(m_changed.size(), "货品目录");
}

// Inserts goods under keys already given to add(), each entry naming its row index. The result
// follows the order of `rows`: true where this call inserted the record, false where the key was
// taken and the existing record was read instead.
QList<bool> GoodsStock::create(const QList<std::pair<int, NewGoods>> &rows)
{
    QList<int> order(rows.size());
    std::iota(order.begin(), order.end(), 0);
    std::sort(order.begin(), order.end(),
              [&](int a, int b) { return m_keys.at(rows.at(a).first) < m_keys.at(rows.at(b).first); });

    QHash<int, qlonglong> inserted; // row -> 流水号
    {
        RowInserter insert(m_db, QStringLiteral("货品目录"),
                           {QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
                            QStringLiteral("辅助单位"), QStringLiteral("辅助库存"), QStringLiteral("库存"),
                            QStringLiteral("进货价"), QStringLiteral("出货价"), QStringLiteral("ID"), QStringLiteral("条码"),
                            QStringLiteral("仓位"), QStringLiteral("供应商"), QStringLiteral("类别"),
                            QStringLiteral("换算比率"), QStringLiteral("警戒库存"), QStringLiteral("助记码")},
                           QStringLiteral("ON CONFLICT (编号, 名称, 仓位) DO NOTHING RETURNING 流水号, 编号, 名称, 仓位"),
                           [&](BulkSql &q) {
                               // RETURNING yields only records really inserted, so a key missing
                               // from `inserted` was already in the table.
                               while (q.next()) {
                                   const int at = m_index.value(GoodsKey{q.text(1), q.text(2), q.text(3)}, -1);
                                   if (at >= 0)
                                       inserted.insert(at, q.value(0).toLongLong());
                               }
                           });
        for (const int i : std::as_const(order)) {
            const GoodsKey &k = m_keys.at(rows.at(i).first);
            const NewGoods &goods = rows.at(i).second;
            const double price = round4(goods.price);
            // Rounded just as the copy kept in m_rows below, so memory and table agree.
            insert.add({k.no, k.name, goods.spec, goods.unit, goods.auxUnit, addStock(0.0, goods.auxStock),
                        addStock(0.0, goods.stock), price, price, goods.goodsId, goods.barcode, k.location, goods.supplier,
                        goods.category, numberOrNull(goods.ratio), goods.alert.value_or(0.0), goods.mnemonic});
        }
        // Needed before `inserted` is read, as the last batch reports its records only when sent.
        insert.flush();
    }

    QList<bool> created;
    QList<int> again;
    for (const auto &[row, goods] : rows) {
        GoodsRow &g = m_rows[row];
        g = GoodsRow{};
        const auto it = inserted.constFind(row);
        created << (it != inserted.cend());
        if (it == inserted.cend()) {
            again << row;
            continue;
        }
        noteStockMoved(m_db);
        g.found = true;
        g.rowKey = *it;
        g.stock = addStock(0.0, goods.stock);
        g.auxStock = addStock(0.0, goods.auxStock);
        g.mnemonic = goods.mnemonic;
        g.goodsId = goods.goodsId;
        g.ratio = goods.ratio;
        g.price = round4(goods.price);
        g.supplier = goods.supplier;
    }
    // Locks even if this object was made without locking, since an insert that does nothing on
    // conflict leaves the existing record unlocked.
    if (!again.isEmpty())
        read(again, true);
    return created;
}

} // namespace okv
