// The built-in functions of the project's modules: the entry of a method
// table, and the test that a name is bound to one of them.
#pragma once

#include "check.h"

namespace py {

// A method table stores every entry as PyCFunction; going through a
// generic function pointer type keeps -Wcast-function-type quiet about it.
template <class F>
PyCFunction as_cfunction(F* fn) {
    return reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)(void)>(fn));
}

// Whether fn is the module's own built-in function made from `impl`: a
// built-in function object, bound to this module object, running `impl`.
// Runs no Python code and sets no exception.
template <class F>
bool is_own_function(PyObject* fn, PyObject* module, F* impl) {
    return PyCFunction_CheckExact(fn) && PyCFunction_GET_SELF(fn) == module &&
           PyCFunction_GET_FUNCTION(fn) == as_cfunction(impl);
}

}  // namespace py
