// The Quadrill module: its load sequence and its table of functions.
//
// Loading imports the thirteen names in a fixed order and only then binds
// the eight functions; nothing else is created in the namespace. A failed
// import fails the whole load, so no half-filled module reaches sys.modules.
//
// The module initialises in phases: each module object (a re-import after
// `del sys.modules["Quadrill"]` makes a new one) gets its own state and its
// own functions, whose `self` is that module object, so every name they look
// up is looked up in that module's namespace.
#include <initializer_list>

#include "common/pyfunc.h"
#include "functions.h"
#include "pyops.h"
#include "state.h"

namespace {

using qd::Ref;

using py::as_cfunction;

// One entry per row of QD_FUNCTIONS (functions.h), in the rows' order.
PyMethodDef function_table[] = {
#define QD_METHOD(name, kind, params, doc) {#name, as_cfunction(qd::name), QD_FLAGS_##kind, doc},
    QD_FUNCTIONS(QD_METHOD)
#undef QD_METHOD
        {nullptr, nullptr, 0, nullptr},
};

using qd::Name;

// name = value in the module namespace.
int bind(PyObject* module, Name id, PyObject* value) {
    return PyDict_SetItem(PyModule_GetDict(module), qd::name(module, id), value);
}

// `import name` (or `import a.b as c`): binds the named module itself.
int bind_module(PyObject* module, Name bound_as, Name id) {
    Ref mod = Ref::steal(PyImport_Import(qd::name(module, id)));
    if (!mod) return -1;
    return bind(module, bound_as, mod.get());
}

// `from package import a, b`: the ordinary machinery with a from-list, which
// also imports submodules named in it (PIL.Image, PIL.ImageTk).
int bind_from(PyObject* module, Name package, std::initializer_list<Name> names) {
    Ref fromlist = Ref::steal(PyList_New(0));
    if (!fromlist) return -1;
    for (Name n : names) {
        if (PyList_Append(fromlist.get(), qd::name(module, n)) < 0) return -1;
    }
    PyObject* globals = PyModule_GetDict(module);  // borrowed
    Ref pkg = Ref::steal(PyImport_ImportModuleLevelObject(qd::name(module, package), globals,
                                                          nullptr, fromlist.get(), 0));
    if (!pkg) return -1;
    for (Name n : names) {
        Ref value = qd::attr(module, pkg.get(), n);
        if (!value) {
            if (PyErr_ExceptionMatches(PyExc_AttributeError)) {
                PyErr_Clear();
                PyErr_Format(PyExc_ImportError, "cannot import name '%U' from '%U'",
                             qd::name(module, n), qd::name(module, package));
            }
            return -1;
        }
        if (bind(module, n, value.get()) < 0) return -1;
    }
    return 0;
}

int load(PyObject* m) {
    if (bind_module(m, Name::Spinwright, Name::Spinwright) < 0 ||
        bind_module(m, Name::time, Name::time) < 0 ||
        bind_from(m, Name::datetime, {Name::datetime}) < 0 ||
        bind_module(m, Name::os, Name::os) < 0 ||
        bind_module(m, Name::Percentages, Name::Percentages) < 0 ||
        bind_from(m, Name::PIL, {Name::Image, Name::ImageTk}) < 0 ||
        bind_module(m, Name::iio, Name::imageio_v3) < 0 ||
        bind_module(m, Name::json, Name::json) < 0 ||
        bind_module(m, Name::random, Name::random) < 0 ||
        bind_module(m, Name::math, Name::math) < 0 ||
        bind_module(m, Name::pyautogui, Name::pyautogui) < 0 ||
        bind_module(m, Name::Live_Graph, Name::Live_Graph) < 0)
        return -1;
    return bind_module(m, Name::threading, Name::threading);
}

int bind_functions(PyObject* m) {
    Ref modname = Ref::steal(PyModule_GetNameObject(m));
    if (!modname) return -1;
    for (PyMethodDef* def = function_table; def->ml_name; ++def) {
        Ref fn = Ref::steal(PyCFunction_NewEx(def, m, modname.get()));
        if (!fn || PyModule_AddObjectRef(m, def->ml_name, fn.get()) < 0) return -1;
    }
    return 0;
}

int exec_module(PyObject* m) {
    if (qd::state_init(m) < 0) return -1;
    if (load(m) < 0) return -1;
    return bind_functions(m);
}

// Every module object keeps all it caches in its own state and the engine
// keeps nothing process-wide (constant tables aside), so it may load in any
// sub-interpreter, also one with a GIL of its own. Its imports decide
// whether it loads there: a host module that refuses such an interpreter
// refuses the whole load with its ImportError.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

void free_module(void* m) { qd::state_clear(static_cast<PyObject*>(m)); }

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "Quadrill",
    nullptr,
    sizeof(qd::State),
    nullptr,  // functions are bound after the imports, see exec_module
    slots,
    qd::state_traverse,
    qd::state_clear,
    free_module,
};

}  // namespace

PyMODINIT_FUNC PyInit_Quadrill(void) { return PyModuleDef_Init(&module_def); }
