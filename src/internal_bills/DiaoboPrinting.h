#pragma once

class TfrmDiaobo;

// Prints the entry form's bill: from the grid (printSource 1) or, after a
// save, from the stored lines of savedBillId (printSource 2).
void printDiaobo(TfrmDiaobo *form);
// Plugs printDiaobo into the entry form's print buttons.
void registerDiaoboPrinter();
