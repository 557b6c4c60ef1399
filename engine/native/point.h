// Where a native session stands when it hands the rest of itself to the
// exact path: another thread, during its turn, left `random` bound to
// something the guard cannot prove. The values are the exact path's own
// (plan.h proves each balance the double the interpreter computes).
#pragma once

#include <cstdint>

namespace qd {
namespace native {

// The outcome, beside 0 and 1, of a native session, batch or entry whose
// session the exact path plays on from a SessionPoint (the generator state
// already written back). Not an error: errors are -1, as everywhere.
constexpr int kHandedOver = 2;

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
