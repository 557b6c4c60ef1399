/*
 * Pushes one session's worth of chance through the solved chain and records where it ends and what
 * it stakes on the way. Groups are passed from the last to the first, each adding its outflow to
 * the visits of the groups it leads to, so a group's inflow must be complete when its turn comes.
 * Once all visits are final, a second pass over the states sorts the refused bets by kind and
 * result.
 */
#include "live_flow.h"

#include <cmath>
#include <cstring>

#include "live_group.h"
#include "round2.h"

namespace qx {
namespace live {
namespace {

std::uint64_t key_of(double x) {
    x += 0.0;  // -0.0 and 0.0 are one balance
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b ^ (b >> 29) * 0xBF58476D1CE4E5B9ull;
}

// Neumaier's sum: the sum of the terms to within a unit or so in its last place.
class Sum {
public:
    // c_ gathers what each addition rounds away, taken from the larger operand. For 1e16, 1, -1e16
    // the plain sum ends at 0, but c_ holds the lost 1.
    void add(double x) {
        const double t = s_ + x;
        c_ += std::fabs(s_) >= std::fabs(x) ? (s_ - t) + x : (x - t) + s_;
        s_ = t;
    }
    double value() const { return s_ + c_; }

private:
    double s_ = 0, c_ = 0;
};

// The visits of the members of one group, and its flows out.
void pass_group(const Walked& w, std::int64_t g, std::vector<double>& visits,
                std::vector<std::int64_t>& group_of, Flow* out) {
    const std::int32_t* members = w.members.data() + w.group_at[g];
    const std::int64_t n = w.group_at[g + 1] - w.group_at[g];
    if (n == 1) {
        const std::int32_t i = members[0];
        const Edge& e = w.edges[i];
        double repeat = 0;
        for (int d = 0; d < e.count(); ++d)
            if (e.to[d] == i) repeat += e.chance[d];
        // A state that returns to itself with chance r is visited 1 + r + r*r + ... times per
        // arrival: r = 0.2 turns 1 visit into 1.25.
        if (repeat != 0) visits[i] /= 1.0 - repeat;
    } else {
        solve_inflow(members, n, w.edges, &visits);
    }
    for (std::int64_t k = 0; k < n; ++k) {
        const std::int32_t i = members[k];
        const double x = visits[i];
        if (x == 0) continue;
        const Edge& e = w.edges[i];
        if (e.stop != Stop::none) {  // the next stake would cross the floor
            out->ends.add(e.balance, x);
            continue;
        }
        out->spins += x;
        out->wagered += x * qd::round2(e.amount);
        for (int d = 0; d < 2; ++d)
            if (e.to[d] == kYes) out->ends.add(e.after[d], x * e.chance[d]);
        // Moves inside the group are already counted in the solved visits; adding them again would
        // count them twice.
        for (int d = 0; d < 2; ++d)
            if (e.to[d] >= 0 && group_of[e.to[d]] != g) visits[e.to[d]] += x * e.chance[d];
    }
}

Result result_of(const Chain& chain, double balance, double refused) {
    if (balance >= chain.target()) return won;
    // With a start of 100, a balance of 120 and a refused stake of 48 count as lost, since 72 is
    // below 100; a refused stake of 10 gives table_limit. A balance of exactly 100 is kept out of
    // this test and is tied.
    if (balance - refused < chain.initial() && balance != chain.initial()) return lost;
    if (balance == chain.initial()) return tied;
    return table_limit;
}

// The bets the limit check stopped, by kind and by result text.
void stops(const Chain& chain, const Walked& w, const std::vector<double>& visits, Flow* out) {
    // The floor is a difference of doubles, so balances are compared with it in whole cents.
    const double cents = std::nearbyint(chain.floor() * 100);
    Sum progressions;
    for (std::size_t i = 0; i < w.edges.size(); ++i) {
        const Edge& e = w.edges[i];
        const double x = visits[i];
        if (e.level == 1) progressions.add(x);
        if (x == 0 || e.stop == Stop::none) continue;
        StopKind kind = next_stake_crosses_floor;
        if (e.stop == Stop::corner)
            kind = corner_limit;
        else if (std::nearbyint(e.balance * 100) <= cents)
            kind = floor_reached;
        out->kinds[kind].add(e.balance, x);
        out->results[result_of(chain, e.balance, e.amount)] += x;
    }
    out->progressions = progressions.value();
}

}  // namespace

void Tally::add(double balance, double chance) {
    // At least half the slots stay empty, so the probing below always meets a free one. 64 slots
    // serve 32 balances, and the next call doubles them; the size stays a power of two, as the
    // mask needs.
    if (2 * (items_.size() + 1) > slots_.size()) {
        slots_.assign(slots_.empty() ? 64 : 2 * slots_.size(), 0);
        for (std::size_t k = 0; k < items_.size(); ++k) {
            std::size_t at = key_of(items_[k].first) & (slots_.size() - 1);
            while (slots_[at] != 0) at = (at + 1) & (slots_.size() - 1);
            slots_[at] = std::int64_t(k) + 1;
        }
    }
    const std::size_t mask = slots_.size() - 1;
    std::size_t at = key_of(balance) & mask;
    for (; slots_[at] != 0; at = (at + 1) & mask) {
        auto& item = items_[std::size_t(slots_[at] - 1)];
        if (item.first == balance) {
            item.second += chance;
            return;
        }
    }
    items_.emplace_back(balance, chance);
    slots_[at] = std::int64_t(items_.size());
}

int flow(const Chain& chain, const Walked& w, Work& work, Flow* out) {
    std::vector<double> visits(w.edges.size(), 0.0);
    std::vector<std::int64_t> group_of(w.edges.size());
    const auto groups = static_cast<std::int64_t>(w.group_at.size()) - 1;
    // Filled for all groups first, since pass_group looks up the group of states it has not
    // reached yet.
    for (std::int64_t g = 0; g < groups; ++g)
        for (std::int64_t k = w.group_at[g]; k < w.group_at[g + 1]; ++k) group_of[w.members[k]] = g;
    visits[0] = 1.0;
    for (std::int64_t g = groups; g-- > 0;) {
        if (work.tick(double(groups - g) / double(groups)) < 0) return -1;
        pass_group(w, g, visits, group_of, out);
    }
    stops(chain, w, visits, out);
    return 0;
}

}  // namespace live
}  // namespace qx
