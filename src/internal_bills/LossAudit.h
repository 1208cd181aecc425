#pragma once
// The loss-report audit's logic: the pending reports and their stored lines,
// the bill total after a line change, cancelling, the printout, and the
// approval, which moves each reported quantity from its goods row to the
// same goods at the loss location "报损仓" and writes the stock ledger for
// both directions, all in one transaction.

#include "platform/db/Database.h"
#include "platform/print/ReportRenderer.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

namespace okv::internal {

// Where approved losses are kept.
inline const QString lossLocation = QStringLiteral("报损仓");
inline const QString lossApprovedText = QStringLiteral("货品报损成功");
// Refusals of the approval, besides the shortage of a goods row.
inline const QString lossNotPendingText = QStringLiteral("该报损单已不是待审核状态,操作被取消");
inline const QString lossNoLinesText = QStringLiteral("该报损单没有货品明细,不能审核");

// "货品编号:" 编号 "名称:" 名称 "库存不足,操作被取消".
QString lossShortageText(const QString &no, const QString &name);

// A pending report as the audit lists it; numbers as text.
struct LossReport {
    QString id;         // ID
    QString billNo;     // 单据编号
    QString date;       // 日期
    QString department; // 报损部门
    QString clerk;      // 开单员
    QString total;      // 金额合计
    QString deptCode;   // 部门编号
    QString checker;    // 复核员
    QString remark;     // 摘要
    QString rowKey;     // 流水号
    QString finance;    // 财务
};

// Items of ComboBox1, in their order.
enum class LossSearch { All = 0, ByBillNo = 1, ByDepartment = 2, ByClerk = 3 };

// Pending reports (当前状态 "待审核"), newest date first.
QList<LossReport> pendingLossReports(const QSqlDatabase &db);
// The same in the order they were entered: the list read again after a
// line change or a cancel.
QList<LossReport> pendingLossReportsByEntry(const QSqlDatabase &db);
// Pending reports dated from..to ("yyyy-MM-dd", both included), newest date
// first; unless `mode` is All or `text` is empty, only those whose column
// contains `text`, taken literally.
QList<LossReport> searchLossReports(const QSqlDatabase &db, LossSearch mode, const QString &text,
                                    const QString &from, const QString &to);

// A stored line; numbers as text, empty when not set.
struct LossLine {
    QString id;          // ID of the report
    QString rowKey;      // 流水号
    QString no, name, spec, unit;
    QString quantity, price, amount;
    QString location, supplier, category;
    QString auxQuantity, auxUnit;
};

// Every line of the report, in the order they were stored.
QList<LossLine> lossLines(const QSqlDatabase &db, const QString &billId);

// Reads the report with this ID and locks its row until the transaction
// ends; throws AuditBillRefused (lossNotPendingText) when it is no longer
// pending: approved, cancelled or deleted at another workstation meanwhile.
// Every change of a report or of its lines calls it first, inside its
// transaction.
LossReport lockPendingLossReport(const QSqlDatabase &db, const QString &billId);

// True while the report with this ID is pending.
bool lossReportPending(const QSqlDatabase &db, const QString &billId);

// Gives the goods picker's and the line editor's changes of stored loss-report
// lines (auditKind 4) that check.
void registerLossReportGuard();

// Writes the sum of the lines' 金额 (0 without lines) into the pending
// report's 金额合计 and returns it. Throws AuditBillRefused, with nothing
// written, when the report is no longer pending.
double recomputeLossTotal(const QSqlDatabase &db, const QString &billId);

// Deletes the stored line with this 流水号 of the pending report; returns the
// rows deleted. Throws AuditBillRefused, with nothing deleted, when the report
// is no longer pending.
int deleteLossLine(const QSqlDatabase &db, const QString &billId, const QString &rowKey);

// Marks the report with this 流水号 "取消" when it is still pending; false,
// with nothing changed, when it is not (approved or cancelled meanwhile).
bool cancelLossReport(const QSqlDatabase &db, const QString &rowKey);

struct LossApproval {
    QString billId;  // ID of the report
    QString auditor; // 审核人, Edit2
    QString date;    // 审核日期, DateTimePicker3 as "yyyy-MM-dd"
};

struct LossApprovalResult {
    bool approved = false;
    QString message;    // the refusal, or lossApprovedText
    QString outLedgerNo; // "CK-" header
    QString inLedgerNo;  // "RK-" header
};

// Approves the pending report: re-reads its state, checks each goods row
// against the lines of the report that take from it, moves the stock to
// "报损仓" (creating that goods row when missing), writes the 出库 and the
// 入库 ledger, the lines' stock columns and the report's state. A refusal
// changes nothing; a database failure throws DbError and changes nothing.
LossApprovalResult approveLossReport(const QSqlDatabase &db, const LossApproval &approval);

// The report filled and built from the stored header and lines; throws
// report::ReportError for an unusable template, DbError when the report is gone.
report::Report lossReportPrint(const QSqlDatabase &db, const QString &billId);

} // namespace okv::internal
