// Argument binding with the rules and messages of an ordinary Python
// function without defaults: def f(a, b, c).
#pragma once

#include "pyref.h"

namespace qd {

// The parameter list of one module function.
struct Signature {
    const char* name;          // function name, as shown in error messages
    const char* const* params; // parameter names, in order
    int count;                 // number of parameters
};

// Binds a METH_FASTCALL | METH_KEYWORDS call onto out[0..count-1]
// (borrowed references). Returns false with TypeError set, as CPython's own
// frame set-up does: keywords first (unexpected, twice given), then surplus
// positionals, then missing ones.
bool bind_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, PyObject** out);

}  // namespace qd
