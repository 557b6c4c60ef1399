// Python-level operations used by the engine, each with the interpreter's
// own semantics: name look-up through the module namespace, arithmetic,
// comparisons and round(x, 2). All return an empty Ref / -1 on error.
#pragma once

#include "pyref.h"

namespace qd {

// The value bound to `name` in the module namespace at this moment, else the
// built-in of that name, else NameError("name 'x' is not defined").
Ref global(PyObject* module, const char* name);

// The interpreter's built-in of that name (round, print, min, max, int, ...).
Ref builtin(const char* name);

// getattr(global(module, modname), attrname): e.g. random.shuffle, os.stat.
Ref module_attr(PyObject* module, const char* modname, const char* attrname);

// The interpreter's round(x, 2).
Ref round2(PyObject* x);

// print(text) with the built-in print.
bool print_line(const char* text);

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
    PyObject* r = PyObject_RichCompare(a, b, op);
    if (!r) return -1;
    int t = PyObject_IsTrue(r);
    Py_DECREF(r);
    return t;
}
inline int lt(PyObject* a, PyObject* b) { return cmp(a, b, Py_LT); }
inline int le(PyObject* a, PyObject* b) { return cmp(a, b, Py_LE); }
inline int gt(PyObject* a, PyObject* b) { return cmp(a, b, Py_GT); }
inline int ge(PyObject* a, PyObject* b) { return cmp(a, b, Py_GE); }
inline int eq(PyObject* a, PyObject* b) { return cmp(a, b, Py_EQ); }
inline int ne(PyObject* a, PyObject* b) { return cmp(a, b, Py_NE); }

// Truth of any object, as `if v:` tests it.
inline int truth(PyObject* v) { return PyObject_IsTrue(v); }

}  // namespace qd
