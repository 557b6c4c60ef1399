// The owned descriptor and the errors that name a path.
#include "fd.h"

#include <errno.h>

#ifdef _WIN32
#include <io.h>
#else
#include <unistd.h>
#endif

#include "ref.h"

namespace py {

void Fd::reset(int fd) {
#ifdef _WIN32
    if (fd_ >= 0) _close(fd_);
#else
    if (fd_ >= 0) close(fd_);
#endif
    // Ownership of fd passes to this object; the default of -1 leaves it holding nothing.
    fd_ = fd;
}

int raise_errno(int err, PyObject* shown) {
    // The call below builds the exception from errno, so err has to be stored immediately before
    // it.
    errno = err;
    PyErr_SetFromErrnoWithFilenameObject(PyExc_OSError, shown);
    return -1;
}

int raise_errno(int err, const std::string& path) {
    Ref shown = Ref::steal(PyUnicode_DecodeFSDefaultAndSize(path.data(), path.size()));
    // The decoding error stands in place of the OSError.
    if (!shown) return -1;
    return raise_errno(err, shown.get());
}

}  // namespace py
