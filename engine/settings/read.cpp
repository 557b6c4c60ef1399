// read_data_from_file: the settings file the host's form writes, decoded
// (None when it is empty).
#include "common/compat.h"
#include "functions.h"
#include "pyops.h"
#include "text_file.h"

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
    if (PyUnicode_CheckExact(file_path) && settings::is_builtin_of(stat.get(), "posix", "stat") &&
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

// The `loads` that json.load would call, when json.load is json.py's own
// function (its globals are the dict of the json module in sys.modules,
// its code the one named "load") and `loads` is in its globals; empty,
// with no exception, when that is not so. That function only calls
// loads(fp.read(), cls=None, ...), each of its keywords None.
Ref own_json_loads(PyObject* module) {
    Ref json = global(module, Name::json);
    if (!json || !PyModule_CheckExact(json.get())) {
        PyErr_Clear();  // read_data_from_file meets it at its own place
        return Ref();
    }
    Ref loaded = Ref::adopt(PyImport_GetModule(name(module, Name::json)));
    if (loaded.get() != json.get()) {
        PyErr_Clear();
        return Ref();
    }
    PyObject* ns = PyModule_GetDict(json.get());
    PyObject* load = PyDict_GetItemWithError(ns, name(module, Name::load));
    if (!load || !PyFunction_Check(load) || PyFunction_GET_GLOBALS(load) != ns ||
        PyFunction_GET_CLOSURE(load)) {
        PyErr_Clear();
        return Ref();
    }
    PyObject* code = PyFunction_GET_CODE(load);
    PyObject* qn = PyCode_Check(code) ? py::compat::code_qualname(code) : nullptr;
    if (!qn || !PyUnicode_Check(qn) || PyUnicode_CompareWithASCIIString(qn, "load") != 0)
        return Ref();
    // Not in the dict: json.load looks further and fails in its own words.
    Ref loads = Ref::borrow(PyDict_GetItemWithError(ns, name(module, Name::loads)));
    if (!loads) PyErr_Clear();
    return loads;
}

// with open(file_path) as f: return loads(f.read(), cls=None, ...), which
// is json.load(f), for the interpreter's own open and json.load, with the
// file read below the interpreter (text_file.h).
PyObject* load_text_file(PyObject* module, PyObject* loads, PyObject* file_path) {
    py::Fd file;
    Ref text = settings::read_text(file_path, &file);
    if (!file.valid()) return nullptr;  // open failed: nothing to close
    Ref data;
    if (text) {
        PyObject* argv[] = {text.get(), Py_None, Py_None, Py_None, Py_None, Py_None, Py_None};
        data = Ref::steal(PyObject_Vectorcall(loads, argv, 1, state(module).kwnames_json_load));
    }
    // The file is closed whatever the decoding did, and a failing close
    // raises with the decoder's exception as its context.
    PyObject* pending = PyErr_GetRaisedException();  // may be null
    if (settings::close_text(&file) < 0) {
        if (pending) {
            PyObject* raised = PyErr_GetRaisedException();
            PyException_SetContext(raised, pending);  // steals pending
            PyErr_SetRaisedException(raised);
        }
        return nullptr;
    }
    if (pending) {
        PyErr_SetRaisedException(pending);
        return nullptr;
    }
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
        settings::is_builtin_of(open.get(), "_io", "open")) {
        Ref loads = own_json_loads(module);
        if (loads) return load_text_file(module, loads.get(), file_path);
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
