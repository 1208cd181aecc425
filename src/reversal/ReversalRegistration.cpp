/*
 * Installs the callback that opens the red-ink dialog, dropping its result code.
 */
#include "ReversalRegistration.h"

#include "formHongFan.h"

#include "views/Reversal.h"

void registerReversal()
{
    reversalDialogOpener = [] { openHongFan(); };
}
