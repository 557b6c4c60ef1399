// The error invariant of the C API: a call that fails returns null (or -1)
// with an exception set, and a call that succeeds leaves none set. Debug
// builds assert it wherever a result is taken, as CPython's own modules do;
// release builds compile the checks away.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <cassert>

namespace py {

// For results that are pointers: null exactly when an exception is set.
inline void assert_result([[maybe_unused]] const void* result) {
    assert((result == nullptr) == (PyErr_Occurred() != nullptr));
}

// For status results: negative exactly when an exception is set.
inline int checked_status(int status) {
    assert((status < 0) == (PyErr_Occurred() != nullptr));
    return status;
}

}  // namespace py
