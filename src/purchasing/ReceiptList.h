#pragma once
// The goods-receipt list's logic: the posted receipts ("已入库") newest first
// with the 合计 row last, searched over a date range in five modes; the lines
// of one receipt; the delete of a header; the export tables; the state of a
// receipt as the reversal launch reads it.

#include "BillList.h"
#include "GoodsReceipt.h"
#include "platform/WorkbookExport.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::purchasing {

// Master grid columns, in grid order; ID, 流水号 and 是否红冲 are hidden.
enum ReceiptListColumn {
    RcId, RcKey, RcBillNo, RcDate, RcClerk, RcSupplier, RcPayable, RcPaid, RcOwed, RcRemark, RcDeliverer,
    RcInspector, RcReceiver, RcChecker, RcOriginalNo, RcReversed, ReceiptListColumnCount
};

// Items of ComboBox1, in this order.
enum class ReceiptSearch { All, ByBillNo, BySupplier, ByClerk, ByReversalOperator };
QStringList receiptSearchCaptions();

// The date range with the mode's text condition; the range alone for 显示全部 or an empty text.
billlist::HeaderFilter receiptSearchFilter(ReceiptSearch mode, const QString &text, const QDate &from, const QDate &to);

// The posted receipts, newest first by 开单日期, then the 合计 row: 单据编号
// "合计:", 合计应付, 实际付款 and 挂账金额 summed over the same condition.
class ReceiptListModel : public billlist::HeaderListModel {
    Q_OBJECT
public:
    explicit ReceiptListModel(const QSqlDatabase &db, QObject *parent = nullptr);

    // Runs the filter (resets the model). On a DbError the list is left closed
    // and the error is passed on.
    void fill(const billlist::HeaderFilter &filter);
};

// The stored lines of one receipt.
class ReceiptLinesModel : public billlist::StoredLinesModel {
    Q_OBJECT
public:
    explicit ReceiptLinesModel(const QSqlDatabase &db, QObject *parent = nullptr);
    void fill(const QString &billId);
};

// Deletes the header row (流水号 `key` with ID `billId`); its lines, the stock
// and the stock ledger stay. Returns the rows deleted.
int deleteReceiptHeader(const QSqlDatabase &db, qlonglong key, const QString &billId);

// The receipt as stored now: whether it is reversed and its 备注. Nothing when
// the header is gone.
struct ReceiptState {
    bool reversed = false;
    QString remark;
};
std::optional<ReceiptState> storedReceiptState(const QSqlDatabase &db, qlonglong key);

// 单据编号 … 原始编号 of every receipt and the 合计 row; no closing row.
workbook::Table receiptHeadersExport(const ReceiptListModel &list);
// 编号 … 换算比率 of every line, closed by the count row.
workbook::Table receiptLinesExport(const ReceiptLinesModel &lines);

} // namespace okv::purchasing
