#pragma once

class TfrmMain;

// Enables the main-menu items of the stocktaking.
void registerStocktakingMenu(TfrmMain *main);
