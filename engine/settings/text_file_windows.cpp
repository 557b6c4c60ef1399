// On Windows the settings file is always read through the interpreter's own
// os.stat and open (text_file.h): nothing here is ever known.
#ifdef _WIN32

#include "text_file.h"

namespace qd {
namespace settings {

bool is_builtin_of(PyObject*, const char*, const char*) { return false; }

int stat_file(PyObject*, long long*, bool*) { return 0; }

bool decodes_utf8() { return false; }

int open_text(PyObject*, TextFile*) {
    PyErr_SetString(PyExc_SystemError, "the settings file is not read natively on Windows");
    return -1;
}

py::Ref read_text(TextFile*) {
    PyErr_SetString(PyExc_SystemError, "the settings file is not read natively on Windows");
    return py::Ref();
}

int close_text(TextFile*) { return 0; }

}  // namespace settings
}  // namespace qd

#endif  // _WIN32
