#pragma once
// The goods picker's logic: its list queries, the hand-over of one goods row
// into currentFit, the delivery of a picked line to the form that asked for it,
// and the insert of a picked line into a pending audited bill.

#include "Numeric.h"
#include "PagedList.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"

#include <QObject>
#include <QSqlQuery>
#include <QString>
#include <functional>
#include <optional>
#include <stdexcept>

namespace okv::picker {

// Items of ComboBoxQuery, in their order.
enum class SearchMode { ShowAll = 0, ByMnemonic = 1 };

// Columns of the list query, in this order.
enum ListColumn { ColId, ColRowKey, ColNo, ColName, ColSpec, ColLocation, ColStock, ListColumnCount };

// The list of goods rows for `listFilter` (1 all rows, 2 stock strictly below
// the alert stock), narrowed to rows whose 助记码 contains `text` (taken
// literally, case-insensitive) when `mode` is ByMnemonic and `text` is not
// empty; in the order entered. The paged list's query.
paged::ListQuery listQuery(const QSqlDatabase &db, int listFilter, SearchMode mode = SearchMode::ShowAll,
                           const QString &text = QString());

// A goods row as a pick reads it again; numbers as text, empty when NULL.
struct GoodsRow {
    QString rowKey;         // 流水号
    QString no;             // 编号
    QString name;           // 名称
    QString spec;           // 规格
    QString category;       // 类别
    QString salePrice;      // 出货价
    QString supplier;       // 供应商
    QString auxUnit;        // 辅助单位
    QString unit;           // 单位
    QString barcode;        // 条码
    QString purchasePrice;  // 进货价
    QString location;       // 仓位
    QString conversionRate; // 换算比率
    QString goodsId;        // ID
};

// The row with this 流水号, or nothing when it is gone.
std::optional<GoodsRow> readGoodsRow(const QSqlDatabase &db, const QString &rowKey);

// A number as the system writes it into text fields: general format, at most
// 15 significant digits ("12.5", "0.333333333333333", "3").
using okv::numberText;

// The line that a pick of `row` hands over, with `fit` as it was before:
// overwrites exactly the picked fields (goodsRowKey and the goods values,
// quantity "1", price by `priceBasis`, amount, auxiliary quantity) and keeps
// every other field, fitLineCount included.
repairFit handOver(repairFit fit, const GoodsRow &row, int priceBasis);

// A bill form's barcode field: the goods row whose 条码 or 编号 is `code`
// (the first entered when several), handed over as a pick at the price of
// `priceBasis` (as fitPriceBasis: 1 出货价, 2 进货价) on top of `fit`;
// nothing when none.
std::optional<repairFit> goodsByCode(const QSqlDatabase &db, const QString &code, const repairFit &fit,
                                     int priceBasis = 2);

// Receivers of WM_GOODS_PICKED by fitPickerTarget (1, 2, 3, 5, 7, 9, 20) and
// the audits told about an inserted line by auditKind (1 to 4). A bill form or
// audit registers its form variable once, e.g.
//   registerPickerReceiver(1, [] { return frmPuch.data(); });
using FormVariable = std::function<QObject *()>;
void registerPickerReceiver(int target, FormVariable variable);
void registerAuditForm(int auditKind, FormVariable variable);
// The open form for the target, or nullptr (no such target, nothing
// registered, or the form is closed).
QObject *pickerReceiver(int target);
QObject *auditForm(int auditKind);

// Runs after an audit line was inserted and the audit told: opens the line
// editor on the line of detailRowKey (shenhe). Unset: nothing opens.
void setAuditLineEditor(std::function<void()> openEditor);

// Where a picked line goes for each audit kind.
struct AuditLineRule {
    int kind;
    QString table;       // detail table of the audited bill
    QString keyColumn;   // column that ties a line to its bill
    QString *billKey;    // the global holding the selected bill's key
    bool unitPrice;      // price from fitUnitPrice, else fitPurchasePrice
    bool discount;       // also writes 折扣 "1" and 折后金额
};
// The rule for `auditKind`, or nullptr for a kind outside 1 to 4.
const AuditLineRule *auditLineRule(int auditKind);

// Inserts `fit` as a new stored line of the selected bill of `auditKind` and
// returns its 流水号; empty (nothing inserted) for an unknown kind. Throws
// ConversionError for a price, quantity or amount that is not a number,
// AuditBillRefused when the bill is no longer pending (nothing is inserted
// then) and DbError on a database failure.
QString insertAuditLine(const QSqlDatabase &db, int auditKind, const repairFit &fit);

// What one pick did.
enum class PickOutcome {
    Ignored,     // no hand-over mode, no row key, or the row is gone
    NoNumber,    // the row has no 编号: fields written, nothing handed over
    Sent,        // WM_GOODS_PICKED went to the open receiver of fitPickerTarget
    NotSent,     // no open receiver for fitPickerTarget
    AuditLine,   // target 14: inserted, the audit told, the editor opened
    NoAuditKind, // target 14 with an auditKind outside 1 to 4
};

// A pick of the list row with this 流水号, 编号 and 名称: fills currentFit
// from the stored row, counts the line and delivers it by fitPickerTarget.
// Throws like insertAuditLine.
PickOutcome pickGoodsRow(const QSqlDatabase &db, const QString &rowKey, const QString &no, const QString &name);

} // namespace okv::picker
