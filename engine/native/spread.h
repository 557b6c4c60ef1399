// The estimate on every core, bit for bit.
//
// The outputs an estimate draws are fixed by the generator's state at the
// call's start; only where each session starts depends on the sessions
// before. So workers play speculative chains of sessions from guessed
// output positions (chains.h), spaced by the mean outputs per session that
// the call's first sessions (the pilot, played as always) showed, while
// the calling thread plays the true chain from the first session on. At
// every session start of the true chain the calling thread looks for a
// chain that recorded a session starting at that very position: from there
// the two are the same sessions, draw for draw, and it takes that chain's
// results instead of playing them, until the next chain joins in turn;
// where no chain has the position, it plays the session itself. So the
// answers, and the position after the last session (the generator's final
// state, written once at the end as always), are the single thread's.
//
// The promises of the calling thread's sessions hold at every stitch: the
// rounds of the sessions taken from a chain count for the pause (pause.h)
// as if played here, and a pause due among them is taken at the session
// start where it falls, the generator written at that very position; if the
// pause finds `random` no longer proven, the rest is the exact path's; if it
// finds the generator moved by someone else, or `Quadrill_Simulator`
// rebound, the chains are dropped and the call goes on one session at a
// time as without them.
#pragma once

#include <cstdint>

#include "native.h"
#include "pause.h"
#include "plan.h"
#include "relay.h"

namespace qd {
namespace native {

// The number of threads for sessions of about `outputs` outputs in all:
// QUADRILL_THREADS when it is set in the environment to a whole number
// (1 to 64; read at each call, for tests and comparisons); else the
// processors this process may run on, at most 16, and fewer where the
// work is too short to pay for a thread.
int threads_for(double outputs);

// After the pilot: the rest of the `repetition` sessions (done->played of
// them played, from output position `first`, the generator's twists
// counted from there) on threads_for() threads (those of `relay` in a
// search, relay.h; nullable), counted into *done.
//   finished        with done->played < repetition when the rest is to be
//                   played one session at a time (one thread pays best,
//                   or a pause found the generator moved or the
//                   simulator rebound: pause.held tells); the generator
//                   where the sessions played left it;
//   not_applicable  a pause at a stitch found `random` no longer proven:
//                   the state is written back, the caller plays the rest;
//   handed_over, error  as play() (play.h) for the session in play.
Run spread_rest(PyObject* module, const Plans& plan, Pause& pause, std::uint64_t* rounds,
                long repetition, std::uint64_t first, Tally* done, SessionPoint* at, Relay* relay);

}  // namespace native
}  // namespace qd
