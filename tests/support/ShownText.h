#pragma once
// What a field shows on the screen, as opposed to the text it holds.

#include <QString>

class QAbstractItemView;
class QWidget;

namespace okvtest {

// What a field shows of its text as it is drawn now: the characters that lie
// whole inside its text area, a line edit's after its own scrolling, a
// drop-down's as far as its box reaches.
QString shownText(QWidget *field);
// What a grid cell shows of its text: the characters drawn whole inside the
// view, an ellipsis among them when the column cuts the text.
QString shownCell(QAbstractItemView *grid, int row, int column);

} // namespace okvtest
