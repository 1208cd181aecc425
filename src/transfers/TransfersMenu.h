#pragma once

class TfrmMain;

// Enables the main-menu items of the transfers.
void registerTransfersMenu(TfrmMain *main);
