/*
 * Looks up the code typed in a field and hands the goods found to the grid through the shared
 * currentFit. A failed lookup or an unknown code ends in a message before currentFit is assigned.
 */
#include "ScannedLine.h"

#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "PurchaseOrders.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QLineEdit>

namespace okv::purchasing {

bool enterScannedLine(QWidget *form, QTableWidget *grid, QLineEdit *field, int editorMode, bool emptyUnknown,
                      int priceBasis, const okv::lines::PlaceLine &place)
{
    std::optional<repairFit> fit;
    try {
        fit = scannedLine(okv::db(), field->text(), currentFit, priceBasis);
    } catch (const std::exception &e) {
        okv::msg::warn(form, appTitle, okv::picker::errorText(e));
        return false;
    }
    if (!fit) {
        okv::msg::inform(form, appTitle, QStringLiteral("没有此货品"));
        if (emptyUnknown)
            field->clear();
        return false;
    }
    // takeGoodsLine is given no goods, so currentFit and its line count have to be set before the
    // call.
    currentFit = *fit;
    ++currentFit.fitLineCount;
    if (!okv::lines::takeGoodsLine(grid, editorMode, place))
        return false;
    field->clear();
    return true;
}

} // namespace okv::purchasing
