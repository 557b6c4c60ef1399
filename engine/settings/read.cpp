// read_data_from_file: the settings file the host's form writes, decoded
// (None when it is empty).
#include "functions.h"
#include "pyops.h"

namespace qd {

namespace {

// f.close(), keeping an exception already raised as the one that
// propagates (as `finally: f.close()` would, with chaining if close fails).
int close_file(PyObject* m, PyObject* f) {
    PyObject* pending = PyErr_GetRaisedException();  // may be null
    Ref r = call_method(m, f, Name::close);
    if (!r) {
        if (pending) {
            PyObject* raised = PyErr_GetRaisedException();
            PyException_SetContext(raised, pending);  // steals pending
            PyErr_SetRaisedException(raised);
        }
        return -1;
    }
    if (pending) {
        PyErr_SetRaisedException(pending);
        return -1;
    }
    return 0;
}

}  // namespace

PyObject* read_data_from_file(PyObject* module, PyObject* file_path) {
    // Emptiness is judged by the size alone: a file holding only a line
    // break is not empty and goes to the decoder, which refuses it.
    Ref stat = module_attr(module, Name::os, Name::stat);
    if (!stat) return nullptr;
    Ref st = call(stat.get(), file_path);
    if (!st) return nullptr;
    Ref size = attr(module, st.get(), Name::st_size);
    if (!size) return nullptr;
    int empty;
    if (PyLong_CheckExact(size.get())) {
        int overflow = 0;
        empty = PyLong_AsLongAndOverflow(size.get(), &overflow) == 0 && !overflow;
    } else {
        Ref zero = from_long(0);
        if (!zero) return nullptr;
        empty = eq(size.get(), zero.get());
    }
    if (empty < 0) return nullptr;
    if (empty) Py_RETURN_NONE;

    Ref open = builtin(module, Name::builtin_open);
    if (!open) return nullptr;
    Ref f = call(open.get(), file_path, name(module, Name::text_mode_read));
    if (!f) return nullptr;
    // The file is closed whatever the decoding did.
    Ref load = module_attr(module, Name::json, Name::load);
    Ref data;
    if (load) data = call(load.get(), f.get());
    if (close_file(module, f.get()) < 0) return nullptr;
    return data.release();
}

}  // namespace qd
