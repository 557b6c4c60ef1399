// The plans of the native path: the proof that a session's amounts are
// computed exactly, and the tables that follow from it.
//
// Each of the four amounts must be an exact int or an exact finite float (no
// bool, no subclass, no Decimal) of magnitude at most 2**40, the rounded
// base unit positive, and the stakes and payouts of every level a session
// can reach below 2**50. Then every value a session computes stays below
// 2**53, where a double holds an int exactly and an int converts to float
// exactly, so each double operation gives the value the interpreter's
// int/float operation gives. Where, moreover, the balance, target, floor and
// every tabled stake and payout stay within 2**38, the session counts the
// balance in whole cents and tests it against integer thresholds
// equivalent to the float tests (plan.h, CentsPlan); otherwise it runs in
// doubles. Anything else is left to the exact path.
#include "plan.h"

#include <cmath>
#include <cstdint>

#include "progression.h"
#include "round2.h"

namespace qd {
namespace native {
namespace {

namespace pg = qd::progression;

constexpr double kMaxAmount = 1099511627776.0;     // 2**40
constexpr double kMaxTabled = 1125899906842624.0;  // 2**50

// An exact int or exact finite float of magnitude <= 2**40, as a double
// (exact in both cases).
bool plain_amount(PyObject* v, double* out, bool* is_int) {
    if (PyFloat_CheckExact(v)) {
        const double d = PyFloat_AS_DOUBLE(v);
        if (!std::isfinite(d) || std::fabs(d) > kMaxAmount) return false;
        *out = d;
        *is_int = false;
        return true;
    }
    if (PyLong_CheckExact(v)) {
        int overflow = 0;
        const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
        if (overflow || (x == -1 && PyErr_Occurred())) {
            PyErr_Clear();
            return false;
        }
        const double d = static_cast<double>(x);
        if (std::fabs(d) > kMaxAmount) return false;
        *out = d;
        *is_int = true;
        return true;
    }
    return false;
}

// round(x, 2) of an amount: an int stays as it is.
double round_amount(double x, bool is_int) { return is_int ? x : round2(x); }

// No stake is more than 2.5 times the previous level's (20 / 8 is the
// steepest step), so a level whose stake is beyond kTableBeyond times what
// a session can lose and win is never reached from the level before it.
constexpr double kTableBeyond = 4.0;
constexpr bool grows_at_most_2_5(long long from, long long to) { return 2 * to <= 5 * from; }
static_assert(grows_at_most_2_5(pg::kFixedRows[0].stake_units, pg::kFixedRows[1].stake_units) &&
                  grows_at_most_2_5(pg::kFixedRows[1].stake_units, pg::kFixedRows[2].stake_units) &&
                  grows_at_most_2_5(
                      pg::kFixedRows[2].stake_units,
                      static_cast<long long>(pg::doubling_stake_units(pg::kFirstDoublingLevel))) &&
                  pg::kDoublingStakeFactor > 0 && kTableBeyond > 2.5,
              "the plan tables every level a session can reach");

// The stake and payout of a level, as the exact session computes them
// (engine/exact/session_steps.cpp):
// stake_units * u and round(payout_units * base_unit, 2) at the fixed
// levels, (2**(level-1) * 6) * u and round((9 * 2**(level-1)) * base_unit, 2)
// from level 4 on (whose first bet, 48 * u, is the same value:
// progression.h asserts 48 == 6 * 2**3). The powers of two are exact.
void level_amounts(int level, double u, double bu, bool bu_int, double* stake, double* payout) {
    if (const pg::Row* row = pg::fixed_row(level)) {
        *stake = row->stake_units * u;
        *payout = round_amount(row->payout_units * bu, bu_int);
        return;
    }
    *stake = std::ldexp(double(pg::kDoublingStakeFactor), level - 1) * u;
    *payout = round_amount(std::ldexp(double(pg::kDoublingPayoutFactor), level - 1) * bu, bu_int);
}

// True with *p filled when the amounts are within the proven bounds.
bool make_double_plan(const Amounts& a, Plan* p) {
    double bu, ib, goal, max_loss;
    bool bu_int, ib_int, goal_int, loss_int;
    if (!plain_amount(a.base_unit, &bu, &bu_int) ||
        !plain_amount(a.initial_balance, &ib, &ib_int) || !plain_amount(a.goal, &goal, &goal_int) ||
        !plain_amount(a.max_loss, &max_loss, &loss_int))
        return false;
    // A zero (or negative) rounded base unit is left to the exact path,
    // which rejects the degenerate sessions.
    const double u = round_amount(bu, bu_int);
    if (!(u > 0)) return false;

    ib = round_amount(ib, ib_int);
    goal = round_amount(goal, goal_int);
    max_loss = round_amount(max_loss, loss_int);
    p->start = ib;
    p->target = ib + goal;
    p->floor = ib - max_loss;
    p->round_balance = !(ib_int && bu_int);

    // A level above 1 is reached only after the previous level's stake was
    // played, i.e. stayed within balance - floor < goal + max_loss. Each
    // stake is at most 2.5 times the previous one, so a reachable level's
    // stake is below 2.5 * bound: tabling up to the first stake above
    // kTableBeyond * bound covers every reachable level.
    const double bound = std::fabs(goal) + std::fabs(max_loss) + 1.0;
    for (int level = 1;; ++level) {
        if (level > kMaxLevels) return false;
        double stake, payout;
        level_amounts(level, u, bu, bu_int, &stake, &payout);
        if (std::fabs(stake) > kMaxTabled || std::fabs(payout) > kMaxTabled) return false;
        p->stake[level] = stake;
        p->paid_stake[level] = round_amount(stake, bu_int);
        p->payout[level] = payout;
        p->top = level;
        if (stake > kTableBeyond * bound) break;
    }
    return true;
}

// c(k) of CentsPlan: the double nearest to k/100 (|k| < 2**53 here).
double cents_value(std::int64_t k) { return static_cast<double>(k) / 100.0; }

// The whole k with c(k) == x, for an amount within the cents bound that is
// a whole number of cents (a rounded float or an int).
bool cents_of(double x, std::int64_t* k) {
    if (!(std::fabs(x) <= kCentsBound)) return false;
    const std::int64_t guess = std::llround(x * 100.0);
    if (cents_value(guess) != x) return false;  // else x is c(guess), a whole number of cents
    *k = guess;
    return true;
}

// The least k with reached(k), for a `reached` that is false below some k
// and true from there on (the monotone tests of CentsPlan), looked for by
// stepping from an estimate that is off by a cent or so at most.
template <class Reached>
bool least_cents(double estimate, Reached reached, std::int64_t* out) {
    if (!(std::fabs(estimate) <= 400.0 * kCentsBound)) return false;
    std::int64_t k = static_cast<std::int64_t>(std::floor(estimate));
    constexpr int kSteps = 64;
    for (int n = 0; reached(k); --k) {
        if (++n > kSteps) return false;
    }
    for (int n = 0; !reached(k); ++k) {
        if (++n > kSteps) return false;
    }
    *out = k;  // reached(k), and not reached(k - 1)
    return true;
}

// The double plan in whole cents, when all of it is within kCentsBound.
bool make_cents_plan(const Plan& d, CentsPlan* c) {
    if (!cents_of(d.start, &c->start)) return false;
    if (!(std::fabs(d.target) <= kCentsBound) || !(std::fabs(d.floor) <= kCentsBound)) return false;
    const double target = d.target, floor = d.floor;
    if (!least_cents(
            target * 100.0, [target](std::int64_t k) { return cents_value(k) >= target; },
            &c->target))
        return false;
    for (int level = 1; level <= d.top; ++level) {
        const double bet_amount = d.stake[level];
        if (!(std::fabs(bet_amount) <= kCentsBound)) return false;
        if (!cents_of(d.paid_stake[level], &c->paid[level]) ||
            !cents_of(d.payout[level], &c->payout[level]))
            return false;
        // The floor test of play_session, balance - bet_amount < floor,
        // with the balance c(k): the very same double expression.
        auto stays = [bet_amount, floor](std::int64_t k) {
            return cents_value(k) - bet_amount >= floor;
        };
        if (!least_cents((floor + bet_amount) * 100.0, stays, &c->floor_at[level])) return false;
    }
    c->top = d.top;
    return true;
}

}  // namespace

bool make_plan(const Amounts& a, Plans* p) {
    if (!make_double_plan(a, &p->d)) return false;
    p->in_cents = make_cents_plan(p->d, &p->c);
    return true;
}

}  // namespace native
}  // namespace qd
