/*
 * Opens the goods picker and the line editor for the audits, and keeps one bill check per audit
 * kind. The picker and the checks are registered from elsewhere, and callers set auditKind first.
 */
#include "AuditLines.h"

#include "LineEditorOpener.h"
#include "gUnitVemtrix.h"

#include <QDialog>
#include <QHash>

namespace {

// A function-local static exists from its first use, so registration does not depend on start-up
// order.
std::function<int()> &goodsPicker()
{
    static std::function<int()> opener;
    return opener;
}

QHash<int, std::function<void(const QSqlDatabase &, const QString &)>> &billGuards()
{
    static QHash<int, std::function<void(const QSqlDatabase &, const QString &)>> guards;
    return guards;
}

} // namespace

int shenhexinjian()
{
    fitListLayout = 2;
    fitPickerTarget = 14;
    // Kind 2 gives basis 1; kinds 1, 3 and 4 give 2; any other kind keeps the previous value.
    if (auditKind == 2)
        fitPriceBasis = 1;
    else if (auditKind == 1 || auditKind == 3 || auditKind == 4)
        fitPriceBasis = 2;
    fitHandover = 1;
    fitListFilter = 1;
    return goodsPicker() ? goodsPicker()() : int(QDialog::Rejected);
}

int shenhe()
{
    return openLineEditor(8, nullptr);
}

void setAuditGoodsPicker(std::function<int()> opener)
{
    goodsPicker() = std::move(opener);
}

AuditBillRefused::AuditBillRefused(const QString &message)
    : std::runtime_error(message.toStdString()), m_message(message)
{
}

void setAuditBillGuard(int auditKind, std::function<void(const QSqlDatabase &, const QString &)> guard)
{
    // A second guard for the same kind replaces the first.
    billGuards().insert(auditKind, std::move(guard));
}

void guardAuditBill(const QSqlDatabase &db, int auditKind, const QString &billId)
{
    const auto it = billGuards().constFind(auditKind);
    if (it != billGuards().constEnd() && *it)
        (*it)(db, billId);
}
