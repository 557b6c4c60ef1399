// The native simulation path: the same sessions, drawn with the
// interpreter's own Mersenne Twister state, at native speed.
//
// Each entry first proves that the native path is identical to the exact
// one (the guard); when it cannot, it returns Run::not_applicable (point.h)
// with no exception set and without having touched the generator, and the
// caller runs the exact path.
#pragma once

#include "amounts.h"
#include "point.h"
#include "pyops.h"

namespace qd {
namespace native {

class Relay;

// One Quadrill_Simulator session. finished: *yes tells whether it reached
// the goal; handed_over: the session began natively and the exact path
// plays on from *at (while the other threads had their turn, one rebound
// `random`, say); not_applicable; error.
Run try_simulator(PyObject* module, const Amounts& a, bool* yes, SessionPoint* at);

// The sessions of an estimate that the native path played.
struct Tally {
    long played = 0;
    long yes = 0;  // of them, the sessions that reached the goal
};

// Up to `repetition` sessions for Quadrill_Percentage, the simulator being
// the module's own; *done counts those played natively (none unless
// finished or handed_over). finished: fewer than `repetition` when the path
// stopped applying between two sessions (while the other threads had their
// turn, one rebound `random` or `Quadrill_Simulator`, say), and the caller
// plays the rest; handed_over: the session after them began natively and
// the exact path plays on from *at; not_applicable; error (e.g.
// KeyboardInterrupt). `relay` (nullable): the threads of the search the
// estimate is part of (relay.h).
Run try_percentage(PyObject* module, const Amounts& a, long repetition, Tally* done,
                   SessionPoint* at, Relay* relay);

}  // namespace native
}  // namespace qd
