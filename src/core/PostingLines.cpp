/*
 * Carries goods lines from a posting grid or a stored bill into the bill's line table and the
 * stock ledger. Lines are first mapped to indexes in a shared GoodsStock, and the later steps read
 * or change its rows through those indexes. Grid lines may then have missing rows created, while
 * stored lines are checked as a whole before they are taken out one by one. The StockChange of
 * each move goes to PostedLineWriter, which queues a bill row and a ledger row from it until
 * flush().
 */
#include "PostingLines.h"

#include "Pinyin.h"
#include "RecordIds.h"

namespace okv::lines {

// The new row starts with this line's quantities already in stock, so the line that creates a row
// must not also be applied to it as a movement.
NewGoods newGoodsOf(const PostedLine &l, const QString &supplier)
{
    NewGoods n;
    n.spec = l.cell(ColSpec);
    n.unit = l.cell(ColUnit);
    n.auxUnit = l.cell(ColAuxUnit);
    n.barcode = l.cell(ColBarcode);
    n.supplier = supplier;
    n.category = l.cell(ColCategory);
    n.goodsId = newRecordId();
    n.mnemonic = ChnToPY(l.cell(ColName));
    n.stock = l.quantity;
    n.auxStock = l.auxQuantity;
    n.price = l.price;
    // Without an auxiliary quantity the line's own ratio stands.
    n.ratio = lineRatio(l.quantity, l.auxQuantity, l.ratio);
    return n;
}

// Queues every key before the single load(), so rows can be read only after this returns. The
// result runs parallel to `lines`, and createMissingGoods() relies on lines that name the same
// goods sharing an index.
QList<int> loadGoodsOf(GoodsStock &goods, const QList<PostedLine> &lines)
{
    QList<int> goodsOf;
    goodsOf.reserve(lines.size());
    for (const PostedLine &l : lines)
        goodsOf << goods.add({l.cell(ColNo), l.cell(ColName), l.cell(ColLocation)});
    goods.load();
    return goodsOf;
}

QSet<qsizetype> createMissingGoods(GoodsStock &goods, const QList<PostedLine> &lines, const QList<int> &goodsOf,
                                   const std::function<NewGoods(const PostedLine &)> &newGoods)
{
    // `missing` and `creators` grow together: creators[i] is the line that missing[i] was built
    // from. `planned` keeps a second line of the same goods from queueing the row twice, since
    // `found` stays false until create() runs.
    QList<std::pair<int, NewGoods>> missing;
    QList<qsizetype> creators;
    QSet<int> planned;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const int g = goodsOf.at(i);
        if (goods.row(g).found || planned.contains(g))
            continue;
        planned.insert(g);
        missing << std::pair{g, newGoods(lines.at(i))};
        creators << i;
    }
    QSet<qsizetype> created;
    if (missing.isEmpty())
        return created;
    const QList<bool> inserted = goods.create(missing);
    for (qsizetype i = 0; i < missing.size(); ++i) {
        // A row not inserted is acceptable only if it can now be found. Otherwise later steps
        // would work on a row that does not exist, so the exception stops the posting.
        if (inserted.at(i))
            created.insert(creators.at(i));
        else if (!goods.row(missing.at(i).first).found)
            throw DbError(QStringLiteral("货品目录中找不到刚建立的货品：%1").arg(lines.at(creators.at(i)).cell(ColNo)));
    }
    return created;
}

// Built once and returned by reference. Rows are filled by position, so a column added or moved
// here needs the same change in postedLineRow() and in the StoredLine overload of write().
const QStringList &postedLineColumns()
{
    static const QStringList columns{
        QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"), QStringLiteral("单位"),
        QStringLiteral("辅助单位"), QStringLiteral("辅助数量"), QStringLiteral("数量"), QStringLiteral("单价"),
        QStringLiteral("金额"), QStringLiteral("ID"), QStringLiteral("条码"), QStringLiteral("仓位"),
        QStringLiteral("供应商"), QStringLiteral("类别"), QStringLiteral("结存"), QStringLiteral("原有库存数量"),
        QStringLiteral("换算比率"), QStringLiteral("辅助库存结存"), QStringLiteral("原有辅助数量"), QStringLiteral("拼音码")};
    return columns;
}

// Price and amount pass through round4() here, while ledgerLine() hands on the line's own figures
// without it.
QList<QVariant> postedLineRow(const PostedLine &l, const QString &billId, const QString &supplier,
                              const std::optional<double> &ratio, const StockChange &c, const QString &mnemonic)
{
    return {l.cell(ColNo), l.cell(ColName), l.cell(ColSpec), l.cell(ColUnit), l.cell(ColAuxUnit),
            l.auxQuantity, l.quantity, round4(l.price), round4(l.amount), billId,
            l.cell(ColBarcode), l.cell(ColLocation), supplier, l.cell(ColCategory),
            c.after, c.before, numberOrNull(ratio), c.auxAfter, c.auxBefore,
            storedText(mnemonic)};
}

// A given `amount` wins even when it is 0: for a line amount of 100, 90 records 90 and 0 records
// 0; only an absent one records 100.
LedgerLine ledgerLine(const PostedLine &l, const QString &location, const QString &supplier, const StockChange &c,
                      const QString &mnemonic, const std::optional<double> &ratio, const std::optional<double> &amount)
{
    return {.goods = {l.cell(ColNo), l.cell(ColName), location},
            .spec = l.cell(ColSpec),
            .unit = l.cell(ColUnit),
            .auxUnit = l.cell(ColAuxUnit),
            .category = l.cell(ColCategory),
            .supplier = supplier,
            .barcode = l.cell(ColBarcode),
            .mnemonic = storedText(mnemonic),
            .quantity = l.quantity,
            .auxQuantity = l.auxQuantity,
            .price = l.price,
            .amount = amount.value_or(l.amount),
            .stock = c,
            .ratio = ratio};
}

// Extra columns follow the shared ones, so each line's extras.values must hold one value per extra
// column in the same order.
PostedLineWriter::PostedLineWriter(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                                   const WrittenLedger &header, const QStringList &extraColumns)
    : m_rows(db, lineTable, postedLineColumns() + extraColumns), m_ledger(db), m_billId(billId), m_header(header)
{
}

// One StockChange feeds both rows, which keeps their before and after figures in agreement. The
// ledger amount in `extras` leaves the bill row's 金额 untouched.
void PostedLineWriter::write(const PostedLine &l, const QString &supplier, const std::optional<double> &ratio,
                             const StockChange &c, const QString &mnemonic, const LineExtras &extras)
{
    m_rows.add(postedLineRow(l, m_billId, supplier, ratio, c, mnemonic) + extras.values);
    m_ledger.add(m_header, ledgerLine(l, l.cell(ColLocation), supplier, c, mnemonic, ratio, extras.ledgerAmount));
}

void PostedLineWriter::write(const StoredLine &l, const StockChange &c, const QString &mnemonic,
                             const LineExtras &extras)
{
    m_rows.add(QList<QVariant>{
        l.no, l.name, l.spec, l.unit, l.auxUnit, l.auxQuantity, l.quantity, round4(l.price), round4(l.amount),
        m_billId, l.barcode, l.location, l.supplier, l.category,
        c.after, c.before, numberOrNull(l.ratio), c.auxAfter, c.auxBefore, mnemonic,
    } + extras.values);
    m_ledger.add(m_header, ledgerLine(l, l.location, c, mnemonic, l.ratio));
}

// Reads the row's stock at the moment of the call, so it belongs before any later line moves that
// row. If a line creates a row with 10 and the next adds 5, a late call would record 15 as the
// first line's result.
void PostedLineWriter::writeCreated(const PostedLine &l, const QString &supplier, const GoodsRow &row,
                                    const LineExtras &extras)
{
    StockChange c;
    c.after = row.stock;
    c.auxAfter = row.auxStock;
    write(l, supplier, lineRatio(l.quantity, l.auxQuantity, l.ratio), c, row.mnemonic, extras);
}

// The two batches are sent one after the other. If the ledger's fails, the bill rows are already
// sent, and only the caller's transaction can undo them.
void PostedLineWriter::flush()
{
    m_rows.flush();
    m_ledger.flush();
}

// Table and column names are joined into the SQL text, so they must come from the program itself;
// only the bill ID is bound as a value. The fixed columns take positions 0 to 14, and the extra
// ones start at 15.
QList<StoredLine> readStoredLines(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                                  const QStringList &extraColumns)
{
    QString extras;
    for (const QString &c : extraColumns)
        extras += QStringLiteral(", ") + c;
    // One round trip on PostgreSQL (no prepare, no release), and values read
    // straight from the engine's row on SQLite.
    BulkSql q(db, QStringLiteral("select 流水号, 编号, 名称, 规格, 单位, 辅助单位, 辅助数量, 数量, 单价, 金额, 条码, 仓位, "
                                 "供应商, 类别, 换算比率%2 from %1 where ID = ? order by 流水号")
                      .arg(lineTable, extras));
    q.exec({billId});
    QList<StoredLine> lines;
    while (q.next()) {
        StoredLine &l = lines.emplaceBack();
        l.rowKey = q.value(0).toLongLong();
        l.no = storedText(q.value(1));
        l.name = storedText(q.value(2));
        l.spec = storedText(q.value(3));
        l.unit = storedText(q.value(4));
        l.auxUnit = storedText(q.value(5));
        l.auxQuantity = q.value(6).toDouble();
        l.quantity = q.value(7).toDouble();
        l.price = q.value(8).toDouble();
        l.amount = q.value(9).toDouble();
        l.barcode = storedText(q.value(10));
        l.location = storedText(q.value(11));
        l.supplier = storedText(q.value(12));
        l.category = storedText(q.value(13));
        const QVariant ratio = q.value(14);
        l.ratio = ratio.isNull() ? std::nullopt : std::optional<double>(ratio.toDouble());
        l.extras.reserve(extraColumns.size());
        for (qsizetype c = 0; c < extraColumns.size(); ++c)
            l.extras << q.value(int(15 + c));
    }
    return lines;
}

QList<int> loadGoodsOf(GoodsStock &goods, const QList<StoredLine> &lines)
{
    QList<int> goodsOf;
    goodsOf.reserve(lines.size());
    for (const StoredLine &l : lines)
        goodsOf << goods.add(l.goodsKey());
    goods.load();
    return goodsOf;
}

// Meant to run before the first take. With 10 in stock, two lines of 6 each fit alone but together
// need 12, so the bill is refused before anything has moved.
void checkStoredLinesStock(const GoodsStock &goods, const QList<StoredLine> &lines, const QList<int> &goodsOf)
{
    QList<GoodsStock::Take> takes;
    takes.reserve(lines.size());
    for (qsizetype i = 0; i < lines.size(); ++i)
        takes << GoodsStock::Take{goodsOf.at(i), lines.at(i).quantity};
    // `takes` runs parallel to `lines`, so the index found is also the line to name. Index 0 is a
    // real shortage; a negative value means there is none.
    if (const qsizetype at = goods.firstShortTake(takes, GoodsStock::Tally::Whole); at >= 0)
        throw Refusal{stockShortageText(lines.at(at).no.trimmed(), lines.at(at).name)};
}

// Tests only for positive stock, not for enough of it: 3 in stock would not stop a line of 5,
// which is why checkStoredLinesStock() comes first. The line's quantities are negated because
// apply() adds.
std::optional<StockChange> takeStoredLine(GoodsStock &goods, int row, const StoredLine &l)
{
    const GoodsRow &g = goods.row(row);
    if (!g.found || g.stock <= 0)
        return std::nullopt;
    return goods.apply(row, -l.quantity, -l.auxQuantity);
}

LedgerLine ledgerLine(const StoredLine &l, const QString &location, const StockChange &c, const QString &mnemonic,
                      const std::optional<double> &ratio)
{
    return {.goods = {l.no, l.name, location},
            .spec = l.spec,
            .unit = l.unit,
            .auxUnit = l.auxUnit,
            .category = l.category,
            .supplier = l.supplier,
            .barcode = l.barcode,
            .mnemonic = mnemonic,
            .quantity = l.quantity,
            .auxQuantity = l.auxQuantity,
            .price = l.price,
            .amount = l.amount,
            .stock = c,
            .ratio = ratio};
}

// A supplier that is present but empty still replaces each line's own. `extras` is read only when
// there are extra columns, and then needs an entry for every line.
void insertGoodsLines(const QSqlDatabase &db, const QString &lineTable, const QList<PostedLine> &lines,
                      const QString &billId, const std::optional<QString> &supplier, const QStringList &extraColumns,
                      const QList<QList<QVariant>> &extras)
{
    RowInserter rows(db, lineTable,
                     QStringList{QStringLiteral("编号"), QStringLiteral("名称"), QStringLiteral("规格"),
                                 QStringLiteral("单位"), QStringLiteral("辅助单位"), QStringLiteral("辅助数量"),
                                 QStringLiteral("数量"), QStringLiteral("单价"), QStringLiteral("金额"),
                                 QStringLiteral("ID"), QStringLiteral("条码"), QStringLiteral("仓位"),
                                 QStringLiteral("供应商"), QStringLiteral("类别"), QStringLiteral("换算比率")}
                         + extraColumns);
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const PostedLine &l = lines.at(i);
        rows.add(QList<QVariant>{l.cell(ColNo), l.cell(ColName), l.cell(ColSpec), l.cell(ColUnit), l.cell(ColAuxUnit),
                                 l.auxQuantity, l.quantity, round4(l.price), round4(l.amount), billId,
                                 l.cell(ColBarcode), l.cell(ColLocation), supplier.value_or(l.cell(ColSupplier)),
                                 l.cell(ColCategory), numberOrNull(l.ratio)}
                 + (extraColumns.isEmpty() ? QList<QVariant>() : extras.at(i)));
    }
    // The inserter is local to this function, so rows still queued have to be sent before it
    // returns.
    rows.flush();
}

} // namespace okv::lines
