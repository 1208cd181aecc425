#pragma once
// What the posting benchmarks share besides the catalogue (StockData): goods
// rows picked from it, the grid line a bill form would hold for one, and the
// bare writes of a posting's ledger and lines, made statement by statement,
// prepared once, values bound, with the same values the grid line carries.

#include "BillLines.h"
#include "platform/db/Database.h"

#include <QCommandLineParser>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::bench {

// The options of a posting benchmark besides the database's: --rows (goods
// rows of the catalogue, 10,000), --lines (lines per bill, 999) and
// --latency-ms (BenchDatabase::throughRelay).
void addPostingOptions(QCommandLineParser &parser);
int linesOption(const QCommandLineParser &parser);
// Fills the new database's catalogue with --rows goods rows.
void fillCatalogue(const QCommandLineParser &parser);

struct BenchGoods {
    qlonglong rowKey = 0; // 流水号; 0 for goods not in the catalogue
    QString no, name, location, mnemonic;
};

// `count` distinct goods rows, spread over the catalogue (the same ones for
// the same catalogue).
QList<BenchGoods> pickGoods(const QSqlDatabase &db, int count);

// pickGoods() on the benchmark's direct connection, each row given this
// stock and auxiliary stock; throws DbError when the catalogue has fewer.
QList<BenchGoods> stockedGoods(int count, double stock, double auxStock);

// Every line of a benchmark bill holds these besides its goods key.
inline constexpr double lineAuxQuantity = 0.25;
inline constexpr double lineQuantity = 3.0;
inline constexpr double linePrice = 12.5;
inline constexpr double lineAmount = 37.5;
inline constexpr double lineRatio = 12.0;
inline const QString lineSupplier = QStringLiteral("供应商1有限公司");

// `bills` bills of four kinds (half of them sales) spread over ten years and
// `ledgerLines` stock-ledger lines, made inside the database in one
// transaction, on either engine: the size of years of an office's data.
void generateBills(const QSqlDatabase &db, int bills, int ledgerLines = 0);

// The grid row of the `lineNo`th line for `goods`.
okv::lines::GridRow goodsLine(int lineNo, const BenchGoods &goods);

// The bare insert of a sales bill (销售单) with every column a sale or an
// approval writes, under `id` and `billNo`, `total` its amounts.
void bareSalesBill(const QSqlDatabase &db, const QString &id, const QString &billNo, double total);

// The stock columns of a posted line.
struct BareStock {
    double after = 0.0, before = 0.0, auxAfter = 0.0, auxBefore = 0.0;
};

// The ledger header and, per line, the bill's line row and the ledger line,
// each one insert. Make one per posting inside its transaction.
class BareLedgerWrites {
public:
    // `lineTable` has the columns of a posted line with its stock columns,
    // and `extraColumns` besides (the sales lines' 折扣, 折后金额, 成本价).
    BareLedgerWrites(const QSqlDatabase &db, const QString &lineTable, const QStringList &extraColumns = {});

    struct Header {
        QString billId, billNo, ledgerNo;
        QString word, category; // 引用类别/原因, 单据类别
        QString party, partyCode, contact;
    };
    // Returns the ledger header's ID.
    QString header(const Header &h);
    // The line row of bill `billId` and the ledger line of ledger `ledgerId`;
    // `type` is "入库" or "出库".
    // `extras` are the values of the extra columns.
    void line(const QString &billId, const QString &ledgerId, const QString &type, const BenchGoods &goods,
              const BareStock &stock, const QList<QVariant> &extras = {});
    // The ledger line alone, for a posting whose bill lines are stored already.
    void ledgerLine(const QString &ledgerId, const QString &type, const BenchGoods &goods, const BareStock &stock);

private:
    QSqlDatabase m_db;
    QStringList m_holders;
    Sql m_line;
    Sql m_ledgerLine;
};

} // namespace okv::bench
