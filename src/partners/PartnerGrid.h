#pragma once
// The read-only, whole-row grid of the supplier and customer lists and
// pickers: a query of the form's own shown in a table view, with the current
// row moved, found and read by column.

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <functional>

class QSqlQueryModel;
class QTableView;
class QWidget;

namespace okv::partners {

class PartnerGrid : public QObject {
    Q_OBJECT
public:
    // Builds the grid widget (objectName `name`) as a child of `parent`.
    PartnerGrid(QWidget *parent, const char *name);

    QTableView *view() const { return m_view; }
    QSqlQueryModel *model() const { return m_model; }

    // Column titles in query order, title(0) to title(count - 1); PostgreSQL
    // would report unquoted names in lower case.
    void setTitles(int count, const std::function<QString(int)> &title);
    // Shows an executed query, hides `hidden` columns and makes the first row current.
    void show(QSqlQuery &&query, const QList<int> &hidden = {});
    // Shows an empty grid (a failed load).
    void clear();
    // Shows the query that `run` executes; a database error leaves the grid
    // empty and is shown over `parent`. False then.
    bool load(QWidget *parent, const std::function<QSqlQuery()> &run, const QList<int> &hidden = {});

    int currentRow() const;   // -1 when there is none
    int rowCount() const;     // all rows of the query, fetched
    QVariant value(int row, int column) const;
    QString currentText(int column) const; // empty without a current row
    // Every row (all fetched), columns `first` to `last`.
    QList<QVariantList> values(int first, int last) const;

    void selectRow(int row);
    // One row down (+1) or up (-1), staying inside the list.
    void moveCurrent(int delta);
    // The pickers' Down and Up: one row down with the focus in `searchBox`, so
    // that typing goes on there, or one row up with the focus in the grid.
    // False for any other key.
    bool stepByArrow(int key, QWidget *searchBox);
    // Makes the row whose `column` equals `value` current, without repainting
    // in between; false when no row has it.
    bool locate(int column, const QString &value);

signals:
    // The current row changed (load, click, key, wheel, locate); -1 for none.
    void currentRowChanged(int row);

private:
    QTableView *m_view = nullptr;
    QSqlQueryModel *m_model = nullptr;
    QStringList m_titles;
};

} // namespace okv::partners
