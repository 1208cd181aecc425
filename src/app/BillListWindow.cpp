/*
 * Carries out the steps that bill list windows have in common: marking reversed rows, sizing
 * columns, deleting, printing and exporting. The window comes in as a ListWindow whose callbacks
 * do the loading and showing, while the order of the steps and the handling of errors are decided
 * here. Deleting and printing both end by reloading the list and choosing a row, and both stop if
 * the reload fails.
 */
#include "BillListWindow.h"

#include "gUnitVemtrix.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/ReportRenderer.h"

#include "BillList.h"

#include <QAbstractItemModel>
#include <algorithm>
#include <QPointer>
#include <QStyledItemDelegate>
#include <QTableView>

namespace okv::billlist {

namespace {

class ReversedRowDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(ReversedRole).toBool())
            return;
        option->backgroundBrush = QColor(Qt::red);
        // A selected row is painted with the highlight colours instead of the background brush, so
        // without these it would lose its red mark. Both groups are set because the window may or
        // may not have the focus.
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, QColor(0xB0, 0x00, 0x00));
            option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
    }
};

} // namespace

void showReversedRows(QTableView *grid)
{
    grid->setItemDelegate(new ReversedRowDelegate(grid));
}

void setColumnWidths(QTableView *grid, const QList<int> &widths)
{
    // Without a model nothing is set. Surplus widths are ignored, and columns beyond the list keep
    // their state.
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < std::min(int(widths.size()), columns); ++c) {
        grid->setColumnWidth(c, widths.at(c));
        grid->setColumnHidden(c, widths.at(c) == 0);
    }
}

const QList<int> &postedLineWidths()
{
    static const QList<int> widths = {0, 0, 100, 130, 90, 50, 60, 60, 70, 60, 60, 120, 100, 80, 80, 60, 80, 60};
    return widths;
}

void deleteBill(const ListWindow &w, const std::function<void()> &deleteStored)
{
    if (!okv::msg::ask(w.widget, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    try {
        // If the deletion throws, the function leaves before clearBill, so the bill on show is not
        // cleared.
        deleteStored();
    } catch (const okv::DbError &e) {
        w.showError(e);
        return;
    }
    // Clearing comes before the reload, so it happens even when the reload fails.
    w.clearBill();
    if (!w.reloadOpening())
        return;
    w.highlight(0);
    w.takeIfBill(0);
}

void printBill(const ListWindow &w, const QString &printed, const std::function<void()> &preview)
{
    // The preview runs its own event loop; the window may be closed meanwhile.
    QPointer<QWidget> self(w.widget);
    try {
        preview();
    } catch (const okv::report::ReportError &e) {
        okv::msg::warn(w.widget, appTitle, e.message());
        return;
    } catch (const okv::DbError &e) {
        w.showError(e);
        return;
    }
    // The QPointer turns null once the widget is destroyed; the steps below need the window.
    if (!self)
        return;
    if (!w.reloadOpening())
        return;
    // Row numbers may differ after the reload, so the printed bill is found again by its ID.
    const int row = w.rowOfId(printed);
    if (row < 0) {
        w.selectFirstBill();
        return;
    }
    w.showBill(row);
}

void exportHeaders(QWidget *window, const workbook::Table &table, const std::function<void()> &atTotals)
{
    if (!okv::workbook::exportTable(window, table))
        return;
    // The export walked the list: the highlight ends on the 合计 row, the current bill stays.
    atTotals();
}

void exportLines(QWidget *window, QTableView *grid, const workbook::Table &table, int column)
{
    if (!okv::workbook::exportTable(window, table))
        return;
    const QAbstractItemModel *lines = grid->model();
    // With no lines this index is invalid, which leaves the grid without a current cell.
    grid->setCurrentIndex(lines->index(lines->rowCount() - 1, column));
}

} // namespace okv::billlist
