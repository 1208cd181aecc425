/*
 * Runs delete, print and export for a bill-list window and sets the look of its grids. The
 * handlers know the window only through the callbacks in ListWindow, so the same steps serve lists
 * with different queries. Deleting and printing follow one path: do the work, stop on an error,
 * reload the opening list, then choose which row becomes current. The order matters, because rows
 * are looked up only after the reload has succeeded.
 */
#include "BillListWindow.h"

#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"
#include "platform/print/ReportRenderer.h"

#include <QAbstractItemModel>
#include <QHash>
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
    // The base call comes first because it fills the option from the model and would overwrite the
    // red. A selected row is painted with the palette's highlight instead of the background brush,
    // so that colour is changed too, in both groups so that it stays when the window loses focus.
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (!index.data(ReversedRole).toBool())
            return;
        option->backgroundBrush = QColor(Qt::red);
        for (auto group : {QPalette::Active, QPalette::Inactive}) {
            option->palette.setColor(group, QPalette::Highlight, QColor(0xB0, 0x00, 0x00));
            option->palette.setColor(group, QPalette::HighlightedText, Qt::white);
        }
    }
};

} // namespace

void showReversedRows(QTableView *grid)
{
    // A view does not own its delegate, so the grid is made its parent and deletes it.
    grid->setItemDelegate(new ReversedRowDelegate(grid));
}

void setColumnWidths(QTableView *grid, const QList<int> &widths)
{
    // Call this after setModel(). Surplus widths are ignored and columns without one keep theirs:
    // three widths on five columns set columns 0 to 2. A nonzero width also shows a column hidden
    // earlier.
    const int columns = grid->model() ? grid->model()->columnCount() : 0;
    for (int c = 0; c < std::min(int(widths.size()), columns); ++c) {
        grid->setColumnWidth(c, widths.at(c));
        grid->setColumnHidden(c, widths.at(c) == 0);
    }
}

QList<int> lineWidths(const QList<LineField> &fields)
{
    static const QHash<QString, int> widths = {
        {QStringLiteral("编号"), 100},   {QStringLiteral("名称"), 130},     {QStringLiteral("规格"), 90},
        {QStringLiteral("单位"), 50},    {QStringLiteral("数量"), 60},      {QStringLiteral("单价"), 60},
        {QStringLiteral("金额"), 70},    {QStringLiteral("辅助数量"), 60},  {QStringLiteral("辅助单位"), 60},
        {QStringLiteral("供应商"), 120}, {QStringLiteral("条码"), 100},     {QStringLiteral("仓位"), 80},
        {QStringLiteral("类别"), 80},    {QStringLiteral("结存"), 60},      {QStringLiteral("原有库存数量"), 80},
        {QStringLiteral("换算比率"), 60}, {QStringLiteral("折扣"), 50},    {QStringLiteral("折后金额"), 70}};
    QList<int> w;
    // 数量 is in the table and gets 60, 流水号 is not and gets 0, which hides it, and an unlisted field
    // gets 80.
    for (const LineField &f : fields)
        w << widths.value(f.name, f.name == QStringLiteral("流水号") || f.name == QStringLiteral("ID") ? 0 : 80);
    return w;
}

const QList<int> &postedLineWidths()
{
    // Computed on the first call and kept for the whole run, so the returned reference stays
    // valid.
    static const QList<int> widths = lineWidths(postedLineFields());
    return widths;
}

void deleteBill(const ListWindow &w, const std::function<void()> &deleteStored, const QString &question,
                const QString &doneNotice)
{
    if (!okv::msg::ask(w.widget, QStringLiteral("系统提示"), question))
        return;
    try {
        deleteStored();
    } catch (const okv::DbError &e) {
        w.showError(e);
        return;
    }
    // Done before the reload, so that if the reload fails the deleted bill is no longer current.
    w.clearBill();
    if (!w.reloadOpening())
        return;
    w.highlight(0);
    // When the last bill has been deleted, row 0 has no bill, so nothing is taken and the cleared
    // state stays.
    w.takeIfBill(0);
    if (!doneNotice.isEmpty())
        okv::msg::inform(w.widget, appTitle, doneNotice);
}

void printBill(const ListWindow &w, const QString &printed, const std::function<void()> &preview, bool reload)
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
    // Checked before any callback is used, as they point into the window. Without a reload the
    // list stays as the preview left it.
    if (!self || !reload)
        return;
    if (!w.reloadOpening())
        return;
    // Row numbers may have shifted with the new query, so the printed bill is found by its id.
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
    // With 12 lines the cursor goes to row 11. Only the position in the grid changes, not the
    // current bill.
    grid->setCurrentIndex(lines->index(lines->rowCount() - 1, column));
}

} // namespace okv::billlist
