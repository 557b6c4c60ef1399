#include "textfile.h"

namespace inst {

int print_text(PyObject* text) {
    Ref print = builtin("print");
    if (!print) return -1;
    return call(print.get(), text) ? 0 : -1;
}

int poll_signals(Py_ssize_t i) {
    if ((i & 0x3FF) != 0) return 0;
    return PyErr_CheckSignals();
}

namespace {

// Closes a file while an error is already set, as a with-block does: the
// error stays the one raised, unless close fails too; then the close error
// is raised, with the first one as its context.
void close_during_error(PyObject* file) {
    PyObject* first = PyErr_GetRaisedException();
    Ref r = call_method(file, "close");
    if (!r) {
        PyObject* second = PyErr_GetRaisedException();
        PyException_SetContext(second, first);  // steals first
        PyErr_SetRaisedException(second);
        return;
    }
    PyErr_SetRaisedException(first);
}

Ref os_call(PyObject* os, const char* name, PyObject* a) { return call_method(os, name, a); }

Ref os_call(PyObject* os, const char* name, PyObject* a, PyObject* b) {
    return call_method(os, name, a, b);
}

// Random names tried for the temporary file. It sits next to the original so
// that the final rename never crosses a file system.
constexpr int kNameAttempts = 100;

}  // namespace

Ref read_lines(PyObject* file_path) {
    Ref open = builtin("open");
    if (!open) return Ref();
    Ref mode = str("r");
    if (!mode) return Ref();
    Ref file = call(open.get(), file_path, mode.get());
    if (!file) return Ref();
    Ref lines = call_method(file.get(), "readlines");
    if (lines && !PyList_CheckExact(lines.get())) lines = Ref::steal(PySequence_List(lines.get()));
    if (!lines) {
        close_during_error(file.get());
        return Ref();
    }
    if (!call_method(file.get(), "close")) return Ref();
    return lines;
}

int replace_with_lines(PyObject* module, PyObject* file_path, PyObject* lines) {
    Ref os = global(module, "os");
    if (!os) return -1;
    Ref os_path = attr(os.get(), "path");
    if (!os_path) return -1;

    // Write through a symbolic link to the file it names, as an in-place
    // rewrite would, instead of replacing the link itself.
    Ref path = os_call(os.get(), "fsdecode", file_path);
    if (!path) return -1;
    Ref target = call_method(os_path.get(), "realpath", path.get());
    if (!target) return -1;

    // A file that cannot be opened for writing must not be rewritten by way
    // of its folder either: fail here with the system's own error.
    Ref wronly = attr(os.get(), "O_WRONLY");
    if (!wronly) return -1;
    Ref fd = os_call(os.get(), "open", path.get(), wronly.get());
    if (!fd) return -1;
    if (!os_call(os.get(), "close", fd.get())) return -1;

    Ref st = os_call(os.get(), "stat", target.get());
    if (!st) return -1;
    Ref st_mode = attr(st.get(), "st_mode");
    if (!st_mode) return -1;
    Ref mask = Ref::steal(PyLong_FromLong(07777));
    if (!mask) return -1;
    Ref perm = Ref::steal(PyNumber_And(st_mode.get(), mask.get()));
    if (!perm) return -1;

    Ref parts = call_method(os_path.get(), "split", target.get());
    if (!parts) return -1;
    if (!PyTuple_Check(parts.get()) || PyTuple_GET_SIZE(parts.get()) != 2) {
        PyErr_SetString(PyExc_TypeError, "os.path.split() did not return a pair");
        return -1;
    }
    PyObject* folder = PyTuple_GET_ITEM(parts.get(), 0);  // borrowed from parts
    Ref base = Ref::borrow(PyTuple_GET_ITEM(parts.get(), 1));
    if (!PyUnicode_Check(base.get())) {
        PyErr_SetString(PyExc_TypeError, "os.path.split() did not return text");
        return -1;
    }
    // Keep the temporary name well under the usual 255-character limit.
    if (PyUnicode_GET_LENGTH(base.get()) > 100) {
        base = Ref::steal(PyUnicode_Substring(base.get(), 0, 100));
        if (!base) return -1;
    }

    Ref open = builtin("open");
    if (!open) return -1;
    Ref mode_x = str("x");
    Ref six = Ref::steal(PyLong_FromLong(6));
    if (!mode_x || !six) return -1;

    Ref tmp;
    Ref file;
    for (int attempt = 0; attempt < kNameAttempts && !file; ++attempt) {
        Ref random = os_call(os.get(), "urandom", six.get());
        if (!random) return -1;
        Ref token = call_method(random.get(), "hex");
        if (!token) return -1;
        Ref name = Ref::steal(PyUnicode_FromFormat(".%U.%U.tmp", base.get(), token.get()));
        if (!name) return -1;
        tmp = call_method(os_path.get(), "join", folder, name.get());
        if (!tmp) return -1;
        // Exclusive creation: never touch a file that someone else made.
        file = call(open.get(), tmp.get(), mode_x.get());
        if (!file) {
            if (!PyErr_ExceptionMatches(PyExc_FileExistsError)) return -1;
            PyErr_Clear();
        }
    }
    if (!file) {
        PyErr_Format(PyExc_FileExistsError, "no free temporary file name next to %R",
                     target.get());
        return -1;
    }

    bool ok = os_call(os.get(), "chmod", tmp.get(), perm.get()) &&
              call_method(file.get(), "writelines", lines) &&
              call_method(file.get(), "flush");
    if (ok) {
        Ref fileno = call_method(file.get(), "fileno");
        ok = fileno && os_call(os.get(), "fsync", fileno.get());
    }
    ok = ok && call_method(file.get(), "close");
    ok = ok && os_call(os.get(), "replace", tmp.get(), target.get());
    if (ok) return 0;

    // Undo: the original was never touched; take the temporary file away
    // and raise the error that stopped the rewrite.
    PyObject* error = PyErr_GetRaisedException();
    if (!call_method(file.get(), "close")) PyErr_Clear();
    if (!os_call(os.get(), "remove", tmp.get())) PyErr_Clear();
    PyErr_SetRaisedException(error);
    return -1;
}

}  // namespace inst
