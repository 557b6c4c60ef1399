#include "pyops.h"

#include <cstring>
#include <unordered_map>

namespace qd {

PyObject* interned(const char* name) {
    // Keyed by the literal's address; the text is compared too, so a name
    // that is not a literal still finds the right string.
    static std::unordered_map<const char*, PyObject*> cache;
    auto it = cache.find(name);
    if (it != cache.end() && std::strcmp(PyUnicode_AsUTF8(it->second), name) == 0)
        return it->second;
    PyObject* s = PyUnicode_InternFromString(name);
    if (!s) return nullptr;
    if (it != cache.end()) {
        Py_DECREF(it->second);
        it->second = s;
    } else {
        cache.emplace(name, s);
    }
    return s;
}

Ref global(PyObject* module, const char* name) {
    PyObject* key = interned(name);
    if (!key) return Ref();
    PyObject* dict = PyModule_GetDict(module);  // borrowed
    PyObject* v = PyDict_GetItemWithError(dict, key);
    if (v) return Ref::borrow(v);
    if (PyErr_Occurred()) return Ref();
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    if (builtins) {
        v = PyDict_GetItemWithError(builtins, key);
        if (v) return Ref::borrow(v);
        if (PyErr_Occurred()) return Ref();
    }
    PyErr_Format(PyExc_NameError, "name '%s' is not defined", name);
    return Ref();
}

Ref builtin(const char* name) {
    PyObject* key = interned(name);
    if (!key) return Ref();
    PyObject* builtins = PyEval_GetBuiltins();  // borrowed
    PyObject* v = builtins ? PyDict_GetItemWithError(builtins, key) : nullptr;
    if (v) return Ref::borrow(v);
    if (PyErr_Occurred()) return Ref();
    // The builtins of the running frame may be a stripped dict; fall back
    // to the builtins module itself.
    Ref mod = Ref::steal(PyImport_ImportModule("builtins"));
    if (!mod) return Ref();
    return attr(mod.get(), name);
}

Ref module_attr(PyObject* module, const char* modname, const char* attrname) {
    Ref mod = global(module, modname);
    if (!mod) return Ref();
    return attr(mod.get(), attrname);
}

Ref round2(PyObject* x) {
    // An exact int rounds to itself: round(int, 2) returns the same value.
    if (PyLong_CheckExact(x)) return Ref::borrow(x);
    static PyObject* two = nullptr;
    if (!two) two = PyLong_FromLong(2);  // immortal small int
    Ref fn = builtin("round");
    if (!fn) return Ref();
    return Ref::steal(call(fn.get(), x, two));
}

bool print_line(const char* text) {
    Ref fn = builtin("print");
    if (!fn) return false;
    Ref s = from_str(text);
    if (!s) return false;
    Ref r = Ref::steal(call(fn.get(), s.get()));
    return static_cast<bool>(r);
}

}  // namespace qd
