/*
 * Ties a bill form's staff combo boxes to the employee table. A widget is matched by object name
 * to its StaffBox entry, whose role selects the employees read into it. pickOnlyFormKeys hands
 * both steps to the form's key handling as callbacks.
 */
#include "StaffBoxes.h"

#include "ChoiceLists.h"
#include "Employees.h"
#include "formDataModule.h"

#include <QComboBox>

namespace okv::staff {

const StaffBox *findStaffBox(std::span<const StaffBox> boxes, const QWidget *w)
{
    for (const StaffBox &b : boxes)
        if (w && w->objectName() == QLatin1String(b.field))
            return &b;
    return nullptr;
}

void reloadStaffBox(QComboBox *box, const StaffBox &b, const std::function<void(const std::exception &)> &showError)
{
    // Read in full before the box is touched, so an exception here cannot leave it half filled.
    QStringList items;
    try {
        items = staffItems(okv::db(), QString::fromUtf8(b.role));
    } catch (const std::exception &e) {
        showError(e);
        return;
    }
    // The chosen employee stays chosen across the reload.
    okv::refillChoices(box, items);
}

okv::BillFormKeys pickOnlyFormKeys(QDialog *form, QTableWidget *grid, std::span<const StaffBox> staffBoxes,
                                   const QWidget *partyBox,
                                   std::function<bool(QWidget *field, QKeyEvent *key)> navigate,
                                   std::function<void(const std::exception &)> showError)
{
    // The callbacks copy the span, not its entries, so the array behind it must outlive them.
    return {form, grid, std::move(navigate),
            [staffBoxes, partyBox](const QWidget *field) { return findStaffBox(staffBoxes, field) || field == partyBox; },
            [staffBoxes, showError](QWidget *field) {
                if (const StaffBox *b = findStaffBox(staffBoxes, field))
                    reloadStaffBox(static_cast<QComboBox *>(field), *b, showError);
            }};
}

} // namespace okv::staff
