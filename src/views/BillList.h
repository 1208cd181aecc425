#pragma once
// What the bill lists share: the search condition over a header table (the
// list's state, a text found anywhere in one column, a date range including
// both ends), the stored lines of the current bill, and the two export tables
// (the headers closed by the 合计 row, the lines closed by the count row).

#include "PagedList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QAbstractTableModel>
#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVector>
#include <optional>

namespace okv::billlist {

// Which headers of the list's state a list shows. Dates are "yyyy-MM-dd" and
// include both ends; the text is found anywhere in the column, quotes, % and
// _ literally.
struct HeaderFilter {
    bool dated = false;
    QString from, to;
    QString column; // a header-table column named by our code; empty: no text condition
    QString text;

    // Every bill of the state: the opening, a delete and a print return to it.
    static HeaderFilter opening();
    static HeaderFilter dates(const QDate &from, const QDate &to);
    // The date range with the text in `column`; the range alone when the
    // column or the text is empty.
    static HeaderFilter search(const QString &column, const QString &text, const QDate &from, const QDate &to);
    // The text in `column` over every bill of the state (a list without a
    // date range); every bill when the column or the text is empty.
    static HeaderFilter search(const QString &column, const QString &text);
};

// 当前状态 = `state` (any state when empty), then the filter's text and date
// conditions over the header table's date column (named by our code); empty
// when nothing limits the list.
paged::Condition headerCondition(const QSqlDatabase &db, const QString &state, const HeaderFilter &filter,
                                 const QString &dateColumn = QStringLiteral("日期"));

// Newest first by the date column, bills without a date last, then by 流水号:
// the order of the header table's list index.
QList<paged::SortKey> newestFirst(const QString &dateColumn = QStringLiteral("日期"));

// Reversed bills (是否红冲) are drawn red: what a list model answers for
// `role` on a row, and the role a delegate asks (showReversedRows).
inline constexpr int ReversedRole = Qt::UserRole + 1;
QVariant reversedRowData(bool reversed, int role);

// A number as the lists show it; empty for null.
QString shownNumber(const QVariant &value);

// A bill as stored now, which the red-ink reversal launch reads: a list is
// not reloaded after a reversal, so its row may still read as not reversed.
struct StoredBillState {
    bool reversed = false; // 是否红冲
    QString remark;
};
// The header row 流水号 `key` of `table` with its `remarkColumn` (both named
// by our code); nothing when the row is gone.
std::optional<StoredBillState> storedBillState(const QSqlDatabase &db, const QString &table,
                                               const QString &remarkColumn, qlonglong key);

// The headers of a bill list: ID in column 0, 流水号 in column 1, the 合计
// row last. The grid has its columns before the first query; numbers show as
// the lists show them, 是否红冲 as "True"/"False", reversed rows red.
class HeaderListModel : public paged::PagedListModel {
    Q_OBJECT
public:
    HeaderListModel(const QSqlDatabase &db, const QStringList &titles, const QList<int> &numberColumns,
                    int reversedColumn = -1, QObject *parent = nullptr);

    // The bill with this ID alone under the list's last condition, with its
    // 合计 row: the list while that bill is printed.
    void fillOne(const QString &id);

    const QStringList &titles() const { return m_titles; }
    QString billId(int row) const;    // empty for the 合计 row
    qlonglong billKey(int row) const; // 流水号; 0 for the 合计 row
    bool isReversed(int row) const;
    // First row whose ID is `id`, or -1: one look-up in the ID index, then
    // its place counted in the list index from the nearer end.
    int rowOfId(const QString &id) const;

    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QStringList m_titles;
    QList<int> m_numberColumns;
    int m_reversedColumn;
};

// How a column of the lines grid shows its field.
enum class FieldKind { Text, Number, Key };

struct LineField {
    QString name; // column of the lines table, also the grid's title
    FieldKind kind = FieldKind::Text;
};

// The fields of a lines grid in this order, each shown as its name says
// (流水号 a key, quantities, prices and amounts numbers, the rest text).
QList<LineField> lineFields(const QStringList &names);

// The lines grid of a bill that moved stock: its fields in grid order
// (postedLineFields), 流水号 and ID hidden.
enum PostedLineColumn {
    LnKey, LnId, LnNo, LnName, LnSpec, LnUnit, LnQuantity, LnPrice, LnAmount, LnAuxQuantity, LnAuxUnit,
    LnSupplier, LnBarcode, LnLocation, LnCategory, LnBalance, LnPrevStock, LnRatio,
    LineColumnCount
};
QList<LineField> postedLineFields();

// The stored lines of one bill, in the order they were stored.
class StoredLinesModel : public QAbstractTableModel {
    Q_OBJECT
public:
    StoredLinesModel(const QSqlDatabase &db, const QList<LineField> &fields, QObject *parent = nullptr);

    // The lines of `lineTable` (named by our code) with this ID; an empty ID
    // shows none. On a DbError the grid keeps what it showed.
    void fillFrom(const QString &lineTable, const QString &billId);
    void close();

    const QList<LineField> &fields() const { return m_fields; }
    QVariant field(int row, int column) const;

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    QSqlDatabase m_db;
    QList<LineField> m_fields;
    QVector<QVector<QVariant>> m_rows;
};

// One column of a header export: the list column, whether it is a number, its width.
struct ExportColumn {
    int column;
    bool number = false;
    double width = 0;
};
// Every row the list holds, read in one statement, then its 合计 row; no closing row.
workbook::Table headersExportTable(const paged::PagedListModel &list, const QList<ExportColumn> &columns);
// The lines' fields from `firstColumn` to the last, closed by the count row.
workbook::Table linesExportTable(const StoredLinesModel &lines, int firstColumn);

} // namespace okv::billlist
