// Name look-up, printing and the whole-file text model shared by the
// insertion and block-removal functions.
#pragma once

#include "../common/args.h"
#include "../common/names.h"
#include "../common/ref.h"

namespace inst {

using py::attr;
using py::builtin;
using py::call;
using py::call_method;
using py::global;
using py::Ref;

inline Ref str(const char* s) { return py::from_str(s); }

// print(text) through the built-in print. Returns -1 with the error set.
int print_text(PyObject* text);

// Every line of the file, read in text mode with the default encoding and
// universal newlines; each line keeps its "\n" except an unterminated last
// one. The file is closed on every path.
Ref read_lines(PyObject* file_path);

// Replaces the whole content of the file with the concatenation of lines,
// written in text mode with the default encoding and native line ends.
// The new text goes to a temporary file in the same folder, which then takes
// the original's place in one step, so a failure at any point leaves the
// original byte for byte as it was and no temporary file behind.
int replace_with_lines(PyObject* module, PyObject* file_path, PyObject* lines);

// True every few thousand calls when an interrupt is pending (with the
// KeyboardInterrupt set), so long walks over a file stay interruptible.
int poll_signals(Py_ssize_t i);

}  // namespace inst
