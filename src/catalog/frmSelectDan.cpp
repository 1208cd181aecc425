/*
 * Opens the unit list modally, always in a new dialog.
 */
#include "frmSelectDan.h"

#include "WindowHelpers.h"
#include "platform/Modal.h"

void openUnitList()
{
    okv::execModal(renewDialog(frmSelectDan));
}
