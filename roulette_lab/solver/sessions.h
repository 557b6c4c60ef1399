// Simulated sessions on a cents plan, for what the exact sweeps do not
// give: the spread of the number of spins. A generator of its own
// (xoshiro256**, seeded), so a run is repeatable and leaves the
// interpreter's `random` alone; the chances are the wheel's, the corners
// drawn not mattering (they never share a number).
#pragma once

#include <cstdint>
#include <vector>

#include "native/plan.h"
#include "work.h"

namespace qx {

// How simulate_spins ended.
enum class SpinsRun {
    error,      // an exception is set (the lock held again)
    counted,    // every spin count is in
    left_plan,  // a session went past the plan's levels (no exception set)
};

// Spins of up to `sessions` sessions, stopping early once `max_rounds`
// spins are played in all (at least one session is played).
SpinsRun simulate_spins(const qd::native::CentsPlan& p, std::int64_t sessions, std::uint64_t seed,
                        std::uint64_t max_rounds, Work& work, std::vector<std::int64_t>* spins);

}  // namespace qx
