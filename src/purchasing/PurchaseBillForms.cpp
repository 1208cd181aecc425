#include "PurchaseBillForms.h"

#include "CallerFields.h"
#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "formDataModule.h"
#include "frmSelectFit.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QComboBox>
#include <QTableWidget>

namespace okv::purchasing {

void openPurchaseGoodsPicker(int target)
{
    fitPickerTarget = target;
    fitPriceBasis = 2;
    fitListFilter = 1;
    fitHandover = 1;
    fitListLayout = 2;
    openGoodsPicker();
}

void takeImportedLine(QTableWidget *grid, QComboBox *supplierBox)
{
    okv::partners::writeField(supplierBox, currentFit.fitSupplier);
    const int row = okv::lines::placeFitLine(grid, currentFit);
    okv::lines::selectGridLine(grid, row + 1);
}

okv::BillFormKeys pickOnlyFormKeys(QDialog *form, QTableWidget *grid, std::span<const okv::staff::StaffBox> staffBoxes,
                                   const QWidget *supplierBox,
                                   std::function<bool(QWidget *field, QKeyEvent *key)> navigate,
                                   std::function<void(const std::exception &)> showError)
{
    return {form, grid, std::move(navigate),
            [staffBoxes, supplierBox](const QWidget *field) {
                return okv::staff::findStaffBox(staffBoxes, field) || field == supplierBox;
            },
            [staffBoxes, showError](QWidget *field) {
                if (const okv::staff::StaffBox *b = okv::staff::findStaffBox(staffBoxes, field))
                    okv::staff::reloadStaffBox(static_cast<QComboBox *>(field), *b, showError);
            }};
}

void previewPrint(QWidget *form, const std::function<std::optional<report::Report>()> &build)
{
    try {
        if (std::optional<report::Report> r = build())
            r->preview(form);
    } catch (const report::ReportError &e) {
        okv::msg::warn(form, appTitle, e.message());
    } catch (const std::exception &e) {
        okv::msg::warn(form, appTitle, okv::picker::errorText(e));
    }
}

} // namespace okv::purchasing
