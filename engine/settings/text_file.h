// The settings file read below the interpreter's file objects, where that is
// provably what `os.stat`, `open(path)` and its read() would do: a POSIX
// system whose locale decodes text as UTF-8, a path that is an exact str,
// the interpreter's own os.stat and open. read_data_from_file
// (engine/settings/read.cpp) decides when; Windows always takes the
// interpreter's own way (every function here answers "not known").
#pragma once

#include "common/fd.h"
#include "common/ref.h"

#include <string>

namespace qd {
namespace settings {

// Whether fn is the built-in function `name` of the built-in module
// `module` (posix.stat, _io.open): a C function that Python code cannot
// make.
bool is_builtin_of(PyObject* fn, const char* module, const char* name);

// stat(2) of the exact str `path`, as os.stat makes it (the file system
// encoding, the interpreter released): 1 with *size and *regular, 0 when
// the caller should ask os.stat itself (a path it cannot take, a failing
// stat, which os.stat then reports in its own words; always on Windows).
int stat_file(PyObject* path, long long* size, bool* regular);

// Whether open(path) with no encoding decodes UTF-8: the locale's codeset
// is UTF-8, which the interpreter takes in UTF-8 mode and out of it.
bool decodes_utf8();

// The settings file as open(path) opened it: its descriptor, its size
// when fstat(2) found a regular file (else -1), and what has been read of
// it so far, which nothing can see before read_text.
struct TextFile {
    py::Fd fd;
    long long size = -1;
    std::string bytes;
    std::size_t len = 0;  // bytes read
    int read_err = 0;     // the errno the reading stopped at (EINTR: to go on;
                          // -1: no memory for the bytes)
    bool read_all = false;
};

// f = open(path), for a path that stat_file took, as _io.FileIO opens it
// for reading: the "open" audit event, open(2) with O_RDONLY | O_CLOEXEC,
// a folder refused with IsADirectoryError. 0 with *file, or -1 with the
// exception that open would raise (and nothing left open). The reading
// starts in the same release of the interpreter, unseen.
int open_text(PyObject* path, TextFile* file);

// f.read(): the whole file, decoded as the text file decodes it (UTF-8,
// strict, universal newlines); null with the exception read would raise.
py::Ref read_text(TextFile* file);

// f.close(): 0, or -1 with the OSError that closing the file object would
// raise.
int close_text(TextFile* file);

}  // namespace settings
}  // namespace qd
