/*
 * Holds a stop request in one process-wide atomic flag.
 */
#include "BackupStop.h"

#include <atomic>

namespace okv::backup {

namespace {
std::atomic<bool> stopAsked{false};
}

void requestStop()
{
    stopAsked.store(true);
}

bool stopRequested()
{
    // Reading leaves the flag set, so later polls see it too.
    return stopAsked.load();
}

void clearStopRequest()
{
    stopAsked.store(false);
}

} // namespace okv::backup
