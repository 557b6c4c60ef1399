#include "names.h"

namespace py {

namespace {

// dict[name] as a new reference; an empty Ref with no exception set when
// the name is missing.
Ref lookup(PyObject* dict, PyObject* name) {
    PyObject* v = PyDict_GetItemWithError(dict, name);  // borrowed
    return Ref::borrow(v);
}

// The builtins of the running frame (the interpreter's own when no Python
// frame is running).
PyObject* frame_builtins() { return PyEval_GetBuiltins(); }  // borrowed

}  // namespace

Ref global(PyObject* module, PyObject* name) {
    PyObject* dict = PyModule_GetDict(module);  // borrowed, never null for a module
    Ref v = lookup(dict, name);
    if (v || PyErr_Occurred()) return v;
    if (PyObject* b = frame_builtins()) {
        v = lookup(b, name);
        if (v || PyErr_Occurred()) return v;
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", name);
    return Ref();
}

Ref builtin(PyObject* name) {
    if (PyObject* b = frame_builtins()) {
        Ref v = lookup(b, name);
        if (v || PyErr_Occurred()) return v;
    }
    // The running frame may carry a stripped built-ins dict; the built-ins
    // module itself still has every name.
    Ref mod = Ref::steal(PyImport_ImportModule("builtins"));
    if (!mod) return Ref();
    return attr(mod.get(), name);
}

Ref global(PyObject* module, const char* name) {
    Ref key = Ref::steal(PyUnicode_InternFromString(name));
    if (!key) return Ref();
    return global(module, key.get());
}

Ref builtin(const char* name) {
    Ref key = Ref::steal(PyUnicode_InternFromString(name));
    if (!key) return Ref();
    return builtin(key.get());
}

}  // namespace py
