#pragma once
// A list window's rows read page by page, so that a list of 100,000 bills
// opens as fast as one of 100: one statement returns the count, the sums of
// the totals row and the first page (a list without sums reads its first
// page, and its count only when that page is full); further pages are read when the grid
// first shows them. The totals row, when the list has one, follows the last row. A list gives its
// table, columns, condition and order:
//
//   ListQuery q;
//   q.table = "车间领用";
//   q.columns = {{"ID", "ID"}, {"单据编号", "单据编号"}, {"金额合计", "金额合计"}};
//   q.condition = {"当前状态 = :state", {{"state", "已审核"}}};
//   q.order = {{"日期", true}, {"流水号", true}};
//   q.totals = {1, "合计", {{2, "金额合计"}}};
//   model->fill(q);

#include "platform/db/Database.h"
#include "platform/sheets/WorkbookExport.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QVector>
#include <functional>
#include <utility>

namespace okv::paged {

struct Column {
    QString name;       // the grid's title
    QString expression; // a column of the table, named by our code; empty: the list has no such field
};

// Nulls sort last in either direction, on both engines. A key that is never
// null (nullable false) sorts plainly, so that an index in the same order
// serves it.
struct SortKey {
    QString column; // a column of the table or an expression over its columns
    bool descending = false;
    bool nullable = true;
};

// SQL over the table's columns with named :placeholders, bound from `binds`
// (names without the colon, not starting with "pg_"); empty: every row.
struct Condition {
    QString sql;
    QVariantMap binds;
};

struct TotalsRow {
    int labelColumn = -1;
    QString label;
    QList<std::pair<int, QString>> sums; // column of the list, column (or expression) of the table it sums
    bool shown = true; // false: the list ends with its last row
    bool first = false; // true: the totals row comes before the rows
};

struct ListQuery {
    QString table;
    QList<Column> columns;
    Condition condition;
    // The last key is unique and never null (流水号), so every row has one place.
    // Lists that open on thousands of rows keep an index that matches it.
    QList<SortKey> order;
    TotalsRow totals;
    // The same rows for the count and the sums, written for a statement that
    // reads them all rather than the first few in order; it shares the
    // condition's binds. Empty: the condition.
    Condition totalsCondition;
    // False for a list without sums whose count nobody reads (a picker): a
    // full first page shows alone and the list grows by a page whenever the
    // grid reaches its end, so a search that most rows meet reads no more
    // than is shown.
    bool counted = true;
};

class PagedListModel : public QAbstractTableModel {
    Q_OBJECT
public:
    static constexpr int pageSize = 200;
    using Row = QVector<QVariant>;

    explicit PagedListModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Runs the query (resets the model). On a DbError the list is left closed
    // (no rows, not even the totals row) and the error is passed on.
    void fill(const ListQuery &query);
    void close();
    // Runs the query again, for rows that may have changed meanwhile: with as
    // many rows as before they are read again in place, so that a view keeps
    // its current row and selection; otherwise the model is reset. A list
    // that is not open stays closed. Throws DbError and leaves the list as it was.
    void refresh();
    // After rows of a counted list were deleted: they leave the list, the
    // other rows keep their places, and the count and sums are read again; a
    // count that differs from the rows left (another workstation changed the
    // list meanwhile) reads the list again (refresh). Throws DbError.
    void removeDeletedRows(QList<int> rows);

    // fill() in two steps, so that the first reading can run on a connection
    // of its own in another thread: readOpening() there, take() here. Later
    // pages are read on the model's own connection.
    struct Opening {
        ListQuery query;
        int count = 0;
        Row sums;
        QVector<Row> rows; // the first page
        QVector<Row> keys;
        bool more = false; // an uncounted list may go on beyond these rows
    };
    // Throws DbError. `statements`, when given, receives how many ran.
    static Opening readOpening(const QSqlDatabase &db, const ListQuery &query, int *statements = nullptr);
    void take(Opening opening);

    // The opening in two readings, for a list whose count and sums take long:
    // the first page alone (its count the rows of that page, the sums empty),
    // then the count and sums, which fill the totals row and add the rows
    // beyond the first page without disturbing what the grid shows. Both
    // readings must see the same data (one read transaction). Throw DbError.
    struct Totals {
        int count = 0;
        Row sums;
    };
    static Opening readFirstPage(const QSqlDatabase &db, const ListQuery &query);
    static Totals readTotals(const QSqlDatabase &db, const ListQuery &query);
    void takeTotals(Totals totals);

    bool isOpen() const { return m_open; }
    const ListQuery &query() const { return m_query; }
    const QSqlDatabase &database() const { return m_db; }
    // Rows of the list, the totals row not counted.
    int dataRowCount() const { return m_open ? m_count : 0; }
    int totalsRow() const { return m_open && m_query.totals.shown ? (m_query.totals.first ? 0 : m_count) : -1; }
    bool isDataRow(int row) const { return m_open && row >= firstDataRow() && row < firstDataRow() + m_count; }
    bool columnHasField(int column) const;

    // A field of a row, reading its page when needed; on the totals row the
    // label and the sums, every other field null.
    QVariant field(int row, int column) const;
    // The first row, in list order, that also meets `condition`, or -1.
    int rowWhere(const Condition &condition) const;
    // The first row, in list order, whose `column` holds `value`, or -1: for
    // a column whose index finds a row or a few, whatever the list's size.
    // The list's table is one table or a subquery, not a join.
    int rowOfValue(const QString &column, const QVariant &value) const;
    // The row whose sort keys are `keys`, in the order's order, or -1 when
    // the list has none; one statement, which the order's index serves.
    int rowOfKeys(const Row &keys) const;
    // Every row of the list in order, from one statement; for exports.
    QVector<Row> allRows() const;
    // The data rows whose pages are held now (what the grid has shown), in no
    // particular order; reads nothing.
    QList<int> rowsHeld() const;
    // The same on another connection, each row handed to `take` as it is
    // read; with a `limit`, that many rows at most.
    static void eachRow(const QSqlDatabase &db, const ListQuery &query, const std::function<void(const Row &)> &take,
                        int limit = -1);
    // eachRow() on a connection of its own, opened like `db` on the calling
    // thread and gone when this returns, so that a thread other than the
    // window's can read a whole list.
    static void eachRowApart(const QSqlDatabase &db, const ListQuery &query,
                             const std::function<void(const Row &)> &take);
    // The totals row as the list shows it.
    Row totalsFields() const;

    // Statements run since construction; benchmarks and tests read it.
    int statementsRun() const { return m_statements; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // An uncounted list's next page.
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;
    // An uncounted list's rows up to its end, by one count: the grid can then
    // reach the last row in one step, and reads only the pages it shows. A
    // failed count is reported by loadFailed.
    void fetchToEnd();

signals:
    // A page could not be read while the grid was painting.
    void loadFailed(const QString &message);

protected:
    // fill() for a list that stays as it was when the reading fails.
    void fillOrKeep(const ListQuery &query);

private:
    struct Page {
        QVector<Row> rows;
        QVector<Row> keys; // the sort keys of each row
    };
    // readOpening() on the model's connection, its statements counted.
    Opening readCounted(const ListQuery &query) const;
    const Page *page(int index) const;
    const Page *loadPage(int index) const;
    // The row whose sort keys are `anchor`, by the rows before it or, in a
    // counted list, after it, whichever end is nearer.
    int rowOfAnchor(const Row &anchor) const;
    int firstDataRow() const { return m_query.totals.shown && m_query.totals.first ? 1 : 0; }
    static Row readRow(const ListQuery &query, Sql &q, int first);
    static Row readKeys(const ListQuery &query, Sql &q, int first);

    QSqlDatabase m_db;
    ListQuery m_query;
    bool m_open = false;
    int m_count = 0;
    bool m_more = false;
    Row m_sums; // by list column
    mutable QHash<int, Page> m_pages;
    mutable QHash<int, bool> m_failedPages;
    mutable int m_statements = 0;
};

// The export of every row of `query` as it stands when written, fields
// `first` to `last` under `columns`, with the count row when `counted`; the
// rows are read apart (eachRowApart) on the writer's thread.
workbook::ReadTable readTable(const QSqlDatabase &db, const ListQuery &query, const QList<workbook::Column> &columns,
                              int first, int last, bool counted);

} // namespace okv::paged
