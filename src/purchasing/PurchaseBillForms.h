#pragma once
// What the purchasing bill forms that take lines from the bill picker do
// alike (goods receipt, purchase return).

class QComboBox;
class QTableWidget;

namespace okv::purchasing {

// A line of the bill picker (currentFit): placed at fitLineCount, never
// merged nor edited; `supplierBox` takes its 供应商 and the row below it
// becomes current.
void takeImportedLine(QTableWidget *grid, QComboBox *supplierBox);

} // namespace okv::purchasing
