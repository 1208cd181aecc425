#pragma once
// The goods lines of a bill form as its grid holds them (the layout every
// grid-mode bill form shares) and the checks a save makes on them before
// anything is written.

#include <QList>
#include <QString>
#include <array>
#include <optional>

namespace okv::lines {

// Columns of a bill form's goods grid; column 0 holds the line number.
enum GridColumn {
    ColLineNo, ColNo, ColName, ColSpec, ColUnit, ColAuxUnit, ColAuxQuantity, ColQuantity, ColPrice,
    ColAmount, ColGoodsId, ColBarcode, ColLocation, ColSupplier, ColCategory, ColRatio,
    GridColumnCount
};

using GridRow = std::array<QString, GridColumnCount>;

// Why a save refuses its lines; shown as it is, nothing written.
struct Refusal {
    QString text;
};

// True when a grid row is a line to save: 编号, 数量, 单价 and 金额 all filled.
bool isPostedLine(const GridRow &row);

// True when some row has a 编号 other than blanks.
bool hasGoods(const QList<GridRow> &rows);

// Texts after "第" + row of the row checks, in the order they are made:
// 编号 empty while 名称 is not; 名称 empty while 编号 is not; then 数量, 单价
// and 金额 empty while 名称 is not.
struct RowCheckTexts {
    QString noMissing, nameMissing, quantityMissing, priceMissing, amountMissing;
};

// "请输入货品" when no row has goods; else the first complaint of the row
// checks, each check over all rows before the next; empty when none.
QString checkLines(const QList<GridRow> &rows, const RowCheckTexts &texts);

// A line's number cell as a number; an empty cell is `empty` when given.
// Throws Refusal "第N行货品<what>不是有效的数值：<cell>" otherwise.
double cellNumber(const QString &cell, int row, const QString &what, std::optional<double> empty);

// A field's text as the tables store it: as typed, an empty field an empty
// text, never NULL (which no comparison with a text finds). The one helper
// for this; rooms use it rather than a copy of their own.
QString storedText(const QString &field);
// A value read from a table as text, NULL as the empty text.
QString storedText(const QVariant &value);

// A header amount field as a number rounded to 4 decimals; an empty field is
// `empty` when given. Throws Refusal "<name>不是有效的数值：<field>" otherwise.
double fieldAmount(const QString &field, const QString &name, std::optional<double> empty);

// A line to save with its number cells read: 辅助数量 empty counts 0, an
// empty 换算比率 is none.
struct PostedLine {
    int row; // grid row, 1 for the first
    const GridRow *cells;
    double quantity = 0.0;
    double auxQuantity = 0.0;
    double price = 0.0;
    double amount = 0.0;
    std::optional<double> ratio;

    // A cell's text as it is stored: never NULL, and the goods key (编号,
    // 名称, 仓位) without blanks around it, as goods rows are stored and found.
    QString cell(int column) const;
};

// The rows that are lines to save, in order; throws Refusal (cellNumber) at
// the first number cell that is no number.
QList<PostedLine> postedLines(const QList<GridRow> &rows);

} // namespace okv::lines
