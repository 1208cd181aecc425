#include "BillListWindow.h"

#include "gUnitVemtrix.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"
#include "platform/ReportRenderer.h"

#include <QAbstractItemModel>
#include <QPointer>
#include <QTableView>

namespace okv::billlist {

void deleteBill(const ListWindow &w, const std::function<void()> &deleteStored)
{
    if (!okv::msg::ask(w.widget, QStringLiteral("系统提示"), QStringLiteral("您确实要删除吗?")))
        return;
    try {
        deleteStored();
    } catch (const okv::DbError &e) {
        w.showError(e);
        return;
    }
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
    if (!self)
        return;
    if (!w.reloadOpening())
        return;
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
    grid->setCurrentIndex(lines->index(lines->rowCount() - 1, column));
}

} // namespace okv::billlist
