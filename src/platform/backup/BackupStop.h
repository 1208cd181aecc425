#pragma once
// The 停止 of a backup's or restore's wait: pressed on the GUI thread while
// the work runs on another, and looked at by the work wherever it waits.

namespace okv::backup {

// Asks the backup or restore under way to stop; returns at once, any thread.
void requestStop();
// True once requestStop() was called since the last clearStopRequest().
bool stopRequested();
// Called as a backup or restore starts, so that an old press stops nothing.
void clearStopRequest();

} // namespace okv::backup
