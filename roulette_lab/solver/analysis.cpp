// Where sessions end, swept from the first start up.
//
// nu[i] is the expected number of progressions that open at balance(i):
// 1 at the first start, then whatever the resets of the starts below carry
// to it, divided by 1 minus the weight of the resets onto itself (each one
// opens it again). Past the target, nu is the chance of ending there.
// A session ends below the target where a node's floor test fails: at a
// start B with parent_need <= B < need, which reaches the node with chance
// `reach` and ends at balance B - gap.
#include <algorithm>

#include "passes.h"

namespace qx {
namespace {

// Rounds and stakes per progression opened at B: the nodes with need <= B.
class Rates {
public:
    Rates(const std::vector<Node>& nodes, const CentsPlan& p) {
        for (const Node& n : nodes)
            if (n.live) joins_.push_back({n.need, n.rounds, n.rounds * double(p.paid[n.level])});
        std::sort(joins_.begin(), joins_.end(),
                  [](const Join& a, const Join& b) { return a.need < b.need; });
    }
    void at(std::int64_t b) {
        for (; next_ < joins_.size() && joins_[next_].need <= b; ++next_) {
            rounds += joins_[next_].rounds;
            stakes += joins_[next_].stakes;
        }
    }
    double rounds = 0, stakes = 0;

private:
    struct Join {
        std::int64_t need;
        double rounds, stakes;
    };
    std::vector<Join> joins_;
    std::size_t next_ = 0;
};

// The ends below the target, as chances by final balance from `*lowest` up.
// 0, or -1 with an exception set.
int floor_ends(const Sweep& s, const std::vector<Node>& nodes, const std::vector<double>& nu,
               Work& work, std::vector<double>* below, std::int64_t* lowest) {
    std::int64_t lo_end = INT64_MAX, hi_end = INT64_MIN;
    for (const Node& n : nodes) {
        const std::int64_t lo = std::max(n.parent_need, s.start), hi = std::min(n.need, s.target);
        if (lo >= hi) continue;
        lo_end = std::min(lo_end, lo - n.gap);
        hi_end = std::max(hi_end, hi - n.gap);
    }
    *lowest = lo_end;
    if (lo_end > hi_end) return 0;
    below->assign(static_cast<std::size_t>(hi_end - lo_end + 1), 0.0);
    std::size_t done = 0;
    for (const Node& n : nodes) {
        if (work.tick(0.5 + 0.5 * double(++done) / double(nodes.size())) < 0) return -1;
        const std::int64_t lo = std::max(n.parent_need, s.start), hi = std::min(n.need, s.target);
        if (lo >= hi) continue;
        const std::int64_t first = (lo - s.start + s.step - 1) / s.step;
        const std::int64_t last = (hi - s.start + s.step - 1) / s.step;  // exclusive
        double* out = below->data() + (s.balance(first) - n.gap - lo_end);
        const double* from = nu.data() + first;
        for (std::int64_t k = 0; k < last - first; ++k) out[k * s.step] += from[k] * n.reach;
    }
    return 0;
}

// The sweep up: nu at every start and the expectations per session. Where
// the weights at balance(i) hold up to balance(i + 3) (dots.h), the four
// starts i .. i + 3 carry their progressions up in one step.
int carry_up(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p, Work& work,
             std::vector<double>* nu_out, Analysis* out) {
    std::vector<double>& nu = *nu_out;
    Weights weights(s, /*from_top=*/false);
    Rates rates(nodes, p);
    const bool blocks = s.blocks();
    for (std::int64_t i = 0; i < s.count;) {
        if (work.tick(0.5 * double(i) / double(s.count)) < 0) return -1;
        const std::size_t n = weights.at(s.balance(i));
        const double keep = 1.0 - weights.still();
        const int width =
            blocks && i + 3 < s.count && s.balance(i + 3) <= weights.held_to() ? 4 : 1;
        double* here = nu.data() + i;
        bool any = false;
        for (int k = 0; k < width; ++k) {
            if (here[k] == 0) continue;
            any = true;
            rates.at(s.balance(i + k));
            here[k] /= keep;
            out->progressions += here[k];
            out->rounds += here[k] * rates.rounds;
            out->wagered += here[k] * rates.stakes;
        }
        const double* w = weights.w();
        if (width == 4 && any) {
            scatter4(s.kernel, w, s.shift.data(), n, here, here);
        } else if (any) {
            for (std::size_t g = 0; g < n; ++g) here[s.shift[g]] += here[0] * w[g];
        }
        i += width;
    }
    return 0;
}

}  // namespace

int analyse(const Sweep& s, const std::vector<Node>& nodes, const CentsPlan& p, Work& work,
            Analysis* out) {
    std::vector<double> nu(static_cast<std::size_t>(s.count) + s.widest + 1, 0.0);
    nu[0] = 1;
    if (carry_up(s, nodes, p, work, &nu, out) < 0) return -1;
    std::vector<double> below;
    std::int64_t lowest = 0;
    if (floor_ends(s, nodes, nu, work, &below, &lowest) < 0) return -1;
    for (std::size_t k = 0; k < below.size(); ++k)
        if (below[k] != 0) out->ends.push_back({lowest + static_cast<std::int64_t>(k), below[k]});
    for (std::size_t i = static_cast<std::size_t>(s.count); i < nu.size(); ++i) {
        if (nu[i] == 0) continue;
        out->ends.push_back({s.balance(static_cast<std::int64_t>(i)), nu[i]});
        out->goal += nu[i];
    }
    return 0;
}

}  // namespace qx
