// The spread of a session's length, exactly: the chance of every number of
// spins a session plays.
//
// Between two spins a session is at a start B (the balance its progression
// opened at, on the sweep's lattice) and at one round of that progression:
// a node of the tree (tree.h) and, from level 4 on, the hits it has had at
// the node's level so far. B plays the round where it is at least the
// node's need. The chance of every such state is carried spin by spin, the
// starts of one round side by side, until less than `tail` of the sessions
// are still playing; what leaves the states at a spin (the goal reached, a
// next stake that would cross the floor) is the chance of that many spins.
#pragma once

#include <cstdint>
#include <vector>

#include "sweep.h"
#include "tree.h"
#include "work.h"

namespace qx {

// How session_lengths ended.
enum class LengthsRun {
    error,        // an exception is set (the lock held again)
    counted,      // *chances holds the spread
    cut,          // the work passed its budget: *chances holds the spins so far
    over_budget,  // the work foreseen passes its budget: *chances is left empty
};

struct LengthsBudget {
    double max_work = 0;   // states carried, summed over the spins
    double max_bytes = 0;  // the states' chances at most
    // Spins of a session on average: the states times these are the least
    // work foreseen (the tail lasts longer), refused at once above max_work.
    double expected_spins = 0;
};

// chances[n]: the chance that a session plays n spins, for n from 0 until
// less than `tail` of the sessions are still playing (or the work passes
// its budget: `cut`).
LengthsRun session_lengths(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p,
                           double tail, const LengthsBudget& budget, Work& work,
                           std::vector<double>* chances);

}  // namespace qx
