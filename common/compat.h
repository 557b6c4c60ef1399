// Every part of the CPython API that the engine uses beyond the documented,
// version-independent one: private functions, struct fields of objects whose
// layout may change between minor versions, and one layout copied from
// CPython's own sources. Written for CPython 3.12; a port to another version
// reads this file, checks each entry against that version, and changes
// nothing elsewhere.
//
// Within one minor version every entry holds: CPython keeps its ABI, these
// functions and layouts included, across micro releases. What checks it:
//   * at build, the #error below: the headers must be 3.12's;
//   * at load, check_version(): the running interpreter must be the minor
//     version the module was built for (the ABI tag of the file name
//     already says so; a renamed file is refused here too);
//   * at use, where the entry says so.
#pragma once

#include "check.h"

#include <chrono>
#include <cstdint>

#if PY_VERSION_HEX < 0x030C0000 || PY_VERSION_HEX >= 0x030D0000
#error "common/compat.h is written for CPython 3.12: check each entry for this version"
#endif

namespace py {
namespace compat {

// At load: 0, or -1 with ImportError when the running interpreter is not
// of the minor version the module was built for.
inline int check_version() {
    constexpr unsigned long kBuilt = PY_VERSION_HEX >> 16;
    if ((Py_Version >> 16) == kBuilt) return 0;
    PyErr_Format(PyExc_ImportError,
                 "this module was built for CPython %d.%d and cannot run on %lu.%lu",
                 PY_MAJOR_VERSION, PY_MINOR_VERSION, Py_Version >> 24, (Py_Version >> 16) & 0xff);
    return -1;
}

// The interpreter's switch interval (sys.getswitchinterval()), read without
// a call through Python code: the long native loops and the exact loops
// time the other threads' turns by it, once per call (engine/pyops.h,
// ThreadTurnClock), where a call of the Python function would cost more
// than a short session. _PyEval_GetSwitchInterval is exported in 3.12 and
// reads this interpreter's own GIL.
inline std::chrono::microseconds switch_interval() {
    return std::chrono::microseconds(_PyEval_GetSwitchInterval());
}

// The attribute `name` of type `t` as found along its mro, borrowed, or
// null; runs no Python code and sets no exception. The native guard must
// know whether a class attribute or descriptor shadows an instance
// attribute without invoking either (native/guard.cpp). Exported in 3.12.
inline PyObject* type_lookup(PyTypeObject* t, PyObject* name) { return _PyType_Lookup(t, name); }

// The method cache's version tag of a type: 0 when the type has none, and
// never given to another type. The native path keeps its layout verdict per
// type and tag (native/state_io.cpp).
inline unsigned int type_version_tag(PyTypeObject* t) { return t->tp_version_tag; }

// co_qualname of a code object (borrowed), for PyCode_Check(code): the
// guard proves that random.Random's methods are random.py's own by the
// qualified names of their code, which no public accessor returns without
// running Python code. Checked at use: the caller also tests that it is a
// str equal to the name it expects.
inline PyObject* code_qualname(PyObject* code) {
    return reinterpret_cast<PyCodeObject*>(code)->co_qualname;
}

// The built-ins dict of a Python function (PyFunctionObject::func_builtins,
// borrowed), for PyFunction_Check(fn): the dict its code's global look-ups
// fall back on, which no public accessor returns. The settings read looks
// a name up as json.py's own loads would (engine/settings/json_own.cpp).
inline PyObject* function_builtins(PyObject* fn) {
    return reinterpret_cast<PyFunctionObject*>(fn)->func_builtins;
}

// The PyMethodDef behind a built-in function (PyCFunctionObject::m_ml),
// for PyCFunction_Check(fn): recognises the interpreter's own built-in
// round by its definition's name (engine/state.cpp). Checked at use: the
// caller tests that the function's `self` is the builtins module.
inline PyMethodDef* cfunction_def(PyObject* fn) {
    return reinterpret_cast<PyCFunctionObject*>(fn)->m_ml;
}

// The class and the PyMethodDef of a method descriptor, for an object of
// exactly PyMethodDescr_Type: the guard proves that getrandbits, getstate
// and setstate are _random.Random's own C methods (native/guard.cpp).
inline PyTypeObject* method_descr_type(PyObject* descr) {
    return reinterpret_cast<PyMethodDescrObject*>(descr)->d_common.d_type;
}
inline PyMethodDef* method_descr_def(PyObject* descr) {
    return reinterpret_cast<PyMethodDescrObject*>(descr)->d_method;
}

// The instance layout of _random.Random, copied from RandomObject in
// CPython's Modules/_randommodule.c (not in any header). getstate() and
// setstate() only copy `index` and `state`, so the native path reads and
// writes them in place instead of through a tuple of 625 ints
// (native/state_io.cpp). Checked at use, once per type and version tag:
// the type's size must be this struct's, and the state read through it
// must equal what getstate() returns; any other type goes through
// getstate() and setstate().
constexpr int kRandomStateWords = 624;
struct RandomObjectLayout {
    PyObject_HEAD
    int index;
    std::uint32_t state[kRandomStateWords];
};
inline RandomObjectLayout* random_object(PyObject* inst) {
    return reinterpret_cast<RandomObjectLayout*>(inst);
}

}  // namespace compat
}  // namespace py
