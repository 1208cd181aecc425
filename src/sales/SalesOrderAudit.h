#pragma once
// The sales-order window's logic: the pending orders (mode 1) and the
// audited orders with their "合计：" row (mode 2) as two configurations of
// the lists of posted bills, searched in six modes over 日期; the writes of
// the window on a pending order (a header field, the totals after a line
// change, a line deleted; the cancel is the approval's). An audited order is
// deleted with its lines by the list's own delete.
// Each write on a pending order locks its row first and changes nothing
// when the order is no longer pending. The approval is not here.

#include "SalesOrderApproval.h"
#include "views/PostedList.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::sales {

// Master grid columns, in grid order; ID, 流水号 and 传真 are hidden.
enum SalesOrderColumn {
    SoId, SoKey, SoBillNo, SoDate, SoCustomer, SoClerk, SoPhone, SoReceivable, SoReceived, SoOwed,
    SoCustomerCode, SoContact, SoAddress, SoDiscount, SoInvoicer, SoDeliverer, SoShipper, SoChecker,
    SoDepartment, SoFax, SoDepartmentCode, SoRemark, SalesOrderColumnCount
};

// Lines grid columns, in grid order; ID and 流水号 are hidden.
enum SalesOrderLineColumn {
    OlId, OlKey, OlNo, OlName, OlSpec, OlUnit, OlQuantity, OlPrice, OlAmount, OlDiscount, OlNetAmount,
    OlLocation, OlSupplier, OlCategory, OlAuxQuantity, OlAuxUnit, OlRatio, SalesOrderLineColumnCount
};

// Items of the search mode box, in this order.
enum class SalesOrderSearch { All, ByBillNo, ByCustomer, ByContact, ByPhone, ByClerk };

// Mode 1: the pending orders ("待审核"), no totals row. Mode 2: the audited
// orders ("已审核") with the "合计：" row; deleting one takes its lines too
// (the sales bill made from it stays).
const billlist::PostedListKind &salesOrderKind(int auditListMode);

// The header fields the window writes back, each to its column.
enum class OrderField { Customer, Contact, Phone, Fax, Address, Receivable, Received, Owed, Remark };

// An amount field's text as stored: empty is 0. Throws Refusal
// "<column>不是有效的数值：<text>" for a text that is no number.
double orderAmount(OrderField field, const QString &text);

// True while the order with this ID is pending.
bool salesOrderPending(const QSqlDatabase &db, const QString &billId);

// Gives the goods picker's and the line editor's changes of stored order
// lines (auditKind 2) that check: AuditBillRefused (orderNotPendingText)
// for an order no longer pending.
void registerSalesOrderGuard();

// Writes one header field of the pending order (amounts as numbers, the
// others as text). No order (empty ID): nothing. Throws AuditBillRefused,
// nothing written, for an order no longer pending, and Refusal for an
// amount that is no number.
void saveOrderField(const QSqlDatabase &db, const QString &billId, OrderField field, const QString &text);

// Writes the sum of the lines' 折后金额 (0 without lines) into the pending
// order's 应收款 and 实收款 and 0 into its 挂账金额; returns the sum. Throws
// AuditBillRefused, nothing written, for an order no longer pending.
double recomputeOrderTotals(const QSqlDatabase &db, const QString &billId);

// Deletes the line with this 流水号 of the pending order and rewrites its
// totals as recomputeOrderTotals(), together; returns the lines deleted.
// Throws AuditBillRefused, nothing deleted, for an order no longer pending.
int deleteOrderLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey);

} // namespace okv::sales
