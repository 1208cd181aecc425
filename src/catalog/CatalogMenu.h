#pragma once

class TfrmMain;

// Enables the main-menu items whose windows live in the goods catalogue.
void registerCatalogMenu(TfrmMain *main);
