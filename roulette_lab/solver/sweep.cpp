/*
 * Arranges a tree's live resets into groups of equal offset and keeps each group's summed weight
 * current as a sweep moves over the starts. make_sweep builds the sorted arrays once; Weights then
 * walks them with cursors that move as the balance crosses a need. A Weights refers to its Sweep
 * without copying it, so the Sweep must outlive it and stay unchanged.
 */
#include "sweep.h"

#include <algorithm>
#include <map>
#include <numeric>

namespace qx {

Sweep make_sweep(const std::vector<Node>& nodes, std::int64_t start, std::int64_t target) {
    Sweep s;
    s.start = start;
    s.target = target;
    std::map<std::int64_t, std::vector<std::pair<std::int64_t, double>>> by_back;
    std::vector<std::pair<std::int64_t, double>> still;
    std::int64_t step = 0;
    for (const Node& n : nodes) {
        if (!n.live) continue;
        s.roundings = std::max(s.roundings, n.roundings);
        // Offset 0 is kept apart: as a group it would have shift 0, a start that reads itself.
        if (n.back == 0) {
            still.push_back({n.need, n.reset});
        } else {
            by_back[n.back].push_back({n.need, n.reset});
            step = std::gcd(step, n.back);
        }
    }
    // With no offset above 0 the gcd stays 0, and a step of 1 keeps the divisions below defined.
    // Offsets 100 and 250 give step 50 and shifts 2 and 5.
    s.step = step > 0 ? step : 1;
    // Rounded up: from 1000 to a target of 1130 in steps of 50 there are 3 starts (1000, 1050,
    // 1100), and index 3 is 1150, past the target.
    s.count = (target - start + s.step - 1) / s.step;
    // Groups in order of opening; equal openings by offset, so that the
    // same session counted in other money units sweeps in the same order.
    std::vector<std::pair<std::int64_t, std::int64_t>> order;  // (opens, back)
    for (auto& [back, members] : by_back) {
        std::sort(members.begin(), members.end());
        order.push_back({members.front().first, back});
    }
    std::sort(order.begin(), order.end());
    for (const auto& [opens, back] : order) {
        s.opens.push_back(opens);
        s.shift.push_back(static_cast<std::int32_t>(back / s.step));
        s.widest = std::max(s.widest, s.shift.back());
        s.first.push_back(s.need.size());
        for (const auto& [need, w] : by_back[back]) {
            s.need.push_back(need);
            s.weight.push_back(w);
        }
    }
    s.first.push_back(s.need.size());
    std::sort(still.begin(), still.end());
    for (const auto& [need, w] : still) {
        s.still_need.push_back(need);
        s.still_weight.push_back(w);
    }
    return s;
}

bool Sweep::blocks() const {
    // The test for no groups comes before min_element, whose result could not be read then.
    return kernel != Kernel::plain && !shift.empty() &&
           *std::min_element(shift.begin(), shift.end()) >= 4;
}

Weights::Weights(const Sweep& s, bool from_top)
    : s_(s), joined_(s.opens.size(), 0), w_(s.opens.size(), 0.0) {
    for (std::size_t g = 0; g < s.opens.size(); ++g)
        for (std::size_t m = s.first[g]; m < s.first[g + 1]; ++m) events_.push_back({s.need[m], g});
    std::stable_sort(events_.begin(), events_.end(),
                     [](const auto& a, const auto& b) { return a.first < b.first; });
    // Starts with every member joined, which spares a downward sweep the climb; at() would reach
    // the same weights from either end.
    if (from_top) {
        next_ = events_.size();
        open_ = s.opens.size();
        still_in_ = s.still_need.size();
        for (double w : s.still_weight) still_ += w;
        for (std::size_t g = 0; g < s.opens.size(); ++g) {
            joined_[g] = s.first[g + 1] - s.first[g];
            w_[g] = sum_of(g);
        }
    }
}

// The members of a group that have joined, summed in order of need.
double Weights::sum_of(std::size_t g) const {
    // Summed afresh instead of adding or subtracting one member, as 0.1 + 0.2 - 0.2 does not come
    // back to 0.1 in floating point; a start thus gets the same bits from either direction.
    double sum = 0;
    for (std::size_t m = s_.first[g], e = m + joined_[g]; m < e; ++m) sum += s_.weight[m];
    return sum;
}

// In each pair of loops at most one runs: the first when the balance has risen, the second when it
// has fallen. The open groups are those with an index below the returned count.
std::size_t Weights::at(std::int64_t b) {
    while (next_ < events_.size() && events_[next_].first <= b) {
        const std::size_t g = events_[next_++].second;
        ++joined_[g];
        w_[g] = sum_of(g);
    }
    while (next_ > 0 && events_[next_ - 1].first > b) {
        const std::size_t g = events_[--next_].second;
        --joined_[g];
        w_[g] = sum_of(g);
    }
    while (open_ < s_.opens.size() && s_.opens[open_] <= b) ++open_;
    while (open_ > 0 && s_.opens[open_ - 1] > b) --open_;
    const std::size_t before = still_in_;
    while (still_in_ < s_.still_need.size() && s_.still_need[still_in_] <= b) ++still_in_;
    while (still_in_ > 0 && s_.still_need[still_in_ - 1] > b) --still_in_;
    if (still_in_ != before) {
        still_ = 0;
        for (std::size_t k = 0; k < still_in_; ++k) still_ += s_.still_weight[k];
    }
    return open_;
}

// The last need at or below B and the first above it, of the members, the
// groups' openings and the resets onto B; the weights change only there.
std::int64_t Weights::held_from() const {
    std::int64_t from = INT64_MIN;
    if (next_ > 0) from = std::max(from, events_[next_ - 1].first);
    if (open_ > 0) from = std::max(from, s_.opens[open_ - 1]);
    if (still_in_ > 0) from = std::max(from, s_.still_need[still_in_ - 1]);
    return from;
}

// Balances are whole cents, so the stretch ends one below the next need: with needs 500 and 800,
// at(600) holds from 500 to 799.
std::int64_t Weights::held_to() const {
    std::int64_t to = INT64_MAX;
    if (next_ < events_.size()) to = std::min(to, events_[next_].first - 1);
    if (open_ < s_.opens.size()) to = std::min(to, s_.opens[open_] - 1);
    if (still_in_ < s_.still_need.size()) to = std::min(to, s_.still_need[still_in_] - 1);
    return to;
}

}  // namespace qx
