/*
 * Turns a vectorcall argument array into one borrowed pointer per parameter slot. A null slot
 * means "not yet given", and the duplicate and missing checks both rely on that. Positionals fill
 * slots by index, then keywords fill them by name, and the first failed check sets TypeError and
 * ends the binding.
 */
#include "args.h"

#include <string>

namespace py {

namespace {

void too_many_positional(const char* fname, std::size_t count, Py_ssize_t given) {
    PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd %s given",
                 fname, count, count == 1 ? "" : "s", given, given == 1 ? "was" : "were");
}

// Names are listed as CPython lists them: 'a' / 'a' and 'b' / 'a', 'b', and 'c'.
void missing_arguments(const char* fname, const char* const* params, std::size_t count,
                       PyObject* const* out) {
    // Counted before any name is written, since the separators and the plural depend on the total.
    std::size_t n = 0;
    for (std::size_t i = 0; i < count; ++i) n += out[i] == nullptr;
    std::string names;
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (out[i]) continue;
        // With three missing, k = 1 gives ", " and k = 2 gives ", and "; with two, k = 1 gives "
        // and ".
        if (k > 0) names += (n == 2) ? " and " : (k == n - 1 ? ", and " : ", ");
        names += '\'';
        names += params[i];
        names += '\'';
        ++k;
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s",
                 fname, n, n == 1 ? "" : "s", names.c_str());
}

// The parameter slot a keyword names, or -1.
Py_ssize_t slot_of(PyObject* key, const char* const* params, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (PyUnicode_CompareWithASCIIString(key, params[i]) == 0)
            return static_cast<Py_ssize_t>(i);
    return -1;
}

}  // namespace

int bind_args(const char* fname, const char* const* params, std::size_t count,
              PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
              PyObject** out) {
    const Py_ssize_t npar = static_cast<Py_ssize_t>(count);
    for (std::size_t i = 0; i < count; ++i) out[i] = nullptr;
    // Stops at npar so surplus positionals cannot write past out; they are reported only after the
    // keywords.
    for (Py_ssize_t i = 0; i < nargs && i < npar; ++i) out[i] = args[i];

    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t slot = slot_of(key, params, count);
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'",
                         fname, key);
            return -1;
        }
        // Filled already by a positional or an earlier keyword.
        if (out[slot]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%S'",
                         fname, key);
            return -1;
        }
        // Keyword values follow the positionals: with nargs = 2, the first keyword's value is
        // args[2].
        out[slot] = args[nargs + k];
    }

    if (nargs > npar) {
        too_many_positional(fname, count, nargs);
        return -1;
    }
    for (std::size_t i = 0; i < count; ++i) {
        if (!out[i]) {
            missing_arguments(fname, params, count, out);
            return -1;
        }
    }
    return 0;
}

}  // namespace py
