// The steps of a round of the exact session (exact_session.h).
#include <utility>

#include "exact_session.h"
#include "progression.h"

namespace qd {
namespace exact {

namespace pg = progression;

namespace {

// round(x, 2) into `into`.
int round_into(const ExactSession& s, Ref& into, PyObject* x) {
    Ref r = s.round(x);
    if (!r) return -1;
    into = std::move(r);
    return 0;
}

// balance := round(balance + amount, 2), or with `-` for a deduction.
int book(ExactSession& s, PyObject* amount, bool deduct) {
    Ref moved = deduct ? sub(s.balance.get(), amount) : add(s.balance.get(), amount);
    if (!moved) return -1;
    return round_into(s, s.balance, moved.get());
}

// random.choice(range(37)), `random` looked up now.
Ref spin(const ExactSession& s) {
    Ref random = global(s.m, Name::random);
    if (!random) return Ref();
    if (s.range.get() == reinterpret_cast<PyObject*>(&PyRange_Type)) {
        // Only `is` could tell the built-in's range(37) from a fresh one.
        return call_method(s.m, random.get(), Name::choice, state(s.m).wheel);
    }
    // Another `range`: called after `random.choice` is found, as the
    // statement evaluates.
    Ref choice = attr(s.m, random.get(), Name::choice);
    if (!choice) return Ref();
    Ref size = from_long(pg::kWheelSize);
    if (!size) return Ref();
    Ref wheel = call(s.range.get(), size.get());
    if (!wheel) return Ref();
    return call(choice.get(), wheel.get());
}

// The outcome of a spin at levels 1 to 3: a hit pays, resets and moves the
// break-even mark; a miss climbs.
int fixed_level_outcome(ExactSession& s, int hit) {
    if (!hit) {
        s.level += 1;
        s.session = true;
        return 0;
    }
    Ref paid = payout_of(s, s.level);
    if (!paid || book(s, paid.get(), false) < 0) return -1;
    if (round_into(s, s.last_balance, s.balance.get()) < 0) return -1;
    s.level = 1;
    s.session = false;
    return 0;
}

// From level 4 on a hit resets only at the break-even mark; below it the
// same stake is played again. A miss doubles.
int doubling_level_outcome(ExactSession& s, int hit) {
    if (!hit) {
        s.level += 1;
        s.can_i_double = true;
        s.i_passed = true;
        s.session = true;
        return 0;
    }
    s.can_i_double = false;
    Ref paid = payout_of(s, s.level);
    if (!paid || book(s, paid.get(), false) < 0) return -1;
    int recovered = ge(s.balance.get(), s.last_balance.get());
    if (recovered < 0) return -1;
    if (!recovered) {
        s.i_passed = true;
        return 0;
    }
    s.level = 1;
    s.session = false;
    if (round_into(s, s.last_balance, s.balance.get()) < 0) return -1;
    s.i_passed = false;
    return 0;
}

}  // namespace

// factor * 2 ** (level - 1), the units of a doubling level, as the int the
// interpreter's power and product give.
Ref doubling_units(int factor, long long level) {
    // A factor below 16 shifted by less than 58 stays below 2 ** 62.
    static_assert(pg::kDoublingStakeFactor < 16 && pg::kDoublingPayoutFactor < 16, "");
    constexpr long long kNativeShifts = 58;
    const long long shift = level - 1;
    if (shift < kNativeShifts) return from_long(static_cast<long long>(factor) << shift);
    Ref f = from_long(factor);
    if (!f) return Ref();
    Ref n = from_long(shift);
    if (!n) return Ref();
    return Ref::steal(PyNumber_Lshift(f.get(), n.get()));
}

Ref stake_units(long long level) {
    const pg::Row* row = pg::fixed_row(level);
    return row ? from_long(row->stake_units) : doubling_units(pg::kDoublingStakeFactor, level);
}

Ref payout_of(const ExactSession& s, long long level) {
    const pg::Row* row = pg::fixed_row(level);
    Ref units =
        row ? from_long(row->payout_units) : doubling_units(pg::kDoublingPayoutFactor, level);
    if (!units) return Ref();
    Ref amount = mul(units.get(), s.base_unit);
    if (!amount) return Ref();
    return s.round(amount.get());
}

int set_up(ExactSession& s, const Amounts& a) {
    if (!s.round.ok()) return -1;
    if (round_into(s, s.initial_balance, a.initial_balance) < 0) return -1;
    if (round_into(s, s.balance, s.initial_balance.get()) < 0) return -1;
    if (round_into(s, s.max_loss, a.max_loss) < 0) return -1;
    if (round_into(s, s.goal, a.goal) < 0) return -1;
    if (round_into(s, s.last_balance, s.initial_balance.get()) < 0) return -1;
    s.range = builtin(s.m, Name::builtin_range);
    return s.range ? 0 : -1;
}

int below_target(const ExactSession& s) {
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return -1;
    return lt(s.balance.get(), target.get());
}

int stake(ExactSession& s) {
    // Levels 1 to 3 have their own stakes; level 4's first bet, 48 units,
    // is the doubling stake of level 4. With none of the cases (a win below
    // the break-even mark) the previous stake is played again.
    if (s.level > pg::kLastFixedLevel &&
        !((s.level == pg::kFirstDoublingLevel && !s.i_passed) || (s.i_passed && s.can_i_double)))
        return 0;
    Ref units = stake_units(s.level);
    if (!units) return -1;
    Ref unit = s.round(s.base_unit);
    if (!unit) return -1;
    Ref bet = mul(units.get(), unit.get());
    if (!bet) return -1;
    s.bet_amount = std::move(bet);
    return 0;
}

int floor_holds(const ExactSession& s) {
    // The stake as computed, before rounding; landing exactly on the floor
    // is allowed.
    Ref left = sub(s.balance.get(), s.bet_amount.get());
    if (!left) return -1;
    Ref floor = sub(s.initial_balance.get(), s.max_loss.get());
    if (!floor) return -1;
    int bust = lt(left.get(), floor.get());
    if (bust < 0) return -1;
    return !bust;
}

int settle(ExactSession& s) {
    {
        Ref deducted = s.round(s.bet_amount.get());
        if (!deducted || book(s, deducted.get(), true) < 0) return -1;
    }
    Ref result = spin(s);
    if (!result) return -1;
    int hit = covered(s.corners, pg::corners_covered(s.level), result.get());
    if (hit < 0) return -1;
    if (s.level <= pg::kLastFixedLevel) return fixed_level_outcome(s, hit);
    return doubling_level_outcome(s, hit);
}

}  // namespace exact
}  // namespace qd
