// The eight functions of the Quadrill module. Each is a built-in function
// whose `self` is the module object, so every name is looked up in the
// module namespace at the moment of use.
#pragma once

#include "pyops.h"

namespace qd {

// One-argument functions (METH_O: positional only).
PyObject* read_data_from_file(PyObject* module, PyObject* file_path);
PyObject* process_pause_mins(PyObject* module, PyObject* data);

// METH_FASTCALL | METH_KEYWORDS functions, each
// PyObject* f(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
//             PyObject* kwnames).
using FastCallFunction = PyObject*(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);
FastCallFunction bet_amount_per_level;
FastCallFunction nearest_level;
FastCallFunction Quadrill_Strategy;
FastCallFunction Quadrill_Simulator;
FastCallFunction Quadrill_Percentage;
FastCallFunction Quadrill_Optimal_Base_Unit;

}  // namespace qd
