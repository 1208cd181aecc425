#pragma once
// The sales-order audit's approval and cancel. The approval takes the
// ordered goods out of their goods rows, writes the "CK-" stock ledger and
// the 销售明细 lines with their stock columns, marks the order "已审核" and
// stores the sales bill (销售单, "XSCK-") under the order's ID, all in one
// transaction that first locks the order's row and refuses an order no
// longer pending.

#include "platform/db/Database.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::sales {

inline const QString orderTable = QStringLiteral("销售订单");
inline const QString orderLineTable = QStringLiteral("销售订单明细");
inline const QString orderApprovedText = QStringLiteral("审核成功");
// Our text: an order approved, cancelled or deleted meanwhile (also at
// another workstation).
inline const QString orderNotPendingText = QStringLiteral("该销售订单已不是待审核状态,操作被取消");
// Our text: an order whose row is gone (deleted, or taken by a restore of an
// older backup) while a window still lists it.
inline const QString orderGoneText = QStringLiteral("该销售订单已不在数据库中,操作被取消");

// The order's row read again and locked until the transaction ends; nothing
// when it is no longer pending (approved, cancelled or deleted) or the ID is
// empty, with `refusal` (when given) set to what the clerk is told:
// orderGoneText for a row no longer there, else orderNotPendingText. Meant
// to run inside the caller's transaction.
struct LockedOrder {
    qlonglong rowKey = 0; // 流水号
    QString billNo;       // 单据编号
};
std::optional<LockedOrder> lockPendingOrder(const QSqlDatabase &db, const QString &orderId,
                                            QString *refusal = nullptr);

// What the audit window holds when 通过 is pressed. The party of the ledger
// header (购买单位, 单位编号, 联系人, 联系电话, 销售单位) and its 单据备注
// are read from the order as stored, which the window has written its
// fields back to before it approves.
struct OrderApproval {
    QString orderId; // the window's selected order (selectedOrderId)
    QString owed;    // 挂账金额 as typed; empty counts 0, no number is refused
                     // ("挂账金额不是有效的数值：…")
};

struct OrderApprovalResult {
    bool approved = false;
    QString message;     // orderApprovedText, or the refusal
    QString billNo;      // the "XSCK-" number stored (the window's No)
    QString billId;      // the new 销售单's ID: the order's
    QString ledgerNo;    // the "CK-" number stored
    int postedLines = 0; // lines that took stock (each has its 销售明细 row and ledger line)
};

// Approves the pending order: its row read again under lock; each goods row
// (编号, 名称, 仓位) checked against the sum of the order's lines that take
// from it (the refusal names the first of them); the ledger header; per
// line, unless its row holds no positive stock at its turn, the stock taken
// out, the 销售明细 row with the stock columns and the ledger line (金额 the
// line's 金额); the order "已审核" with 挂账金额; the 销售单 copied from the
// order with today's date. A refusal changes nothing; a database failure
// throws DbError and changes nothing.
OrderApprovalResult approveSalesOrder(const QSqlDatabase &db, const OrderApproval &approval);

// Marks the pending order "取消", its lines kept; false, with nothing
// changed, when it is no longer pending (orderNotPendingText). An order no
// longer there throws AuditBillRefused (orderGoneText).
bool cancelSalesOrder(const QSqlDatabase &db, const QString &orderId);

} // namespace okv::sales
