#pragma once
// Stock of the goods rows a posting moves, inside the posting's transaction:
// the rows read (and locked) once by key, takes checked against them, stock
// changes summed by addStock() and written back a batch of rows a statement, missing
// rows created without racing another workstation, and the stock before and
// after each change for the ledger.

#include "BatchWrites.h"
#include "Numeric.h"
#include "platform/db/Database.h"

#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <optional>

namespace okv {

// A stock or quantity sum as it is stored. Not rounded to a number of
// decimals, which drifts (twelve receipts of 1/12 box left 0.9996 box); only
// binary noise is taken off: a sum within 1/100 of a unit in the twelfth
// significant digit of its larger operand (at the least the eleventh decimal)
// becomes that rounded number. So twelve receipts of 1/12 box make exactly 1,
// three takes of 1/3 leave exactly 0, and 1.23456 or 1/3 stay what they are.
double addStock(double a, double b);

// A number column's value, NULL when there is none.
QVariant numberOrNull(const std::optional<double> &v);

// The approvals' refusal of a goods row short of stock:
// "货品编号:" 编号 "名称:" 名称 "库存不足,操作被取消".
QString stockShortageText(const QString &no, const QString &name);

// The 换算比率 a new goods row takes from a line: quantity per auxiliary unit;
// without an auxiliary quantity there is none to derive and `fallback` stands.
std::optional<double> lineRatio(double quantity, double auxQuantity, const std::optional<double> &fallback);

// A goods row's identity: 编号, 名称, 仓位, compared character for character.
struct GoodsKey {
    QString no, name, location;
    bool operator==(const GoodsKey &o) const;
    bool operator<(const GoodsKey &o) const;
};

size_t qHash(const GoodsKey &k, size_t seed = 0);

// A goods row as read, and as changed since.
struct GoodsRow {
    bool found = false;
    qlonglong rowKey = 0; // 流水号
    double stock = 0.0;
    double auxStock = 0.0;
    QString mnemonic; // 助记码
    QString goodsId;  // ID
    std::optional<double> ratio;
    std::optional<double> price; // 进货价
    QString supplier;            // 供应商, once a receipt has set it
};

// One stock change of a row, for the ledger and the lines' stock columns.
struct StockChange {
    double before = 0.0;
    double after = 0.0;
    double auxBefore = 0.0;
    double auxAfter = 0.0;
};

// The 进货价 a row holds after receiving `quantity` at `unitPrice`, from the
// stock before and after: weighted by stock while there was some; the unit price where the stock turns positive; unchanged where it
// stays at or below zero; the unit price for a row without one. Rounded.
double movingAveragePrice(const std::optional<double> &price, double before, double after, double quantity,
                          double unitPrice);

// The columns of a goods row to create besides its key. The price is stored
// rounded; 警戒库存 is 0 unless given.
struct NewGoods {
    QString spec, unit, auxUnit, barcode, supplier, category;
    QString goodsId, mnemonic;
    double stock = 0.0;
    double auxStock = 0.0;
    double price = 0.0;
    std::optional<double> ratio;
    std::optional<double> alert;
};

class GoodsStock : PendingRowsGuard {
public:
    // With `lock` the rows read stay locked until the transaction ends
    // (FOR UPDATE on PostgreSQL; SQLite's transaction already holds the write lock).
    GoodsStock(const QSqlDatabase &db, bool lock);
    ~GoodsStock();
    GoodsStock(const GoodsStock &) = delete;
    GoodsStock &operator=(const GoodsStock &) = delete;

    // The index of the key's row; adding a key again gives the same index.
    int add(const GoodsKey &key);
    // -1 for a key never added.
    int indexOf(const GoodsKey &key) const;
    qsizetype size() const { return m_keys.size(); }
    const GoodsKey &key(int row) const { return m_keys.at(row); }
    const GoodsRow &row(int row) const { return m_rows.at(row); }

    // Reads every row added, locked in key order, so that two postings seldom
    // wait on each other's locks in a circle (when they do, the server ends
    // one of them with an error). A key without a row stays not found.
    void load();

    // True when the row's stock covers `quantity`; a missing row holds nothing.
    bool covers(int row, double quantity) const;

    struct Take {
        int row;
        double quantity;
    };
    // Running: each take with the takes before it from its row; Whole: each
    // take with all takes from its row.
    enum class Tally { Running, Whole };
    // Index of the first take its row cannot cover, -1 when all are covered.
    qsizetype firstShortTake(const QList<Take> &takes, Tally tally) const;

    // Adds the deltas to a found row's stock and auxiliary stock (addStock()).
    // The row is written at flush().
    StockChange apply(int row, double delta, double auxDelta);
    // Adds a receipt to a found row: stock and auxiliary stock as apply(),
    // 进货价 by movingAveragePrice() and 供应商 := `supplier` unless that is
    // empty or blank.
    StockChange receive(int row, double quantity, double auxQuantity, double unitPrice, const QString &supplier);
    // Writes the stock of every row changed since the last flush, with the
    // price and supplier of rows received into; call it before commit.
    void flush();

    // Inserts the missing rows, each with its `goods`, in key order, many a
    // statement. Returns, per row given, true when it was inserted here and
    // false when another workstation created it since it was read: such a
    // row is then read again, locked, and is not found only when it has gone
    // once more.
    QList<bool> create(const QList<std::pair<int, NewGoods>> &rows);
    bool create(int row, const NewGoods &goods) { return create({{row, goods}}).constFirst(); }

private:
    void read(QList<int> rows, bool lock);
    QString select(int keys, bool lock) const;

    QSqlDatabase m_db;
    bool m_lock;
    QList<GoodsKey> m_keys;
    QHash<GoodsKey, int> m_index;
    QList<GoodsRow> m_rows;
    QList<int> m_changed; // rows applied to since the last flush
    QList<bool> m_isChanged;
    QList<bool> m_isReceived; // since the last flush
};

} // namespace okv
