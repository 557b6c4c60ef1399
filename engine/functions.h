// The eight functions of the Quadrill module, each declared once, in one
// row of QD_FUNCTIONS:
//
//     X(name, kind, parameters, doc)
//
// `one`: one argument, taken by position only (METH_O); `fast`: bound like
// def name(a, b, c), by position or keyword (METH_FASTCALL | METH_KEYWORDS,
// through the binder of common/args.h). The implementation is qd::name, a
// built-in function whose `self` is the module object, so that every name
// is looked up in the module namespace at the moment of use.
//
// From the rows come the declarations and the binder's signatures below
// (qd::signature::name), the method table (module.cpp) and the names
// table's entries of the functions (state.h); tests/test_stubs.py reads the
// rows too, against the stubs and the module.
#pragma once

#include <Python.h>

#include "common/args.h"

#define QD_FUNCTIONS(X)                                                                        \
    X(read_data_from_file, one, ("file_path"), nullptr)                                        \
    X(process_pause_mins, one, ("data"), nullptr)                                              \
    X(bet_amount_per_level, fast, ("level", "base_unit"), nullptr)                             \
    X(nearest_level, fast, ("bet_amount", "base_unit"), nullptr)                               \
    X(Quadrill_Strategy, fast,                                                                 \
      ("casino", "table", "currency", "base_unit", "initial_balance", "goal", "max_loss",      \
       "number", "to_addr", "version", "liveStats"),                                           \
      nullptr)                                                                                 \
    X(Quadrill_Simulator, fast, ("base_unit", "initial_balance", "goal", "max_loss"), nullptr) \
    X(Quadrill_Percentage, fast,                                                               \
      ("base_unit", "initial_balance", "goal", "max_loss", "username", "already_checked"),     \
      nullptr)                                                                                 \
    X(Quadrill_Optimal_Base_Unit, fast,                                                        \
      ("casino", "table", "currency", "initial_balance", "goal", "max_loss", "username"), nullptr)

// The method table's flags of each kind.
#define QD_FLAGS_one METH_O
#define QD_FLAGS_fast (METH_FASTCALL | METH_KEYWORDS)

// The rows' entries in the names table (state.h): Name::name, its text.
#define QD_FUNCTION_NAME_ID(name, kind, params, doc) name,
#define QD_FUNCTION_NAME_TEXT(name, kind, params, doc) #name,

namespace qd {

using FastCallFunction = PyObject*(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

#define QD_DECLARE_one(name) PyObject* name(PyObject* module, PyObject* arg);
#define QD_DECLARE_fast(name) FastCallFunction name;
#define QD_DECLARE(name, kind, params, doc) QD_DECLARE_##kind(name)
QD_FUNCTIONS(QD_DECLARE)
#undef QD_DECLARE

// The binder's signature of each `fast` function: py::bind(signature::name, ...).
namespace signature {
#define QD_SIGNATURE_one(name, params)
#define QD_SIGNATURE_fast(name, params)                                      \
    inline constexpr const char* const name##_params[] = {PY_EXPAND params}; \
    inline constexpr py::Signature name(#name, name##_params);
#define QD_SIGNATURE(name, kind, params, doc) QD_SIGNATURE_##kind(name, params)
QD_FUNCTIONS(QD_SIGNATURE)
#undef QD_SIGNATURE
}  // namespace signature

}  // namespace qd
