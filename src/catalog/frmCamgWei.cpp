/*
 * Control returns to the opener once the location dialog is closed.
 */
#include "frmCamgWei.h"

#include "WindowHelpers.h"
#include "platform/Modal.h"

void openLocationList()
{
    okv::execModal(renewDialog(frmCamgWei));
}
