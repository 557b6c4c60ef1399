// The stake ladder: level -> stake (bet_amount_per_level) and amount ->
// nearest level (nearest_level), with the numbers of progression.h:
//
//   level <= 2: 4 units, 3: 8, 4: 20, n >= 5: 6 * 2 ** (n - 3) units,
//   each stake round(units * base_unit, 2).
#include "functions.h"
#include "ladder_walk.h"
#include "progression.h"
#include "pyops.h"

namespace qd {

namespace {

namespace pg = progression;

// The rows of both functions (functions.h).
constexpr const auto& ladder_sig = signature::bet_amount_per_level;
constexpr const auto& nearest_sig = signature::nearest_level;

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

}  // namespace

PyObject* bet_amount_per_level(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                               PyObject* kwnames) {
    auto a = py::bind(ladder_sig, args, nargs, kwnames);
    if (!a) return nullptr;
    return ladder_stake(module, a[0], a[1]).release();
}

PyObject* nearest_level(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    auto a = py::bind(nearest_sig, args, nargs, kwnames);
    if (!a) return nullptr;
    return walk_to_nearest_level(module, a[0], a[1]);
}

}  // namespace qd
