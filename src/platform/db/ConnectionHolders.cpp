/*
 * Keeps the registered callbacks in one process-wide map and runs them in order of registration.
 */
#include "ConnectionHolders.h"

#include <map>

namespace okv::holders {

namespace {

struct Registry {
    // Numbers start at 1 and are not reused, so callEach can start from 0.
    int last = 0;
    std::map<int, Holder> holders;
};

Registry &registry()
{
    static Registry r;
    return r;
}

// A holder's call may add or remove holders (a window that closes).
void callEach(std::function<void()> Holder::*call)
{
    Registry &r = registry();
    for (int done = 0;;) {
        // Searched afresh each turn, as a call may erase entries: after 2, with 3 gone, comes 4.
        const auto next = r.holders.upper_bound(done);
        if (next == r.holders.end())
            return;
        done = next->first;
        // A copy, so that a holder removing itself does not destroy the function being run.
        const std::function<void()> f = next->second.*call;
        if (f)
            f();
    }
}

} // namespace

int add(Holder holder)
{
    Registry &r = registry();
    r.holders.emplace(++r.last, std::move(holder));
    return r.last;
}

void remove(int id)
{
    registry().holders.erase(id);
}

void releaseAll()
{
    callEach(&Holder::release);
}

void resumeAll()
{
    callEach(&Holder::resume);
}

} // namespace okv::holders
