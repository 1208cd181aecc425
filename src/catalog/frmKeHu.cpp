/*
 * Opens the customer region list modally, always in a new dialog.
 */
#include "frmKeHu.h"

#include "WindowHelpers.h"
#include "platform/Modal.h"

void openRegionList()
{
    okv::execModal(renewDialog(frmKeHu));
}
