// The progressions of a session, as a tree of level entries.
//
// A progression starts at level 1 with the break-even mark on its starting
// balance B. In whole cents (engine/native/plan.h proves when that is
// exact) every balance it reaches is B minus a gap, every floor test
// "balance >= floor_at[level]" is "B >= floor_at[level] + gap", and every
// reset lands on B plus a fixed offset. So a progression is one tree for all
// starts: each node is the first round at a level with a given gap, and a
// start B plays it when B is at least the node's `need`, the largest of the
// floor tests on the way to it and its own. From level 4 on a hit below the
// mark repeats the level's stake, so a node also stands for the rounds that
// follow it at its level until a hit brings the balance back to the mark
// (the reset) or a miss opens a child node one level up.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "native/plan.h"

namespace qx {

using qd::native::CentsPlan;

constexpr std::int64_t kNoNeed = INT64_MIN;  // the root: reached from every start

struct Node {
    int level = 1;
    std::int64_t gap = 0;          // mark minus balance at the node's first round, cents
    std::int64_t need = 0;         // least start that plays this round and all before it
    std::int64_t parent_need = 0;  // least start that reaches it (kNoNeed for the root)
    double reach = 1;              // chance of reaching its first round, floor aside
    double rounds = 1;             // expected rounds played at its level from it
    double reset = 0;              // chance of a reset at its level
    std::int64_t back = 0;         // the reset's new start minus the old, cents
    int roundings = 0;             // floating roundings behind reach and reset
    bool live = false;             // need <= the highest start
};

enum class TreeStatus {
    ok,
    too_big,      // more nodes than the caller allows
    below_mark,   // a live reset lands below its start: progressions form cycles
    no_gain,      // a six-corner hit below the mark never climbs back to it
    beyond_plan,  // a live node above the plan's last tabled level
};

// The nodes of every progression that starts at or below `highest`, live
// ones and the dead children of live ones (where the floor test fails).
TreeStatus build_tree(const CentsPlan& p, std::int64_t highest, std::size_t limit,
                      std::vector<Node>* out);

// Hit chance at a level: the numbers its corners cover, of 37.
double hit_chance(int level);

}  // namespace qx
