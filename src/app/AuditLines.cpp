/*
 * Starts the goods picker or the line editor for an audit; the picker gets its settings through
 * shared fit variables, which must be set before it opens.
 */
#include "AuditLines.h"

#include "LineEditorOpener.h"
#include "gUnitVemtrix.h"

#include <QDialog>

namespace {

std::function<int()> &goodsPicker()
{
    static std::function<int()> opener;
    return opener;
}

} // namespace

int shenhexinjian()
{
    fitListLayout = 2;
    fitPickerTarget = 14;
    // Any other auditKind leaves fitPriceBasis as it was.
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
