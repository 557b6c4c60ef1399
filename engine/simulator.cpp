// Quadrill_Simulator: one complete session against random spins.
//
// This is the exact path: every step is the interpreter's own operation on
// the objects the caller passed, in the order the straightforward Python
// version performs them, so any numeric type behaves as it would there and
// a seeded `random` sees the same draws. The native path (engine/native/)
// is tried first and takes over only where it is provably identical.
#include <cmath>
#include <utility>

#include "corners.h"
#include "functions.h"
#include "native/native.h"
#include "pyops.h"

namespace qd {

namespace {

const char* const kParams[] = {"base_unit", "initial_balance", "goal", "max_loss"};
const py::Signature kSignature("Quadrill_Simulator", kParams);

// How deep the stuck-balance check looks: beyond every level whose payout a
// float base unit can still express, and far beyond any level a session can
// actually reach (that takes over a thousand straight misses).
const long kPayoutLevelsChecked = 1100;

// `a OP b` tested for truth exactly as the Python operator does: unlike
// PyObject_RichCompareBool there is no identity shortcut, so `x != x` is
// true for a NaN.
int op_truth(PyObject* a, PyObject* b, int op) {
    Ref r = Ref::steal(PyObject_RichCompare(a, b, op));
    if (!r) return -1;
    return PyObject_IsTrue(r.get());
}

// 2 ** n for a whole n >= 0, as the int Python's power gives.
Ref pow2(long long n) {
    Ref one = from_long(1);
    Ref shift = from_long(n);
    if (!one || !shift) return Ref();
    return Ref::steal(PyNumber_Lshift(one.get(), shift.get()));
}

// k * round(base_unit, 2): a stake, from the unit rounded afresh as each
// stake expression does.
Ref times_unit(PyObject* m, PyObject* k, PyObject* base_unit) {
    Ref unit = round2(m, base_unit);
    if (!unit) return Ref();
    return mul(k, unit.get());
}

Ref times_unit(PyObject* m, long k, PyObject* base_unit) {
    Ref factor = from_long(k);
    if (!factor) return Ref();
    return times_unit(m, factor.get(), base_unit);
}

// round(k * base_unit, 2): the payout of a hit.
Ref payout(PyObject* m, PyObject* k, PyObject* base_unit) {
    Ref amount = mul(k, base_unit);
    if (!amount) return Ref();
    return round2(m, amount.get());
}

// 9 * 2 ** (level - 1): the payout multiplier of a level.
Ref payout_factor(long long level) {
    Ref nine = from_long(9);
    Ref power = pow2(level - 1);
    if (!nine || !power) return Ref();
    return mul(nine.get(), power.get());
}

// `balance < initial_balance + goal`, the target formed afresh.
int below_target(PyObject* balance, PyObject* initial_balance, PyObject* goal) {
    Ref target = add(initial_balance, goal);
    if (!target) return -1;
    return lt(balance, target.get());
}

// balance := round(balance + amount, 2), or with `-` for a deduction.
bool book(PyObject* m, Ref& balance, PyObject* amount, bool deduct) {
    Ref moved = deduct ? sub(balance.get(), amount) : add(balance.get(), amount);
    if (!moved) return false;
    Ref rounded = round2(m, moved.get());
    if (!rounded) return false;
    balance = std::move(rounded);
    return true;
}

// 1 when every payout that any level can express rounds to 0, 0 when some
// payout moves the balance, -1 on error.
int payouts_all_zero(PyObject* m, PyObject* base_unit) {
    Ref zero = from_long(0);
    if (!zero) return -1;
    for (long level = 1; level <= kPayoutLevelsChecked; ++level) {
        if (PyErr_CheckSignals() < 0) return -1;
        Ref factor = payout_factor(level);
        if (!factor) return -1;
        Ref p = payout(m, factor.get(), base_unit);
        if (!p) {
            // The arithmetic gives out before any payout moves the balance.
            if (!PyErr_ExceptionMatches(PyExc_OverflowError)) return -1;
            PyErr_Clear();
            return 1;
        }
        int moves = op_truth(p.get(), zero.get(), Py_NE);
        if (moves != 0) return moves < 0 ? -1 : 0;
    }
    return 1;
}

// A session whose balance can never move, whose goal can never be reached
// or (with a base unit of an exact type) whose loss limit can never stop it
// would loop for ever (or may, with a probability that never reaches zero). Such inputs are refused with
// ValueError before the first draw. Only sessions that would play at least
// one spin with a finite stake unit are looked at: every other input keeps
// its ordinary answer, however odd. Returns false with an exception set.
bool refuse_endless_session(PyObject* m, PyObject* base_unit, PyObject* initial_balance, PyObject* goal,
                            PyObject* max_loss, PyObject* balance) {
    int runs = below_target(balance, initial_balance, goal);
    if (runs <= 0) return runs == 0;

    Ref unit = round2(m, base_unit);
    if (!unit) return false;
    {
        Ref four = from_long(4);
        if (!four) return false;
        Ref stake = mul(four.get(), unit.get());
        if (!stake) return false;
        Ref left = sub(balance, stake.get());
        if (!left) return false;
        Ref floor = sub(initial_balance, max_loss);
        if (!floor) return false;
        int ends_at_once = lt(left.get(), floor.get());
        if (ends_at_once != 0) return ends_at_once > 0;
    }

    Ref inf = from_double(HUGE_VAL);
    Ref minus_inf = from_double(-HUGE_VAL);
    if (!inf || !minus_inf) return false;
    int not_finite = op_truth(unit.get(), unit.get(), Py_NE);
    if (not_finite == 0) not_finite = op_truth(unit.get(), inf.get(), Py_EQ);
    if (not_finite == 0) not_finite = op_truth(unit.get(), minus_inf.get(), Py_EQ);
    if (not_finite != 0) return not_finite > 0;

    Ref zero = from_long(0);
    if (!zero) return false;
    int zero_unit = op_truth(unit.get(), zero.get(), Py_EQ);
    if (zero_unit < 0) return false;
    if (zero_unit) {
        int stuck = payouts_all_zero(m, base_unit);
        if (stuck < 0) return false;
        if (stuck) {
            PyErr_Format(PyExc_ValueError,
                         "Quadrill_Simulator: base unit %R makes every stake and every "
                         "payout 0, so the balance can never move and the session would "
                         "never end",
                         base_unit);
            return false;
        }
    }

    Ref target = add(initial_balance, goal);
    if (!target) return false;
    int endless_goal = op_truth(target.get(), inf.get(), Py_EQ);
    if (endless_goal < 0) return false;
    if (endless_goal) {
        PyErr_SetString(PyExc_ValueError,
                        "Quadrill_Simulator: initial_balance + goal is infinite, so the "
                        "goal can never be reached and the session might never end");
        return false;
    }

    // Without a floor only the goal ends the session. With an int or float
    // base unit it does end: an int ladder always wins back its mark in the
    // end, and a float stake overflows (OverflowError) long before a
    // progression that can never recover could run for ever. Exact types
    // that never overflow (Decimal, Fraction, ...) could climb for ever.
    if (PyLong_Check(base_unit) || PyFloat_Check(base_unit)) return true;
    Ref floor = sub(initial_balance, max_loss);
    if (!floor) return false;
    int no_floor = op_truth(floor.get(), floor.get(), Py_NE);
    if (no_floor == 0) no_floor = op_truth(floor.get(), minus_inf.get(), Py_EQ);
    if (no_floor < 0) return false;
    if (no_floor) {
        PyErr_SetString(PyExc_ValueError,
                        "Quadrill_Simulator: initial_balance - max_loss is not a finite "
                        "number, so the loss limit can never end the session and it might "
                        "never end");
        return false;
    }
    return true;
}

// random.choice(range(37)), `random` and `range` looked up now.
Ref spin(PyObject* module) {
    Ref choice = module_attr(module, Name::random, Name::choice);
    if (!choice) return Ref();
    Ref range_fn = builtin(module, Name::builtin_range);
    Ref n = from_long(37);
    if (!range_fn || !n) return Ref();
    Ref wheel = call(range_fn.get(), n.get());
    if (!wheel) return Ref();
    return call(choice.get(), wheel.get());
}

PyObject* play_session(PyObject* m, PyObject* base_unit, PyObject* initial_balance_arg,
                       PyObject* goal_arg, PyObject* max_loss_arg) {
    Ref initial_balance = round2(m, initial_balance_arg);
    if (!initial_balance) return nullptr;
    Ref balance = round2(m, initial_balance.get());
    if (!balance) return nullptr;
    Ref max_loss = round2(m, max_loss_arg);
    if (!max_loss) return nullptr;
    Ref goal = round2(m, goal_arg);
    if (!goal) return nullptr;
    bool session = false;
    long long level = 1;
    bool i_passed = false;
    bool can_i_double = false;  // read only while i_passed, which a spin sets
    Ref last_balance = round2(m, initial_balance.get());
    if (!last_balance) return nullptr;

    if (!refuse_endless_session(m, base_unit, initial_balance.get(), goal.get(), max_loss.get(),
                                balance.get()))
        return nullptr;

    Ref nine = from_long(9), eighteen = from_long(18), thirty_six = from_long(36);
    Ref six = from_long(6);
    if (!nine || !eighteen || !thirty_six || !six) return nullptr;

    Corners corners;
    Ref bet_amount;
    for (;;) {
        if (PyErr_CheckSignals() < 0) return nullptr;
        int go_on = below_target(balance.get(), initial_balance.get(), goal.get());
        if (go_on < 0) return nullptr;
        if (!go_on) break;

        if (!session && !corner_draw(m, corners)) return nullptr;

        // Stake. With none of the cases (a win below the break-even mark from
        // level 4 on) the previous stake is played again.
        Ref stake;
        if (level == 1) {
            stake = times_unit(m, 4, base_unit);
        } else if (level == 2) {
            stake = times_unit(m, 8, base_unit);
        } else if (level == 3) {
            stake = times_unit(m, 20, base_unit);
        } else if (level == 4 && !i_passed) {
            stake = times_unit(m, 48, base_unit);
        } else if (i_passed && can_i_double) {
            // 2 ** (level - 1) * 6 * round(base_unit, 2): the power and its
            // product with 6 first.
            Ref power = pow2(level - 1);
            if (!power) return nullptr;
            Ref factor = mul(power.get(), six.get());
            if (!factor) return nullptr;
            stake = times_unit(m, factor.get(), base_unit);
        } else {
            stake = bet_amount.dup();
        }
        if (!stake) return nullptr;
        bet_amount = std::move(stake);

        // Floor test on the stake as computed; landing exactly on the floor
        // is allowed.
        {
            Ref left = sub(balance.get(), bet_amount.get());
            if (!left) return nullptr;
            Ref floor = sub(initial_balance.get(), max_loss.get());
            if (!floor) return nullptr;
            int bust = lt(left.get(), floor.get());
            if (bust < 0) return nullptr;
            if (bust) break;
        }

        {
            Ref deducted = round2(m, bet_amount.get());
            if (!deducted || !book(m, balance, deducted.get(), true)) return nullptr;
        }

        Ref result = spin(m);
        if (!result) return nullptr;

        int covered_corners = level == 1 || level == 2 ? 4 : level == 3 ? 5 : 6;
        int hit = covered(corners, covered_corners, result.get());
        if (hit < 0) return nullptr;

        if (level <= 3) {
            if (hit) {
                PyObject* factor =
                    level == 1 ? nine.get() : level == 2 ? eighteen.get() : thirty_six.get();
                Ref paid = payout(m, factor, base_unit);
                if (!paid || !book(m, balance, paid.get(), false)) return nullptr;
                last_balance = round2(m, balance.get());
                if (!last_balance) return nullptr;
                level = 1;
                session = false;
            } else {
                level += 1;
                session = true;
            }
        } else if (hit) {
            can_i_double = false;
            Ref factor = payout_factor(level);
            if (!factor) return nullptr;
            Ref paid = payout(m, factor.get(), base_unit);
            if (!paid || !book(m, balance, paid.get(), false)) return nullptr;
            int recovered = ge(balance.get(), last_balance.get());
            if (recovered < 0) return nullptr;
            if (recovered) {
                level = 1;
                session = false;
                last_balance = round2(m, balance.get());
                if (!last_balance) return nullptr;
                i_passed = false;
            } else {
                i_passed = true;
            }
        } else {
            level += 1;
            can_i_double = true;
            i_passed = true;
            session = true;
        }
    }

    Ref target = add(initial_balance.get(), goal.get());
    if (!target) return nullptr;
    int reached = ge(balance.get(), target.get());
    if (reached < 0) return nullptr;
    return PyUnicode_FromString(reached ? "yes" : "no");
}

}  // namespace

PyObject* Quadrill_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;

    PyObject* answer = nullptr;
    int native_done = native::try_simulator(module, a[0], a[1], a[2], a[3], &answer);
    if (native_done < 0) return nullptr;
    if (native_done > 0) return answer;

    return play_session(module, a[0], a[1], a[2], a[3]);
}

}  // namespace qd
