/*
 * Lays out a bill form's goods grid and places, finds, edits, blanks and totals its lines. A
 * picked line arrives in currentFit; takeGoodsLine looks for the same goods in the grid and either
 * opens the line already there or places a new one at the row derived from fitLineCount, then
 * hands the row to openLineEditor. Cells are read and written through gridCell and setGridCell, so
 * a cell without an item reads as empty text. Searching and placing both rely on the last row
 * staying empty.
 */
#include "GoodsLineGrid.h"

#include "LineEditorOpener.h"
#include "Numeric.h"
#include "UiHabits.h"
#include "platform/MessageBox.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>
#include <utility>

namespace okv::lines {

namespace {

// The position in this table is the column number: setupGoodsGrid hides by ColGoodsId and
// ColRatio, and placeFitLine writes its values in this order from column 1 on. A column moved here
// must move in those places too.
const GridHeader headers[GridColumnCount] = {
    {"", 15},        {"编号", 120},    {"名称", 120}, {"规格", 60}, {"单位", 60}, {"辅助单位", 60},
    {"辅助数量", 60}, {"数量", 60},     {"单价", 60},  {"金额", 60}, {"ID", 0},    {"条码", 70},
    {"仓位", 70},    {"供应商", 70},   {"类别", 70},  {"换算比率", 70},
};

// Parsing follows the C locale, whatever the system's: " 12.5 " gives 12.5, while "1,5" and empty
// text give 0.
double cellValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

void setupLineGrid(QTableWidget *grid, std::span<const GridHeader> columns)
{
    grid->setColumnCount(int(columns.size()));
    grid->setRowCount(1);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    QStringList titles;
    for (int c = 0; c < int(columns.size()); ++c) {
        titles << QString::fromUtf8(columns[c].title);
        grid->setColumnWidth(c, columns[c].width);
    }
    grid->setHorizontalHeaderLabels(titles);
    // The widths were made for another font; a line's total, price, goods
    // name and supplier show whole, also on lines scrolled into view later.
    const std::pair<const char *, FieldKind> fitted[] = {
        {"名称", FieldKind::GoodsName}, {"单价", FieldKind::Price},   {"金额", FieldKind::Amount},
        {"折后金额", FieldKind::Amount}, {"进货价", FieldKind::Price}, {"供应商", FieldKind::Partner}};
    // A caption the layout lacks gives -1 and is passed over; of these six the goods grid has 名称,
    // 单价, 金额 and 供应商.
    for (auto [title, kind] : fitted)
        if (const int c = int(titles.indexOf(QString::fromUtf8(title))); c >= 0)
            fitColumn(grid, c, kind);
    // Set as the default size, so rows inserted later get it too; a font 16 pixels high gives rows
    // of 22.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
}

void setupGoodsGrid(QTableWidget *grid, bool showRatio)
{
    setupLineGrid(grid, headers);
    // Hidden columns keep their cells, so the goods ID is still written and read by column number.
    grid->setColumnHidden(ColGoodsId, true);
    grid->setColumnHidden(ColRatio, !showRatio);
}

// Also empty for a row or column outside the grid, which lets callers test a cell without checking
// its range first.
QString gridCell(const QTableWidget *grid, int row, int column)
{
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void setGridCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        // The grid owns the item from here on.
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

void selectGridLine(QTableWidget *grid, int row)
{
    if (row < 0 || row >= grid->rowCount())
        return;
    grid->setCurrentCell(row, ColNo);
    grid->selectRow(row);
}

// All three texts must match exactly, so the same goods in another 仓位 count as a different line.
// The topmost match wins; a grid with only its entry row gives -1.
int findGoodsLine(const QTableWidget *grid, const repairFit &fit)
{
    // The empty entry row at the bottom is not searched.
    for (int r = 0; r < grid->rowCount() - 1; ++r)
        if (gridCell(grid, r, ColNo) == fit.fitNo && gridCell(grid, r, ColName) == fit.fitName
            && gridCell(grid, r, ColLocation) == fit.fitLocation)
            return r;
    return -1;
}

int placeGridLine(QTableWidget *grid, int fitLineCount, const QStringList &cells)
{
    // fitLineCount counts from 1: 3 means table row 2, and the loop below then grows the grid to
    // at least 4 rows so that row 3 stays empty. A count of 0 is held at row 0.
    const int row = std::max(0, fitLineCount - 1);
    while (grid->rowCount() < row + 2)
        grid->insertRow(grid->rowCount());
    setGridCell(grid, row, ColLineNo, QString::number(grid->rowCount() - 1));
    for (int c = 0; c < cells.size(); ++c)
        setGridCell(grid, row, c + 1, cells.at(c));
    return row;
}

int placeFitLine(QTableWidget *grid, const repairFit &f)
{
    return placeGridLine(grid, f.fitLineCount,
                         {f.fitNo, f.fitName, f.fitSpec, f.fitUnit, f.fitAuxUnit, f.fitAuxQuantity, f.fitQuantity,
                          f.fitUnitPrice, f.fitAmount, f.fitGoodsId, f.fitBarcode, f.fitLocation, f.fitSupplier,
                          f.fitCategory, f.fitConversionRate});
}

bool takeGoodsLine(QTableWidget *grid, int editorMode, const PlaceLine &place)
{
    const int found = findGoodsLine(grid, currentFit);
    if (found >= 0) {
        // Takes back the count for this pick: with three lines and a pick that made it 4, it
        // returns to 3, so the next new goods go right below the third line.
        --currentFit.fitLineCount;
        selectGridLine(grid, found);
        openLineEditor(editorMode, grid, found);
        return false;
    }
    const int row = place(grid, currentFit);
    selectGridLine(grid, row);
    if (!gridCell(grid, row, ColNo).isEmpty())
        openLineEditor(editorMode, grid, row);
    return true;
}

void editCurrentLine(QTableWidget *grid, int editorMode)
{
    const int row = grid->currentRow();
    // A blanked line keeps its number but has no 编号, so it does not open, nor does the empty entry
    // row.
    if (row < 0 || gridCell(grid, row, ColNo).isEmpty())
        return;
    selectGridLine(grid, row);
    openLineEditor(editorMode, grid, row);
}

LineTotals gridTotals(const QTableWidget *grid)
{
    LineTotals t;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // Skips blanked lines, the entry row and lines not yet complete. 辅助数量 is not required;
        // when empty it adds 0.
        if (gridCell(grid, r, ColAmount).isEmpty() || gridCell(grid, r, ColPrice).isEmpty()
            || gridCell(grid, r, ColQuantity).isEmpty())
            continue;
        t.amount += cellValue(gridCell(grid, r, ColAmount));
        t.quantity += cellValue(gridCell(grid, r, ColQuantity));
        t.auxQuantity += cellValue(gridCell(grid, r, ColAuxQuantity));
    }
    return t;
}

void blankGridLine(QTableWidget *grid, int row)
{
    // Starts at ColNo to spare the line number in column 0, and clears the hidden columns as well.
    for (int c = ColNo; c < grid->columnCount(); ++c)
        setGridCell(grid, row, c, QString());
}

std::optional<LineTotals> removeGoodsLine(QWidget *form, QTableWidget *grid, int row)
{
    if (row < 0 || gridCell(grid, row, ColPrice).isEmpty() || gridCell(grid, row, ColQuantity).isEmpty())
        return std::nullopt;
    if (!okv::msg::ask(form, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return std::nullopt;
    // The values are read before blankGridLine empties the cells; the caller needs them to lower
    // its shown totals, for instance through totalLess.
    LineTotals line;
    line.amount = gridCell(grid, row, ColAmount).trimmed().toDouble();
    line.quantity = gridCell(grid, row, ColQuantity).trimmed().toDouble();
    line.auxQuantity = gridCell(grid, row, ColAuxQuantity).trimmed().toDouble();
    // The row stays, empty; later lines still go below the last handed-out row.
    blankGridLine(grid, row);
    return line;
}

QString totalLess(const QString &total, double part)
{
    return numberText(total.trimmed().toDouble() - part);
}

void clearGoodsGrid(QTableWidget *grid)
{
    // Comes before the loop so that row 0 exists even if the grid had none. Unlike blankGridLine,
    // the loop clears the line number too.
    grid->setRowCount(1);
    for (int c = 0; c < grid->columnCount(); ++c)
        setGridCell(grid, 0, c, QString());
}

// Lets the gridRowsOf template in the header count rows while QTableWidget is only declared there.
int gridRowCount(const QTableWidget *grid)
{
    return grid->rowCount();
}

} // namespace okv::lines
