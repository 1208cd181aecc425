#pragma once
// The sales-return window's logic: the pending returns (mode 1) and the
// audited returns with their "合计：" row (mode 2) as two configurations of
// the lists of posted bills, searched in seven modes over 日期; the audit
// panel's writes, the financial approval and the cancel of a pending return.
// Each write locks the return's row first and changes nothing when the
// return is no longer pending. No stock and no stock ledger move here: a
// sales return moved its stock when it was saved.

#include "views/PostedList.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::sales {

inline const QString salesReturnApprovedText = QStringLiteral("财务审核完毕");
// Our text: a change of a return that another workstation approved,
// cancelled or deleted meanwhile.
inline const QString salesReturnNotPendingText = QStringLiteral("该销售退货单已不是待审核状态,操作被取消");

// Master grid columns, in grid order; ID, 流水号, 销售单位 and 是否红冲 are hidden.
enum SalesReturnColumn {
    SrId, SrKey, SrBillNo, SrDate, SrParty, SrManager, SrPhone, SrDue, SrRefunded, SrOwed, SrPartyCode, SrContact,
    SrAddress, SrDiscount, SrDeliverer, SrShipper, SrChecker, SrDepartment, SrFax, SrDepartmentCode, SrRemark,
    SrReversed, SalesReturnColumnCount
};

// Lines grid columns, in grid order; ID and 流水号 are hidden.
enum SalesReturnLineColumn {
    SlnId, SlnKey, SlnNo, SlnName, SlnSpec, SlnUnit, SlnQuantity, SlnPrice, SlnAmount, SlnDiscount, SlnNetAmount,
    SlnLocation, SlnSupplier, SlnCategory, SlnAuxQuantity, SlnAuxUnit, SlnBalance, SlnPrevStock, SlnRatio,
    SalesReturnLineColumnCount
};

// Items of the search mode box, in this order.
enum class SalesReturnSearch { All, ByBillNo, ByParty, ByContact, ByPhone, ByManager, ByReversalOperator };

// Mode 1: the pending returns ("待审核"), no totals row. Mode 2: the audited
// returns ("已审核") with the "合计：" row.
const billlist::PostedListKind &salesReturnKind(int auditListMode);

// The audit panel's fields, each written to its column.
enum class ReturnField { Party, Contact, Phone, Address, Remark, Auditor, AuditDate, Due, Refunded, Owed };

// A money field's text as stored: empty or a lone "." is 0. Throws
// Refusal "<name>不是有效的数值：<text>" for another text that is no number.
double returnAmount(const QString &text, const QString &name);

// `total` − `part` as the panel shows it; each empty or "." counts 0, a text
// that is no number leaves nothing (empty).
QString remainingAmount(const QString &total, const QString &part);

// Writes one panel field of the pending return (money fields as numbers,
// the others as text). No return (empty ID): nothing. Throws
// AuditBillRefused, nothing written, for a return no longer pending, and
// Refusal for a money text that is no number.
void saveReturnField(const QSqlDatabase &db, const QString &billId, ReturnField field, const QString &text);

struct SalesReturnApproval {
    QString billId;
    QString refunded, owed; // 实退款, 挂账金额 as the panel holds them
    // The field the user is still editing: written first.
    std::optional<std::pair<ReturnField, QString>> editing;
};

// Approves the pending return financially: 当前状态 "已审核", 实退款 and
// 挂账金额 from the panel. Returns false, with nothing changed, when the
// return is no longer pending. Throws Refusal for an amount that is no
// number and DbError, each with nothing changed.
bool approveSalesReturn(const QSqlDatabase &db, const SalesReturnApproval &approval);

// Marks the pending return "取消"; false, with nothing changed, when it is no
// longer pending.
bool cancelSalesReturn(const QSqlDatabase &db, const QString &billId);

} // namespace okv::sales
