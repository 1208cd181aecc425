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
