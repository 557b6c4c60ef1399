// The stake ladder: level -> stake (bet_amount_per_level) and amount ->
// nearest level (nearest_level), with the numbers of progression.h:
//
//   level <= 2: 4 units, 3: 8, 4: 20, n >= 5: 6 * 2 ** (n - 3) units,
//   each stake round(units * base_unit, 2).
#include <cmath>

#include "functions.h"
#include "ladder.h"
#include "progression.h"
#include "pyops.h"
#include "round2.h"

namespace qd {

namespace {

namespace pg = progression;

// The rows of both functions (functions.h).
constexpr const auto& ladder_sig = signature::bet_amount_per_level;

// round(units * base_unit, 2)
Ref stake_of(PyObject* m, PyObject* units, PyObject* base_unit) {
    Ref product = mul(units, base_unit);
    if (!product) return Ref();
    return round2_now(m, product.get());
}

Ref stake_of(PyObject* m, long units, PyObject* base_unit) {
    Ref u = from_long(units);
    if (!u) return Ref();
    return stake_of(m, u.get(), base_unit);
}

// 2 ** (level - 3) * 6 * base_unit: the power and its product with 6 are
// formed first, exactly for a whole level.
Ref doubling_stake(PyObject* m, PyObject* level, PyObject* base_unit) {
    Ref two = from_long(2);
    if (!two) return Ref();
    Ref offset = from_long(pg::kLadderExponentOffset);
    if (!offset) return Ref();
    Ref factor = from_long(pg::kLadderDoublingFactor);
    if (!factor) return Ref();
    Ref exponent = sub(level, offset.get());
    if (!exponent) return Ref();
    Ref power = Ref::steal(PyNumber_Power(two.get(), exponent.get(), Py_None));
    if (!power) return Ref();
    Ref units = mul(power.get(), factor.get());
    if (!units) return Ref();
    return stake_of(m, units.get(), base_unit);
}

// An if / elif chain: `level <= 2`, `== 3`, `== 4`, `>= 5`, each test made
// only when the ones before failed, so a level of any type sees exactly
// these comparisons.
Ref ladder_stake(PyObject* m, PyObject* level, PyObject* base_unit) {
    Ref rung = from_long(pg::kLadderSharedLevels);
    if (!rung) return Ref();
    int t = le(level, rung.get());
    if (t < 0) return Ref();
    if (t) return stake_of(m, pg::kLadderUnits[0], base_unit);
    for (int n = pg::kLadderSharedLevels + 1; n < pg::kLadderDoublingFrom; ++n) {
        if (!(rung = from_long(n))) return Ref();
        if ((t = eq(level, rung.get())) < 0) return Ref();
        if (t) return stake_of(m, pg::kLadderUnits[n - 1], base_unit);
    }
    if (!(rung = from_long(pg::kLadderDoublingFrom))) return Ref();
    if ((t = ge(level, rung.get())) < 0) return Ref();
    if (t) return doubling_stake(m, level, base_unit);
    // No rung matched (a fractional level between 2 and 5, or NaN): the
    // stake variable was never assigned.
    PyErr_SetString(PyExc_UnboundLocalError,
                    "local variable 'bet_amount_per_level' referenced before assignment");
    return Ref();
}

// The units of a whole level (level <= 2: 4, 3: 8, 4: 20, n >= 5:
// 6 * 2 ** (n - 3)) as a double, where that is exactly the int Python forms
// and it converts to float without overflow; false where it does not.
bool units_as_double(long level, double* units) {
    if (level <= pg::kLadderSharedLevels) {
        *units = pg::kLadderUnits[0];
    } else if (level < pg::kLadderDoublingFrom) {
        *units = pg::kLadderUnits[level - 1];
    } else {
        const long e = level - pg::kLadderExponentOffset;
        if (e > 2000) return false;
        *units = std::ldexp(static_cast<double>(pg::kLadderDoublingFactor), static_cast<int>(e));
        return std::isfinite(*units);  // else int * float raises OverflowError
    }
    return true;
}

// The stake of an exact int level and an exact float or int base unit,
// computed here with the interpreter's arithmetic: int * float is the
// float product of the int's (exact) double, int * int stays an int, and
// round(x, 2) is round2() while `round` is the interpreter's own. False
// (nothing set) where the Python operations must decide.
bool native_stake(PyObject* m, long level, PyObject* base_unit, Ref* out) {
    double units;
    if (!units_as_double(level, &units)) return false;
    if (PyFloat_CheckExact(base_unit)) {
        const double product = units * PyFloat_AS_DOUBLE(base_unit);
        Ref fn = builtin(m, Name::builtin_round);
        if (!fn) {
            *out = Ref();
            return true;
        }
        if (is_interpreters_round(m, fn.get())) {
            *out = Ref::steal(PyFloat_FromDouble(round2(product)));
            return true;
        }
        Ref p = from_double(product);
        *out = p ? call(fn.get(), p.get(), state(m).two) : Ref();
        return true;
    }
    if (!PyLong_CheckExact(base_unit) || units > 4e18) return false;
    {
        // round(int, 2) is the int only with the interpreter's round.
        Ref fn = builtin(m, Name::builtin_round);
        if (!fn || !is_interpreters_round(m, fn.get())) {
            PyErr_Clear();
            return false;
        }
    }
    int overflow = 0;
    const long long unit = PyLong_AsLongLongAndOverflow(base_unit, &overflow);
    if (overflow || (unit == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    long long product;
    if (__builtin_mul_overflow(static_cast<long long>(units), unit, &product)) return false;
    *out = Ref::steal(PyLong_FromLongLong(product));  // round(int, 2) is the int
    return true;
}

}  // namespace

Ref stake_for_level(PyObject* m, long level, PyObject* base_unit) {
    Ref out;
    if (native_stake(m, level, base_unit, &out)) return out;
    Ref lv = from_long(level);
    if (!lv) return Ref();
    return ladder_stake(m, lv.get(), base_unit);
}

PyObject* bet_amount_per_level(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto a = py::bind(ladder_sig, args, nargs, kwnames);
    if (!a) return nullptr;
    if (PyLong_CheckExact(a[0])) {
        int overflow = 0;
        const long level = PyLong_AsLongAndOverflow(a[0], &overflow);
        if (overflow < 0) return stake_for_level(module, pg::kLadderSharedLevels, a[1]).release();
        Ref out;
        if (!overflow && !(level == -1 && PyErr_Occurred()) &&
            native_stake(module, level, a[1], &out))
            return out.release();
        PyErr_Clear();
    }
    return ladder_stake(module, a[0], a[1]).release();
}

}  // namespace qd
