#pragma once
// The main-menu items that open the internal bill entry form, one per kind.

class TfrmMain;

void registerInternalBillsMenu(TfrmMain *main);
