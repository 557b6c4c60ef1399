#include "pyops.h"

#include "common/compat.h"
#include "round2.h"

namespace qd {

Ref module_attr(PyObject* m, Name modname, Name attrname) {
    Ref mod = global(m, modname);
    if (!mod) return Ref();
    return attr(m, mod.get(), attrname);
}

namespace {

// round(x, 2) with a `round` the caller looked up.
Ref round2_with(PyObject* m, PyObject* round_fn, PyObject* x) {
    // An exact int rounds to itself: round(int, 2) returns the same value.
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    return call(round_fn, x, state(m).two);
}

}  // namespace

Ref round2_now(PyObject* m, PyObject* x) {
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    Ref fn = builtin(m, Name::builtin_round);
    if (!fn) return Ref();
    return round2_with(m, fn.get(), x);
}

Round2::Round2(PyObject* m) : m_(m), fn_(builtin(m, Name::builtin_round)) {
    const PyCFunction own = state(m).round_impl;
    interpreters_ = fn_ && own && PyCFunction_Check(fn_.get()) &&
                    PyCFunction_GET_FUNCTION(fn_.get()) == own;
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
