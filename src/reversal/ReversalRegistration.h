#pragma once

// Gives the bill lists the red-ink reversal dialog.
void registerReversal();
