/*
 * Opens the goods picker and the line editor for audit lines, handing each its mode through global
 * selectors set before the dialog is renewed.
 */
#include "AuditLines.h"

#include "GoodsPicker.h"
#include "LineEditor.h"
#include "WindowHelpers.h"
#include "frmMdf.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "platform/Modal.h"

#include <QTabWidget>

int shenhexinjian()
{
    fitListLayout = 2;
    fitPickerTarget = 14;
    // A kind outside 1 to 4 keeps the price basis set earlier.
    if (auditKind == 2)
        fitPriceBasis = 1;
    else if (auditKind == 1 || auditKind == 3 || auditKind == 4)
        fitPriceBasis = 2;
    fitHandover = 1;
    fitListFilter = 1;
    TfrmSelectFit *picker = renewDialog(frmSelectFit);
    // The picker's single tab has no caption to show here; the list stays.
    picker->PageControl1->setTabBarAutoHide(true);
    return okv::execModal(picker);
}

int shenhe()
{
    lineEditorMode = 8;
    TfrmMdf *editor = renewDialog(frmMdf);
    editor->setDiscountShown(okv::lineeditor::discountShown(8, auditKind));
    // Sized once the discount's visibility is settled, then centred by that size.
    editor->adjustSize();
    centreOnDesktop(editor);
    return okv::execModal(editor);
}

void registerAuditLineHelpers()
{
    // The lambda drops shenhe's dialog result.
    okv::picker::setAuditLineEditor([] { shenhe(); });
}
