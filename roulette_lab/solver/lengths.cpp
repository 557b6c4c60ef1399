#include "lengths.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>

#include "progression.h"

namespace qx {
namespace {

namespace pg = qd::progression;

// One round of a progression: a node's round after `j` hits at its level.
// Its chances are kept for the starts from `lo` up, which play it.
struct Round {
    std::int64_t lo = 0;
    std::size_t at = 0;       // the chance at start i >= lo: store[at + i - lo]
    double hit = 0;           // chance of a hit
    std::int64_t next = -1;   // the round a hit leads to; -1: a reset
    std::int32_t shift = 0;   // a reset's move up the starts
    std::int64_t child = -1;  // the round a miss leads to; -1: the session ends
};

std::int64_t first_start(const Sweep& s, std::int64_t need) {
    if (need <= s.start) return 0;
    return std::min(s.count, (need - s.start + s.step - 1) / s.step);
}

std::int64_t net_of(const CentsPlan& p, int level) { return p.payout[level] - p.paid[level]; }

// The rounds of the nodes some start below the target plays, in the nodes'
// order (a round before those it leads to but the resets), the hits at a
// level counted up within a node.
std::vector<Round> rounds_of(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p) {
    using Where = std::tuple<int, std::int64_t, std::int64_t>;  // (level, gap, parent_need)
    std::map<Where, std::size_t> node_at;
    std::vector<std::int64_t> first(nodes.size(), -1);
    std::vector<Round> out;
    std::size_t at = 0;
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        const Node& n = nodes[k];
        node_at[{n.level, n.gap, n.parent_need}] = k;
        const std::int64_t lo = first_start(s, n.need);
        if (!n.live || lo >= s.count) continue;
        first[k] = static_cast<std::int64_t>(out.size());
        const std::int64_t net = net_of(p, n.level);
        const std::int64_t hits = n.level <= pg::kLastFixedLevel ? 1 : (n.gap + net - 1) / net;
        for (std::int64_t j = 0; j < hits; ++j) {
            Round r;
            r.lo = lo;
            r.at = at;
            r.hit = hit_chance(n.level);
            if (j + 1 < hits) r.next = static_cast<std::int64_t>(out.size()) + 1;
            r.shift = static_cast<std::int32_t>(n.back / s.step);
            out.push_back(r);
            at += static_cast<std::size_t>(s.count - lo);
        }
    }
    for (std::size_t k = 0; k < nodes.size(); ++k) {
        if (first[k] < 0) continue;
        const Node& n = nodes[k];
        const std::int64_t net = net_of(p, n.level);
        for (std::int64_t j = 0; first[k] + j < static_cast<std::int64_t>(out.size()); ++j) {
            Round& r = out[static_cast<std::size_t>(first[k] + j)];
            const auto c = node_at.find({n.level + 1, n.gap + p.paid[n.level] - j * net, n.need});
            if (c != node_at.end()) r.child = first[c->second];
            if (r.next < 0) break;
        }
    }
    return out;
}

// The chances of every state, carried one spin at a time.
class Chain {
public:
    Chain(const Sweep& s, std::vector<Round> rounds, std::size_t states)
        : s_(s),
          rounds_(std::move(rounds)),
          store_(states, 0.0),
          reset_(static_cast<std::size_t>(s.count) + s.widest + 1, 0.0) {
        store_[0] = 1;
    }
    // One spin: the chance of the sessions that end with it; `*work` counts
    // the states carried.
    double spin(double* work);
    double left() const;  // the chance of the sessions still playing

private:
    double* chances(const Round& r) { return store_.data() + r.at; }  // from r.lo up
    double carry(const Round& r, std::int64_t upto);
    const Sweep& s_;
    std::vector<Round> rounds_;
    std::vector<double> store_;
    std::vector<double> reset_;  // the progressions opened by this spin's resets
    std::int64_t reached_ = 0;   // no start above this one has a chance yet
};

// One round's chances at the starts below `upto` moved on; returns those
// that end the session.
double Chain::carry(const Round& r, std::int64_t upto) {
    double* __restrict x = chances(r);  // x[k]: the start r.lo + k
    const std::int64_t n = upto - r.lo;
    const double hit = r.hit, miss = 1 - r.hit;
    double* __restrict y = r.next >= 0 ? chances(rounds_[static_cast<std::size_t>(r.next)])
                                       : reset_.data() + r.lo + r.shift;
    std::int64_t ends = n;  // the misses at starts below r.lo + ends end the session
    double ended = 0;
    if (r.child >= 0) {  // its need is at least this one's: c.lo >= r.lo
        const Round& c = rounds_[static_cast<std::size_t>(r.child)];
        ends = std::min(n, c.lo - r.lo);
        double* __restrict z = chances(c) - ends;  // z[k]: the start r.lo + k
        for (std::int64_t k = ends; k < n; ++k) {
            y[k] += hit * x[k];
            z[k] += miss * x[k];
            x[k] = 0;
        }
    }
    for (std::int64_t k = 0; k < ends; ++k) {
        y[k] += hit * x[k];
        ended += x[k];
        x[k] = 0;
    }
    return miss * ended;
}

double Chain::spin(double* work) {
    const std::int64_t upto = std::min(s_.count, reached_ + 1);
    double ended = 0;
    for (std::size_t k = rounds_.size(); k-- > 0;) {
        const Round& r = rounds_[k];
        if (r.lo >= upto) continue;
        *work += double(upto - r.lo);
        ended += carry(r, upto);
    }
    // The resets open progressions at their new starts (the first round's
    // chances were all moved on above); those at or past the target end.
    reached_ = std::min(s_.count - 1, reached_ + s_.widest);
    double* first = chances(rounds_[0]);
    const std::int64_t opened = std::min(s_.count, upto + s_.widest);
    for (std::int64_t i = 0; i < opened; ++i) first[i] = reset_[i];
    std::fill(reset_.begin(), reset_.begin() + opened, 0.0);
    for (std::size_t i = static_cast<std::size_t>(s_.count); i < reset_.size(); ++i) {
        ended += reset_[i];
        reset_[i] = 0;
    }
    return ended;
}

double Chain::left() const {
    double sum = 0;
    for (double x : store_) sum += x;
    return sum;
}

}  // namespace

LengthsRun session_lengths(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p,
                           double tail, const LengthsBudget& budget, Work& work,
                           std::vector<double>* chances) {
    chances->clear();
    std::vector<Round> rounds = rounds_of(s, nodes, p);
    if (rounds.empty() || rounds[0].lo > 0) {  // the first stake would cross the floor
        chances->push_back(1);
        return LengthsRun::counted;
    }
    double states = 0;
    for (const Round& r : rounds) states += double(s.count - r.lo);
    if (states * sizeof(double) > budget.max_bytes ||
        states * std::max(1.0, budget.expected_spins) > budget.max_work)
        return LengthsRun::over_budget;
    Chain chain(s, std::move(rounds), static_cast<std::size_t>(states));
    chances->push_back(0);      // no session ends before its first spin
    double left = 1, done = 0;  // the chance still playing; the states carried
    const double log_tail = std::log(tail);
    while (left >= tail) {
        if (work.tick(std::min(1.0, std::log(left) / log_tail)) < 0) return LengthsRun::error;
        const double ended = chain.spin(&done);
        chances->push_back(ended);
        if (done > budget.max_work) return LengthsRun::cut;
        left -= ended;
        if (left < tail) left = chain.left();  // the differences' roundings left out
    }
    return LengthsRun::counted;
}

}  // namespace qx
