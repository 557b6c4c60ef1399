/*
 * Turns one state of a betting session into the next: the stake, the two chances, the balances
 * after a win and a loss, and the states they lead to. A step takes stake, corners and payout from
 * the mode's own rule, then checks the limits, and only then builds the two successors. The
 * constructor fixes the limits and the opening state, and stepping changes nothing in the chain.
 * Money is rounded to cents at set points, so moving or dropping a rounding can split or merge
 * states.
 */
#include "live_chain.h"

#include <cmath>
#include <cstring>

#include "round2.h"

namespace qx {
namespace live {
namespace {

using qd::round2;

// x % y for floats, as the interpreter has it: the sign of the divisor.
double py_mod(double x, double y) {
    // fmod keeps the sign of x, so a remainder of the wrong sign is moved by one y: for -1 and 3
    // it gives -1, which becomes 2.
    double mod = std::fmod(x, y);
    if (mod != 0) {
        if ((y < 0) != (mod < 0)) mod += y;
    } else {
        mod = std::copysign(0.0, y);
    }
    return mod;
}

// 2 ** (level - 1) * m, the int product the session forms, as a float.
double doubled(int level, int m) { return std::ldexp(double(m), level - 1); }

std::uint64_t bits_of(double x) {
    x += 0.0;  // -0.0 and 0.0 are one key, as they are equal
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

// splitmix64's finaliser over the running hash and the next word.
std::uint64_t mix(std::uint64_t h, std::uint64_t v) {
    std::uint64_t z = h ^ (v + 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
}

}  // namespace

// bet_amount counts only where has_bet is set, and hash_of skips it in the same case, so states
// equal here also hash alike.
bool same(const State& a, const State& b) {
    return a.balance == b.balance && a.level == b.level && a.i_passed == b.i_passed &&
           a.can_i_double == b.can_i_double && a.last_balance == b.last_balance &&
           a.has_bet == b.has_bet && (!a.has_bet || a.bet_amount == b.bet_amount);
}

std::uint64_t hash_of(const State& s) {
    std::uint64_t h = mix(0, bits_of(s.balance));
    h = mix(h, bits_of(s.last_balance));
    h = mix(h, std::uint64_t(s.level) << 8 | std::uint64_t(s.i_passed) << 4 |
                   std::uint64_t(s.can_i_double));
    return mix(h, s.has_bet ? bits_of(s.bet_amount) : 1);
}

Chain::Chain(Mode mode, double base_unit, double initial_balance, double goal, double max_loss,
             double max_corner)
    : mode_(mode), base_(base_unit), unit_(round2(base_unit)) {
    initial_ = round2(initial_balance);
    target_ = initial_ + round2(goal);
    floor_ = initial_ - round2(max_loss);
    max_corner_ = max_corner;
    start_ = State{initial_, 1, false, Flag::none, round2(initial_), false, 0.0};
}

void Chain::aggressive(const State& s, double* amount, int* corners, double* pays) const {
    const double u = unit_, b = base_;
    if (s.level <= 3) {
        static const int kUnits[] = {0, 4, 8, 20}, kCorners[] = {0, 4, 4, 5},
                         kPays[] = {0, 9, 18, 36};
        *amount = kUnits[s.level] * u;
        *corners = kCorners[s.level];
        *pays = round2(kPays[s.level] * b);
        return;
    }
    // From level 4 on the stake is 6 * 2**(level - 1) units: 48 at level 4, 96 at level 5. A hit
    // that keeps the level also keeps bet_amount, so the payout, taken from the level alone, still
    // fits the stake.
    if (s.level == 4 && !s.i_passed)
        *amount = 48 * u;
    else if (s.can_i_double != Flag::yes)
        *amount = s.bet_amount;
    else
        *amount = doubled(s.level, 6) * u;
    *corners = 6;
    *pays = round2(doubled(s.level, 9) * b);
}

// The partial stake of a Conservative bet that wins back less than the mark.
double Chain::partial(const State& s) const {
    // Six corners at p each cost 6p and return 9p, a gain of 3p, so p is a third of the gap,
    // rounded up. At a base of 1, a gap of 10 gives 3.4 and a gain of 10.2.
    const double difference = s.last_balance - s.balance;
    const double h = base_ < 0.1 ? 100 : 10;
    double p = round2(std::ceil(difference / 3 * h) / h);
    const double r = round2(py_mod(p, 0.1));
    // A price ending in 6 to 9 cents goes up to the next tenth: 0.17 becomes 0.2, while 0.14
    // stays.
    if (0.06 <= r && r < 0.1) p = round2(std::ceil(p * 10) / 10);
    return p;
}

void Chain::conservative(const State& s, double* amount, int* corners, double* pays) const {
    const double u = unit_, b = base_;
    if (s.level <= 4) {
        static const int kUnits[] = {0, 4, 4, 8, 20}, kCorners[] = {0, 4, 4, 4, 5},
                         kPays[] = {0, 9, 9, 18, 36};
        *amount = kUnits[s.level] * u;
        *corners = kCorners[s.level];
        *pays = round2(kPays[s.level] * b);
        return;
    }
    *corners = 6;
    if (!s.i_passed) {
        *amount = 48 * u;
    } else if (round2(2 * (s.last_balance - s.balance)) < round2(s.bet_amount)) {
        const double p = partial(s);
        *amount = 6 * p;
        *pays = round2(9 * p);
        return;
    } else {
        *amount = s.can_i_double == Flag::yes ? round2(2 * s.bet_amount) : s.bet_amount;
    }
    *pays = round2(3 * (*amount / 2));
}

void Chain::bet(const State& s, Step* out, int* corners, double* pays) const {
    if (mode_ == Mode::aggressive)
        aggressive(s, &out->amount, corners, pays);
    else
        conservative(s, &out->amount, corners, pays);
    out->stop = Stop::none;
    // Landing exactly on the floor is allowed. The floor is tested first, so a bet that breaks
    // both limits counts as a floor stop.
    if (s.balance - out->amount < floor_)
        out->stop = Stop::floor;
    else if (round2(out->amount / *corners) > max_corner_)
        out->stop = Stop::corner;
}

Step Chain::step(const State& s) const {
    Step out{};
    int k = 0;
    double pays = 0;
    bet(s, &out, &k, &pays);
    if (out.stop != Stop::none) return out;
    const double balance = round2(s.balance - round2(out.amount));
    // Each corner covers 4 of the 37 numbers, so 6 corners win with 24/37 and lose with 13/37.
    out.hit = 4.0 * k / 37;
    out.miss = (37.0 - 4 * k) / 37;
    const double won = round2(balance + pays);
    out.won = won;
    out.lost = balance;
    const bool aggressive = mode_ == Mode::aggressive;
    if (s.level < (aggressive ? 4 : 5)) {
        // Aggressive levels 1 to 3 move the mark on every win; Conservative
        // levels 2 to 4 end the progression leaving the mark where it was.
        const double mark = aggressive || s.level == 1 ? round2(won) : s.last_balance;
        out.after_hit = State{won, 1, false, Flag::none, mark, false, 0.0};
        out.after_miss = State{balance, s.level + 1, false, Flag::none, s.last_balance, false, 0.0};
    } else {
        // Only a win that regains the mark ends the progression. Aggressive at unit 1 from a mark
        // of 100 misses down to 96, 88 and 68; a hit on 48 then gives 92, so 48 is staked again,
        // and a second hit gives 116 and level 1.
        if (won >= s.last_balance)
            out.after_hit = State{won, 1, false, Flag::none, round2(won), false, 0.0};
        else
            out.after_hit = State{won, s.level, true, Flag::no, s.last_balance, true, out.amount};
        // Past the first six-corner bet the Conservative mode reads its level
        // only as "5 or more": the levels above are one state.
        const int climb = aggressive ? s.level + 1 : 5;
        out.after_miss = State{balance, climb, true, Flag::yes, s.last_balance, true, out.amount};
    }
    out.hit_settles = settled(out.after_hit);
    out.miss_settles = settled(out.after_miss);
    return out;
}

}  // namespace live
}  // namespace qx
