#pragma once

class TfrmMain;

// Enables the main-menu items of the transfers and gives the bill lists the
// red-ink reversal dialog.
void registerTransfersMenu(TfrmMain *main);
