// The parts of the file-system steps that every system shares: the owned
// descriptor and the errors that name a path.
#include <errno.h>

#ifdef _WIN32
#include <io.h>
#define close _close
#else
#include <unistd.h>
#endif

#include "common/ref.h"
#include "fsys.h"

namespace inst::fs {

void Fd::reset(int fd) {
    if (fd_ >= 0) close(fd_);
    fd_ = fd;
}

int raise_errno(int err, PyObject* shown) {
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, shown);
    return -1;
}

int raise_errno(int err, const std::string& path) {
    py::Ref shown = py::Ref::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), path.size()));
    if (!shown) return -1;
    return raise_errno(err, shown.get());
}

}  // namespace inst::fs
