#pragma once

namespace okv {

// Set once something has decided that the program ends (the settings dialog at
// start-up, the login's leave button, a refused connection).
inline bool programEnding = false;

// Ends the program: leaves every running event loop, modal ones included.
void endProgram();

// The program's last step with the database, once its windows are gone:
// every connection it holds is closed, whatever query a window left open. An
// SQLite file is then whole by itself: its write-ahead log is moved into it
// and removed, so that a copy of the one file holds every bill.
void closeDatabase();

} // namespace okv
