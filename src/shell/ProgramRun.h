#pragma once
// The program from its main window to its end: main() runs it, and so do the
// tests of the program's ending.

#include <QString>

namespace okv {

// Opens the main window titled `title` with every room's menu, runs the event
// loop until the program ends, then lets go in order: the windows (the ones
// kept after they closed too) before the database. Returns the event loop's
// exit code.
int runProgram(const QString &title);

} // namespace okv
