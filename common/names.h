// Name look-up as Python code does it: the module namespace at the moment
// of use, then the built-ins. A failing dictionary look-up (a MemoryError,
// a key whose comparison raises) propagates as it is; only a name that is
// truly unbound becomes NameError.
#pragma once

#include "ref.h"

namespace py {

// The value bound to `name` (a str) in the module namespace, else the
// built-in of that name, else NameError("name 'x' is not defined").
Ref global(PyObject* module, PyObject* name);

// The interpreter's built-in of that name (round, print, open, ...).
Ref builtin(PyObject* name);

// The same, for names used off the hot paths.
Ref global(PyObject* module, const char* name);
Ref builtin(const char* name);

}  // namespace py
