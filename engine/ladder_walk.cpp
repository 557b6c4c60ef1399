// The walk of nearest_level: from level 1 upward, the first level whose
// window [stake(level), stake(level + 1)] holds the amount; then the nearer
// of its two stakes, a tie going to the lower level.
//
// With the module's own ladder the walk is refused, with a ValueError that
// names the input, where it can never find a window; everywhere else it
// walks as written, looking for signals and letting other threads run at
// every level, so a walk over huge amounts or a substitute ladder can
// always be interrupted.
#include <cmath>

#include "common/pyfunc.h"
#include "functions.h"
#include "ladder.h"
#include "ladder_walk.h"
#include "progression.h"

namespace qd {

namespace {

// bet_amount_per_level(level, base_unit), looked up in the namespace now.
// The module's own function is run here, without a call through the
// interpreter.
Ref stake_at(PyObject* m, long level, PyObject* base_unit) {
    Ref fn = global(m, Name::bet_amount_per_level);
    if (!fn) return Ref();
    if (py::is_own_function(fn.get(), m, bet_amount_per_level))
        return stake_for_level(m, level, base_unit);
    Ref lv = from_long(level);
    if (!lv) return Ref();
    return call(fn.get(), lv.get(), base_unit);
}

bool is_own_ladder(PyObject* module) {
    Ref fn = global(module, Name::bet_amount_per_level);
    if (!fn) {
        PyErr_Clear();  // the walk's next look-up raises it in its place
        return false;
    }
    return py::is_own_function(fn.get(), module, bet_amount_per_level);
}

// Whether some stake of a float base unit is infinite, so that an infinite
// amount finds its window below it. The ladder's units are ints; the
// largest that still converts to float is 6 * 2 ** e for the largest e
// with a finite double, and no stake is larger.
bool some_stake_infinite(double unit) {
    const double factor = progression::kLadderDoublingFactor;
    int e = 0;
    while (std::isfinite(std::ldexp(factor, e + 1))) ++e;
    return std::isinf(std::ldexp(factor, e) * unit);
}

// -1 with the exception set where the walk could never find a window (or
// a test failed), 0 where it walks on; looked at only once level 1 has
// none, so every answer the walk can give is still given by the walk.
int refuse_endless_walk(PyObject* amount, PyObject* base_unit, PyObject* first_stake) {
    int t = ne(amount, amount);
    if (t < 0) return -1;
    if (t) {
        PyErr_Format(PyExc_ValueError, "nearest_level(): bet_amount %R is not a number", amount);
        return -1;
    }
    if ((t = ne(base_unit, base_unit)) < 0) return -1;
    if (t) {
        PyErr_Format(PyExc_ValueError, "nearest_level(): base_unit %R is not a number", base_unit);
        return -1;
    }
    Ref zero = from_long(0);
    if (!zero || (t = le(base_unit, zero.get())) < 0) return -1;
    if (t) {
        PyErr_Format(PyExc_ValueError, "nearest_level(): base_unit %R must be greater than 0",
                     base_unit);
        return -1;
    }
    if ((t = lt(amount, first_stake)) < 0) return -1;
    if (t) {
        PyErr_Format(PyExc_ValueError,
                     "nearest_level(): bet_amount %R is below the first stake %R of the "
                     "ladder for base_unit %R",
                     amount, first_stake, base_unit);
        return -1;
    }
    Ref inf = from_double(HUGE_VAL);
    if (!inf || (t = eq(amount, inf.get())) < 0) return -1;
    if (t && !(PyFloat_Check(base_unit) && some_stake_infinite(PyFloat_AS_DOUBLE(base_unit)))) {
        PyErr_Format(PyExc_ValueError,
                     "nearest_level(): bet_amount %R is above every stake of the ladder for "
                     "base_unit %R",
                     amount, base_unit);
        return -1;
    }
    return 0;
}

// The nearer stake of the window of `level`, both computed again; an
// amount exactly halfway goes to the lower level.
PyObject* nearer_of(PyObject* m, long level, PyObject* amount, PyObject* base_unit) {
    Ref low = stake_at(m, level, base_unit);
    if (!low) return nullptr;
    Ref below = sub_num(amount, low.get());
    if (!below) return nullptr;
    Ref high = stake_at(m, level + 1, base_unit);
    if (!high) return nullptr;
    Ref above = sub_num(high.get(), amount);
    if (!above) return nullptr;
    int upper = cmp_num(below.get(), above.get(), Py_GT);
    if (upper < 0) return nullptr;
    return PyLong_FromLong(upper ? level + 1 : level);
}

}  // namespace

PyObject* walk_to_nearest_level(PyObject* m, PyObject* amount, PyObject* base_unit) {
    LetThreadsRun let_threads_run;
    for (long level = 1;; ++level) {
        if (PyErr_CheckSignals() < 0) return nullptr;
        let_threads_run();
        Ref low = stake_at(m, level, base_unit);
        if (!low) return nullptr;
        int in_window = cmp_num(low.get(), amount, Py_LE);
        if (in_window > 0) {
            // The second stake only when the first test holds.
            Ref high = stake_at(m, level + 1, base_unit);
            if (!high) return nullptr;
            in_window = cmp_num(amount, high.get(), Py_LE);
        }
        if (in_window < 0) return nullptr;
        if (in_window) return nearer_of(m, level, amount, base_unit);
        if (level == 1 && is_own_ladder(m) && refuse_endless_walk(amount, base_unit, low.get()) < 0)
            return nullptr;
    }
}

// The entry: nearest_level(amount, base_unit), the walk above the ladder.
PyObject* nearest_level(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames) {
    auto a = py::bind(signature::nearest_level, args, nargs, kwnames);
    if (!a) return nullptr;
    return walk_to_nearest_level(module, a[0], a[1]);
}

}  // namespace qd
