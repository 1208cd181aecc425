#pragma once
// The staff boxes of a bill form: each combo box is filled from the employees
// of one role and has its own employee-picker target.

#include <QString>
#include <exception>
#include <functional>
#include <span>

class QComboBox;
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

} // namespace okv::staff
