#pragma once
// The purchase-order audit's logic: the pending orders as a paged list and
// their searches, the stored lines of one order, the writes of the audit
// window (a header field, the order's 金额合计 after a line change, a line
// deleted), cancelling, and the approval, which marks the order approved and
// makes its purchase bill (采购单, "CG-" number) with a copy of every line, in
// one transaction. Each change locks the order's row first and changes
// nothing when the order is no longer pending.

#include "AuditLines.h"
#include "PagedList.h"
#include "platform/db/Database.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <optional>

namespace okv::purchasing {

inline const QString purchaseBillPrefix = QStringLiteral("CG-");
inline const QString orderApprovedText = QStringLiteral("审核完毕,采购单通过");
// Our text: a change of an order that another workstation approved,
// cancelled or deleted meanwhile.
inline const QString orderNotPendingText = QStringLiteral("该采购订单已不是待审核状态,操作被取消");

// Items of the search mode box, in their order.
enum class OrderSearch { All = 0, ByBillNo = 1, BySupplier = 2, ByManager = 3 };

// Columns of the pending list, in grid order; ID and 流水号 are hidden.
enum OrderColumn { OcId, OcBillNo, OcDate, OcManager, OcSupplier, OcTotal, OcRemark, OcKey, OrderColumnCount };

// The pending orders (当前状态 "待审核") in the order they were entered;
// unless `mode` is All or `text` is empty, only those whose column contains
// `text`, taken literally. No totals row. Rows are read page by page.
class PendingOrderList : public paged::PagedListModel {
    Q_OBJECT
public:
    explicit PendingOrderList(const QSqlDatabase &db, QObject *parent = nullptr);

    // Runs the search (resets the model). On a DbError the list is left
    // closed (no rows) and the error is passed on.
    void search(OrderSearch mode = OrderSearch::All, const QString &text = QString());

    int orderCount() const { return dataRowCount(); }
    QString orderId(int row) const; // empty outside the rows
    // The row of the order with this ID, or -1.
    int rowOfId(const QString &id) const;

    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
};

// A stored line as the audit shows it; numbers as text.
struct OrderLine {
    QString id, rowKey, no, name, spec, unit, quantity, price, amount, location, auxQuantity, ratio;
};
// Every line of the order, in the order they were stored.
QList<OrderLine> orderLines(const QSqlDatabase &db, const QString &orderId);

// True while the order with this ID is pending.
bool orderPending(const QSqlDatabase &db, const QString &orderId);

// 姓名 of every employee marked 仓库管理员, in the order they were entered:
// the 负责人 and 审核人 lists.
QStringList warehouseKeeperNames(const QSqlDatabase &db);

// The order's row read again and locked until the transaction ends; nothing
// when it is no longer pending (approved, cancelled or deleted).
struct LockedOrder {
    qlonglong rowKey = 0;
    QVariant total; // 金额合计 as stored
    QString clerk;     // 开票员
    QString applicant; // 申请人
    QString billNo;    // 单据编号
};
std::optional<LockedOrder> lockPendingOrder(const QSqlDatabase &db, const QString &orderId);

// Gives the goods picker's and the line editor's changes of stored order
// lines (auditKind 1) the check of lockPendingOrder: AuditBillRefused
// (orderNotPendingText) for an order no longer pending.
void registerPurchaseOrderGuard();

// The header fields the window writes back, each to its column.
enum class HeaderField { Manager, Date, Supplier, Remark };

// Writes one header field of the pending order. No order (empty ID): nothing.
// Throws AuditBillRefused, with nothing written, for an order no longer pending,
// and okv::lines::Refusal for a 日期 that okv::BillDate does not read (stored
// as yyyy-MM-dd when it does).
void writeOrderHeader(const QSqlDatabase &db, const QString &orderId, HeaderField field, const QString &text);

// Writes the sum of the lines' 金额 (0 without lines) into the pending
// order's 金额合计 and returns it. Throws AuditBillRefused, nothing written.
double recomputeOrderTotal(const QSqlDatabase &db, const QString &orderId);

// Deletes the line with this 流水号 of the pending order and rewrites its
// 金额合计, together; returns the rows deleted. Throws AuditBillRefused,
// nothing deleted.
int deleteOrderLine(const QSqlDatabase &db, const QString &orderId, const QString &rowKey);

// Marks the pending order "取消"; false, with nothing changed, when it is no
// longer pending.
bool cancelPurchaseOrder(const QSqlDatabase &db, const QString &orderId);

struct OrderApproval {
    QString orderId;
    QString auditor;      // 审核人
    QString approvalDate; // 审核日期 of the order and 日期 of the bill, "yyyy-MM-dd"
    // The window's header fields: the bill takes 负责人, 供应商 and 备注 from them.
    QString manager, date, supplier, remark;
    // The field the user is still editing: written back to the order first.
    std::optional<HeaderField> editing;
};

struct OrderApprovalResult {
    bool approved = false; // false: the order is no longer pending, nothing changed
    QString billNo;        // the purchase bill's 单据编号
    int lineCount = 0;     // lines copied
};

// Approves the pending order: its edited header field written back, the order
// marked "已审核" with 审核人 and 审核日期, the purchase bill inserted under a
// free "CG-" number and every line copied into 采购明细. A refusal changes
// nothing: an edited 日期 that is no day throws okv::lines::Refusal before
// anything is locked; a database failure throws DbError and changes nothing.
OrderApprovalResult approvePurchaseOrder(const QSqlDatabase &db, const OrderApproval &approval);

} // namespace okv::purchasing
