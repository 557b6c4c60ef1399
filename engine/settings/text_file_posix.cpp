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
#include "state.h"

namespace qd {
namespace settings {

using py::Ref;

namespace {

// The open file that json.load is given: read() reads it to its end and
// decodes what it read as the text file's read() does.
struct Reader {
    PyObject_HEAD
    int fd;
};

// What is left of the file, read as FileIO.readall reads it (the
// interpreter released, an interrupted read retried once the signal
// handlers ran): 0, or -1 with the exception set.
int read_rest(int fd, std::string* out) {
    for (;;) {
        ssize_t n;
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        char buf[16384];
        while ((n = ::read(fd, buf, sizeof buf)) > 0) out->append(buf, static_cast<std::size_t>(n));
        if (n < 0) err = errno;
        Py_END_ALLOW_THREADS
        if (n == 0) return 0;
        if (err == EINTR) {
            if (PyErr_CheckSignals() < 0) return -1;
            continue;
        }
        errno = err;
        PyErr_SetFromErrno(PyExc_OSError);
        return -1;
    }
}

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

PyObject* reader_read(PyObject* self, PyObject*) {
    std::string bytes;
    if (read_rest(reinterpret_cast<Reader*>(self)->fd, &bytes) < 0) return nullptr;
    Ref text = Ref::steal(
        PyUnicode_DecodeUTF8(bytes.data(), static_cast<Py_ssize_t>(bytes.size()), "strict"));
    if (!text) return nullptr;
    return translate_newlines(text.get());
}

void reader_dealloc(PyObject* self) {
    PyTypeObject* type = Py_TYPE(self);
    py::Fd(reinterpret_cast<Reader*>(self)->fd).reset();
    type->tp_free(self);
    Py_DECREF(type);
}

PyMethodDef reader_methods[] = {
    {"read", reader_read, METH_NOARGS, nullptr},
    {nullptr, nullptr, 0, nullptr},
};

PyType_Slot reader_slots[] = {
    {Py_tp_dealloc, reinterpret_cast<void*>(reader_dealloc)},
    {Py_tp_methods, reader_methods},
    {0, nullptr},
};

PyType_Spec reader_spec = {"Quadrill._settings_reader", sizeof(Reader), 0,
                           Py_TPFLAGS_DEFAULT | Py_TPFLAGS_DISALLOW_INSTANTIATION, reader_slots};

// The module's reader type, made on first use (borrowed).
PyObject* reader_type(PyObject* module) {
    State& st = state(module);
    if (!st.text_reader) st.text_reader = PyType_FromModuleAndSpec(module, &reader_spec, nullptr);
    return st.text_reader;
}

// open(2) as FileIO makes it: 0 with *fd, or the errno.
int open_for_reading(const char* path, int* fd) {
    for (;;) {
        int err = 0;
        Py_BEGIN_ALLOW_THREADS
        *fd = ::open(path, O_RDONLY | O_CLOEXEC, 0666);
        err = *fd < 0 ? errno : 0;
        Py_END_ALLOW_THREADS
        if (err != EINTR) return err;
        if (PyErr_CheckSignals() < 0) return -1;
    }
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

Ref open_text(PyObject* module, PyObject* path) {
    PyObject* type = reader_type(module);
    if (!type) return Ref();
    const PathBytes name(path);
    if (!name.c_str()) {
        PyErr_SetString(PyExc_SystemError, "read_data_from_file: a path that stat took");
        return Ref();
    }
    if (PySys_Audit("open", "Osi", path, "r", O_RDONLY | O_CLOEXEC) < 0) return Ref();
    int fd = -1;
    const int err = open_for_reading(name.c_str(), &fd);
    if (err < 0) return Ref();
    if (err > 0) {
        py::raise_errno(err, path);
        return Ref();
    }
    py::Fd held(fd);
    struct stat st;
    if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
        py::raise_errno(EISDIR, path);
        return Ref();
    }
    auto* r = PyObject_New(Reader, reinterpret_cast<PyTypeObject*>(type));
    if (!r) return Ref();
    r->fd = held.release();
    return Ref::steal(reinterpret_cast<PyObject*>(r));
}

int close_text(PyObject* reader) {
    Reader* r = reinterpret_cast<Reader*>(reader);
    const int fd = r->fd;
    r->fd = -1;
    if (::close(fd) == 0) return 0;
    PyErr_SetFromErrno(PyExc_OSError);
    return -1;
}

}  // namespace settings
}  // namespace qd

#endif  // !_WIN32
