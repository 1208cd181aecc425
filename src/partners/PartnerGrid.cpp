#include "PartnerGrid.h"

#include "FormHelpers.h"
#include "gUnitVemtrix.h"
#include "platform/Database.h"
#include "platform/MessageBox.h"

#include <QHeaderView>
#include <QItemSelectionModel>
#include <QSqlQueryModel>
#include <QTableView>

namespace okv::partners {

PartnerGrid::PartnerGrid(QWidget *parent, const char *name) : QObject(parent)
{
    m_model = new QSqlQueryModel(this);
    m_view = okv::makeRowGrid(name, m_model, parent);
    m_view->setTabKeyNavigation(false);
    m_view->verticalHeader()->setDefaultSectionSize(m_view->fontMetrics().height() + 6);
    connect(m_view->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex &current) { emit currentRowChanged(current.isValid() ? current.row() : -1); });
    // A model reset leaves no current row; the selection model says nothing then.
    connect(m_model, &QAbstractItemModel::modelReset, this, [this] { emit currentRowChanged(-1); });
}

void PartnerGrid::setTitles(int count, const std::function<QString(int)> &title)
{
    m_titles.clear();
    for (int c = 0; c < count; ++c)
        m_titles << title(c);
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

bool PartnerGrid::load(QWidget *parent, const std::function<QSqlQuery()> &run, const QList<int> &hidden)
{
    try {
        show(run(), hidden);
        return true;
    } catch (const okv::DbError &e) {
        clear();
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

QList<QVariantList> PartnerGrid::values(int first, int last) const
{
    QList<QVariantList> rows;
    const int count = rowCount();
    for (int r = 0; r < count; ++r) {
        QVariantList row;
        for (int c = first; c <= last; ++c)
            row << value(r, c);
        rows.append(row);
    }
    return rows;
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
