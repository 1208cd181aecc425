#pragma once
// The purchase-return audit's logic: the approval, which takes the returned
// goods out of their goods rows, writes the "CK-" stock ledger and the lines'
// stock columns and marks the bill approved, all in one transaction; the
// cancel; the totals after a line change and the deletion of a line. Each
// locks the bill's row first and changes nothing when the bill is no longer
// pending.

#include "platform/db/Database.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

namespace okv::purchasing {

inline const QString returnTable = QStringLiteral("采购退货单");
inline const QString returnLineTable = QStringLiteral("采购退货明细");
inline const QString returnApprovedText = QStringLiteral("采购退货审核成功货品成功出库");
// Our texts: a bill approved, cancelled or deleted meanwhile at another
// workstation, and amounts that are no numbers.
inline const QString returnNotPendingText = QStringLiteral("该退货单已不是待审核状态,操作被取消");
inline const QString receivedNotNumberText = QStringLiteral("实际收款必须是数字");
inline const QString owedNotNumberText = QStringLiteral("挂账金额必须是数字");

// The bill's row read again and locked until the transaction ends; nothing
// when it is no longer pending (approved, cancelled or deleted).
struct LockedReturn {
    qlonglong rowKey = 0; // 流水号
    QString billNo;       // 单据编号
    QString remark;       // 备注
    QString supplier;     // 供应商
    QString supplierCode; // 供应商编号
};
std::optional<LockedReturn> lockPendingReturn(const QSqlDatabase &db, const QString &billId);

// Gives the goods picker's and the line editor's changes of stored return
// lines (auditKind 3) that check: AuditBillRefused (returnNotPendingText) for
// a bill no longer pending.
void registerPurchaseReturnGuard();

// The amounts after a line change.
struct ReturnTotals {
    double total = 0.0;    // 合计应收: the sum of the lines' 金额, 0 without lines
    double received = 0.0; // 实际收款: the total again
    double owed = 0.0;     // 挂账金额: 0
};

// Writes the sum of the lines' 金额 into the pending bill's 合计应收 and
// 实际收款 and 0 into its 挂账金额, and returns them. Throws AuditBillRefused,
// with nothing written, for a bill no longer pending.
ReturnTotals recomputeReturnTotals(const QSqlDatabase &db, const QString &billId);

// Deletes the line with this 流水号 of the pending bill and rewrites the
// bill's amounts as recomputeReturnTotals(), together; returns the rows
// deleted. Throws AuditBillRefused, with nothing deleted, for a bill no
// longer pending.
int deleteReturnLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey);

// Marks the pending bill "取消"; false, with nothing changed, when it is no
// longer pending (returnNotPendingText).
bool cancelReturn(const QSqlDatabase &db, const QString &billId);

struct ReturnApproval {
    QString billId;   // ID of the selected bill
    QString auditor;  // 审核人
    QString date;     // 审核日期, "yyyy-MM-dd"
    QString received; // 实际收款 as typed; empty counts 0
    QString owed;     // 挂账金额 as typed; empty counts 0
};

struct ReturnApprovalResult {
    bool approved = false;
    QString message;  // the refusal, or returnApprovedText
    QString ledgerNo; // the "CK-" number stored
    int postedLines = 0; // lines that took stock (and have a ledger line)
};

// Approves the pending bill: its header read again under lock; every goods
// row (编号, 名称, 仓位) checked against the sum of the bill's lines that
// take from it; the ledger header; per line, unless its row holds no
// positive stock, the stock taken out, the line's stock columns and the
// ledger line; then 审核人, 审核日期, 当前状态 "已审核" and the amounts. A
// refusal changes nothing; a database failure throws DbError and changes
// nothing.
ReturnApprovalResult approveReturn(const QSqlDatabase &db, const ReturnApproval &approval);

} // namespace okv::purchasing
