#pragma once
// The handlers the bill-list windows share: delete the current bill, print it
// and come back to it, and the two exports. Each window keeps its own guards
// and gives what differs: how it reloads, which rows it takes, its store.

#include "BillList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QList>
#include <QString>
#include <exception>
#include <functional>

class QTableView;
class QWidget;

namespace okv::billlist {

struct ListWindow {
    QWidget *widget = nullptr;
    // Every bill of the list's state again; false when it failed (shown).
    std::function<bool()> reloadOpening;
    std::function<int(const QString &billId)> rowOfId;
    std::function<void(int row)> highlight;
    // Takes the row as the current bill when the window would take it from a click.
    std::function<void(int row)> takeIfBill;
    std::function<void()> selectFirstBill;
    // Highlights the row and makes its bill current.
    std::function<void(int row)> showBill;
    // No bill current and no lines shown.
    std::function<void()> clearBill;
    std::function<void(const std::exception &)> showError;
};

// Asks `question`, runs `deleteStored`, then lists every bill from the first
// row and shows `doneNotice` when there is one.
void deleteBill(const ListWindow &w, const std::function<void()> &deleteStored,
                const QString &question = QStringLiteral("您确实要删除吗?"), const QString &doneNotice = {});

// Runs `preview` (a ReportError or a DbError is shown and ends it); then, while
// the window lives and when `reload`, every bill again with the printed one
// current (the first when it is gone).
void printBill(const ListWindow &w, const QString &printed, const std::function<void()> &preview, bool reload = true);

// Exports the headers; on success `atTotals` moves the highlight to the 合计 row.
void exportHeaders(QWidget *window, const workbook::Table &table, const std::function<void()> &atTotals);

// Exports the lines; on success the grid's last line becomes current, in `column`.
void exportLines(QWidget *window, QTableView *grid, const workbook::Table &table, int column);

// Reversed rows (ReversedRole) drawn red, in a darker red while highlighted.
void showReversedRows(QTableView *grid);

// Column widths in grid order; a column of width 0 is hidden.
void setColumnWidths(QTableView *grid, const QList<int> &widths);
// The widths of a lines grid with these fields, 流水号 and ID hidden.
QList<int> lineWidths(const QList<LineField> &fields);
// The widths of the lines grid of a bill that moved stock (postedLineFields).
const QList<int> &postedLineWidths();

} // namespace okv::billlist
