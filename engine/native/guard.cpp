// The guard of the native path (guard.h). Everything is read from dicts and
// type slots, never through a look-up that could run Python code, and any
// doubt answers "not provable": the exact path then meets the same objects
// at its own time.
#include "guard.h"

#include <cstring>
#include <initializer_list>

#include "common/compat.h"
#include "common/pyfunc.h"
#include "functions.h"
#include "pyops.h"

namespace qd {
namespace native {
namespace {

// An exception raised while looking only means "not provable": the exact
// path will meet the same condition at its own time. Interrupts and memory
// errors are real and propagate.
int undecided() {
    if (PyErr_ExceptionMatches(PyExc_Exception) && !PyErr_ExceptionMatches(PyExc_MemoryError)) {
        PyErr_Clear();
        return 0;
    }
    return -1;
}

// d[key] as a borrowed reference, or null: absent when no exception is set.
PyObject* dict_get(PyObject* d, PyObject* key) { return PyDict_GetItemWithError(d, key); }

// 0 when d holds none of the keys, -1 with an exception when looking failed,
// 1 when one is there.
int holds_any(PyObject* d, std::initializer_list<PyObject*> keys) {
    for (PyObject* k : keys) {
        if (dict_get(d, k)) return 1;
        if (PyErr_Occurred()) return -1;
    }
    return 0;
}

// sys.modules[name] if present (no import), else empty; empty with an
// exception set only on a real error.
Ref loaded_module(PyObject* name) { return Ref::adopt(PyImport_GetModule(name)); }

// What `getattr(obj, name)` returns, found without running Python code: in
// a plain module's dict, or in the instance dict of an object with the
// ordinary attribute look-up and no class attribute of that name. Empty
// with no exception when that cannot be established.
Ref plain_attr(PyObject* obj, PyObject* key) {
    if (PyModule_CheckExact(obj)) return Ref::borrow(dict_get(PyModule_GetDict(obj), key));
    PyTypeObject* tp = Py_TYPE(obj);
    if (tp->tp_getattro != PyObject_GenericGetAttr) return Ref();
    if (py::compat::type_lookup(tp, key)) return Ref();  // a class attribute or descriptor
    Ref d = Ref::steal(PyObject_GenericGetDict(obj, nullptr));
    if (!d) {
        PyErr_Clear();
        return Ref();
    }
    if (!PyDict_CheckExact(d.get())) return Ref();
    return Ref::borrow(dict_get(d.get(), key));
}

// True when `cls.__dict__[key]` is a plain function of random.py (its
// globals are that module's) whose code is the named method.
bool is_random_py_method(PyObject* cls_dict, PyObject* random_dict, PyObject* key,
                         const char* qualname, PyObject* expected) {
    PyObject* f = dict_get(cls_dict, key);
    if (!f || f != expected || !PyFunction_Check(f)) return false;
    if (PyFunction_GET_GLOBALS(f) != random_dict) return false;
    if (PyFunction_GET_CLOSURE(f) || PyFunction_GET_DEFAULTS(f) || PyFunction_GET_KW_DEFAULTS(f))
        return false;
    PyObject* code = PyFunction_GET_CODE(f);
    if (!PyCode_Check(code)) return false;
    PyObject* qn = py::compat::code_qualname(code);
    return qn && PyUnicode_Check(qn) && PyUnicode_CompareWithASCIIString(qn, qualname) == 0;
}

// The C method `key` of _random.Random, from its own dict.
PyObject* c_method(PyObject* c_dict, PyTypeObject* c_type, PyObject* key) {
    PyObject* m = dict_get(c_dict, key);
    if (!m || !Py_IS_TYPE(m, &PyMethodDescr_Type)) return nullptr;
    const PyMethodDef* def = py::compat::method_descr_def(m);
    if (py::compat::method_descr_type(m) != c_type || !def) return nullptr;
    const char* want = PyUnicode_AsUTF8(key);
    if (!want || std::strcmp(def->ml_name, want) != 0) return nullptr;
    return m;
}

// 1 when shuffle and choice are random.py's own, found in the class dict of
// `cls`, the interpreter's random.Random; 0 or -1 as find_generator.
int random_py_methods(PyObject* module, PyTypeObject* cls, PyObject* random_dict, PyObject* shuffle,
                      PyObject* choice) {
    Ref cls_dict = Ref::steal(PyType_GetDict(cls));
    if (!cls_dict) return undecided();
    PyObject* d = cls_dict.get();
    PyObject* below = dict_get(d, name(module, Name::native_randbelow_bits));
    if (!below) return PyErr_Occurred() ? undecided() : 0;
    if (!is_random_py_method(d, random_dict, name(module, Name::shuffle), "Random.shuffle",
                             PyMethod_GET_FUNCTION(shuffle)) ||
        !is_random_py_method(d, random_dict, name(module, Name::choice), "Random.choice",
                             PyMethod_GET_FUNCTION(choice)) ||
        !is_random_py_method(d, random_dict, name(module, Name::native_randbelow),
                             "Random._randbelow_with_getrandbits", below))
        return PyErr_Occurred() ? undecided() : 0;
    // The methods find len, range and reversed through random.py's globals,
    // and getrandbits through the class.
    const int shadowed =
        holds_any(random_dict, {name(module, Name::native_len), name(module, Name::native_range),
                                name(module, Name::native_reversed)});
    if (shadowed != 0) return shadowed < 0 ? undecided() : 0;
    const int own_bits = holds_any(d, {name(module, Name::native_getrandbits)});
    return own_bits == 0 ? 1 : own_bits < 0 ? undecided() : 0;
}

// 1 with the C methods in *out when `cls` derives from _random.Random
// directly (its mro is cls, _random.Random, object) and getrandbits,
// getstate and setstate are that type's C methods.
int c_methods(PyObject* module, PyTypeObject* cls, Generator* out) {
    PyObject* mro = cls->tp_mro;
    if (!mro || !PyTuple_CheckExact(mro) || PyTuple_GET_SIZE(mro) != 3) return 0;
    PyTypeObject* c_type = cls->tp_base;
    if (!c_type || PyTuple_GET_ITEM(mro, 1) != reinterpret_cast<PyObject*>(c_type) ||
        PyTuple_GET_ITEM(mro, 2) != reinterpret_cast<PyObject*>(&PyBaseObject_Type))
        return 0;
    Ref c_mod = loaded_module(name(module, Name::native_c_random));
    if (!c_mod) return PyErr_Occurred() ? undecided() : 0;
    if (!PyModule_CheckExact(c_mod.get())) return 0;
    PyObject* c_cls = dict_get(PyModule_GetDict(c_mod.get()), name(module, Name::native_Random));
    if (c_cls != reinterpret_cast<PyObject*>(c_type)) return PyErr_Occurred() ? undecided() : 0;
    Ref c_dict = Ref::steal(PyType_GetDict(c_type));
    if (!c_dict) return undecided();
    PyObject* getrandbits = c_method(c_dict.get(), c_type, name(module, Name::native_getrandbits));
    if (!getrandbits) return PyErr_Occurred() ? undecided() : 0;
    PyObject* getstate = c_method(c_dict.get(), c_type, name(module, Name::native_getstate));
    if (!getstate) return PyErr_Occurred() ? undecided() : 0;
    PyObject* setstate = c_method(c_dict.get(), c_type, name(module, Name::native_setstate));
    if (!setstate) return PyErr_Occurred() ? undecided() : 0;
    out->c_type = c_type;
    out->getstate = Ref::borrow(getstate);
    out->setstate = Ref::borrow(setstate);
    return 1;
}

// 1 when nothing on the instance shadows what the methods call through self.
int plain_instance(PyObject* module, PyObject* inst) {
    Ref inst_dict = Ref::steal(PyObject_GenericGetDict(inst, nullptr));
    if (!inst_dict) return undecided();
    if (!PyDict_CheckExact(inst_dict.get())) return 0;
    const int shadowed = holds_any(inst_dict.get(), {name(module, Name::native_randbelow),
                                                     name(module, Name::native_getrandbits)});
    return shadowed == 0 ? 1 : shadowed < 0 ? undecided() : 0;
}

// 1 with *inst the instance whose bound shuffle and choice `random` offers
// (borrowed from *shuffle); 0 or -1 as find_generator when there is no
// single one.
int bound_instance(PyObject* module, Ref* shuffle, Ref* choice, PyObject** inst) {
    Ref bound = global(module, Name::random);
    if (!bound) return undecided();
    *shuffle = plain_attr(bound.get(), name(module, Name::shuffle));
    if (*shuffle) *choice = plain_attr(bound.get(), name(module, Name::choice));
    if (!*shuffle || !*choice) return PyErr_Occurred() ? undecided() : 0;
    if (!PyMethod_Check(shuffle->get()) || !PyMethod_Check(choice->get())) return 0;
    *inst = PyMethod_GET_SELF(shuffle->get());
    return PyMethod_GET_SELF(choice->get()) == *inst;
}

}  // namespace

int find_generator(PyObject* module, Generator* out) {
    Ref shuffle, choice;
    PyObject* inst = nullptr;
    const int bound = bound_instance(module, &shuffle, &choice, &inst);
    if (bound <= 0) return bound;

    // The interpreter's own random module and its Random class.
    Ref random_mod = loaded_module(name(module, Name::random));
    if (!random_mod) return PyErr_Occurred() ? undecided() : 0;
    if (!PyModule_CheckExact(random_mod.get())) return 0;
    PyObject* random_dict = PyModule_GetDict(random_mod.get());  // borrowed
    PyObject* cls = dict_get(random_dict, name(module, Name::native_Random));
    if (!cls || !PyType_Check(cls)) return PyErr_Occurred() ? undecided() : 0;
    auto* cls_type = reinterpret_cast<PyTypeObject*>(cls);
    if (Py_TYPE(inst) != cls_type || cls_type->tp_getattro != PyObject_GenericGetAttr) return 0;

    int ok = random_py_methods(module, cls_type, random_dict, shuffle.get(), choice.get());
    if (ok <= 0) return ok;
    ok = c_methods(module, cls_type, out);
    if (ok <= 0) return ok;
    ok = plain_instance(module, inst);
    if (ok <= 0) return ok;
    // The native sessions round with round2(), the interpreter's own round.
    ok = own_round(module);
    if (ok <= 0) return ok;
    out->inst = Ref::borrow(inst);
    out->verdict = &state(module).layout;
    return 1;
}

int own_round(PyObject* module) {
    Ref round = builtin(module, Name::builtin_round);
    if (!round) return undecided();
    return is_interpreters_round(module, round.get()) ? 1 : 0;
}

int own_simulator(PyObject* module) {
    Ref sim = global(module, Name::Quadrill_Simulator);
    if (!sim) return undecided();
    return py::is_own_function(sim.get(), module, qd::Quadrill_Simulator);
}

}  // namespace native
}  // namespace qd
