#include "PartnerGrid.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlQueryModel>
#include <QTableView>

namespace okv::partners {

PartnerGrid::PartnerGrid(QWidget *parent, const char *name) : QObject(parent)
{
    m_model = new QSqlQueryModel(this);
    m_view = new QTableView(parent);
    m_view->setObjectName(QLatin1String(name));
    m_view->setModel(m_model);
    m_view->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_view->setSelectionMode(QAbstractItemView::SingleSelection);
    m_view->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    // A model reset leaves no current row; the selection model says nothing then.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { emit currentRowChanged(-1); });
}

void PartnerGrid::show(QSqlQuery &&query, const QList<int> &hidden)
{
    m_model->setQuery(std::move(query));
    for (int c = 0; c < m_titles.size() && c < m_model->columnCount(); ++c)
        m_model->setHeaderData(c, Qt::Horizontal, m_titles.at(c));
    for (int c = 0; c < m_model->columnCount(); ++c)
        m_view->setColumnHidden(c, hidden.contains(c));
    selectRow(0);
}

void PartnerGrid::clear()
{
    m_model->clear();
}

int PartnerGrid::currentRow() const
{
    const QModelIndex current = m_view->currentIndex();
    return current.isValid() ? current.row() : -1;
}

int PartnerGrid::rowCount() const
{
    while (m_model->canFetchMore())
        m_model->fetchMore();
    return m_model->rowCount();
}

QVariant PartnerGrid::value(int row, int column) const
{
    return m_model->data(m_model->index(row, column));
}

QString PartnerGrid::currentText(int column) const
{
    const int row = currentRow();
    return row < 0 ? QString() : value(row, column).toString();
}

void PartnerGrid::selectRow(int row)
{
    if (row < 0 || row >= m_model->rowCount())
        return;
    // The first visible column, so that hidden key columns never hold the cursor.
    int column = 0;
    while (column < m_model->columnCount() - 1 && m_view->isColumnHidden(column))
        ++column;
    const QModelIndex index = m_model->index(row, column);
    m_view->setCurrentIndex(index);
    m_view->selectRow(row);
    m_view->scrollTo(index);
}

void PartnerGrid::moveCurrent(int delta)
{
    int row = currentRow() < 0 ? 0 : currentRow() + delta;
    if (row >= m_model->rowCount() && m_model->canFetchMore())
        m_model->fetchMore();
    row = qBound(0, row, m_model->rowCount() - 1);
    selectRow(row);
}

bool PartnerGrid::locate(int column, const QString &value)
{
    m_view->setUpdatesEnabled(false);
    bool found = false;
    const int rows = rowCount();
    for (int row = 0; row < rows; ++row) {
        if (this->value(row, column).toString() == value) {
            selectRow(row);
            found = true;
            break;
        }
    }
    m_view->setUpdatesEnabled(true);
    return found;
}

} // namespace okv::partners
