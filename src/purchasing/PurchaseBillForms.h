#pragma once
// What the purchasing bill forms that take goods lines from the goods picker,
// the barcode field and the bill picker do alike (goods receipt, purchase
// return).

#include "BillFormKeys.h"
#include "StaffBoxes.h"
#include "platform/ReportRenderer.h"

#include <span>

#include <functional>
#include <optional>

class QComboBox;
class QDialog;
class QKeyEvent;
class QTableWidget;
class QWidget;

namespace okv::purchasing {

// The goods picker for a purchasing form's grid: its `target`, prices at 进货价.
void openPurchaseGoodsPicker(int target);

// A line of the bill picker (currentFit): placed at fitLineCount, never
// merged nor edited; `supplierBox` takes its 供应商 and the row below it
// becomes current.
void takeImportedLine(QTableWidget *grid, QComboBox *supplierBox);

// The key preview of a form whose staff boxes and supplier box take their
// values only from their lists or pickers; a staff box entered reads its
// list afresh (a failure shown through `showError`).
okv::BillFormKeys pickOnlyFormKeys(QDialog *form, QTableWidget *grid, std::span<const okv::staff::StaffBox> staffBoxes,
                                   const QWidget *supplierBox,
                                   std::function<bool(QWidget *field, QKeyEvent *key)> navigate,
                                   std::function<void(const std::exception &)> showError);

// Builds a report and shows its preview (nothing when the build gives none);
// a missing template or a database failure is shown as an error over `form`.
void previewPrint(QWidget *form, const std::function<std::optional<report::Report>()> &build);

} // namespace okv::purchasing
