/*
 * Passes a reversal request to its dialog through shared variables, which must be filled before
 * the opener runs.
 */
#include "Reversal.h"

#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

namespace okv::reversal {

bool openReversal(QWidget *parent, const Request &r)
{
    if (!reversalDialogOpener || r.billId.isEmpty())
        return false;
    if (r.reversed) {
        okv::msg::inform(parent, appTitle, r.refusal);
        return false;
    }
    currentBillId = r.billId;
    reversalRemark = r.remark;
    reversalKind = r.reversalKind;
    // A kind of 0 leaves billKind at its earlier value.
    if (r.billKind != 0)
        billKind = r.billKind;
    reversalDialogOpener();
    return true;
}

} // namespace okv::reversal
