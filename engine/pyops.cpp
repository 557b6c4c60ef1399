#include "pyops.h"

namespace qd {

Ref module_attr(PyObject* m, Name modname, Name attrname) {
    Ref mod = global(m, modname);
    if (!mod) return Ref();
    return attr(m, mod.get(), attrname);
}

Ref round2_with(PyObject* m, PyObject* round_fn, PyObject* x) {
    // An exact int rounds to itself: round(int, 2) returns the same value.
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    return call(round_fn, x, state(m).two);
}

Ref round2(PyObject* m, PyObject* x) {
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    Ref fn = builtin(m, Name::builtin_round);
    if (!fn) return Ref();
    return round2_with(m, fn.get(), x);
}

bool print_line(PyObject* m, const char* text) {
    Ref fn = builtin(m, Name::builtin_print);
    if (!fn) return false;
    Ref s = from_str(text);
    if (!s) return false;
    return static_cast<bool>(call(fn.get(), s.get()));
}

}  // namespace qd
