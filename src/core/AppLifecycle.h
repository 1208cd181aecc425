#pragma once

namespace okv {

// Set once something has decided that the program ends (the settings dialog at
// start-up, the login's leave button, a refused connection).
inline bool programEnding = false;

// Ends the program: leaves every running event loop, modal ones included.
void endProgram();

} // namespace okv
