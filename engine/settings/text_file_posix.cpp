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
#include <exception>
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

// Room for more bytes: first the size fstat gave and one byte more (as
// FileIO.readall makes it), then twice what there is. False when there is
// no memory for it (no exception may leave the released interpreter).
bool make_room(TextFile* f) {
    try {
        if (!f->bytes.empty())
            f->bytes.resize(f->bytes.size() * 2);
        else if (f->size >= 0 && static_cast<unsigned long long>(f->size) < PY_SSIZE_T_MAX)
            f->bytes.resize(static_cast<std::size_t>(f->size) + 1);
        else
            f->bytes.resize(8192);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

// Reads on to the end of the file, without the interpreter, as
// FileIO.readall does, with room for the size fstat gave and one byte
// more: a read that stops short at exactly that size has met the end,
// which a further read would only confirm. Stops at the end, or at a
// failed read, whose errno it keeps (EINTR: to go on once the signal
// handlers ran).
void read_on(TextFile* f) {
    f->read_err = 0;
    for (;;) {
        if (f->len == f->bytes.size() && !make_room(f)) {
            f->read_err = -1;
            return;
        }
        const std::size_t asked = f->bytes.size() - f->len;
        const ssize_t n = ::read(f->fd.get(), &f->bytes[f->len], asked);
        if (n < 0) {
            f->read_err = errno;
            return;
        }
        f->len += static_cast<std::size_t>(n);
        if (n == 0 ||
            (static_cast<std::size_t>(n) < asked && static_cast<long long>(f->len) == f->size)) {
            f->read_all = true;
            return;
        }
    }
}

// open(2) as FileIO makes it, then fstat(2) of what it opened (a failing
// fstat is let pass, as FileIO lets it), then for anything but a folder
// the reading, without the interpreter: 0 with file->fd, or the errno of
// the open.
int open_and_read(const char* path, TextFile* file, bool* folder) {
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC, 0666);
    if (fd < 0) return errno;
    file->fd = py::Fd(fd);
    struct stat st;
    if (fstat(fd, &st) == 0) {
        *folder = S_ISDIR(st.st_mode);
        if (S_ISREG(st.st_mode)) file->size = static_cast<long long>(st.st_size);
    }
    if (!*folder) read_on(file);
    return 0;
}

// The text file's read() of the bytes: decoded, then universal newlines.
Ref decode_text(const TextFile& f) {
    const char* data = f.bytes.data();
    Ref text = Ref::steal(PyUnicode_DecodeUTF8(data, static_cast<Py_ssize_t>(f.len), "strict"));
    if (!text || !std::memchr(data, '\r', f.len)) return text;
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

int open_text(PyObject* path, TextFile* file) {
    const PathBytes name(path);
    if (!name.c_str()) {
        PyErr_SetString(PyExc_SystemError, "read_data_from_file: a path that stat took");
        return -1;
    }
    if (PySys_Audit("open", "Osi", path, "r", O_RDONLY | O_CLOEXEC) < 0) return -1;
    bool folder = false;
    for (;;) {  // an interrupted open is retried once the signal handlers ran
        int err;
        Py_BEGIN_ALLOW_THREADS
        err = open_and_read(name.c_str(), file, &folder);
        Py_END_ALLOW_THREADS
        if (err == 0) break;
        if (err != EINTR) return py::raise_errno(err, path);
        if (PyErr_CheckSignals() < 0) return -1;
    }
    if (folder) {
        file->fd.reset();  // open closes what it refuses
        return py::raise_errno(EISDIR, path);
    }
    return 0;
}

Ref read_text(TextFile* file) {
    while (!file->read_all) {
        if (file->read_err == -1) return Ref::steal(PyErr_NoMemory());
        if (file->read_err != EINTR) {
            errno = file->read_err;
            PyErr_SetFromErrno(PyExc_OSError);
            return Ref();
        }
        if (PyErr_CheckSignals() < 0) return Ref();
        Py_BEGIN_ALLOW_THREADS
        read_on(file);
        Py_END_ALLOW_THREADS
    }
    return decode_text(*file);
}

int close_text(TextFile* file) {
    if (::close(file->fd.release()) == 0) return 0;
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

}  // namespace settings
}  // namespace qd

#endif  // !_WIN32
