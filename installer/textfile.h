// Name look-up, printing and the text model of a file (lines read from and
// written to an open descriptor) shared by the insertion and block-removal
// functions.
#pragma once

#include "common/args.h"
#include "common/names.h"
#include "common/ref.h"

namespace inst {

using py::attr;
using py::builtin;
using py::call;
using py::call_attr;
using py::global;
using py::Ref;

inline Ref str(const char* s) { return py::from_str(s); }

// print(text) through the built-in print. Returns -1 with the error set.
int print_text(PyObject* text);

// Every line of the open file, read in text mode with the default encoding
// and universal newlines; each line keeps its "\n" except an unterminated
// last one. A byte that the encoding does not define is read as the lone
// surrogate that write_lines writes back as that byte ("surrogateescape"),
// so every byte survives an edit. `encoding` is set to the encoding read
// with, for the write. The descriptor stays open; the file object over it
// is closed on every path.
Ref read_lines(int fd, Ref& encoding);

// Writes the concatenation of lines to the open file, in text mode with
// `encoding` (read_lines's) and native line ends, and flushes it. The
// descriptor stays open.
int write_lines(int fd, PyObject* lines, PyObject* encoding);

// Fails with the UnicodeEncodeError of `encoding` when text, a str, holds a
// character that the encoding cannot write (anything but a str is left to
// the write, which reports it as it does).
int check_writable(PyObject* text, PyObject* encoding);

// True every few thousand calls when an interrupt is pending (with the
// KeyboardInterrupt set), so long walks over a file stay interruptible.
int poll_signals(Py_ssize_t i);

}  // namespace inst
