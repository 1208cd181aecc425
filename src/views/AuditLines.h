#pragma once
// The audits' line loop, shared by the audits of every subsystem: 新建 opens
// the goods picker, which inserts each picked goods as a stored line of the
// selected bill and opens the line editor on it; 修改 opens the line editor on
// the selected stored line. The audit sets auditKind (and detailRowKey for
// 修改) first. The goods picker and the line editor belong to other
// subsystems, which give them at start-up (setAuditGoodsPicker,
// okv::lineeditor::setLineEditorOpener); until then both return
// QDialog::Rejected and open nothing.

#include <QSqlDatabase>
#include <QString>
#include <functional>
#include <stdexcept>

// Opens the goods picker to add lines to the bill selected in the audit of
// auditKind; returns the picker's modal result.
int shenhexinjian();

// Opens the line editor on the stored line detailRowKey of the audit of
// auditKind; returns the editor's modal result.
int shenhe();

// Runs the goods picker modally for an audit, after shenhexinjian has set its
// layout, target 14, price basis, hand-over and list filter.
void setAuditGoodsPicker(std::function<int()> opener);

// A change to the lines of an audited bill that is no longer pending: another
// workstation approved or cancelled it meanwhile. Nothing was changed.
class AuditBillRefused : public std::runtime_error {
public:
    explicit AuditBillRefused(const QString &message);
    QString message() const { return m_message; }
private:
    QString m_message;
};

// The audit of `auditKind` gives the check of its bill: it locks the bill's
// header row until the transaction ends and throws AuditBillRefused when the
// bill is no longer pending. Given once, when the audit is first opened.
void setAuditBillGuard(int auditKind, std::function<void(const QSqlDatabase &db, const QString &billId)> guard);

// Runs that check inside the transaction that changes the bill's lines, before
// the change; a kind without one passes.
void guardAuditBill(const QSqlDatabase &db, int auditKind, const QString &billId);
