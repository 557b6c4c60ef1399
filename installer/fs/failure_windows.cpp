// The Windows file steps' failures as the interpreter's errors.
#ifdef _WIN32

#include "failure_windows.h"

#include "common/ref.h"

namespace inst::fs {

int raise_failure(const win::Failure& f, PyObject* shown) {
    if (f.device) {
        PyErr_Format(PyExc_OSError, "%R is a device, not a regular file; it was left alone", shown);
        return -1;
    }
    if (f.winerror != 0) {
        PyErr_SetExcFromWindowsErrWithFilenameObject(PyExc_OSError, static_cast<int>(f.winerror),
                                                     shown);
        return -1;
    }
    return raise_errno(f.err, shown);
}

int raise_failure(const win::Failure& f, const std::string& path) {
    py::Ref shown = py::Ref::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), path.size()));
    if (!shown) return -1;
    return raise_failure(f, shown.get());
}

}  // namespace inst::fs

#endif  // _WIN32
