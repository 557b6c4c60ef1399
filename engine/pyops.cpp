#include "pyops.h"

#include "common/compat.h"
#include "round2.h"

namespace qd {

Ref global(PyObject* m, Name id) {
    State& st = state(m);
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed, may be null
    py::CachedLookup& kept = st.globals[static_cast<int>(id)];
    if (PyObject* v = kept.get(builtins)) return Ref::borrow(v);
    PyObject* key = name(m, id);
    PyObject* ns = PyModule_GetDict(m);              // borrowed, never null for a module
    PyObject* v = PyDict_GetItemWithError(ns, key);  // borrowed
    if (v) {
        py::keep_lookup(&kept, st.watcher, v, builtins, ns, nullptr);
        return Ref::borrow(v);
    }
    if (PyErr_Occurred()) return Ref();
    if (builtins) {
        v = PyDict_GetItemWithError(builtins, key);
        if (v) {
            py::keep_lookup(&kept, st.watcher, v, builtins, ns, builtins);
            return Ref::borrow(v);
        }
        if (PyErr_Occurred()) return Ref();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
    return Ref();
}

Ref builtin(PyObject* m, Name id) {
    State& st = state(m);
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed, may be null
    py::CachedLookup& kept = st.builtins[static_cast<int>(id)];
    if (PyObject* v = kept.get(builtins)) return Ref::borrow(v);
    if (builtins) {
        PyObject* v = PyDict_GetItemWithError(builtins, name(m, id));  // borrowed
        if (v) {
            py::keep_lookup(&kept, st.watcher, v, builtins, builtins, nullptr);
            return Ref::borrow(v);
        }
        if (PyErr_Occurred()) return Ref();
    }
    return py::builtin(name(m, id));  // the built-ins module's own, not kept
}

Ref module_attr(PyObject* m, Name modname, Name attrname) {
    Ref mod = global(m, modname);
    if (!mod) return Ref();
    return attr(m, mod.get(), attrname);
}

namespace {

// round(x, 2) with a `round` the caller looked up.
Ref round2_with(PyObject* m, PyObject* round_fn, PyObject* x) {
    // With the interpreter's round an exact int rounds to itself:
    // round(int, 2) returns the same value. Any other `round` is called.
    if (PyLong_CheckExact(x) && is_interpreters_round(m, round_fn)) return Ref::borrow(x);
    return call(round_fn, x, state(m).two);
}

}  // namespace

Ref round2_now(PyObject* m, PyObject* x) {
    Ref fn = builtin(m, Name::builtin_round);
    if (!fn) return Ref();
    // float.__round__ is found on the type, and float's own cannot be
    // replaced: with the interpreter's round it is round2() of the value.
    if (PyFloat_CheckExact(x) && is_interpreters_round(m, fn.get()))
        return Ref::steal(PyFloat_FromDouble(round2(PyFloat_AS_DOUBLE(x))));
    return round2_with(m, fn.get(), x);
}

Round2::Round2(PyObject* m) : m_(m), fn_(builtin(m, Name::builtin_round)) {
    interpreters_ = fn_ && is_interpreters_round(m, fn_.get());
}

Ref Round2::operator()(PyObject* x) const {
    // round(float, 2) looks __round__ up on the type, and float's own
    // cannot be replaced.
    if (interpreters_ && PyFloat_CheckExact(x))
        return Ref::steal(PyFloat_FromDouble(round2(PyFloat_AS_DOUBLE(x))));
    return round2_with(m_, fn_.get(), x);
}

ThreadTurnClock::ThreadTurnClock()
    : interval_(py::compat::switch_interval() * 2 + std::chrono::microseconds(1)),
      next_(Clock::now() + interval_) {}

bool ThreadTurnClock::due() {
    const Clock::time_point now = Clock::now();
    if (now < next_) return false;
    next_ = now + interval_;
    return true;
}

int print_line(PyObject* m, const char* text) {
    Ref fn = builtin(m, Name::builtin_print);
    if (!fn) return -1;
    Ref s = from_str(text);
    if (!s) return -1;
    return status_of(call(fn.get(), s.get()));
}

}  // namespace qd
