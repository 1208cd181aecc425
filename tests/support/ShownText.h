#pragma once
// What a field shows on the screen, as opposed to the text it holds.

#include <QString>

class QWidget;

namespace okvtest {

// What a field shows of its text as it is drawn now: the characters that lie
// whole inside its text area, a line edit's after its own scrolling, a
// drop-down's as far as its box reaches.
QString shownText(QWidget *field);

} // namespace okvtest
