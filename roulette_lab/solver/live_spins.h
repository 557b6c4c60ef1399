// The spread of a walked live chain's spins (live_walk.h): exactly, by
// carrying the chance of every state forward spin by spin, as
// flow.spin_quantiles of roulette_lab/exact/flow.py does; else from
// simulated sessions, flow.simulate_spins repeated with the interpreter's
// generator (py_random.h), so the counts are the same.
#pragma once

#include <cstdint>
#include <vector>

#include "live_walk.h"

namespace qx {
namespace live {

// The spread of the spins: the quantiles where exact, else the spins of
// the simulated sessions.
struct Spread {
    bool exact = false;
    std::int64_t quantiles[3] = {};
    std::vector<std::int64_t> counts;
};

// The least n with P(spins <= n) >= qs[k] for each of the `count` rising
// qs, into out[k]: 1 where found, 0 where carrying the chances would pass
// `budget` state-spins first, -1 with an exception set.
int spin_quantiles(const Walked& w, const double* qs, int count, double budget, Work& work,
                   std::int64_t* out);

// Spins of up to `sessions` sessions, fewer once `max_spins` are played in
// all (at least one session where `sessions` > 0). 0, or -1 with an
// exception set (the lock held again).
int simulate_spins(const Walked& w, std::int64_t sessions, std::uint64_t seed,
                   std::int64_t max_spins, Work& work, std::vector<std::int64_t>* counts);

}  // namespace live
}  // namespace qx
