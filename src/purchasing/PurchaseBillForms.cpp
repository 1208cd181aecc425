/*
 * Puts the line held in the shared currentFit into a bill's grid and its supplier into the form's
 * supplier box.
 */
#include "PurchaseBillForms.h"

#include "CallerFields.h"
#include "GoodsLineGrid.h"
#include "gUnitVemtrix.h"

#include <QComboBox>
#include <QTableWidget>

namespace okv::purchasing {

void takeImportedLine(QTableWidget *grid, QComboBox *supplierBox)
{
    okv::partners::writeField(supplierBox, currentFit.fitSupplier);
    const int row = okv::lines::placeFitLine(grid, currentFit);
    okv::lines::selectGridLine(grid, row + 1);
}

} // namespace okv::purchasing
