/*
 * Maps the arguments of one call onto an array of slots, one per parameter, with the keyword-only
 * ones at the end. bind_args empties the slots, fills them from the positionals and then from the
 * keywords, and only after that looks for surplus and missing arguments, calling the two helpers
 * that word those errors. A null slot is the one mark of an argument not given, and the duplicate
 * check and the list of missing names both rely on it. The slots take no references of their own.
 */
#include "args.h"

#include <string>

namespace py {

namespace {

// As CPython words it: "takes 2 positional arguments but 3 were given",
// with "(and 1 keyword-only argument)" when keyword-only ones were given too.
void too_many_positional(const char* fname, std::size_t count, Py_ssize_t given,
                         Py_ssize_t keywords) {
    if (keywords == 0) {
        PyErr_Format(PyExc_TypeError, "%s() takes %zu positional argument%s but %zd %s given",
                     fname, count, count == 1 ? "" : "s", given, given == 1 ? "was" : "were");
        return;
    }
    PyErr_Format(PyExc_TypeError,
                 "%s() takes %zu positional argument%s but %zd positional argument%s "
                 "(and %zd keyword-only argument%s) were given",
                 fname, count, count == 1 ? "" : "s", given, given == 1 ? "" : "s", keywords,
                 keywords == 1 ? "" : "s");
}

// Names are listed as CPython lists them: 'a' / 'a' and 'b' / 'a', 'b', and 'c'.
void missing_arguments(const char* fname, const char* const* params, std::size_t count,
                       PyObject* const* out) {
    std::size_t n = 0;
    // The total is needed before any name is written, since it picks the separators: with n == 3,
    // the names at k = 1 and k = 2 get ", " and ", and ".
    for (std::size_t i = 0; i < count; ++i) n += out[i] == nullptr;
    std::string names;
    std::size_t k = 0;
    for (std::size_t i = 0; i < count; ++i) {
        if (out[i]) continue;
        if (k > 0) names += (n == 2) ? " and " : (k == n - 1 ? ", and " : ", ");
        names += '\'';
        names += params[i];
        names += '\'';
        ++k;
    }
    PyErr_Format(PyExc_TypeError, "%s() missing %zu required positional argument%s: %s", fname, n,
                 n == 1 ? "" : "s", names.c_str());
}

// The index of the name `key` in names[0..count-1], or -1.
Py_ssize_t index_of(PyObject* key, const char* const* names, std::size_t count) {
    for (std::size_t i = 0; i < count; ++i)
        if (PyUnicode_CompareWithASCIIString(key, names[i]) == 0) return static_cast<Py_ssize_t>(i);
    return -1;
}

// The parameter slot a keyword names (the keyword-only ones after the
// others), or -1.
Py_ssize_t slot_of(PyObject* key, const ParamNames& names) {
    const Py_ssize_t slot = index_of(key, names.params, names.count);
    if (slot >= 0 || names.optional == 0) return slot;
    const Py_ssize_t keyword = index_of(key, names.keyword_only, names.optional);
    // Keyword-only slots start after the others: with count 2, the first keyword-only name is slot
    // 2.
    return keyword < 0 ? -1 : static_cast<Py_ssize_t>(names.count) + keyword;
}

}  // namespace

int bind_args(const char* fname, const ParamNames& names, PyObject* const* args, Py_ssize_t nargs,
              PyObject* kwnames, PyObject** out) {
    const std::size_t count = names.count;
    const Py_ssize_t npar = static_cast<Py_ssize_t>(count);
    for (std::size_t i = 0; i < count + names.optional; ++i) out[i] = nullptr;
    // Stopping at npar keeps surplus positionals out of the keyword-only slots; they are reported
    // further down, once the keywords have been checked.
    for (Py_ssize_t i = 0; i < nargs && i < npar; ++i) out[i] = args[i];

    Py_ssize_t nkw = kwnames ? PyTuple_GET_SIZE(kwnames) : 0, keyword_only = 0;
    for (Py_ssize_t k = 0; k < nkw; ++k) {
        PyObject* key = PyTuple_GET_ITEM(kwnames, k);
        Py_ssize_t slot = slot_of(key, names);
        if (slot < 0) {
            PyErr_Format(PyExc_TypeError, "%s() got an unexpected keyword argument '%S'", fname,
                         key);
            return -1;
        }
        // The slot may have been filled by a positional or by an earlier keyword.
        if (out[slot]) {
            PyErr_Format(PyExc_TypeError, "%s() got multiple values for argument '%S'", fname, key);
            return -1;
        }
        // Keyword values follow the positionals in args: with nargs 1, the first keyword's value
        // is args[1].
        out[slot] = args[nargs + k];
        keyword_only += slot >= npar;
    }

    if (nargs > npar) {
        too_many_positional(fname, count, nargs, keyword_only);
        return -1;
    }
    // Runs over the required parameters only, so a keyword-only slot may stay null on success.
    for (std::size_t i = 0; i < count; ++i) {
        if (!out[i]) {
            missing_arguments(fname, names.params, count, out);
            return -1;
        }
    }
    return 0;
}

}  // namespace py
