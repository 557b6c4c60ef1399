// Simulated sessions over a walked live chain, for the spread of their
// spins: flow.simulate_spins of roulette_lab/exact/flow.py repeated with
// the interpreter's generator (py_random.h), so the counts are the same.
#pragma once

#include <cstdint>
#include <vector>

#include "live_walk.h"

namespace qx {
namespace live {

// Spins of up to `sessions` sessions, fewer once `max_spins` are played in
// all (at least one session where `sessions` > 0). 0, or -1 with an
// exception set (the lock held again).
int simulate_spins(const Walked& w, std::int64_t sessions, std::uint64_t seed,
                   std::int64_t max_spins, Work& work, std::vector<std::int64_t>* counts);

}  // namespace live
}  // namespace qx
