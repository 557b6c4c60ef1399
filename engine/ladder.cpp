// The stake ladder: level -> stake and amount -> nearest level.
//
//   level <= 2: 4 units, 3: 8, 4: 20, n >= 5: 6 * 2 ** (n - 3) units,
//   each stake round(units * base_unit, 2).
#include "functions.h"

#include "pyops.h"

namespace qd {

namespace {

const char* const ladder_params[] = {"level", "base_unit"};
const py::Signature ladder_sig("bet_amount_per_level", ladder_params);

const char* const nearest_params[] = {"bet_amount", "base_unit"};
const py::Signature nearest_sig("nearest_level", nearest_params);

// round(units * base_unit, 2)
Ref stake_of(PyObject* m, long units, PyObject* base_unit) {
    Ref u = from_long(units);
    if (!u) return Ref();
    Ref product = mul(u.get(), base_unit);
    if (!product) return Ref();
    return round2(m, product.get());
}

Ref ladder_stake(PyObject* m, PyObject* level, PyObject* base_unit) {
    Ref two = from_long(2), three = from_long(3), four = from_long(4), five = from_long(5);
    if (!two || !three || !four || !five) return Ref();
    int t = le(level, two.get());
    if (t < 0) return Ref();
    if (t) return stake_of(m, 4, base_unit);
    if ((t = eq(level, three.get())) < 0) return Ref();
    if (t) return stake_of(m, 8, base_unit);
    if ((t = eq(level, four.get())) < 0) return Ref();
    if (t) return stake_of(m, 20, base_unit);
    if ((t = ge(level, five.get())) < 0) return Ref();
    if (t) {
        // 2 ** (level - 3) * 6 is formed first, exactly, then times base_unit.
        Ref exponent = sub(level, three.get());
        if (!exponent) return Ref();
        Ref power = Ref::steal(PyNumber_Power(two.get(), exponent.get(), Py_None));
        if (!power) return Ref();
        Ref six = from_long(6);
        if (!six) return Ref();
        Ref units = mul(power.get(), six.get());
        if (!units) return Ref();
        Ref product = mul(units.get(), base_unit);
        if (!product) return Ref();
        return round2(m, product.get());
    }
    // No rung matched (a fractional level between 2 and 5, or NaN): the
    // stake variable was never assigned.
    PyErr_SetString(PyExc_UnboundLocalError,
                    "local variable 'bet_amount_per_level' referenced before assignment");
    return Ref();
}

// bet_amount_per_level(level, base_unit), looked up in the namespace.
Ref stake_via_namespace(PyObject* fn, long level, PyObject* base_unit) {
    Ref lv = from_long(level);
    if (!lv) return Ref();
    return call(fn, lv.get(), base_unit);
}

bool is_own_ladder(PyObject* module, PyObject* fn) {
    return PyCFunction_Check(fn) &&
           PyCFunction_GET_FUNCTION(fn) ==
               reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(bet_amount_per_level)) &&
           PyCFunction_GET_SELF(fn) == module;
}

// Raised where the upward walk could never find a window: a NaN amount, a
// base unit of zero or less, or an amount below the first stake. Checked
// only after level 1 has no window, so every answer the walk can give is
// still given by the walk.
bool refuse_endless_walk(PyObject* bet_amount, PyObject* base_unit, PyObject* first_stake) {
    int t = ne(bet_amount, bet_amount);
    if (t < 0) return true;
    if (t) {
        PyErr_Format(PyExc_ValueError,
                     "nearest_level(): bet_amount %R is not a number", bet_amount);
        return true;
    }
    Ref zero = from_long(0);
    if (!zero) return true;
    if ((t = le(base_unit, zero.get())) < 0) return true;
    if (t) {
        PyErr_Format(PyExc_ValueError,
                     "nearest_level(): base_unit %R must be greater than 0", base_unit);
        return true;
    }
    if ((t = lt(bet_amount, first_stake)) < 0) return true;
    if (t) {
        PyErr_Format(PyExc_ValueError,
                     "nearest_level(): bet_amount %R is below the first stake %R of the "
                     "ladder for base_unit %R",
                     bet_amount, first_stake, base_unit);
        return true;
    }
    return false;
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
    PyObject* amount = a[0];
    PyObject* base_unit = a[1];

    for (long level = 1;; ++level) {
        if (PyErr_CheckSignals() < 0) return nullptr;
        Ref fn = global(module, Name::bet_amount_per_level);
        if (!fn) return nullptr;
        Ref low = stake_via_namespace(fn.get(), level, base_unit);
        if (!low) return nullptr;
        int in_window = le(low.get(), amount);
        if (in_window < 0) return nullptr;
        if (in_window) {
            if (!(fn = global(module, Name::bet_amount_per_level))) return nullptr;
            Ref high = stake_via_namespace(fn.get(), level + 1, base_unit);
            if (!high) return nullptr;
            if ((in_window = le(amount, high.get())) < 0) return nullptr;
        }
        if (in_window) {
            // Both stakes are computed again for the comparison; an amount
            // exactly halfway goes to the lower level.
            if (!(fn = global(module, Name::bet_amount_per_level))) return nullptr;
            Ref low2 = stake_via_namespace(fn.get(), level, base_unit);
            if (!low2) return nullptr;
            Ref below = sub(amount, low2.get());
            if (!below) return nullptr;
            if (!(fn = global(module, Name::bet_amount_per_level))) return nullptr;
            Ref high2 = stake_via_namespace(fn.get(), level + 1, base_unit);
            if (!high2) return nullptr;
            Ref above = sub(high2.get(), amount);
            if (!above) return nullptr;
            int upper = gt(below.get(), above.get());
            if (upper < 0) return nullptr;
            return PyLong_FromLong(upper ? level + 1 : level);
        }
        if (level == 1 && is_own_ladder(module, fn.get()) &&
            refuse_endless_walk(amount, base_unit, low.get()))
            return nullptr;
    }
}

}  // namespace qd
