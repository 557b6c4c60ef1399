// One hand-off at a time in this process (handoff.h): sessions on several
// threads, or in several interpreters, take turns at the settings file, so
// that none reads it while another empties it.
#include "handoff.h"

#include <chrono>
#include <mutex>

#include "live/helpers.h"

namespace qd {
namespace live {

namespace {

// Recursive, so that a hand-off whose read_data_from_file starts a session
// of its own on the same thread waits for nothing.
std::recursive_timed_mutex& turn() {
    static std::recursive_timed_mutex* m = new std::recursive_timed_mutex;  // never destroyed
    return *m;
}

}  // namespace

// Waits without the interpreter (its holder may need it to finish), in
// short steps that look at signals between them, so Ctrl-C still ends a
// session waiting for its turn.
int HandoffTurn::take() {
    for (;;) {
        bool got = false;
        Py_BEGIN_ALLOW_THREADS
        got = turn().try_lock_for(std::chrono::milliseconds(50));
        Py_END_ALLOW_THREADS
        if (got) {
            held_ = true;
            return 0;
        }
        if (check_signals() < 0) return -1;
    }
}

HandoffTurn::~HandoffTurn() {
    if (held_) turn().unlock();
}

}  // namespace live
}  // namespace qd
