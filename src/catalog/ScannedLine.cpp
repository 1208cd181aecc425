/*
 * Turns a code typed into a bill form into a grid line. enterScannedLine looks the goods up
 * through scannedLine, puts the result into the global currentFit and lets takeGoodsLine place it.
 */
#include "ScannedLine.h"

#include "GoodsLineGrid.h"
#include "GoodsPicker.h"
#include "formDataModule.h"
#include "gUnitVemtrix.h"
#include "platform/MessageBox.h"

#include <QLineEdit>

namespace okv::picker {

std::optional<repairFit> scannedLine(const QSqlDatabase &db, const QString &code, const repairFit &fit,
                                     int priceBasis)
{
    std::optional<repairFit> line = goodsByCode(db, code, fit, priceBasis);
    if (line) {
        // A ratio that gives no auxiliary quantity counts as "0": one to one.
        bool ok = false;
        // handOver gives "0" for an empty ratio, which becomes "1" here; a ratio of "4" keeps its
        // "0.25".
        if (line->fitConversionRate.trimmed().toDouble(&ok) == 0.0 || !ok)
            line->fitAuxQuantity = QStringLiteral("1");
    }
    return line;
}

bool enterScannedLine(QWidget *form, QTableWidget *grid, QLineEdit *field, int editorMode, bool emptyUnknown,
                      int priceBasis, const okv::lines::PlaceLine &place)
{
    std::optional<repairFit> fit;
    try {
        fit = scannedLine(okv::db(), field->text(), currentFit, priceBasis);
    } catch (const std::exception &e) {
        okv::msg::warn(form, appTitle, errorText(e));
        return false;
    }
    if (!fit) {
        okv::msg::inform(form, appTitle, QStringLiteral("没有此货品"));
        if (emptyUnknown)
            field->clear();
        return false;
    }
    // Written only after a successful lookup, so an error or unknown code leaves currentFit alone.
    // takeGoodsLine gets no line as argument, hence the order.
    currentFit = *fit;
    ++currentFit.fitLineCount;
    if (!okv::lines::takeGoodsLine(grid, editorMode, place))
        return false;
    field->clear();
    return true;
}

} // namespace okv::picker
