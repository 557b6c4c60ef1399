// The hand-off's process-wide lock on Windows (handoff.h): an unnamed mutex
// of the system, recursive by nature; the toolchain's C++ runtime has no
// std::recursive_timed_mutex.
#include <windows.h>

#include "handoff.h"

namespace qd {
namespace live {

namespace {

HANDLE turn() {
    // Made once, on first use; never closed (the process ends with it).
    static HANDLE m = CreateMutexW(nullptr, FALSE, nullptr);
    return m;
}

}  // namespace

bool lock_turn_for(int milliseconds) {
    HANDLE m = turn();
    if (!m) return true;  // no mutex could be made: go on alone, as one session would
    DWORD got = WaitForSingleObject(m, static_cast<DWORD>(milliseconds));
    return got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
}

void unlock_turn() {
    HANDLE m = turn();
    if (m) ReleaseMutex(m);
}

}  // namespace live
}  // namespace qd
