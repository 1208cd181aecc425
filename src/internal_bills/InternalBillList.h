#pragma once
// The internal bill list's logic: the posted headers of one kind with the
// 合计 row last, searched over a date range in four modes; the lines of one
// bill; the delete of a header; the export tables; the reprint of a stored
// bill through the entry form's printout.

#include "InternalBillPrint.h"
#include "BillList.h"
#include "PagedList.h"
#include "platform/db/Database.h"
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
#include <utility>

namespace okv::internal {

// Master grid columns, in grid order; ID, 流水号 and 是否红冲 are hidden.
enum ListColumn {
    LcId, LcKey, LcBillNo, LcDate, LcClerk, LcParty, LcPartyCode, LcTotal, LcRemark, LcDeliverer,
    LcReceiver, LcChecker, LcManager, LcRequisitioner, LcFinance, LcLender, LcReturner, LcReversed,
    ListColumnCount
};
// Field names of the master grid, also its titles.
const QStringList &listColumnNames();

// Lines grid columns, in grid order; 流水号 and ID are hidden.
using enum okv::billlist::PostedLineColumn;

// What the list does differently per kind.
struct ListKind {
    int kind;
    QString windowCaption; // "车间领用单" …
    QString printCaption;  // caption of the print button
    // The header query's fields as (name in the list, column of the header
    // table); the aliases give every kind the names 开单员, 相关单位, 单位编号.
    QList<std::pair<QString, QString>> fields;

    bool hasField(const QString &name) const;
    QString columnOf(const QString &name) const; // empty when the kind lacks it
};

// The kind, or nullptr outside 1..7.
const ListKind *listKind(int kind);

// Items of ComboBox1, in this order.
enum class SearchMode { ShowAll, BillNo, Party, Creator, ReversalOperator };
QStringList searchModeCaptions();

// Which posted headers a list shows (BillList.h).
using okv::billlist::HeaderFilter;

// The statement a search runs: the text in the mode's column within the date
// range, or the date range alone when the mode is 显示全部 or the text is empty.
HeaderFilter searchFilter(int kind, SearchMode mode, const QString &text, const QDate &from, const QDate &to);

// The headers of a kind, newest first, then the 合计 row: 单据编号 "合计",
// 金额合计 the sum over the same condition (null when no bill matches), every
// other field null. A column whose field the kind lacks stays empty. Rows are
// read page by page (PagedList.h).
class BillListModel : public okv::billlist::HeaderListModel {
    Q_OBJECT
public:
    enum Role { ReversedRole = okv::billlist::ReversedRole };

    BillListModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Runs the filter for the kind (resets the model). On a DbError the list is
    // left closed (no rows) and the error is passed on.
    void fill(int kind, const HeaderFilter &filter);

    int kind() const { return m_kind; }
    int billCount() const { return dataRowCount(); }
    bool isBillRow(int row) const { return isDataRow(row); }

private:
    int m_kind = 0;
};

// The stored lines of one bill, in the order they were stored.
class BillLinesModel : public okv::billlist::StoredLinesModel {
    Q_OBJECT
public:
    BillLinesModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // An empty ID shows no lines. On a DbError the grid keeps what it showed.
    void fill(int kind, const QString &billId);
};

// Deletes the header row (流水号 `key` with ID `billId`) of the kind in one
// transaction. Its lines, the stock and the stock ledger stay as they are.
// Returns the number of rows deleted (0 when another workstation was first).
int deleteBillHeader(const QSqlDatabase &db, int kind, qlonglong key, const QString &billId);

// 单据编号 … 摘要 of every bill the list holds, read in one statement, and the
// 合计 row; no closing row.
okv::workbook::Table headersExportTable(const BillListModel &list);
// 编号 … 换算比率 of every line, closed by the count row.
okv::workbook::Table linesExportTable(const BillLinesModel &lines);

// The reprint of a stored bill: header objects from its header row, the two
// quantity sums and one line band per stored line. Nothing when the bill is
// no longer there. Throws report::ReportError (template) and DbError.
struct ListPrint {
    okv::report::Report report;
    int lineCount = 0;
};
std::optional<ListPrint> buildListPrint(const QSqlDatabase &db, int kind, const QString &billId);

} // namespace okv::internal
