#pragma once
// The lists of posted bills that the red-ink reversal undoes (goods receipts,
// purchase returns, sales bills, …): one logic for all, configured by the
// table of what differs between them. The bills of one state (or all) newest first with the 合计
// row last, searched over a date range in the list's modes; the lines of one
// bill; the delete of a header; the state the reversal launch reads; the two
// export tables.

#include "BillList.h"
#include "platform/sheets/WorkbookExport.h"

#include <QDate>
#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::billlist {

struct PostedListKind {
    QString headerTable, lineTable; // named by our code
    QString state;                  // 当前状态 of the listed bills; empty: every bill
    QString dateColumn;             // of the range and of the order
    bool dated = true;              // false: no date range, every bill of the state is searched
    // Master grid fields in grid order, also the titles: ID and 流水号 first.
    QStringList columns;
    QStringList titles; // where they differ from the fields: the titles in grid order
    QList<int> numberColumns;
    int reversedColumn = -1; // 是否红冲
    int billNoColumn = 2;
    QString totalsLabel;      // 单据编号 of the 合计 row; empty: the list ends with its last bill
    QList<int> summedColumns; // the 合计 row's sums over the same condition
    // Items of the mode list and the column each searches; empty: the range
    // alone. An item without a caption searches nothing.
    QStringList searchCaptions, searchColumns;
    // Lines grid fields in grid order: 流水号, ID and 编号 first.
    QStringList lineColumns;
    QList<ExportColumn> headerExport; // 导出主表
    bool deletesLines = false; // 删除 takes the bill's lines with its header
    QString remarkColumn = QStringLiteral("备注"); // handed to the red-ink reversal
};

// The lines grid's column of 编号, where the lines export starts.
inline constexpr int FirstLineColumn = 2;

// The date range with the mode's text condition; the range alone for 显示全部 or an empty text.
HeaderFilter postedSearchFilter(const PostedListKind &kind, int mode, const QString &text, const QDate &from,
                                const QDate &to);

// The bills of the kind's state, newest first, then the 合计 row.
class PostedListModel : public HeaderListModel {
    Q_OBJECT
public:
    PostedListModel(const QSqlDatabase &db, const PostedListKind &kind, QObject *parent = nullptr);

    // Runs the filter (resets the model). On a DbError the list is left closed
    // and the error is passed on.
    void fill(const HeaderFilter &filter);
    const PostedListKind &kind() const { return *m_kind; }
    // Lists bills of another kind with the same columns from the next fill on.
    void setKind(const PostedListKind &kind) { m_kind = &kind; }

private:
    const PostedListKind *m_kind;
};

// The stored lines of one bill of the kind.
class PostedLinesModel : public StoredLinesModel {
    Q_OBJECT
public:
    PostedLinesModel(const QSqlDatabase &db, const PostedListKind &kind, QObject *parent = nullptr);
    void fill(const QString &billId);
    void setKind(const PostedListKind &kind) { m_kind = &kind; }

private:
    const PostedListKind *m_kind;
};

// Deletes the header row (流水号 `key` with ID `billId`) and, when the kind
// says so, its lines with it; else its lines stay. The stock and the stock
// ledger stay. Returns the headers deleted.
int deletePostedHeader(const QSqlDatabase &db, const PostedListKind &kind, qlonglong key, const QString &billId);

// The kind's export columns of every bill and the 合计 row; no closing row.
workbook::Table postedHeadersExport(const PostedListModel &list);
// The visible fields of every line, closed by the count row.
workbook::Table postedLinesExport(const PostedLinesModel &lines);

} // namespace okv::billlist
