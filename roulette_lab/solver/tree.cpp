/*
 * Grows the tree one level at a time. The fixed levels give a single chain, whose last miss seeds
 * a frontier keyed by gap and need; each frontier entry then becomes one node, and a live node's
 * misses add entries to the next frontier. Entries that agree on both keys merge and add up their
 * chances. Growth ends when a level adds nothing to the next frontier.
 */
#include "tree.h"

#include <algorithm>
#include <map>
#include <utility>

#include "progression.h"

namespace qx {
namespace {

namespace pg = qd::progression;

// A node of the next level: its gap and its parent's need, merged.
using Key = std::pair<std::int64_t, std::int64_t>;
struct Open {
    double reach = 0;
    int roundings = 0;
};
using Frontier = std::map<Key, Open>;

// The fixed levels 1 to 3: one node each, a hit resets whatever the mark.
// Returns false when the chain stops before level 4 (a dead node).
bool fixed_levels(const CentsPlan& p, std::int64_t highest, std::vector<Node>* out,
                  Frontier* next) {
    std::int64_t gap = 0, need = kNoNeed;
    double reach = 1;
    int roundings = 0;
    for (int level = 1; level <= pg::kLastFixedLevel; ++level) {
        const double hit = hit_chance(level);
        Node n;
        n.level = level;
        n.gap = gap;
        n.parent_need = need;
        n.need = std::max(need, p.floor_at[level] + gap);
        n.reach = reach;
        n.rounds = reach;
        n.reset = reach * hit;
        n.back = p.payout[level] - p.paid[level] - gap;
        // The reset rounds twice, in hit and in the product; a miss rounds three times, as 1 - hit
        // rounds too.
        n.roundings = roundings + 2;
        n.live = n.need <= highest;
        out->push_back(n);
        if (!n.live) return false;
        reach *= 1 - hit;
        roundings += 3;
        need = n.need;
        gap += p.paid[level];
    }
    (*next)[{gap, need}] = Open{reach, roundings};
    return true;
}

// One six-corner node: its rounds until the reset, and the children its
// misses open one level up.
TreeStatus six_corner_node(const CentsPlan& p, int level, const Key& key, const Open& at,
                           std::int64_t highest, std::vector<Node>* out, Frontier* next) {
    const std::int64_t net = p.payout[level] - p.paid[level];
    if (net <= 0) return TreeStatus::no_gain;
    Node n;
    n.level = level;
    n.gap = key.first;
    n.parent_need = key.second;
    n.need = std::max(key.second, p.floor_at[level] + key.first);
    n.reach = at.reach;
    n.roundings = at.roundings;
    n.live = n.need <= highest;
    if (!n.live) {
        out->push_back(n);
        return TreeStatus::ok;
    }
    // A live node's misses open nodes at level + 1, which must be tabled; a dead node opens none
    // and has already returned.
    if (level >= p.top) return TreeStatus::beyond_plan;
    const double hit = hit_chance(level), miss = 1 - hit;
    // Rounded up: a gap of 250 with a net of 100 takes 349 / 100 = 3 hits and leaves back at 50;
    // the misses after 0, 1 and 2 hits open gaps of 250, 150 and 50, each plus the level's paid.
    const std::int64_t hits = (n.gap + net - 1) / net;  // to reach the mark
    double run = at.reach, rounds = 0;
    for (std::int64_t j = 0; j < hits; ++j) {
        rounds += run;
        Open& child = (*next)[{n.gap + p.paid[level] - j * net, n.need}];
        child.reach += run * miss;
        child.roundings = std::max(child.roundings, at.roundings + 2 * int(j) + 4);
        run *= hit;
    }
    n.rounds = rounds;
    n.reset = run;
    n.back = hits * net - n.gap;
    n.roundings = at.roundings + 2 * int(hits) + 2;
    out->push_back(n);
    return TreeStatus::ok;
}

}  // namespace

double hit_chance(int level) {
    return double(pg::hits_of(pg::corners_covered(level))) / pg::kWheelSize;
}

TreeStatus build_tree(const CentsPlan& p, std::int64_t highest, std::size_t limit,
                      std::vector<Node>* out) {
    out->clear();
    Frontier open;
    if (!fixed_levels(p, highest, out, &open)) return TreeStatus::ok;
    for (int level = pg::kFirstDoublingLevel; !open.empty(); ++level) {
        if (level > p.top) return TreeStatus::beyond_plan;
        Frontier next;
        for (const auto& [key, at] : open) {
            const TreeStatus s = six_corner_node(p, level, key, at, highest, out, &next);
            if (s != TreeStatus::ok) return s;
            // Queued children count too, since each becomes a node of the next level.
            if (out->size() + next.size() > limit) return TreeStatus::too_big;
        }
        open.swap(next);
    }
    // Only the fixed levels can trip this: a six-corner back comes from a count rounded up, so it
    // is at least 0.
    for (const Node& n : *out)
        if (n.live && n.back < 0) return TreeStatus::below_mark;
    return TreeStatus::ok;
}

}  // namespace qx
