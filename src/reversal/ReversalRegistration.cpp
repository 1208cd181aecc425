#include "ReversalRegistration.h"

#include "formHongFan.h"

#include "app/Reversal.h"

void registerReversal()
{
    reversalDialogOpener = [] { openHongFan(); };
}
