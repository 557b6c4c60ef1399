// The walk of every state of a live chain (live_chain.h), as the Python
// walk (roulette_lab/exact/walk.py) does it: depth first, Tarjan's groups
// of states that can return to one another, each group solved as soon as
// everything after it is known (a single state directly or in closed form,
// a larger group as one dense system, live_group.h), with the same bound
// on the error of each value.
#pragma once

#include <cstdint>
#include <vector>

#include "live_chain.h"
#include "work.h"

namespace qx {
namespace live {

// The pass from one walked state: its stop, or a win and a loss, each to
// a state id, kYes (at or above the target) or kNo.
struct Edge {
    Stop stop;
    int level;
    double balance, amount;
    double chance[2];    // the win's, the loss's (1 and 0 for a stop)
    double after[2];     // the balance after each
    std::int32_t to[2];  // kNo and kNo for a stop
    int count() const { return stop == Stop::none ? 2 : 1; }
};

struct Walked {
    std::vector<Edge> edges;             // by state id, the start being 0
    std::vector<std::int32_t> members;   // every group's members, group after group
    std::vector<std::int64_t> group_at;  // where each group starts in members, one more at the end
    std::vector<double> value, error;    // the chance of the goal from each state, its bound
    std::int64_t largest = 1;            // the most members of a group
};

enum class WalkRun {
    error,  // an exception is set (the lock held again)
    walked,
    over_cap,  // more than `cap` states (`states` says how many were met)
    too_wide,  // a group larger than a dense system holds
};

// Walks `chain` from its start (not settled), keeping at most `cap` states.
WalkRun walk(const Chain& chain, std::int64_t cap, Work& work, Walked* out, std::int64_t* states);

}  // namespace live
}  // namespace qx
