#pragma once
// Enter in a bill form's 条码/编号 field (purchasing and sales): the goods row
// whose 条码 or 编号 was typed becomes a line of the grid (scannedLine, one
// unit) or reopens the line that holds it already; "没有此货品" when there is
// none.

#include "GoodsLineGrid.h"

class QLineEdit;
class QTableWidget;
class QWidget;

namespace okv::purchasing {

// True when a row was added; the field is then emptied (a reopened line
// keeps the code in it). `emptyUnknown`: the field is emptied also when
// there is no such goods. The line is priced by `priceBasis` (2 进货价, 1
// 出货价) and written by `place` in the form's layout.
bool enterScannedLine(QWidget *form, QTableWidget *grid, QLineEdit *field, int editorMode, bool emptyUnknown = false,
                      int priceBasis = 2, const okv::lines::PlaceLine &place = okv::lines::placeFitLine);

} // namespace okv::purchasing
