// One hand-off at a time in this process (handoff.h): sessions on several
// threads, or in several interpreters, take turns at the settings file, so
// that none reads it while another empties it.
#include "handoff.h"

#include "live/helpers.h"

namespace qd {
namespace live {

// Waits without the interpreter (its holder may need it to finish), in
// short steps that look at signals between them, so Ctrl-C still ends a
// session waiting for its turn.
int HandoffTurn::take() {
    for (;;) {
        bool got = false;
        Py_BEGIN_ALLOW_THREADS
        got = lock_turn_for(50);
        Py_END_ALLOW_THREADS
        if (got) {
            held_ = true;
            return 0;
        }
        if (check_signals() < 0) return -1;
    }
}

HandoffTurn::~HandoffTurn() {
    if (held_) unlock_turn();
}

}  // namespace live
}  // namespace qd
