#pragma once
// Bulk price adjustment: 出货价 := 进货价 op v for the goods rows whose
// 进货价 meets the ticked filter lines. All rows change or none.

#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <array>

namespace okv::catalog {

// Items of the operator list, in this order: +, *, -, /.
enum class PriceOp { Add = 0, Multiply = 1, Subtract = 2, Divide = 3 };
QStringList priceOpCaptions();

// The filter lines of the dialog, in order: 进货价 = a, < a, > a,
// a < 进货价 < b, a <= 进货价 <= b, and every row.
inline constexpr int priceLineCount = 6;

struct PriceLine {
    bool ticked = false;
    QString a; // as typed
    QString b; // lines 4 and 5 only
};

struct PriceAdjustment {
    std::array<PriceLine, priceLineCount> lines;
    PriceOp op = PriceOp::Add;
    QString value; // v as typed
};

struct PriceAdjustResult {
    enum class Status {
        Done,    // every ticked line that had its values was applied
        NoValue, // v was empty: "运算值不能为空", nothing changed
        Failed,  // `error` says why; nothing changed
    };
    Status status = Status::Done;
    // Messages of ticked lines skipped for an empty value, in line order; a
    // run that stops keeps those of the lines before it.
    QStringList notices;
    QString error;
};

// Works the ticked lines in order, each with one UPDATE computing the new
// price in SQL, rounded to 4 decimals, all in one transaction. A row that
// two lines select gets the same price twice. Refused, with nothing changed:
// a value that is not a number, a division by zero that would hit a row, a
// selected row without 进货价, a database error.
PriceAdjustResult adjustPrices(const QSqlDatabase &db, const PriceAdjustment &request);

} // namespace okv::catalog
