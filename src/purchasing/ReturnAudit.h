#pragma once
// The purchase-return audit window's lists: the pending returns newest first
// (or in the order entered, after a line change), searched over a date range
// in three modes, and the stored lines of one return. What the window writes
// is in PurchaseReturns.h.

#include "BillList.h"

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

namespace okv::purchasing {

// Columns of the pending list, in grid order; ID and 流水号 are hidden.
enum PendingReturnColumn {
    PrId, PrKey, PrBillNo, PrDate, PrSupplier, PrClerk, PrTotal, PrSupplierCode, PrIssuer, PrManager, PrDeliverer,
    PrShipper, PrChecker, PrRemark, PrPaid, PrOwed, PendingReturnColumnCount
};

// Items of the search mode box, in this order.
enum class PendingReturnSearch { All, ByBillNo, BySupplier, ByClerk };
QStringList pendingReturnSearchCaptions();

// The date range with the mode's text condition; the range alone for 显示全部 or an empty text.
billlist::HeaderFilter pendingReturnSearchFilter(PendingReturnSearch mode, const QString &text, const QDate &from, const QDate &to);

// The pending returns (当前状态 "待审核"); no totals row.
class PendingReturnList : public billlist::HeaderListModel {
    Q_OBJECT
public:
    explicit PendingReturnList(const QSqlDatabase &db, QObject *parent = nullptr);

    // Newest first by 日期. On a DbError the list is left closed and the error is passed on.
    void fill(const billlist::HeaderFilter &filter);
    // Every pending return in the order entered.
    void fillByEntry();

private:
    paged::ListQuery listQuery(const billlist::HeaderFilter &filter, const QList<paged::SortKey> &order) const;
};

// The lines grid: its fields in grid order, ID and 流水号 hidden.
enum ReturnLineColumn {
    RlId, RlKey, RlNo, RlName, RlSpec, RlUnit, RlQuantity, RlPrice, RlAmount, RlLocation, RlSupplier, RlCategory,
    RlAuxQuantity, RlAuxUnit, RlRatio, ReturnLineColumnCount
};

class ReturnLinesModel : public billlist::StoredLinesModel {
    Q_OBJECT
public:
    explicit ReturnLinesModel(const QSqlDatabase &db, QObject *parent = nullptr);
    void fill(const QString &billId);
    // The row of the line with this 流水号, or -1.
    int rowOfKey(const QString &rowKey) const;
};

// True while the return with this ID is pending.
bool returnPending(const QSqlDatabase &db, const QString &billId);

} // namespace okv::purchasing
