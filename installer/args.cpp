/*
 * Spreads the arguments of one call over out, one slot per parameter, and words the TypeError when
 * they do not fit. A null slot means "not given yet": the keyword loop relies on it to notice a
 * second value, and the final loop to notice a missing one. The slots are therefore emptied before
 * anything is bound.
 */
#include "args.h"

#include <string>

namespace inst {

namespace {

// Bounds the index array in missing_arguments. A Signature must not have a larger count, since a
// call without arguments records every parameter there.
constexpr int kMaxParams = 8;

void too_many_positional(const Signature& sig, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%s() takes %d positional argument%s but %zd %s given",
                 sig.name, sig.count, sig.count == 1 ? "" : "s", given,
                 given == 1 ? "was" : "were");
}

void missing_arguments(const Signature& sig, PyObject* const* out) {
    // Names are listed as 'a' / 'a' and 'b' / 'a', 'b', and 'c'.
    int missing[kMaxParams];
    int n = 0;
    for (int i = 0; i < sig.count; ++i)
        if (!out[i]) missing[n++] = i;
    std::string names;
    for (int k = 0; k < n; ++k) {
        if (k > 0) names += (n == 2) ? " and " : (k == n - 1 ? ", and " : ", ");
        names += '\'';
        names += sig.params[missing[k]];
        names += '\'';
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %d required positional argument%s: %s",
                 sig.name, n, n == 1 ? "" : "s", names.c_str());
}

}  // namespace

bool bind_args(const Signature& sig, PyObject* const* args, Py_ssize_t nargs,
               PyObject* kwnames, PyObject** out) {
    for (int i = 0; i < sig.count; ++i) out[i] = nullptr;
    // Surplus positionals are left out here and reported only after the keywords: with two
    // parameters and nargs 3, npos is 2.
    Py_ssize_t npos = nargs < sig.count ? nargs : sig.count;
    for (Py_ssize_t i = 0; i < npos; ++i) out[i] = args[i];

    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        int slot = -1;
        for (int i = 0; i < sig.count; ++i) {
            if (PyUnicode_CompareWithASCIIString(key, sig.params[i]) == 0) {
                slot = i;
                break;
            }
        }
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                         sig.name, key);
            return false;
        }
        // The slot may have been filled by position or by an earlier keyword: f(1, a=2) finds
        // out[0] taken.
        if (out[slot]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%S'",
                         sig.name, key);
            return false;
        }
        // Keyword values follow all positionals in args, hence nargs and not npos: for f(1, b=2),
        // nargs is 1 and b is args[1].
        out[slot] = args[nargs + k];
    }

    if (nargs > sig.count) {
        too_many_positional(sig, nargs);
        return false;
    }
    for (int i = 0; i < sig.count; ++i) {
        if (!out[i]) {
            // Scans out again from the start, so one message names every missing parameter.
            missing_arguments(sig, out);
            return false;
        }
    }
    return true;
}

}  // namespace inst
