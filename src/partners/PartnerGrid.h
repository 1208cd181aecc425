#pragma once
// The read-only, whole-row grid of the supplier and customer lists and
// pickers: a paged list of the form's own query (ordered by 流水号) shown in a
// table view, with the current row moved, found and read by column.

#include "PagedList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QObject>
#include <QString>
#include <QVariant>
#include <functional>

class QTableView;
class QWidget;

namespace okv::partners {

class PartnerGrid : public QObject {
    Q_OBJECT
public:
    // Builds the grid widget (objectName `name`) as a child of `parent`.
    PartnerGrid(QWidget *parent, const char *name);

    QTableView *view() const { return m_view; }
    okv::paged::PagedListModel *model() const { return m_model; }

    // Shows the list of `query`, hides `hidden` columns and makes the first
    // row current. Throws DbError, leaving the grid empty.
    void show(const okv::paged::ListQuery &query, const QList<int> &hidden = {});
    // Shows an empty grid (a failed load).
    void clear();
    // Shows the list that `query` gives; a database error leaves the grid
    // empty and is shown over `parent`. False then.
    bool load(QWidget *parent, const std::function<okv::paged::ListQuery()> &query, const QList<int> &hidden = {});

    int currentRow() const;   // -1 when there is none
    int rowCount() const;     // all rows of the list
    QVariant value(int row, int column) const;
    QString currentText(int column) const; // empty without a current row
    // Asks, then exports every row of the list (read afresh in one statement
    // while the file is written), columns `first` to `last`, under `table`'s
    // columns, with the count row when `counted`; ends on the last row when
    // the file was written. A database error is shown instead. True when the
    // file was written.
    bool exportAll(okv::workbook::Table table, int first, int last, bool counted);

    void selectRow(int row);
    // One row down (+1) or up (-1), staying inside the list.
    void moveCurrent(int delta);
    // The pickers' Down and Up: one row down with the focus in `searchBox`, so
    // that typing goes on there, or one row up with the focus in the grid.
    // False for any other key.
    bool stepByArrow(int key, QWidget *searchBox);
    // Makes the row with this 流水号 current, without repainting in between;
    // false when the list has no such row.
    bool locate(const QString &rowKey);

signals:
    // The current row changed (load, click, key, wheel, locate); -1 for none.
    void currentRowChanged(int row);

private:
    QTableView *m_view = nullptr;
    okv::paged::PagedListModel *m_model = nullptr;
};

} // namespace okv::partners
