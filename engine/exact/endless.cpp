// The refusal of sessions that can never end, before any draw.
//
// A session ends when its balance reaches the target or a stake would take it below the floor. It
// can never end when nothing moves the balance, or when the target is infinite and the floor
// cannot stop it: there is none (minus infinity or NaN), or the stakes lack the house's edge that
// brings the balance down to it. Without a floor, exact types other than int and float may climb
// for ever. Nor does it end in practice when the balance cannot move at any level a session can
// reach: every hit then resets, and only a run of misses longer than anyone will see could climb
// further. Every other session plays as written: with an infinite target and a finite floor it
// ends at the floor, with "no".
#include <cmath>
#include <initializer_list>

#include "exact_session.h"
#include "progression.h"

namespace qd {
namespace exact {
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
    if (!units) return -1;
    Ref stake = mul(units.get(), unit);
    if (!stake) return -1;
    Ref paid = s.round(stake.get());
    if (!paid) return -1;
    Ref payout = payout_of(s, level);
    if (!payout) return -1;
    Ref hits = from_long(pg::hits_of(pg::corners_covered(level)));
    if (!hits) return -1;
    Ref won = mul(hits.get(), payout.get());
    if (!won) return -1;
    Ref wheel = from_long(pg::kWheelSize);
    if (!wheel) return -1;
    Ref lost = mul(wheel.get(), paid.get());
    if (!lost) return -1;
    return lt(won.get(), lost.get());
}

// 37 * 6 * unit - 24 * 9 * base_unit: the edge of a doubling round, in
// units of its power of two, but for the payout's rounding.
Ref doubling_margin(const ExactSession& s, PyObject* unit) {
    Ref k_stake = from_long(pg::kWheelSize * pg::kDoublingStakeFactor);
    if (!k_stake) return Ref();
    Ref k_payout = from_long(pg::hits_of(pg::kDoublingCorners) * pg::kDoublingPayoutFactor);
    if (!k_payout) return Ref();
    Ref a = mul(k_stake.get(), unit);
    if (!a) return Ref();
    Ref b = mul(k_payout.get(), s.base_unit);
    if (!b) return Ref();
    return sub(a.get(), b.get());
}

// 2 ** (level - 1) * margin > slack: 1, 0, -1.
int edge_beyond_rounding(PyObject* margin, PyObject* slack, long long level) {
    Ref power = doubling_units(1, level);
    if (!power) return -1;
    Ref scaled = mul(power.get(), margin);
    if (!scaled) return -1;
    return gt(scaled.get(), slack);
}

// Whether every round loses on average, so that the balance drifts down to
// any floor and the session ends there. From level 4 on, 2 ** (level - 1)
// times the doubling margin is the edge of a round but for the payout's
// rounding; once it is larger than any rounding can take (kEdgeSlack),
// every higher level has it too. 1, 0, -1.
int house_edge_everywhere(const ExactSession& s, PyObject* unit) {
    Ref margin = doubling_margin(s, unit);
    if (!margin) return -1;
    Ref zero = from_long(0);
    if (!zero) return -1;
    Ref slack = from_double(kEdgeSlack);
    if (!slack) return -1;
    int t = gt(margin.get(), zero.get());
    if (t <= 0) return t;
    for (long long level = 1;; ++level) {
        if (level > pg::kLastFixedLevel) {
            t = edge_beyond_rounding(margin.get(), slack.get(), level);
            if (t != 0) return t;
        }
        if (level > kPayoutLevelsChecked) return 1;  // not sure: it plays as written
        t = round_loses(s, unit, level);
        if (t <= 0) return t;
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
        if (moves < 0) return -1;
        if (moves) return 0;
    }
    return 1;
}

// round(balance + amount, 2) == balance, with `-` for a stake: 1, 0, -1.
int leaves_balance(const ExactSession& s, PyObject* amount, bool deduct) {
    PyObject* b = s.balance.get();
    Ref moved = deduct ? sub(b, amount) : add(b, amount);
    if (!moved) return -1;
    Ref kept = s.round(moved.get());
    if (!kept) return -1;
    return eq(kept.get(), b);
}

// balance - stake < floor, the floor test of a round: 1, 0, -1.
int below_floor(const ExactSession& s, PyObject* stake, PyObject* floor) {
    Ref left = sub(s.balance.get(), stake);
    if (!left) return -1;
    return lt(left.get(), floor);
}

// Whether at every level up to kStillLevels the floor test lets the stake
// be played and neither the stake nor the payout moves the balance, so
// that every hit resets and only a run of misses could climb: 1, 0, -1.
int balance_never_moves(const ExactSession& s, PyObject* unit, PyObject* floor) {
    for (long long level = 1; level <= kStillLevels; ++level) {
        Ref units = stake_units(level);
        if (!units) return -1;
        Ref stake = mul(units.get(), unit);
        if (!stake) return -1;
        int bust = below_floor(s, stake.get(), floor);
        if (bust != 0) return bust < 0 ? -1 : 0;
        Ref paid = s.round(stake.get());
        if (!paid) return -1;
        int t = leaves_balance(s, paid.get(), true);
        if (t <= 0) return t;
        Ref payout = payout_of(s, level);
        if (!payout) return -1;
        t = leaves_balance(s, payout.get(), false);
        if (t <= 0) return t;
    }
    return 1;
}

// The reasons below are a message (a str), None when the session may end,
// or empty with an exception set; decided() is a message or an error.
Ref no_reason() { return Ref::borrow(Py_None); }
bool decided(const Ref& why) { return !why || why.get() != Py_None; }

// kStill when the balance never moves.
Ref still_reason(const ExactSession& s, PyObject* unit, PyObject* floor) {
    int t = balance_never_moves(s, unit, floor);
    if (t < 0) return Ref();
    if (!t) return no_reason();
    return Ref::steal(PyUnicode_FromFormat(kStill, s.base_unit, s.balance.get()));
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

// 1 when the session ends or fails on its own before the question
// arises: the first stake is refused at the floor, or the rounded unit is
// infinite or NaN. 0 otherwise, -1 on error.
int ends_on_its_own(const ExactSession& s, PyObject* unit, PyObject* floor) {
    Ref four = from_long(pg::kFixedRows[0].stake_units);
    if (!four) return -1;
    Ref first = mul(four.get(), unit);
    if (!first) return -1;
    int t = below_floor(s, first.get(), floor);
    if (t != 0) return t;
    return nan_or_equal(unit, {HUGE_VAL, -HUGE_VAL});
}

// kStuck for a unit that rounds to 0 when no payout moves the balance
// either.
Ref stuck_reason(const ExactSession& s, PyObject* unit, PyObject* zero) {
    int t = eq(unit, zero);
    if (t < 0) return Ref();
    if (!t) return no_reason();
    t = payouts_all_zero(s, zero);
    if (t < 0) return Ref();
    if (!t) return no_reason();
    return Ref::steal(PyUnicode_FromFormat(kStuck, s.base_unit));
}

// kNoEnd for an infinite target that nothing else ends, kNoFloor for a
// missing floor under a unit of another exact type.
Ref unbounded_reason(const ExactSession& s, PyObject* unit, PyObject* floor, PyObject* zero) {
    int no_floor = nan_or_equal(floor, {-HUGE_VAL});
    if (no_floor < 0) return Ref();
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return Ref();
    Ref inf = from_double(HUGE_VAL);
    if (!inf) return Ref();
    int infinite = eq(target.get(), inf.get());
    if (infinite < 0) return Ref();
    if (infinite) {
        // Only the floor can end it, and only stakes with the house's edge
        // at every level are sure to bring the balance down to it.
        int ends = 0;
        if (!no_floor) ends = gt(unit, zero);
        if (ends > 0) ends = house_edge_everywhere(s, unit);
        if (ends < 0) return Ref();
        if (!ends) return from_str(kNoEnd);
        return no_reason();
    }
    // Without a floor an int or float unit still ends (a float stake
    // overflows before a hopeless progression could climb for ever).
    if (no_floor && !PyLong_Check(s.base_unit) && !PyFloat_Check(s.base_unit))
        return from_str(kNoFloor);
    return no_reason();
}

// The message for a session that can never end, or None when it may end.
Ref endless_reason(const ExactSession& s) {
    int t = below_target(s);
    if (t < 0) return Ref();
    if (!t) return no_reason();
    Ref unit = s.round(s.base_unit);
    if (!unit) return Ref();
    Ref floor = sub(s.initial_balance.get(), s.max_loss.get());
    if (!floor) return Ref();
    t = ends_on_its_own(s, unit.get(), floor.get());
    if (t < 0) return Ref();
    if (t) return no_reason();
    Ref zero = from_long(0);
    if (!zero) return Ref();
    Ref why = stuck_reason(s, unit.get(), zero.get());
    if (decided(why)) return why;
    why = unbounded_reason(s, unit.get(), floor.get(), zero.get());
    if (decided(why)) return why;
    // Amounts too small to change the balance (each rounds to 0 below the
    // level that would pay), or a float balance so large it absorbs them.
    return still_reason(s, unit.get(), floor.get());
}

}  // namespace

int refuse_endless_session(const ExactSession& s) {
    Ref why = endless_reason(s);
    if (!why) {
        // A check that is not sure stays silent: the session runs and
        // fails at its own place. Interrupts and memory errors are real.
        if (!PyErr_ExceptionMatches(PyExc_Exception) || PyErr_ExceptionMatches(PyExc_MemoryError))
            return -1;
        PyErr_Clear();
        return 0;
    }
    if (why.get() == Py_None) return 0;
    PyErr_SetObject(PyExc_ValueError, why.get());
    return -1;
}

}  // namespace exact
}  // namespace qd
