// The hand-off's process-wide lock on POSIX systems (handoff.h).
#include <chrono>
#include <mutex>

#include "handoff.h"

namespace qd {
namespace live {

namespace {

std::recursive_timed_mutex& turn() {
    static std::recursive_timed_mutex* m = new std::recursive_timed_mutex;  // never destroyed
    return *m;
}

}  // namespace

bool lock_turn_for(int milliseconds) {
    return turn().try_lock_for(std::chrono::milliseconds(milliseconds));
}

void unlock_turn() { turn().unlock(); }

}  // namespace live
}  // namespace qd
