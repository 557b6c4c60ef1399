// The module functions of Add_strategy_Quadrill (METH_FASTCALL | METH_KEYWORDS;
// self is the module).
#pragma once

#include "textfile.h"

namespace inst {

// Only the first line containing target_line gets the code, which joins that line once its
// trailing newlines are stripped.
PyObject* add_code_after_line(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames);
PyObject* add_code_after_two_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                   PyObject* kwnames);
PyObject* add_code_after_three_lines(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames);
PyObject* delete_blocks_from_html_file(PyObject* module, PyObject* const* args,
                                       Py_ssize_t nargs, PyObject* kwnames);
PyObject* delete_blocks_from_js_file(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames);

}  // namespace inst
