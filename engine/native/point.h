// Where a native session stands when it hands the rest of itself to the
// exact path: another thread, during its turn, left `random` bound to
// something the guard cannot prove. The values are the exact path's own
// (plan.h proves each balance the double the interpreter computes).
#pragma once

#include <cstdint>

namespace qd {
namespace native {

// How a native run (native.h) ends:
//   error           an exception is set (the generator state written back
//                   first, unless writing it was what failed);
//   not_applicable  the native path cannot prove itself identical: nothing
//                   was touched, the exact path plays;
//   finished        the native path played its sessions to their end;
//   handed_over     a session began natively and the exact path plays on
//                   from a SessionPoint (the generator state written back).
enum class Run { error, not_applicable, finished, handed_over };

// How one session of the native loop (session.h) ends: its answer; the
// exact path plays on from a SessionPoint (the generator state written
// back); or an exception is set (the generator handed back first).
enum class Session { no, yes, handed_over, error };

// What the pause inside a session (session.h) found: the session goes on
// natively; the exact path must play on from where it stands; or an
// exception is set.
enum class Paused { go_on, handed_over, error };

struct SessionPoint {
    int level = 1;
    double balance = 0;       // the balance, as the interpreter holds it
    double last_balance = 0;  // the break-even mark
    bool staked = false;      // a stake was played in this session (a float base unit
                              // has then made the balance a float)
    // The numbers the progression's corners cover, the first four, five and
    // six of them (number n is bit n); meaningful above level 1 only.
    std::uint64_t first4 = 0, first5 = 0, all6 = 0;
};

}  // namespace native
}  // namespace qd
