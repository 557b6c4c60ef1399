// The pause of the native sessions of the calling thread (session.h's
// `pause`): the other threads' turn when it is due (ThreadTurnClock,
// engine/pyops.h: the same clock the exact loops use, so no call keeps
// another thread waiting much beyond two switch intervals, whatever its
// limits), and pending signals every kSignalsEvery rounds.
// Either hands the generator back, lets the others (or the handlers) run,
// and proves the guard again, as between two bytecodes of the exact path's
// Python operations: another thread may have drawn, reseeded or rebound
// anything meanwhile. The generator then found (the same, or a newly bound
// one that the guard proves) goes on natively; when the guard no longer
// holds, the rest of the session is the exact path's (Paused::handed_over,
// the state written back). A handler that raises ends the run with the state
// already written.
#pragma once

#include <cstdint>

#include "guard.h"
#include "mt19937.h"
#include "point.h"
#include "pyops.h"

namespace qd {
namespace native {

class Pause {
public:
    Pause(PyObject* module, Generator* g, Mt19937* mt) : module_(module), g_(g), mt_(mt) {}
    // A pause let other code run: an estimate looks at `Quadrill_Simulator`
    // again before its next session.
    bool held = false;
    // A pause found the generator in another state than it had left it in
    // (another thread drew or reseeded, or bound another instance): the
    // outputs from there on are not the ones the call began with.
    bool moved = false;

    Mt19937& mt() { return *mt_; }

    Paused operator()(std::uint64_t rounds) { return due(rounds) ? take(rounds) : Paused::go_on; }

    // Whether a pause is due after `rounds` rounds (a turn taken from the
    // clock); if so, take() must follow, with the generator where the
    // interpreter would hold it.
    bool due(std::uint64_t rounds) {
        turn_ = clock_.due();
        return turn_ || rounds - signals_at_ >= kSignalsEvery;
    }
    Paused take(std::uint64_t rounds);

    // The draws made so far are the exact path's: the state is written
    // back before a session that left its plan raises. 0, or -1 on error.
    int hand_back();

private:
    // Rounds between two looks for pending signals inside a session: a few
    // milliseconds of work, well inside the tenth of a second in which a
    // Ctrl-C must take effect.
    static constexpr std::uint64_t kSignalsEvery = std::uint64_t(1) << 16;

    PyObject* module_;
    Generator* g_;
    Mt19937* mt_;
    ThreadTurnClock clock_;
    std::uint64_t signals_at_ = 0;
    bool turn_ = false;
};

}  // namespace native
}  // namespace qd
