/*
 * Carries out the line actions of an audit window through the callbacks in its Window struct.
 * Adding and editing set shared globals, run a dialog and then check that the bill is still
 * pending. Line messages arrive through handleMessage, which recomputes the total and reloads the
 * lists. A refused change is reported and the pending list starts again from its first row.
 */
#include "AuditWindow.h"

#include "AuditLines.h"
#include "FormMessages.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/db/Database.h"
#include "platform/MessageBox.h"

namespace okv {

AuditLineActions::AuditLineActions(Window window) : m_w(std::move(window)) {}

void AuditLineActions::addLines(const QString &billId)
{
    if (billId.isEmpty())
        return;
    // Other audits share the global; the picker stores into this bill.
    *m_w.currentBill = billId;
    // The kind and the bill must be set before the picker runs, because shenhexinjian reads
    // auditKind.
    auditKind = m_w.kind;
    shenhexinjian();
    afterDialog(billId);
}

// Row key, bill and kind are globals the editor depends on, so all three are set before it opens.
// An empty key means no line is selected.
void AuditLineActions::editLine(const QString &billId, const QString &rowKey)
{
    if (rowKey.isEmpty())
        return;
    currentFit.detailRowKey = rowKey;
    *m_w.currentBill = billId;
    auditKind = m_w.kind;
    shenhe();
    afterDialog(billId);
}

void AuditLineActions::deleteLine(const QString &billId, const QString &rowKey)
{
    if (rowKey.isEmpty())
        return;
    if (!okv::msg::ask(m_w.widget, QStringLiteral("系统提示"), QStringLiteral("删除后将不能恢复你确定要继续吗?")))
        return;
    try {
        // A refusal and a database error both return before the message below, so lineChanged
        // follows only a deletion that went through.
        m_w.deleteLine(okv::db(), billId, rowKey);
    } catch (const AuditBillRefused &e) {
        billGone(e.message());
        return;
    } catch (const okv::DbError &e) {
        m_w.showError(e);
        return;
    }
    sendFormMessage(m_w.widget, WM_AUDIT_LINE_DELETED);
}

void AuditLineActions::billGone(const QString &why)
{
    okv::msg::inform(m_w.widget, appTitle, why.isEmpty() ? m_w.notPendingText : why);
    m_w.reloadFromFirst();
}

// True means that there was a bill and the user agreed, not that it was cancelled: a refusal or a
// database error is shown and still returns true.
bool AuditLineActions::cancelBill(const QString &billId,
                                  const std::function<bool(const QSqlDatabase &, const QString &)> &cancel)
{
    if (billId.isEmpty())
        return false;
    if (!okv::msg::ask(m_w.widget, QStringLiteral("系统提示"), QStringLiteral("您确定要取消吗?")))
        return false;
    *m_w.currentBill = billId;
    try {
        // Approved or cancelled meanwhile at another workstation: it stays as it is.
        if (!cancel(okv::db(), billId))
            okv::msg::inform(m_w.widget, appTitle, m_w.notPendingText);
    } catch (const AuditBillRefused &e) {
        okv::msg::inform(m_w.widget, appTitle, e.message());
    } catch (const okv::DbError &e) {
        m_w.showError(e);
    }
    return true;
}

// Runs whatever the dialog's result was, since the bill may have been approved or cancelled
// elsewhere while it was open.
void AuditLineActions::afterDialog(const QString &billId)
{
    // The picker or the editor told the auditor already; the list drops the bill.
    try {
        if (!billId.isEmpty() && !m_w.pending(okv::db(), billId))
            m_w.reloadFromFirst();
    } catch (const okv::DbError &e) {
        m_w.showError(e);
    }
}

// A refusal ends here, as billGone has already reloaded the list. After a database error the lists
// are still reloaded, so they show what is stored.
void AuditLineActions::lineChanged(const QString &billId)
{
    try {
        if (!billId.isEmpty())
            m_w.recomputeTotal(okv::db(), billId);
    } catch (const AuditBillRefused &e) {
        billGone(e.message());
        return;
    } catch (const okv::DbError &e) {
        m_w.showError(e);
    }
    m_w.reloadChanged(billId);
}

// The flag is set before lineChanged, so it is current while the lines reload. A deletion leaves
// it as the last addition or edit set it.
bool AuditLineActions::handleMessage(const QEvent *e, const QString &billId)
{
    if (isFormMessage(e, WM_AUDIT_LINE_ADDED))
        m_positionOnEdited = false;
    else if (isFormMessage(e, WM_AUDIT_LINE_EDITED))
        m_positionOnEdited = true;
    else if (!isFormMessage(e, WM_AUDIT_LINE_DELETED))
        return false;
    lineChanged(billId);
    return true;
}

} // namespace okv
