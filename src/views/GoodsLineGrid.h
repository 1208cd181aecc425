#pragma once
// The goods grid of a bill form (StringGrid1) in the layout every grid-mode
// bill form shares (BillLines.h): one empty row always kept last, lines
// placed at fitLineCount, goods found by (编号, 名称, 仓位), deleted lines
// blanked in place, totals over the complete lines.

#include "BillLines.h"
#include "gUnitVemtrix.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <array>
#include <functional>
#include <optional>
#include <span>

class QTableWidget;
class QWidget;

namespace okv::lines {

// One column of a line grid: its caption and width.
struct GridHeader {
    const char *title;
    int width;
};
// A line grid with these columns: one empty row, whole-row selection, no
// cell editing, no row header (column 0 holds the line numbers).
void setupLineGrid(QTableWidget *grid, std::span<const GridHeader> headers);
// Captions and widths of the 16 columns, goods ID hidden; 换算比率 shown
// only when `showRatio`.
void setupGoodsGrid(QTableWidget *grid, bool showRatio);

QString gridCell(const QTableWidget *grid, int row, int column);
int gridRowCount(const QTableWidget *grid);
void setGridCell(QTableWidget *grid, int row, int column, const QString &text);
// Makes `row` current (cursor in 编号) and selected; outside the rows nothing.
void selectGridLine(QTableWidget *grid, int row);

// The row above the empty last one that holds the goods of `fit` (编号, 名称,
// 仓位), or -1.
int findGoodsLine(const QTableWidget *grid, const repairFit &fit);
// Writes `cells` (columns 1 on) into the row of `fitLineCount` (grid row 1 is
// table row 0), numbered, keeping one empty row below it. Returns the table
// row written.
int placeGridLine(QTableWidget *grid, int fitLineCount, const QStringList &cells);
// `fit` placed by placeGridLine in the layout of BillLines.h.
int placeFitLine(QTableWidget *grid, const repairFit &fit);
// How a form writes a handed-over line into its grid; returns the table row.
using PlaceLine = std::function<int(QTableWidget *grid, const repairFit &fit)>;

// A goods line handed over in currentFit by the goods picker or the barcode
// field. When a line above the empty last row holds its goods already, that
// line opens in the line editor of `editorMode` and fitLineCount goes back
// down (the pick adds no row); otherwise the line is placed, selected and,
// when it has a 编号, opened in the editor. True when a row was added.
// `place` writes the line in the form's own layout.
bool takeGoodsLine(QTableWidget *grid, int editorMode, const PlaceLine &place = placeFitLine);

// 修改 or a double-click: the line editor of `editorMode` on the current row
// when it holds goods.
void editCurrentLine(QTableWidget *grid, int editorMode);

struct LineTotals {
    double amount = 0, quantity = 0, auxQuantity = 0;
};
// Sums over the rows with 数量, 单价 and 金额; a cell that is no number counts 0.
LineTotals gridTotals(const QTableWidget *grid);

// Empties every column but the number of `row`; the row and its number stay.
void blankGridLine(QTableWidget *grid, int row);
// 删除 of the line at `row`, one with 单价 and 数量: asks, blanks it and
// returns what it takes off the totals (a cell that is no number takes
// nothing); nothing when there is no such line or the operator declines.
std::optional<LineTotals> removeGoodsLine(QWidget *form, QTableWidget *grid, int row);
// A shown total less `part`; a total that is no number counts 0.
QString totalLess(const QString &total, double part);
// Back to one empty row.
void clearGoodsGrid(QTableWidget *grid);
// Every row as text, top to bottom, empty and blanked rows included; a row
// of `N` columns (a grid in another layout than BillLines.h).
template <std::size_t N>
QList<std::array<QString, N>> gridRowsOf(const QTableWidget *grid)
{
    QList<std::array<QString, N>> rows;
    for (int r = 0; r < gridRowCount(grid); ++r) {
        std::array<QString, N> row;
        for (std::size_t c = 0; c < N; ++c)
            row[c] = gridCell(grid, r, int(c));
        rows << row;
    }
    return rows;
}
inline QList<GridRow> gridRows(const QTableWidget *grid)
{
    return gridRowsOf<GridColumnCount>(grid);
}

} // namespace okv::lines
