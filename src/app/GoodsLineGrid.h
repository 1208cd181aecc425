#pragma once
// The goods grid of a bill form (StringGrid1) in the layout every grid-mode
// bill form shares (BillLines.h): one empty row always kept last, lines
// placed at fitLineCount, goods found by (编号, 名称, 仓位), deleted lines
// blanked in place, totals over the complete lines.

#include "BillLines.h"
#include "gUnitVemtrix.h"

#include <QList>
#include <QString>
#include <optional>

class QTableWidget;
class QWidget;

namespace okv::lines {

// Captions and widths of the 16 columns, goods ID hidden; 换算比率 shown
// only when `showRatio`. One empty row, whole-row selection, no cell editing.
void setupGoodsGrid(QTableWidget *grid, bool showRatio);

QString gridCell(const QTableWidget *grid, int row, int column);
void setGridCell(QTableWidget *grid, int row, int column, const QString &text);
// Makes `row` current (cursor in 编号) and selected; outside the rows nothing.
void selectGridLine(QTableWidget *grid, int row);

// The row above the empty last one that holds the goods of `fit` (编号, 名称,
// 仓位), or -1.
int findGoodsLine(const QTableWidget *grid, const repairFit &fit);
// Writes `fit` into the row of fit.fitLineCount (grid row 1 is table row 0),
// numbered, keeping one empty row below it. Returns the table row written.
int placeFitLine(QTableWidget *grid, const repairFit &fit);

// A goods line handed over in currentFit by the goods picker or the barcode
// field. When a line above the empty last row holds its goods already, that
// line opens in the line editor of `editorMode` and fitLineCount goes back
// down (the pick adds no row); otherwise the line is placed, selected and,
// when it has a 编号, opened in the editor. True when a row was added.
bool takeGoodsLine(QTableWidget *grid, int editorMode);

// 修改 or a double-click: the line editor of `editorMode` on the current row
// when it holds goods.
void editCurrentLine(QTableWidget *grid, int editorMode);

struct LineTotals {
    double amount = 0, quantity = 0, auxQuantity = 0;
};
// Sums over the rows with 数量, 单价 and 金额; a cell that is no number counts 0.
LineTotals gridTotals(const QTableWidget *grid);

// Empties columns 1-15 of `row`; the row and its number stay.
void blankGridLine(QTableWidget *grid, int row);
// 删除 of the line at `row`, one with 单价 and 数量: asks, blanks it and
// returns what it takes off the totals (a cell that is no number takes
// nothing); nothing when there is no such line or the operator declines.
std::optional<LineTotals> removeGoodsLine(QWidget *form, QTableWidget *grid, int row);
// A shown total less `part`; a total that is no number counts 0.
QString totalLess(const QString &total, double part);
// Back to one empty row.
void clearGoodsGrid(QTableWidget *grid);
// Every row as text, top to bottom, empty and blanked rows included.
QList<GridRow> gridRows(const QTableWidget *grid);

} // namespace okv::lines
