// read_data_from_file: the settings file the host's form writes, decoded
// (None when it is empty).
#include "functions.h"
#include "json_own.h"
#include "pyops.h"
#include "text_file.h"

namespace qd {

namespace {

// The end of `finally: f.close()`: `pending` (the exception raised before
// the close, taken aside for it, or null) propagates, unless the close
// failed (`closed` false), whose exception then propagates with pending as
// its context. 0, or -1 with an exception set.
int after_close(PyObject* pending, bool closed) {
    if (!closed) {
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

// f.close(), keeping an exception already raised as the one that
// propagates (as `finally: f.close()` would, with chaining if close fails).
int close_file(PyObject* m, PyObject* f) {
    PyObject* pending = PyErr_GetRaisedException();  // may be null
    Ref r = call_method(m, f, Name::close);
    return after_close(pending, static_cast<bool>(r));
}

// settings::is_builtin_of, its verdict kept in *known (state.h).
bool is_kept_builtin(PyObject** known, PyObject* fn, const char* module, const char* name) {
    if (fn == *known) return true;
    if (!settings::is_builtin_of(fn, module, name)) return false;
    Py_XSETREF(*known, Py_NewRef(fn));
    return true;
}

// Whether the file is empty, by the size os.stat gives: 1, 0, -1. Without
// the interpreter's file objects (text_file.h) where os.stat is posix.stat
// and the path an exact str: then *regular tells whether it is a regular
// file (else it stays false).
int is_empty(PyObject* module, PyObject* file_path, bool* regular) {
    // Emptiness is judged by the size alone: a file holding only a line
    // break is not empty and goes to the decoder, which refuses it.
    Ref stat = module_attr(module, Name::os, Name::stat);
    if (!stat) return -1;
    long long known_size = 0;
    if (PyUnicode_CheckExact(file_path) &&
        is_kept_builtin(&state(module).posix_stat, stat.get(), "posix", "stat") &&
        settings::stat_file(file_path, &known_size, regular))
        return known_size == 0;
    Ref st = call(stat.get(), file_path);
    if (!st) return -1;
    Ref size = attr(module, st.get(), Name::st_size);
    if (!size) return -1;
    if (PyLong_CheckExact(size.get())) {
        int overflow = 0;
        return PyLong_AsLongAndOverflow(size.get(), &overflow) == 0 && !overflow;
    }
    Ref zero = from_long(0);
    if (!zero) return -1;
    return eq(size.get(), zero.get());
}

// with open(file_path) as f: return load(f), for the interpreter's own
// open and json.py's own load, with the file read below the interpreter
// (text_file.h). That load looks `loads` up, then calls f.read(), then
// hands the text to the `loads` it found (json_own.h): the reading that
// open_text began shows nothing before read_text.
PyObject* load_text_file(PyObject* module, PyObject* load, PyObject* file_path) {
    settings::TextFile file;
    if (settings::open_text(file_path, &file) < 0) return nullptr;
    Ref data;
    if (Ref loads = settings::global_of(module, load, Name::loads)) {
        if (Ref text = settings::read_text(&file))
            data = settings::call_loads(module, load, loads.get(), text.get());
    }
    // The file is closed whatever the decoding did, and a failing close
    // raises with the decoder's exception as its context.
    PyObject* pending = PyErr_GetRaisedException();  // may be null
    if (after_close(pending, settings::close_text(&file) >= 0) < 0) return nullptr;
    return data.release();
}

}  // namespace

PyObject* read_data_from_file(PyObject* module, PyObject* file_path) {
    bool regular = false;
    const int empty = is_empty(module, file_path, &regular);
    if (empty < 0) return nullptr;
    if (empty) Py_RETURN_NONE;

    Ref open = builtin(module, Name::builtin_open);
    if (!open) return nullptr;
    if (regular && state(module).open_is_quiet && settings::decodes_utf8() &&
        is_kept_builtin(&state(module).io_open, open.get(), "_io", "open")) {
        Ref load = settings::own_json_load(module);
        if (load) return load_text_file(module, load.get(), file_path);
    }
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
