// The settings file below the interpreter's file objects on POSIX systems
// (text_file.h).
#ifndef _WIN32

#include "text_file.h"

#include <errno.h>
#include <fcntl.h>
#include <langinfo.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "common/compat.h"
#include "common/fd.h"

namespace qd {
namespace settings {

using py::Ref;

namespace {

// The bytes of a path as os.stat and FileIO pass it to the system: an
// ASCII str is its own bytes in the file system encoding; anything else is
// encoded by the interpreter (null, with no exception, when it cannot be
// or holds a null character: the interpreter's own call then says why).
class PathBytes {
public:
    explicit PathBytes(PyObject* path) {
        if (PyUnicode_IS_ASCII(path)) {
            const char* p = static_cast<const char*>(PyUnicode_DATA(path));
            if (std::strlen(p) == static_cast<std::size_t>(PyUnicode_GET_LENGTH(path))) c_str_ = p;
            return;
        }
        PyObject* encoded = nullptr;
        if (!PyUnicode_FSConverter(path, &encoded)) {
            PyErr_Clear();
            return;
        }
        encoded_ = Ref::steal(encoded);
        const char* p = PyBytes_AS_STRING(encoded);
        if (std::strlen(p) == static_cast<std::size_t>(PyBytes_GET_SIZE(encoded))) c_str_ = p;
    }
    const char* c_str() const { return c_str_; }

private:
    Ref encoded_;
    const char* c_str_ = nullptr;
};

// Universal newlines: "\r\n" and a lone "\r" read as "\n", after decoding.
PyObject* translate_newlines(PyObject* text) {
    Ref cr = Ref::steal(PyUnicode_FromString("\r"));
    if (!cr) return nullptr;
    const Py_ssize_t at = PyUnicode_Find(text, cr.get(), 0, PY_SSIZE_T_MAX, 1);
    if (at == -2) return nullptr;
    if (at == -1) return Py_NewRef(text);
    Ref crlf = Ref::steal(PyUnicode_FromString("\r\n"));
    Ref lf = Ref::steal(PyUnicode_FromString("\n"));
    if (!crlf || !lf) return nullptr;
    Ref once = Ref::steal(PyUnicode_Replace(text, crlf.get(), lf.get(), -1));
    if (!once) return nullptr;
    return PyUnicode_Replace(once.get(), cr.get(), lf.get(), -1);
}

// Where a read of the settings file stands: the descriptor once opened,
// what fstat(2) told of it, and the bytes read so far.
struct Reading {
    int fd = -1;
    bool folder = false;
    long long size = -1;  // a regular file's size when opened, else -1
    std::string bytes;
    std::size_t len = 0;
};

// Reads on to the end of the file, as FileIO.readall does, with room for
// the size fstat gave and one byte more: a read that stops short at
// exactly that size has met the end, which a further read would only
// confirm. 0, or the errno of the read that failed.
int read_to_end(Reading* r) {
    if (r->bytes.empty())
        r->bytes.resize(r->size >= 0 ? static_cast<std::size_t>(r->size) + 1 : 8192);
    for (;;) {
        if (r->len == r->bytes.size()) r->bytes.resize(r->bytes.size() * 2);
        const std::size_t asked = r->bytes.size() - r->len;
        const ssize_t n = ::read(r->fd, &r->bytes[r->len], asked);
        if (n < 0) return errno;
        if (n == 0) return 0;
        r->len += static_cast<std::size_t>(n);
        if (static_cast<std::size_t>(n) < asked && static_cast<long long>(r->len) == r->size)
            return 0;
    }
}

// Goes on from where `r` stands, without the interpreter: open(2) as
// FileIO makes it, fstat(2) of what it opened (a failing fstat is let
// pass, as FileIO lets it), then the reading. 0, or the errno where it
// stopped (the open's when r->fd is still -1).
int advance(const char* path, Reading* r) {
    if (r->fd < 0) {
        r->fd = ::open(path, O_RDONLY | O_CLOEXEC, 0666);
        if (r->fd < 0) return errno;
        struct stat st;
        if (fstat(r->fd, &st) == 0) {
            if (S_ISDIR(st.st_mode)) {
                r->folder = true;
                return 0;
            }
            if (S_ISREG(st.st_mode)) r->size = static_cast<long long>(st.st_size);
        }
    }
    return read_to_end(r);
}

// The text file's read() of the bytes: decoded, then universal newlines.
Ref decode_text(const Reading& r) {
    const char* data = r.bytes.data();
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(r.len), "strict"));
    if (!text || !std::memchr(data, '\r', r.len)) return text;
    return Ref::steal(translate_newlines(text.get()));
}

}  // namespace

bool is_builtin_of(PyObject* fn, const char* module, const char* name) {
    if (!PyCFunction_CheckExact(fn)) return false;
    PyObject* self = PyCFunction_GET_SELF(fn);
    if (!self || !PyModule_CheckExact(self)) return false;
    const PyMethodDef* def = py::compat::cfunction_def(fn);
    if (!def || std::strcmp(def->ml_name, name) != 0) return false;
    const char* own = PyModule_GetName(self);
    if (!own) {
        PyErr_Clear();
        return false;
    }
    return std::strcmp(own, module) == 0;
}

int stat_file(PyObject* path, long long* size, bool* regular) {
    const PathBytes name(path);
    if (!name.c_str()) return 0;  // os.stat meets the same path and says why
    struct stat st;
    int failed;
    Py_BEGIN_ALLOW_THREADS
    failed = ::stat(name.c_str(), &st);
    Py_END_ALLOW_THREADS
    if (failed) return 0;
    *size = static_cast<long long>(st.st_size);
    *regular = S_ISREG(st.st_mode);
    return 1;
}

bool decodes_utf8() {
    const char* codeset = nl_langinfo(CODESET);
    return codeset && std::strcmp(codeset, "UTF-8") == 0;
}

Ref read_text(PyObject* path, py::Fd* file) {
    const PathBytes name(path);
    if (!name.c_str()) {
        PyErr_SetString(PyExc_SystemError, "read_data_from_file: a path that stat took");
        return Ref();
    }
    if (PySys_Audit("open", "Osi", path, "r", O_RDONLY | O_CLOEXEC) < 0) return Ref();
    // The open and the reads in one release of the interpreter; an
    // interrupted call is retried once the signal handlers ran.
    Reading r;
    int err;
    for (;;) {
        Py_BEGIN_ALLOW_THREADS
        err = advance(name.c_str(), &r);
        Py_END_ALLOW_THREADS
        if (!file->valid() && r.fd >= 0) *file = py::Fd(r.fd);
        if (err != EINTR) break;
        if (PyErr_CheckSignals() < 0) return Ref();
    }
    if (r.fd < 0) {
        py::raise_errno(err, path);
        return Ref();
    }
    if (r.folder) {
        file->reset();  // open closes what it refuses
        py::raise_errno(EISDIR, path);
        return Ref();
    }
    if (err) {
        errno = err;
        PyErr_SetFromErrno(PyExc_OSError);
        return Ref();
    }
    return decode_text(r);
}

int close_text(py::Fd* file) {
    if (::close(file->release()) == 0) return 0;
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

}  // namespace settings
}  // namespace qd

#endif  // !_WIN32
