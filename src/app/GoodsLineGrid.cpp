/*
 * Keeps the goods lines of a bill form as text in a table widget and does its arithmetic by
 * reading that text back. A pick travels through the shared currentFit: takeGoodsLine looks for
 * the same goods, then either reopens that line or has placeFitLine write a new one before the
 * line editor opens. Row positions come from fitLineCount, so that counter and the rows of the
 * grid have to stay in step.
 */
#include "GoodsLineGrid.h"

#include "LineEditorOpener.h"
#include "Numeric.h"
#include "platform/MessageBox.h"

#include <QHeaderView>
#include <QTableWidget>
#include <algorithm>

namespace okv::lines {

namespace {

struct Header {
    const char *title;
    int width;
};
// Entries stand in the order of the column constants, because setupGoodsGrid looks them up by
// column number. A new column needs its place here and in the values of placeFitLine.
const Header headers[GridColumnCount] = {
    {"", 15},        {"编号", 120},    {"名称", 120}, {"规格", 60}, {"单位", 60}, {"辅助单位", 60},
    {"辅助数量", 60}, {"数量", 60},     {"单价", 60},  {"金额", 60}, {"ID", 0},    {"条码", 70},
    {"仓位", 70},    {"供应商", 70},   {"类别", 70},  {"换算比率", 70},
};

double cellValue(const QString &text)
{
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    return ok ? v : 0.0;
}

} // namespace

void setupGoodsGrid(QTableWidget *grid, bool showRatio)
{
    grid->setColumnCount(GridColumnCount);
    grid->setRowCount(1);
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->verticalHeader()->hide();
    QStringList titles;
    for (int c = 0; c < GridColumnCount; ++c) {
        titles << QString::fromUtf8(headers[c].title);
        grid->setColumnWidth(c, headers[c].width);
    }
    grid->setHorizontalHeaderLabels(titles);
    grid->setColumnHidden(ColGoodsId, true);
    grid->setColumnHidden(ColRatio, !showRatio);
    // This is the default height, so rows inserted later get it too.
    grid->verticalHeader()->setDefaultSectionSize(grid->fontMetrics().height() + 6);
}

QString gridCell(const QTableWidget *grid, int row, int column)
{
    // A cell that was never written has no item; it reads as empty text.
    const QTableWidgetItem *item = grid->item(row, column);
    return item ? item->text() : QString();
}

void setGridCell(QTableWidget *grid, int row, int column, const QString &text)
{
    QTableWidgetItem *item = grid->item(row, column);
    if (!item) {
        item = new QTableWidgetItem;
        // The table takes ownership of the item, so it is not deleted here.
        grid->setItem(row, column, item);
    }
    item->setText(text);
}

void selectGridLine(QTableWidget *grid, int row)
{
    if (row < 0 || row >= grid->rowCount())
        return;
    // The current cell is what editCurrentLine later reads through currentRow; selectRow adds the
    // visible selection of the whole row.
    grid->setCurrentCell(row, ColNo);
    grid->selectRow(row);
}

// The texts must match exactly, so the same goods in another 仓位 are a separate line. A grid with a
// single row has nothing to search and gives -1.
int findGoodsLine(const QTableWidget *grid, const repairFit &fit)
{
    // The empty entry row at the bottom is not searched.
    for (int r = 0; r < grid->rowCount() - 1; ++r)
        if (gridCell(grid, r, ColNo) == fit.fitNo && gridCell(grid, r, ColName) == fit.fitName
            && gridCell(grid, r, ColLocation) == fit.fitLocation)
            return r;
    return -1;
}

int placeFitLine(QTableWidget *grid, const repairFit &f)
{
    // With fitLineCount 3 the target is row 2, and rows are added until there are 4, which leaves
    // row 3 empty. Counts of 0 and 1 both lead to row 0.
    const int row = std::max(0, f.fitLineCount - 1);
    while (grid->rowCount() < row + 2)
        grid->insertRow(grid->rowCount());
    // The line number comes from the row count after growing: 4 rows give 3. It equals row + 1 as
    // long as the line written is the one just above the last row.
    const QString values[GridColumnCount] = {
        QString::number(grid->rowCount() - 1), f.fitNo, f.fitName, f.fitSpec, f.fitUnit, f.fitAuxUnit,
        f.fitAuxQuantity, f.fitQuantity, f.fitUnitPrice, f.fitAmount, f.fitGoodsId, f.fitBarcode, f.fitLocation,
        f.fitSupplier, f.fitCategory, f.fitConversionRate,
    };
    for (int c = 0; c < GridColumnCount; ++c)
        setGridCell(grid, row, c, values[c]);
    return row;
}

bool takeGoodsLine(QTableWidget *grid, int editorMode)
{
    const int found = findGoodsLine(grid, currentFit);
    if (found >= 0) {
        // The pick is counted in fitLineCount but takes no new row. With three lines and a count
        // of 4, going back to 3 lets the next pick land directly below them.
        --currentFit.fitLineCount;
        selectGridLine(grid, found);
        openLineEditor(editorMode, grid, found);
        return false;
    }
    const int row = placeFitLine(grid, currentFit);
    selectGridLine(grid, row);
    // A line without 编号 is still placed and selected, but no editor opens for it.
    if (!gridCell(grid, row, ColNo).isEmpty())
        openLineEditor(editorMode, grid, row);
    return true;
}

void editCurrentLine(QTableWidget *grid, int editorMode)
{
    const int row = grid->currentRow();
    if (row < 0 || gridCell(grid, row, ColNo).isEmpty())
        return;
    selectGridLine(grid, row);
    openLineEditor(editorMode, grid, row);
}

LineTotals gridTotals(const QTableWidget *grid)
{
    LineTotals t;
    for (int r = 0; r < grid->rowCount(); ++r) {
        // This passes over the empty last row and blanked lines. 辅助数量 is not required; when empty
        // it adds 0.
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
    for (int c = ColNo; c < GridColumnCount; ++c)
        setGridCell(grid, row, c, QString());
}

std::optional<LineTotals> removeGoodsLine(QWidget *form, QTableWidget *grid, int row)
{
    if (row < 0 || gridCell(grid, row, ColPrice).isEmpty() || gridCell(grid, row, ColQuantity).isEmpty())
        return std::nullopt;
    if (!okv::msg::ask(form, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return std::nullopt;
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
    // A total of "12.5" less 2.5 gives the text for 10.
    return numberText(total.trimmed().toDouble() - part);
}

void clearGoodsGrid(QTableWidget *grid)
{
    // Cutting down to one row drops the others with their items; the first row survives and is
    // emptied below, its number included.
    grid->setRowCount(1);
    for (int c = 0; c < GridColumnCount; ++c)
        setGridCell(grid, 0, c, QString());
}

QList<GridRow> gridRows(const QTableWidget *grid)
{
    QList<GridRow> rows;
    for (int r = 0; r < grid->rowCount(); ++r) {
        GridRow row;
        for (int c = 0; c < GridColumnCount; ++c)
            row[c] = gridCell(grid, r, c);
        rows << row;
    }
    return rows;
}

} // namespace okv::lines
