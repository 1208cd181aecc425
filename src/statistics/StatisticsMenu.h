#pragma once

class TfrmMain;

// Enables the main-menu items of the stock movement statistics.
void registerStatisticsMenu(TfrmMain *main);
