#include "json_own.h"

#include "common/compat.h"
#include "text_file.h"

namespace qd {
namespace settings {

namespace {

// Whether fn is a function of json.py, `name` by its code, whose globals
// are the json module's dict `ns` and whose built-ins are a dict (so that
// its global look-ups are global_of's), closing over nothing.
bool is_json_function(PyObject* fn, PyObject* ns, const char* name) {
    if (!PyFunction_Check(fn) || PyFunction_GET_GLOBALS(fn) != ns || PyFunction_GET_CLOSURE(fn) ||
        !PyDict_CheckExact(py::compat::function_builtins(fn)))
        return false;
    PyObject* code = PyFunction_GET_CODE(fn);
    PyObject* qn = PyCode_Check(code) ? py::compat::code_qualname(code) : nullptr;
    return qn && PyUnicode_Check(qn) && PyUnicode_CompareWithASCIIString(qn, name) == 0;
}

// json.py's own loads(s, cls=None, ...) with every keyword None, for an
// exact str s: `isinstance(s, str)` holds for the built-in isinstance,
// and with no byte order mark at the start (which raises JSONDecodeError)
// it returns _default_decoder.decode(s). The decoder, looked up as loads
// looks it up, when all that is so; else empty, with no exception, and
// loads itself is called.
Ref default_decoder(PyObject* m, PyObject* load, PyObject* loads, PyObject* text) {
    if (!is_json_function(loads, PyFunction_GET_GLOBALS(load), "loads")) return Ref();
    if (PyUnicode_GET_LENGTH(text) > 0 && PyUnicode_READ_CHAR(text, 0) == 0xFEFF) return Ref();
    Ref isinstance = global_of(m, loads, Name::builtin_isinstance);
    if (!isinstance || !is_builtin_of(isinstance.get(), "builtins", "isinstance")) {
        PyErr_Clear();  // loads meets whatever it is
        return Ref();
    }
    Ref decoder = global_of(m, loads, Name::default_decoder);
    if (!decoder) PyErr_Clear();
    return decoder;
}

// Whether load's keyword defaults are still its own: the six keywords it
// hands loads, each None, and nothing else (a default changed there would
// reach loads).
bool own_keyword_defaults(PyObject* module, PyObject* load) {
    PyObject* kw = PyFunction_GET_KW_DEFAULTS(load);
    PyObject* names = state(module).kwnames_json_load;
    if (!kw || !PyDict_CheckExact(kw) || PyDict_GET_SIZE(kw) != PyTuple_GET_SIZE(names))
        return false;
    for (Py_ssize_t i = 0; i < PyTuple_GET_SIZE(names); ++i) {
        PyObject* v = PyDict_GetItemWithError(kw, PyTuple_GET_ITEM(names, i));
        if (v != Py_None) {
            PyErr_Clear();
            return false;
        }
    }
    return true;
}

}  // namespace

Ref own_json_load(PyObject* module) {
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
    Ref load = Ref::borrow(PyDict_GetItemWithError(ns, name(module, Name::load)));
    if (!load || !is_json_function(load.get(), ns, "load") ||
        !own_keyword_defaults(module, load.get())) {
        PyErr_Clear();
        return Ref();
    }
    return load;
}

Ref global_of(PyObject* module, PyObject* fn, Name id) {
    PyObject* key = name(module, id);
    for (PyObject* ns : {PyFunction_GET_GLOBALS(fn), py::compat::function_builtins(fn)}) {
        if (PyObject* v = PyDict_GetItemWithError(ns, key)) return Ref::borrow(v);
        if (PyErr_Occurred()) return Ref();
    }
    PyErr_Format(PyExc_NameError, "name '%U' is not defined", key);
    // The interpreter names the missing name on the exception, for the
    // suggestions of its report.
    PyObject* raised = PyErr_GetRaisedException();
    if (PyObject_SetAttrString(raised, "name", key) < 0) PyErr_Clear();
    PyErr_SetRaisedException(raised);
    return Ref();
}

Ref call_loads(PyObject* module, PyObject* load, PyObject* loads, PyObject* text) {
    if (Ref decoder = default_decoder(module, load, loads, text))
        return call_method(module, decoder.get(), Name::decode, text);
    PyObject* argv[] = {text, Py_None, Py_None, Py_None, Py_None, Py_None, Py_None};
    return Ref::steal(PyObject_Vectorcall(loads, argv, 1, state(module).kwnames_json_load));
}

}  // namespace settings
}  // namespace qd
