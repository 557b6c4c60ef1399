// Argument binding with the rules and messages of an ordinary Python
// function without defaults, def f(a, b) or def f(a, b, c), so that the host
// sees the same TypeError whether it calls this module or a Python one.
#pragma once

#include "ref.h"

namespace inst {

struct Signature {
    const char* name;           // function name, as shown in error messages
    const char* const* params;  // parameter names, in order
    int count;                  // number of parameters
};

// Binds a METH_FASTCALL | METH_KEYWORDS call onto out[0..count-1] (borrowed
// references). Returns false with TypeError set, checking in the order of
// CPython's own frame set-up: keywords first (unexpected, given twice), then
// surplus positionals, then missing ones.
bool bind_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, PyObject** out);

}  // namespace inst
