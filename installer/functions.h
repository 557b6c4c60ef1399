// The five functions of Add_strategy_Quadrill, each declared once, in one
// row of INST_FUNCTIONS:
//
//     X(name, parameters, doc)
//
// Each is bound like def name(a, b, c), by position or keyword
// (METH_FASTCALL | METH_KEYWORDS, through the binder of common/args.h); the
// implementation is inst::name, whose `self` is the module. From the rows
// come the declarations and the binder's signatures below
// (inst::signature::name) and the method table with each docstring's text
// signature (module.cpp); tests/test_stubs.py reads the rows too.
#pragma once

#include <Python.h>

#include "common/args.h"

#define INST_FUNCTIONS(X)                                                                \
    X(add_code_after_line, ("file_path", "code_to_add", "target_line"), "")              \
    X(add_code_after_two_lines, ("file_path", "code_to_add", "target_line"), "")         \
    X(add_code_after_three_lines, ("file_path", "code_to_add", "target_line"), "")       \
    X(delete_blocks_from_html_file, ("file_path", "start_markers"),                      \
      "\n"                                                                               \
      "    Removes all blocks of code in an HTML file starting with any marker in "      \
      "start_markers\n"                                                                  \
      "    until the corresponding closing tag.\n"                                       \
      "    \n"                                                                           \
      "    :param file_path: Path to the HTML file.\n"                                   \
      "    :param start_markers: List of start markers that signify the beginning of a " \
      "block to remove.\n"                                                               \
      "    ")                                                                            \
    X(delete_blocks_from_js_file, ("file_path", "start_markers"),                        \
      "\n"                                                                               \
      "    Removes all blocks of code in a file starting with any marker in "            \
      "start_markers until the next closing brace.\n"                                    \
      "    \n"                                                                           \
      "    :param file_path: Path to the JavaScript file.\n"                             \
      "    :param start_markers: List of start markers that signify the beginning of a " \
      "block to remove.\n"                                                               \
      "    ")

namespace inst {

#define INST_DECLARE(name, params, doc) \
    PyObject* name(PyObject* module, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames);
INST_FUNCTIONS(INST_DECLARE)
#undef INST_DECLARE

// The binder's signature of each function: py::bind(signature::name, ...).
namespace signature {
#define INST_SIGNATURE(name, params, doc)                                    \
    inline constexpr const char* const name##_params[] = {PY_EXPAND params}; \
    inline constexpr py::Signature name(#name, name##_params);
INST_FUNCTIONS(INST_SIGNATURE)
#undef INST_SIGNATURE
}  // namespace signature

}  // namespace inst
