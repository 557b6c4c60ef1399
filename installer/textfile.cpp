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
    Ref r = call_attr(file, "close");
    if (!r) {
        PyObject* second = PyErr_GetRaisedException();
        PyException_SetContext(second, first);  // steals first
        PyErr_SetRaisedException(second);
        return;
    }
    PyErr_SetRaisedException(first);
}

// open(fd, mode, closefd=False): a text file over a descriptor that its
// caller keeps and closes.
Ref open_over(int fd, const char* mode) {
    Ref open = builtin("open");
    if (!open) return Ref();
    Ref number = py::from_long(fd);
    if (!number) return Ref();
    Ref text_mode = str(mode);
    if (!text_mode) return Ref();
    Ref buffering = py::from_long(-1);
    if (!buffering) return Ref();
    return call(open.get(), number.get(), text_mode.get(), buffering.get(), Py_None, Py_None,
                Py_None, Py_False);
}

// Closes the file object: 0, or -1 with an exception set. After a failed
// `work` the file is closed with its error kept, and -1 is returned.
int close_after(PyObject* file, bool work) {
    if (!work) {
        close_during_error(file);
        return -1;
    }
    return call_attr(file, "close") ? 0 : -1;
}

}  // namespace

Ref read_lines(int fd) {
    Ref file = open_over(fd, "r");
    if (!file) return Ref();
    Ref lines = call_attr(file.get(), "readlines");
    if (lines && !PyList_CheckExact(lines.get())) lines = Ref::steal(PySequence_List(lines.get()));
    if (close_after(file.get(), static_cast<bool>(lines)) < 0) return Ref();
    return lines;
}

int write_lines(int fd, PyObject* lines) {
    Ref file = open_over(fd, "w");
    if (!file) return -1;
    bool ok = call_attr(file.get(), "writelines", lines) && call_attr(file.get(), "flush");
    return close_after(file.get(), ok);
}

}  // namespace inst
