// The starts of a session and the tree's resets, arranged for the sweeps
// over them (chance.cpp from the target down, analysis.cpp from the start
// up).
//
// Every start the session can reach is its first balance plus a sum of
// resets, so it lies on the lattice start + step * i with `step` the
// greatest common divisor of the live resets; i runs from 0 to count - 1,
// and index count and above are balances at or past the target. Resets of
// the same offset form one group; a group's weight at a start B is the sum
// of the resets of its nodes with need <= B, a step function of B.
#pragma once

#include <cstdint>
#include <vector>

#include "dots.h"
#include "tree.h"

namespace qx {

struct Sweep {
    std::int64_t start = 0;   // first balance, cents
    std::int64_t target = 0;  // least balance that reaches the goal, cents
    std::int64_t step = 1;
    std::int64_t count = 0;         // starts below the target
    std::int32_t widest = 0;        // largest shift of a group
    int roundings = 0;              // most roundings behind one node's chances
    Kernel kernel = best_kernel();  // how the sweeps form their products (dots.h)

    // Groups of resets that move the start up, ordered by `opens` (the
    // least need of their members); members ordered by need.
    std::vector<std::int64_t> opens;
    std::vector<std::int32_t> shift;  // offset / step
    std::vector<std::size_t> first;   // members of g: [first[g], first[g + 1])
    std::vector<std::int64_t> need;   // of each member
    std::vector<double> weight;       // reset chance of each member
    // Resets onto the start itself (offset 0), ordered by need.
    std::vector<std::int64_t> still_need;
    std::vector<double> still_weight;

    std::int64_t balance(std::int64_t i) const { return start + step * i; }
    // Whether the sweeps may take four consecutive starts at once: the
    // smallest shift at least 4, so that none of the four reads another.
    bool blocks() const;
};

// The sweep of a tree whose live resets are all at or above their start.
Sweep make_sweep(const std::vector<Node>& nodes, std::int64_t start, std::int64_t target);

// The group weights at one start, kept up to date as the sweep moves: up
// (members join in order of need) or down (they leave).
class Weights {
public:
    explicit Weights(const Sweep& s, bool from_top);
    // Brings the weights to start B; returns the number of open groups.
    std::size_t at(std::int64_t b);
    const double* w() const { return w_.data(); }
    double still() const { return still_; }
    // The starts whose weights are these, bit for bit: [held_from(), held_to()].
    std::int64_t held_from() const;
    std::int64_t held_to() const;

private:
    double sum_of(std::size_t g) const;
    const Sweep& s_;
    std::vector<std::size_t> joined_;  // members of each group with need <= B
    std::vector<double> w_;
    std::vector<std::pair<std::int64_t, std::size_t>> events_;  // (need, group), by need
    std::size_t next_ = 0;                                      // events_[0, next_) have joined
    std::size_t open_ = 0;                                      // groups with opens <= B
    std::size_t still_in_ = 0;
    double still_ = 0;
};

}  // namespace qx
