// The failures of the Windows file steps (files_windows.h) raised as the
// interpreter's errors.
#pragma once

#ifdef _WIN32

#include <string>

#include "fs.h"

namespace inst::fs {

// Raises what os functions raise for f, naming `shown` (a path object) or
// `path` (UTF-8): a device as an OSError of its own, a Windows error code
// with its winerror, else the C runtime's errno. Returns -1.
int raise_failure(const win::Failure& f, PyObject* shown);
int raise_failure(const win::Failure& f, const std::string& path);

}  // namespace inst::fs

#endif  // _WIN32
