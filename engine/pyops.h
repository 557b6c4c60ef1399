// Python-level operations used by the engine, each with the interpreter's
// own semantics: name look-up through the module namespace, arithmetic,
// comparisons and round(x, 2). All return an empty Ref / -1 on error.
#pragma once

#include <chrono>

#include "common/args.h"
#include "common/names.h"
#include "common/ref.h"
#include "state.h"

namespace qd {

using py::attr;
using py::call;
using py::from_double;
using py::from_long;
using py::from_str;
using py::Ref;

// The value bound to the name in the module namespace at this moment, else
// the built-in of that name, else NameError("name 'x' is not defined").
// A look-up is kept in the module state until the namespace or the
// built-ins dict changes (common/lookup_cache.h), so it costs a compare
// while nothing was rebound.
Ref global(PyObject* m, Name id);

// The interpreter's built-in of that name (round, print, min, max, int, ...),
// kept the same way.
Ref builtin(PyObject* m, Name id);

// getattr(obj, name).
inline Ref attr(PyObject* m, PyObject* obj, Name id) { return py::attr(obj, name(m, id)); }

// getattr(global(m, modname), attrname): e.g. random.shuffle, os.stat.
Ref module_attr(PyObject* m, Name modname, Name attrname);

// The interpreter's round(x, 2), with `round` looked up now and called
// (round2.h's round2 is the same rounding of a double, computed natively).
Ref round2_now(PyObject* m, PyObject* x);

// Whether fn is the interpreter's own built-in round.
inline bool is_interpreters_round(PyObject* m, PyObject* fn) {
    const PyCFunction own = state(m).round_impl;
    return own && PyCFunction_Check(fn) && PyCFunction_GET_FUNCTION(fn) == own;
}

// round(x, 2) for the many roundings of one call, `round` looked up once
// when it is made (check ok()). When that `round` is the interpreter's own
// and x an exact float, the result is computed here, bit for bit what
// float.__round__ gives, without the interpreter's decimal conversion.
class Round2 {
public:
    explicit Round2(PyObject* m);
    bool ok() const { return static_cast<bool>(fn_); }
    // True when round(x, 2) of an exact float or int is computed here, so
    // that the result depends on the value alone.
    bool interpreters() const { return interpreters_; }
    Ref operator()(PyObject* x) const;

private:
    PyObject* m_;
    Ref fn_;
    bool interpreters_ = false;
};

// obj.<name>(args...), found as `obj.name(...)` finds it in Python code:
// the attribute looked up now, with no bound method made where the
// attribute is a function of the type.
template <class... A>
Ref call_method(PyObject* m, PyObject* obj, Name id, A... args) {
    PyObject* argv[] = {obj, args...};
    return Ref::steal(PyObject_VectorcallMethod(
        name(m, id), argv, (1 + sizeof...(A)) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// When a long computation that holds the GIL and runs no Python code of
// its own should let the interpreter's other threads run: due() is true
// once twice the interpreter's switch interval has passed since the clock
// was made or last due. A thread that waits for the GIL asks for it after
// one switch interval, and a release after that request hands it over; a
// release before it only wakes the waiter, which finds the GIL taken again
// and starts its wait anew. At twice the interval each request falls
// between two releases.
class ThreadTurnClock {
public:
    ThreadTurnClock();
    bool due();

private:
    using Clock = std::chrono::steady_clock;
    Clock::duration interval_;
    Clock::time_point next_;
};

// Releases the GIL and takes it back: the other threads' turn.
inline void let_other_threads_run() {
    Py_BEGIN_ALLOW_THREADS
    Py_END_ALLOW_THREADS
}

// Call once per step of such a computation: lets the other threads run
// whenever their turn is due.
class LetThreadsRun {
public:
    void operator()() {
        if (clock_.due()) let_other_threads_run();
    }

private:
    ThreadTurnClock clock_;
};

// A call made for its effect, its result dropped: 0, or -1 when it failed
// (an exception is set).
inline int status_of(const Ref& result) { return result ? 0 : -1; }

// print(text) with the built-in print.
int print_line(PyObject* m, const char* text);

inline Ref add(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Add(a, b)); }
inline Ref sub(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Subtract(a, b)); }
inline Ref mul(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Multiply(a, b)); }
inline Ref truediv(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_TrueDivide(a, b)); }
inline Ref rem(PyObject* a, PyObject* b) { return Ref::steal(PyNumber_Remainder(a, b)); }

// `a <op> b` as an if-statement tests it: the comparison's result object
// tested for truth. 1 true, 0 false, -1 error. (Unlike
// PyObject_RichCompareBool there is no identity shortcut, so a NaN compares
// unequal to itself, as in Python source; membership tests are the one place
// where Python itself takes that shortcut.)
inline int cmp(PyObject* a, PyObject* b, int op) {
    Ref r = Ref::steal(PyObject_RichCompare(a, b, op));
    if (!r) return -1;
    return py::checked_status(PyObject_IsTrue(r.get()));
}
// The value of an exact float, or of an exact int below 2**53 in
// magnitude (which a double holds exactly, so that comparing the doubles is
// Python's exact comparison of int and float); false for anything else.
inline bool exact_double(PyObject* v, double* out) {
    if (PyFloat_CheckExact(v)) {
        *out = PyFloat_AS_DOUBLE(v);
        return true;
    }
    if (!PyLong_CheckExact(v)) return false;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
    constexpr long long kExact = 1LL << 53;
    if (overflow || n >= kExact || n <= -kExact) return false;
    *out = static_cast<double>(n);
    return true;
}

// `a <op> b` where both are exact floats or small exact ints, as the
// interpreter's comparison gives it (NaN unequal to everything); else cmp().
inline int cmp_num(PyObject* a, PyObject* b, int op) {
    double x, y;
    if ((PyFloat_CheckExact(a) || PyFloat_CheckExact(b)) && exact_double(a, &x) &&
        exact_double(b, &y)) {
        switch (op) {
        case Py_LT:
            return x < y;
        case Py_LE:
            return x <= y;
        case Py_GT:
            return x > y;
        case Py_GE:
            return x >= y;
        case Py_EQ:
            return x == y;
        default:
            return x != y;
        }
    }
    return cmp(a, b, op);
}

// a - b, computed here for two exact floats (one IEEE subtraction, as
// float.__sub__ does).
inline Ref sub_num(PyObject* a, PyObject* b) {
    if (PyFloat_CheckExact(a) && PyFloat_CheckExact(b))
        return Ref::steal(PyFloat_FromDouble(PyFloat_AS_DOUBLE(a) - PyFloat_AS_DOUBLE(b)));
    return Ref::steal(PyNumber_Subtract(a, b));
}

inline int lt(PyObject* a, PyObject* b) { return cmp(a, b, Py_LT); }
inline int le(PyObject* a, PyObject* b) { return cmp(a, b, Py_LE); }
inline int gt(PyObject* a, PyObject* b) { return cmp(a, b, Py_GT); }
inline int ge(PyObject* a, PyObject* b) { return cmp(a, b, Py_GE); }
inline int eq(PyObject* a, PyObject* b) { return cmp(a, b, Py_EQ); }
inline int ne(PyObject* a, PyObject* b) { return cmp(a, b, Py_NE); }

// Truth of any object, as `if v:` tests it.
inline int truth(PyObject* v) { return py::checked_status(PyObject_IsTrue(v)); }

}  // namespace qd
