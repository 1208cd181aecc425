#pragma once
// The staff boxes of a bill form: each combo box is filled from the employees
// of one role and has its own employee-picker target.

#include "BillFormKeys.h"

#include <QString>
#include <exception>
#include <functional>
#include <span>

class QComboBox;
class QDialog;
class QKeyEvent;
class QTableWidget;
class QWidget;

namespace okv::staff {

struct StaffBox {
    const char *field; // the box's object name
    int target;        // staffPickerTarget of its employee picker
    const char *role;  // empty: every employee
};

// The box among `boxes` that `w` is; null when it is none of them.
const StaffBox *findStaffBox(std::span<const StaffBox> boxes, const QWidget *w);

// Refills `box` with the staff of `b`'s role, read afresh; a failed read is
// shown through `showError` and leaves the box as it was.
void reloadStaffBox(QComboBox *box, const StaffBox &b, const std::function<void(const std::exception &)> &showError);

// The key preview of a form whose staff boxes and party box take their
// values only from their lists or pickers; a staff box entered reads its
// list afresh (a failure shown through `showError`).
okv::BillFormKeys pickOnlyFormKeys(QDialog *form, QTableWidget *grid, std::span<const StaffBox> staffBoxes,
                                   const QWidget *partyBox,
                                   std::function<bool(QWidget *field, QKeyEvent *key)> navigate,
                                   std::function<void(const std::exception &)> showError);

} // namespace okv::staff
