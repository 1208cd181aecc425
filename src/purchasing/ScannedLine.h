#pragma once
// Enter in a purchasing bill form's 条码/编号 field: the goods row whose 条码
// or 编号 was typed becomes a line of the grid (scannedLine, one unit at the
// purchase price) or reopens the line that holds it already; "没有此货品"
// when there is none.

class QLineEdit;
class QTableWidget;
class QWidget;

namespace okv::purchasing {

// True when a row was added; the field is then emptied (a reopened line
// keeps the code in it). `emptyUnknown`: the field is emptied also when
// there is no such goods.
bool enterScannedLine(QWidget *form, QTableWidget *grid, QLineEdit *field, int editorMode, bool emptyUnknown = false);

} // namespace okv::purchasing
