#pragma once
// The main-menu items of purchasing.

class TfrmMain;

void registerPurchasingMenu(TfrmMain *main);
