// The eight functions of the Quadrill module. Each is a built-in function
// whose `self` is the module object, so every name is looked up in the
// module namespace at the moment of use.
#pragma once

#include "pyops.h"

namespace qd {

// One-argument functions (METH_O: positional only).
PyObject* read_data_from_file(PyObject* module, PyObject* file_path);
PyObject* process_pause_mins(PyObject* module, PyObject* data);

// METH_FASTCALL | METH_KEYWORDS functions.
PyObject* bet_amount_per_level(PyObject* module, PyObject* const* args,
                               Py_ssize_t nargs, PyObject* kwnames);
PyObject* nearest_level(PyObject* module, PyObject* const* args,
                        Py_ssize_t nargs, PyObject* kwnames);
PyObject* Quadrill_Strategy(PyObject* module, PyObject* const* args,
                            Py_ssize_t nargs, PyObject* kwnames);
PyObject* Quadrill_Simulator(PyObject* module, PyObject* const* args,
                             Py_ssize_t nargs, PyObject* kwnames);
PyObject* Quadrill_Percentage(PyObject* module, PyObject* const* args,
                              Py_ssize_t nargs, PyObject* kwnames);
PyObject* Quadrill_Optimal_Base_Unit(PyObject* module, PyObject* const* args,
                                     Py_ssize_t nargs, PyObject* kwnames);

}  // namespace qd
