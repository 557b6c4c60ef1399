// The two sweeps over a session's starts.
#pragma once

#include <cstdint>
#include <vector>

#include "sweep.h"
#include "work.h"

namespace qx {

// From the target down: the chance of the goal from every start, and a
// bound on its floating-point error (chance.cpp says how it is formed).
struct Chance {
    double probability = 0;  // from the first start
    double error_bound = 0;
};
// 0, or -1 with an exception set (from the work's ticks).
int chance(const Sweep& s, Work& work, Chance* out);

// From the first start up: how often each start opens a progression, and
// from that where sessions end and what they play.
struct Analysis {
    std::vector<std::pair<std::int64_t, double>> ends;  // (final balance in cents, chance)
    double goal = 0;                                    // chance of ending at or past the target
    double wagered = 0;                                 // expected stakes per session, cents
    double rounds = 0;                                  // expected spins per session
    double progressions = 0;                            // expected progressions per session
};
// 0, or -1 with an exception set.
int analyse(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p, Work& work,
            Analysis* out);

}  // namespace qx
