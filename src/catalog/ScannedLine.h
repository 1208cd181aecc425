#pragma once
// Enter in a bill form's 条码/编号 field: the goods row
// whose 条码 or 编号 was typed becomes a line of the grid (scannedLine, one
// unit) or reopens the line that holds it already; "没有此货品" when there is
// none.

#include "GoodsLineGrid.h"
#include "gUnitVemtrix.h"

#include <QSqlDatabase>
#include <QString>
#include <optional>

class QLineEdit;
class QTableWidget;
class QWidget;

namespace okv::picker {

// The barcode field's line: the goods row whose 条码 or 编号 is `code`, one
// unit at its price of `priceBasis` (2 进货价, 1 出货价) on top of `fit`;
// 辅助数量 1 when its 换算比率 is empty, 0 or no number. Nothing when there is
// no such goods.
std::optional<repairFit> scannedLine(const QSqlDatabase &db, const QString &code, const repairFit &fit,
                                     int priceBasis = 2);

// True when a row was added; the field is then emptied (a reopened line
// keeps the code in it). `emptyUnknown`: the field is emptied also when
// there is no such goods. The line is priced by `priceBasis` (2 进货价, 1
// 出货价) and written by `place` in the form's layout.
bool enterScannedLine(QWidget *form, QTableWidget *grid, QLineEdit *field, int editorMode, bool emptyUnknown = false,
                      int priceBasis = 2, const okv::lines::PlaceLine &place = okv::lines::placeFitLine);

} // namespace okv::picker
