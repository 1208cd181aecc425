#pragma once
// What every posting that moves stock does with its grid lines: finds their
// goods rows, creates the missing ones from the first line naming each, and
// writes per line the bill's line row with its stock columns and the ledger
// line, a batch a statement, inside the posting's transaction. The approvals
// post lines stored with their bill instead: read here, and their ledger
// lines written likewise.

#include "BillLines.h"
#include "GoodsStock.h"
#include "StockLedger.h"

#include <QList>
#include <QSet>
#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::lines {

// The goods row a line names, as a new row: its cells, quantities and price,
// 换算比率 by lineRatio(), a new ID and the mnemonic of its name; `supplier`
// as given.
NewGoods newGoodsOf(const PostedLine &line, const QString &supplier);

// Per line, the index of its goods row in `goods` (added by its trimmed key);
// the rows are then loaded.
QList<int> loadGoodsOf(GoodsStock &goods, const QList<PostedLine> &lines);

// Creates the goods rows of `lines` that `goods` did not find, each from the
// first line naming it, with the columns `newGoods` gives. Returns the lines
// whose row was created here; a row that another workstation created
// meanwhile is read instead, and its line then moves it as any other.
QSet<qsizetype> createMissingGoods(GoodsStock &goods, const QList<PostedLine> &lines, const QList<int> &goodsOf,
                                   const std::function<NewGoods(const PostedLine &)> &newGoods);

// Writes the lines of a bill in `lineTable` (a table named by our code) in
// batches: the goods columns of the grid, the bill's ID, `supplier` on every
// line (without one, each line's own 供应商), then `extraColumns` with
// extras[i] the values of line i. Inside the caller's transaction.
void insertGoodsLines(const QSqlDatabase &db, const QString &lineTable, const QList<okv::lines::PostedLine> &lines,
                      const QString &billId, const std::optional<QString> &supplier,
                      const QStringList &extraColumns = {}, const QList<QList<QVariant>> &extras = {});

struct StoredLine;

// What the lines of some bills carry beyond the shared columns (the sales
// lines' 折扣, 折后金额, 成本价), and the ledger line's 金额 where it is not
// the line's own 金额 (a sale's 折后金额).
struct LineExtras {
    QList<QVariant> values; // in the order of the writer's extra columns
    std::optional<double> ledgerAmount;
};

// The columns of a posted line table (…明细) in the order of postedLineRow():
// the grid's columns, ID, 结存 and 原有库存数量, 换算比率, the auxiliary ones, 拼音码.
const QStringList &postedLineColumns();

// A line's row in its bill's line table: its cells, `billId`, the stock of
// its goods row before and after `change`, `ratio` and `mnemonic` (拼音码).
QList<QVariant> postedLineRow(const PostedLine &line, const QString &billId, const QString &supplier,
                              const std::optional<double> &ratio, const StockChange &change, const QString &mnemonic);

// The ledger line of a grid line that moved the goods row at `location` by
// `change`: the line's texts and numbers (金额 `amount` where given), the
// row's `mnemonic` and `ratio`.
LedgerLine ledgerLine(const PostedLine &line, const QString &location, const QString &supplier,
                      const StockChange &change, const QString &mnemonic, const std::optional<double> &ratio,
                      const std::optional<double> &amount = std::nullopt);

// The line rows of one bill in `lineTable` (the grid's columns, 结存 and
// 原有库存数量, the auxiliary ones, 拼音码, then `extraColumns`) and the lines
// of its ledger.
class PostedLineWriter {
public:
    // The ledger lines go under `header`.
    PostedLineWriter(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                     const WrittenLedger &header, const QStringList &extraColumns = {});

    // A line that moved its goods row by `change`; `supplier` is written to
    // both rows, `ratio` is the 换算比率 they carry.
    void write(const PostedLine &line, const QString &supplier, const std::optional<double> &ratio,
               const StockChange &change, const QString &mnemonic, const LineExtras &extras = {});
    // A line stored with its bill (an approved order's) that moved its goods
    // row by `change`: its texts as stored, its own 供应商 and 换算比率.
    void write(const StoredLine &line, const StockChange &change, const QString &mnemonic,
               const LineExtras &extras = {});
    // A line that created its goods row: from nothing to the row's stock, with
    // the 换算比率 the row took.
    void writeCreated(const PostedLine &line, const QString &supplier, const GoodsRow &row,
                      const LineExtras &extras = {});
    // Sends the rows queued; call it before commit.
    void flush();

private:
    RowInserter m_rows;
    LedgerWriter m_ledger;
    QString m_billId;
    WrittenLedger m_header;
};

// A goods line stored with its bill (the …明细 tables): texts as stored,
// NULL as the empty text; numbers converted, NULL as 0.
struct StoredLine {
    qlonglong rowKey = 0; // 流水号
    QString no, name, spec, unit, auxUnit, barcode, location, supplier, category;
    double quantity = 0, auxQuantity = 0, price = 0, amount = 0;
    std::optional<double> ratio;
    QList<QVariant> extras; // the values of the reader's extra columns, as stored
    // Its goods row's key: 编号, 名称 and 仓位 without blanks around them.
    GoodsKey goodsKey() const { return {no.trimmed(), name.trimmed(), location.trimmed()}; }
};

// Every line of the bill `billId` in `lineTable`, in the order stored, with
// the values of `extraColumns` (a sales line's 折扣, …) in its extras.
QList<StoredLine> readStoredLines(const QSqlDatabase &db, const QString &lineTable, const QString &billId,
                                  const QStringList &extraColumns = {});

// Per stored line, the index of its goods row in `goods` (added by its
// trimmed key); the rows are then loaded.
QList<int> loadGoodsOf(GoodsStock &goods, const QList<StoredLine> &lines);

// All stored lines that take from one goods row together, against its stock
// (a missing row has none): throws Refusal (stockShortageText) naming the
// first line of the first row they exceed.
void checkStoredLinesStock(const GoodsStock &goods, const QList<StoredLine> &lines, const QList<int> &goodsOf);

// Takes a stored line out of its goods row, unless the row holds no
// positive stock at the line's turn (a line of quantity 0 there passes the
// check): then nothing, and the approval passes the line over.
std::optional<StockChange> takeStoredLine(GoodsStock &goods, int row, const StoredLine &line);

// The ledger line of a stored line that moved the goods row at `location`
// by `change`: the line's texts and numbers, the row's `mnemonic` and `ratio`.
LedgerLine ledgerLine(const StoredLine &line, const QString &location, const StockChange &change,
                      const QString &mnemonic, const std::optional<double> &ratio);

} // namespace okv::lines
