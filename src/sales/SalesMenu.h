#pragma once
// The main-menu items of sales.

class TfrmMain;

void registerSalesMenu(TfrmMain *main);
