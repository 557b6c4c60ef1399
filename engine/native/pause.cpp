// The pause of the calling thread's native sessions (pause.h).
#include "pause.h"

#include <cstring>

#include "state_io.h"

namespace qd {
namespace native {

Paused Pause::take(std::uint64_t rounds) {
    signals_at_ = rounds;
    held = true;
    if (write_state(*g_, *mt_) < 0) return Paused::error;
    if (turn_) let_other_threads_run();
    if (PyErr_CheckSignals() < 0) return Paused::error;
    Generator now;
    const int found = find_generator(module_, &now);
    if (found < 0) return Paused::error;
    if (found == 0) return Paused::handed_over;
    // What was written, to tell whether the others changed it.
    std::uint32_t words[Mt19937::N];
    std::memcpy(words, mt_->mt, sizeof words);
    const int index = mt_->index;
    *g_ = std::move(now);
    if (read_state(*g_, mt_) < 0) return Paused::error;
    if (mt_->index != index || std::memcmp(words, mt_->mt, sizeof words) != 0) moved = true;
    return Paused::go_on;
}

int Pause::hand_back() { return write_state(*g_, *mt_); }

}  // namespace native
}  // namespace qd
