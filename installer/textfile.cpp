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

// open(fd, mode, encoding=encoding, errors="surrogateescape",
// closefd=False): a text file over a descriptor that its caller keeps and
// closes; None is the default encoding.
Ref open_over(int fd, const char* mode, PyObject* encoding) {
    Ref open = builtin("open");
    if (!open) return Ref();
    Ref number = py::from_long(fd);
    if (!number) return Ref();
    Ref text_mode = str(mode);
    if (!text_mode) return Ref();
    Ref buffering = py::from_long(-1);
    if (!buffering) return Ref();
    Ref errors = str("surrogateescape");
    if (!errors) return Ref();
    return call(open.get(), number.get(), text_mode.get(), buffering.get(), encoding, errors.get(),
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

Ref read_lines(int fd, Ref& encoding) {
    Ref file = open_over(fd, "r", Py_None);
    if (!file) return Ref();
    encoding = attr(file.get(), "encoding");
    Ref lines = encoding ? call_attr(file.get(), "readlines") : Ref();
    if (lines && !PyList_CheckExact(lines.get())) lines = Ref::steal(PySequence_List(lines.get()));
    if (close_after(file.get(), static_cast<bool>(lines)) < 0) return Ref();
    return lines;
}

int write_lines(int fd, PyObject* lines, PyObject* encoding) {
    Ref file = open_over(fd, "w", encoding);
    if (!file) return -1;
    bool ok = call_attr(file.get(), "writelines", lines) && call_attr(file.get(), "flush");
    return close_after(file.get(), ok);
}

int check_writable(PyObject* text, PyObject* encoding) {
    if (!text || !PyUnicode_Check(text)) return 0;
    const char* name = PyUnicode_AsUTF8(encoding);
    if (!name) return -1;
    Ref bytes = Ref::steal(PyUnicode_AsEncodedString(text, name, "strict"));
    return bytes ? 0 : -1;
}

}  // namespace inst
