#include "pyops.h"

namespace qd {

Ref global(PyObject* module, const char* name) {
    PyObject* dict = PyModule_GetDict(module);  // borrowed
    PyObject* v = PyDict_GetItemString(dict, name);
    if (v) return Ref::borrow(v);
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (builtins) {
        v = PyDict_GetItemString(builtins, name);
        if (v) return Ref::borrow(v);
    }
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    return Ref();
}

Ref builtin(const char* name) {
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    PyObject* v = builtins ? PyDict_GetItemString(builtins, name) : nullptr;
    if (v) return Ref::borrow(v);
    // The builtins of the running frame may be a stripped dict; fall back
    // to the builtins module itself.
    Ref mod = Ref::steal(PyImport_ImportModule("builtins"));
    if (!mod) return Ref();
    return attr(mod.get(), name);
}

Ref module_attr(PyObject* module, const char* modname, const char* attrname) {
    Ref mod = global(module, modname);
    if (!mod) return Ref();
    return attr(mod.get(), attrname);
}

Ref round2(PyObject* x) {
    // An exact int rounds to itself: round(int, 2) returns the same value.
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    static PyObject* two = nullptr;
    if (!two) two = PyLong_FromLong(2);  // immortal small int
    Ref fn = builtin("round");
    if (!fn) return Ref();
    return Ref::steal(call(fn.get(), x, two));
}

bool print_line(const char* text) {
    Ref fn = builtin("print");
    if (!fn) return false;
    Ref s = from_str(text);
    if (!s) return false;
    Ref r = Ref::steal(call(fn.get(), s.get()));
    return static_cast<bool>(r);
}

}  // namespace qd
