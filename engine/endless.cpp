// The refusal of sessions that can never end (tests/quadrill_model.py,
// _endless_session and _refuse_endless_session).
//
// A session ends when its balance reaches the target or a stake would take
// it below the floor. It can never end when nothing moves the balance, or
// when the target is infinite and the floor cannot stop it: there is none
// (minus infinity or NaN), or the stakes lack the house's edge that brings
// the balance down to it. Without a floor, exact types other than int and
// float may climb for ever. Nor does it end in practice when the balance
// cannot move at any level a session can reach: every hit then resets, and
// only a run of misses longer than anyone will see could climb further.
// Every other session plays as written: with an infinite target and a
// finite floor it ends at the floor, with "no".
#include <cmath>
#include <initializer_list>

#include "exact_session.h"
#include "progression.h"

namespace qd {

namespace {

namespace pg = progression;

// How deep the stuck-balance check looks: beyond every level whose payout a
// float base unit can still express, and far beyond any level a session can
// actually reach (that takes over a thousand straight misses).
const long kPayoutLevelsChecked = 1100;

// How deep the still-balance check looks: reaching level 65 takes 64
// straight misses, a chance under 1e-28 per progression, so no session
// ever gets beyond these levels.
const long long kStillLevels = 64;

// More than the hits of six corners times the largest rounding step of a
// payout (24 * 0.005).
const double kEdgeSlack = 0.13;

// Whether a round at `level` loses on average, `hits * payout < 37 * paid`
// with paid = round(stake_units * unit, 2): 1, 0, -1.
int round_loses(const ExactSession& s, PyObject* unit, long long level) {
    Ref units = stake_units(level);
    Ref stake = units ? mul(units.get(), unit) : Ref();
    Ref paid = stake ? s.round(stake.get()) : Ref();
    Ref payout = paid ? payout_of(s, level) : Ref();
    Ref hits = payout ? from_long(pg::hits_of(pg::corners_covered(level))) : Ref();
    Ref won = hits ? mul(hits.get(), payout.get()) : Ref();
    Ref wheel = won ? from_long(pg::kWheelSize) : Ref();
    Ref lost = wheel ? mul(wheel.get(), paid.get()) : Ref();
    return lost ? lt(won.get(), lost.get()) : -1;
}

// Whether every round loses on average, so that the balance drifts down to
// any floor and the session ends there. From level 4 on, 2 ** (level - 1)
// * (37 * 6 * unit - 24 * 9 * base_unit) is the edge of a round but for
// the payout's rounding; once it is larger than any rounding can take
// (kEdgeSlack), every higher level has it too. 1, 0, -1.
int house_edge_everywhere(const ExactSession& s, PyObject* unit) {
    constexpr int kStakeEdge = pg::kWheelSize * pg::kDoublingStakeFactor;
    constexpr int kPayoutEdge = pg::hits_of(pg::kDoublingCorners) * pg::kDoublingPayoutFactor;
    Ref k_stake = from_long(kStakeEdge), k_payout = from_long(kPayoutEdge);
    Ref a = k_stake && k_payout ? mul(k_stake.get(), unit) : Ref();
    Ref b = a ? mul(k_payout.get(), s.base_unit) : Ref();
    Ref margin = b ? sub(a.get(), b.get()) : Ref();
    Ref zero = margin ? from_long(0) : Ref();
    Ref slack = zero ? from_double(kEdgeSlack) : Ref();
    int t = slack ? gt(margin.get(), zero.get()) : -1;
    if (t <= 0) return t;
    for (long long level = 1;; ++level) {
        if (level > pg::kLastFixedLevel) {
            Ref power = doubling_units(1, level);  // 2 ** (level - 1)
            Ref scaled = power ? mul(power.get(), margin.get()) : Ref();
            if (!scaled || (t = gt(scaled.get(), slack.get())) < 0) return -1;
            if (t) return 1;
        }
        if (level > kPayoutLevelsChecked) return 1;  // not sure: it plays as written
        if ((t = round_loses(s, unit, level)) <= 0) return t;
    }
}

const char kStuck[] =
    "Quadrill_Simulator: base unit %R makes every stake and every payout 0, "
    "so the balance can never move and the session would never end";
const char kStill[] =
    "Quadrill_Simulator: with base unit %R no stake and no payout at any "
    "level a session can reach moves the balance %R, so the session would "
    "never end";
const char kNoEnd[] =
    "Quadrill_Simulator: initial_balance + goal is infinite, so the goal can "
    "never be reached, and with this loss limit and stake unit nothing else "
    "ends the session";
const char kNoFloor[] =
    "Quadrill_Simulator: initial_balance - max_loss is not a finite number, "
    "so the loss limit can never end the session and it might never end";

// 1 when every payout that any level can express rounds to 0, 0 when some
// payout moves the balance, -1 on error.
int payouts_all_zero(const ExactSession& s, PyObject* zero) {
    for (long level = 1; level <= kPayoutLevelsChecked; ++level) {
        if (PyErr_CheckSignals() < 0) return -1;
        Ref p = payout_of(s, level);
        if (!p) {
            // The arithmetic gives out before any payout moves the balance.
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return -1;
            PyErr_Clear();
            return 1;
        }
        int moves = ne(p.get(), zero);
        if (moves != 0) return moves < 0 ? -1 : 0;
    }
    return 1;
}

// round(balance + amount, 2) == balance, with `-` for a stake: 1, 0, -1.
int leaves_balance(const ExactSession& s, PyObject* amount, bool deduct) {
    PyObject* b = s.balance.get();
    Ref moved = deduct ? sub(b, amount) : add(b, amount);
    Ref kept = moved ? s.round(moved.get()) : Ref();
    return kept ? eq(kept.get(), b) : -1;
}

// Whether at every level up to kStillLevels the floor test lets the stake
// be played and neither the stake nor the payout moves the balance, so
// that every hit resets and only a run of misses could climb: 1, 0, -1.
int balance_never_moves(const ExactSession& s, PyObject* unit, PyObject* floor) {
    for (long long level = 1; level <= kStillLevels; ++level) {
        Ref units = stake_units(level);
        Ref stake = units ? mul(units.get(), unit) : Ref();
        Ref left = stake ? sub(s.balance.get(), stake.get()) : Ref();
        int t = left ? lt(left.get(), floor) : -1;
        if (t != 0) return t > 0 ? 0 : -1;
        Ref paid = s.round(stake.get());
        if (!paid || (t = leaves_balance(s, paid.get(), true)) <= 0) return paid ? t : -1;
        Ref payout = payout_of(s, level);
        if (!payout || (t = leaves_balance(s, payout.get(), false)) <= 0) return payout ? t : -1;
    }
    return 1;
}

// kStill into *why when the balance never moves (left empty otherwise),
// or false with an exception set.
bool still_reason(const ExactSession& s, PyObject* unit, PyObject* floor, Ref* why) {
    int t = balance_never_moves(s, unit, floor);
    if (t <= 0) return t == 0;
    *why = Ref::steal(PyUnicode_FromFormat(kStill, s.base_unit, s.balance.get()));
    return static_cast<bool>(*why);
}

// `x != x or x == inf_1 or ...`, in that order: 1, 0, or -1 on error.
int nan_or_equal(PyObject* x, std::initializer_list<double> infinities) {
    int t = ne(x, x);
    for (double v : infinities) {
        if (t != 0) return t;
        Ref inf = from_double(v);
        if (!inf) return -1;
        t = eq(x, inf.get());
    }
    return t;
}

// The message for a session that can never end into *why (left empty
// when it may end), or false with an exception set.
bool endless_reason(const ExactSession& s, Ref* why) {
    int t = below_target(s);
    if (t <= 0) return t == 0;
    Ref unit = s.round(s.base_unit);
    Ref floor = unit ? sub(s.initial_balance.get(), s.max_loss.get()) : Ref();
    Ref four = floor ? from_long(pg::kFixedRows[0].stake_units) : Ref();
    Ref first = four ? mul(four.get(), unit.get()) : Ref();
    Ref left = first ? sub(s.balance.get(), first.get()) : Ref();
    if (!left) return false;
    if ((t = lt(left.get(), floor.get())) != 0) return t > 0;
    if ((t = nan_or_equal(unit.get(), {HUGE_VAL, -HUGE_VAL})) != 0) return t > 0;

    Ref zero = from_long(0);
    if (!zero || (t = eq(unit.get(), zero.get())) < 0) return false;
    if (t && (t = payouts_all_zero(s, zero.get())) != 0) {
        *why = t > 0 ? Ref::steal(PyUnicode_FromFormat(kStuck, s.base_unit)) : Ref();
        return static_cast<bool>(*why);
    }
    int no_floor = nan_or_equal(floor.get(), {-HUGE_VAL});
    if (no_floor < 0) return false;
    Ref target = add(s.initial_balance.get(), s.goal.get());
    Ref inf = target ? from_double(HUGE_VAL) : Ref();
    if (!inf || (t = eq(target.get(), inf.get())) < 0) return false;
    if (t) {
        // Only the floor can end it, and only stakes with the house's edge
        // at every level are sure to bring the balance down to it.
        int ends = no_floor ? 0 : gt(unit.get(), zero.get());
        if (ends > 0) ends = house_edge_everywhere(s, unit.get());
        if (ends < 0) return false;
        if (!ends) {
            *why = from_str(kNoEnd);
            return static_cast<bool>(*why);
        }
    } else if (no_floor && !PyLong_Check(s.base_unit) && !PyFloat_Check(s.base_unit)) {
        // Without a floor an int or float unit still ends (a float stake
        // overflows before a hopeless progression could climb for ever).
        *why = from_str(kNoFloor);
        return static_cast<bool>(*why);
    }
    // Amounts too small to change the balance (each rounds to 0 below the
    // level that would pay), or a float balance so large it absorbs them.
    return still_reason(s, unit.get(), floor.get(), why);
}

}  // namespace

bool refuse_endless_session(const ExactSession& s) {
    Ref why;
    if (!endless_reason(s, &why)) {
        // A check that is not sure stays silent: the session runs and
        // fails at its own place. Interrupts and memory errors are real.
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
            return false;
        PyErr_Clear();
        return true;
    }
    if (!why) return true;
    PyErr_SetObject(PyExc_ValueError, why.get());
    return false;
}

}  // namespace qd
