// One group of a live chain's states that can return to one another,
// solved as one dense system, as roulette_lab/exact/group.py solves it:
// for the group's values x, (I - Q) x = b, Q the chances between members,
// b those of the goal plus those into solved states times their values;
// the bound on x's error is the expected spins inside the group times the
// residual (plus its own rounding), plus the largest error of the states
// the group leads to. The expected visits solve (I - Q)^T x = the inflow.
#pragma once

#include <cstdint>
#include <vector>

#include "live_walk.h"

namespace qx {
namespace live {

// The most members a group may have: its dense system holds n * n doubles
// and takes some n**3 / 3 multiply-adds.
constexpr std::int64_t kDenseLimit = 3000;

// Sets value and error of the group's `n` members; false (nothing set)
// for a group above kDenseLimit.
bool solve_group(const std::int32_t* members, std::int64_t n, const std::vector<Edge>& edges,
                 std::vector<double>* value, std::vector<double>* error);

// The expected visits of the group's members, in place: on entry
// (*visits)[m] holds what flows into m from outside the group.
void solve_inflow(const std::int32_t* members, std::int64_t n, const std::vector<Edge>& edges,
                  std::vector<double>* visits);

}  // namespace live
}  // namespace qx
