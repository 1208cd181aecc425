#include "PartnerGrid.h"

#include "FormHelpers.h"
#include "MasterRows.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"
#include "platform/sheets/WorkbookExport.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QTableView>

namespace okv::partners {

PartnerGrid::PartnerGrid(QWidget *parent, const char *name) : QObject(parent)
{
    m_model = new okv::paged::PagedListModel(okv::db(), this);
    m_view = okv::makeRowGrid(name, m_model, parent);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    // A model reset leaves no current row; the selection model says nothing then.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { emit currentRowChanged(-1); });
    // Painting must not open a message box; report a failed page afterwards.
    connect(m_model, &okv::paged::PagedListModel::loadFailed, parent,
            [parent](const QString &message) { okv::msg::warn(parent, appTitle, message); }, Qt::QueuedConnection);
}

void PartnerGrid::show(const okv::paged::ListQuery &query, const QList<int> &hidden)
{
    m_model->fill(query);
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnHidden(c, hidden.contains(c));
    selectRow(0);
}

void PartnerGrid::clear()
{
    m_model->close();
}

bool PartnerGrid::load(QWidget *parent, const std::function<okv::paged::ListQuery()> &query, const QList<int> &hidden)
{
    try {
        show(query(), hidden);
        return true;
    } catch (const okv::DbError &e) {
        okv::msg::warn(parent, appTitle, e.message());
        return false;
    }
}

int PartnerGrid::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int PartnerGrid::rowCount() const
{
    return m_model->dataRowCount();
}

QVariant PartnerGrid::value(int row, int column) const
{
    return m_model->field(row, column);
}

QString PartnerGrid::currentText(int column) const
{
    const int row = currentRow();
    return row < 0 ? QString() : value(row, column).toString();
}

bool PartnerGrid::exportAll(okv::workbook::Table table, int first, int last, bool counted)
{
    // The list's own window: it names the file, not the main window around it.
    auto *window = static_cast<QWidget *>(parent());
    if (m_model->dataRowCount() == 0 || !okv::workbook::confirmExport(window))
        return false;
    try {
        // Every row of the list, not only the pages shown, read afresh while the file is written.
        if (!okv::workbook::exportConfirmed(
                window, okv::paged::readTable(okv::db(), m_model->query(), table.columns, first, last, counted)))
            return false;
    } catch (const okv::DbError &e) {
        okv::msg::warn(window, appTitle, e.message());
        return false;
    }
    // Only an export that went through ends on the last row.
    selectRow(rowCount() - 1);
    return true;
}

void PartnerGrid::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The first visible column, so that hidden key columns never hold the cursor.
    int column = 0;
    while (column < m_model->columnCount() - 1 && m_view->isColumnHidden(column))
        ++column;
    okv::selectGridRow(m_view, row, column);
}

void PartnerGrid::moveCurrent(int delta)
{
    selectRow(okv::steppedRow(m_view, delta));
}

bool PartnerGrid::stepByArrow(int key, QWidget *searchBox)
{
    if (key == Qt::Key_Down) {
        moveCurrent(1);
        searchBox->setFocus();
        return true;
    }
    if (key == Qt::Key_Up) {
        moveCurrent(-1);
        m_view->setFocus();
        return true;
    }
    return false;
}

bool PartnerGrid::locate(const QString &rowKey)
{
    const std::optional<qlonglong> key = okv::rowKeyValue(rowKey);
    int row = -1;
    try {
        row = key ? m_model->rowOfKeys({*key}) : -1;
    } catch (const okv::DbError &e) {
        okv::msg::warn(m_view->window(), appTitle, e.message());
    }
    if (row < 0)
        return false;
    m_view->setUpdatesEnabled(false);
    selectRow(row);
    m_view->setUpdatesEnabled(true);
    return true;
}

} // namespace okv::partners
