// The plan of a session: its amounts, and the stake and payout of every
// level it can reach, proven to compute exactly what the interpreter does
// (plan.cpp says how), in doubles and, where the amounts allow, in whole
// cents.
#pragma once

#include <cstdint>

#include "amounts.h"
#include "pyops.h"

namespace qd {
namespace native {

// Highest level a plan may table; the plan is refused beyond it.
constexpr int kMaxLevels = 96;

struct Plan {
    double start = 0;                        // round(initial_balance, 2): the first balance
    double target = 0;                       // initial_balance + goal
    double floor = 0;                        // initial_balance - max_loss
    bool round_balance = false;              // the balance is a float (else an exact int)
    int top = 0;                             // levels 1..top are tabled
    double stake[kMaxLevels + 1] = {};       // bet_amount at each level
    double paid_stake[kMaxLevels + 1] = {};  // round(bet_amount, 2)
    double payout[kMaxLevels + 1] = {};      // amount paid on a hit
};

// The session of play_session in whole cents, for amounts within kCentsBound.
//
// Write c(k) for k / 100.0, the double nearest to k/100 (k is exact as a
// double and the division is correctly rounded); round2 returns c(k) for the
// k it rounds to, and an int amount v is c(100 v) exactly.
//
// (a) Every balance the session reaches is c(k) for a whole k: the first is
//     round(initial_balance, 2), and each later one is round2(c(k) - c(s))
//     or round2(c(k) + c(q)) (an int balance, stake or payout is c(100 v)
//     with no rounding at all). With |values| < 2**40 (see below) each c()
//     is within half an ulp, at most 2**-14, of its decimal, and so is the
//     double sum or difference of two of them, so the exact binary value of
//     that double lies within 3 * 2**-14 < 0.0002 of (k -+ s)/100, which is
//     a whole number of cents.
//     Rounding it half even to two decimals therefore gives that decimal,
//     with no tie, and round2 returns c(k -+ s). So the balance chain is
//     k - s and k + q in integers; only the sign of a zero balance is lost,
//     and no test below can see it.
// (b) k -> c(k) is non-decreasing (a correctly rounded quotient of a growing
//     numerator), and here strictly increasing: values 0.01 apart are more
//     than two half-ulps apart. Hence balance >= last_balance is k >= k_last.
// (c) For a fixed double T, "c(k) < T" holds exactly for k below the least
//     k with c(k) >= T, by (b). For a fixed stake b, k -> fl(c(k) - b) is
//     non-decreasing too (rounding to nearest is monotone), so the floor
//     test fl(c(k) - b) < F holds exactly for k below the least k with
//     fl(c(k) - b) >= F. The plan finds both least k by stepping from an
//     estimate, evaluating the double expressions themselves, so the
//     integer tests decide exactly as the double tests do (the target and
//     floor are the unrounded doubles initial_balance + goal and
//     initial_balance - max_loss, and b is the unrounded stake).
// Bounds: start, target, floor and every tabled stake, paid stake and payout
// are within kCentsBound = 2**38. A round is played only while the balance
// is below the target and only if the stake leaves it at or above the floor
// (less the under half a cent that round(bet_amount, 2) may add), and a
// payout adds at most 2**38; so every balance lies in [-2**38 - 1, 2**39]
// and every sum or difference formed in (a) below 2**40, as used.
constexpr double kCentsBound = 274877906944.0;  // 2**38

struct CentsPlan {
    std::int64_t start = 0;                      // the first balance, in cents
    std::int64_t target = 0;                     // least k with c(k) >= initial_balance + goal
    int top = 0;                                 // levels 1..top are tabled
    std::int64_t floor_at[kMaxLevels + 1] = {};  // least k with fl(c(k) - bet_amount) >= floor
    std::int64_t paid[kMaxLevels + 1] = {};      // round(bet_amount, 2) in cents
    std::int64_t payout[kMaxLevels + 1] = {};    // payout in cents
};

// A session's plan: always in doubles, and in cents where that is proven.
struct Plans {
    Plan d;
    CentsPlan c;
    bool in_cents = false;
};

// True with *p filled when the four amounts are within the proven bounds;
// false (no exception set) when the session is left to the exact path.
bool make_plan(const Amounts& a, Plans* p);

}  // namespace native
}  // namespace qd
