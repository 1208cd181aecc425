#pragma once
// Connections the program holds besides its own, on threads of their own (a
// ledger window's worker, say). Replacing the database under them (a
// restore) first lets every one go, so that nothing of ours keeps the old
// database open, and afterwards tells them that they may use it again.
// Used on the program's thread only.

#include <functional>

namespace okv::holders {

struct Holder {
    std::function<void()> release; // closes the holder's connections; returns once they are closed
    std::function<void()> resume;  // the database can be used again (replaced, or kept after a failure)
};

// Registers a holder; the number takes it off again.
int add(Holder holder);
void remove(int id);

// Every registered holder's release, then resume; a holder added or removed
// meanwhile is called or skipped as it is registered at its turn.
void releaseAll();
void resumeAll();

} // namespace okv::holders
