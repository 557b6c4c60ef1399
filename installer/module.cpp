// The Add_strategy_Quadrill module: importing it registers the Quadrill
// strategy in the host's page, right after the Stellwood option.
//
// Multi-phase initialisation: the import machinery sets __file__ between
// creating the module and executing it, so the exec slot can find the
// module's own folder when the page sits next to it.
#include "common/pyfunc.h"
#include "functions.h"
#include "textfile.h"

namespace {

using inst::Ref;

// Each row's docstring: its text signature, which lets inspect.signature()
// see the parameters (the interpreter strips it from __doc__), then its doc.
namespace doc {
#define INST_DOC(name, params, text)                                                          \
    constexpr auto name = py::signed_doc<py::signed_doc_length(inst::signature::name, text)>( \
        inst::signature::name, text);
INST_FUNCTIONS(INST_DOC)
#undef INST_DOC
}  // namespace doc

// One entry per row of INST_FUNCTIONS (functions.h), in the rows' order.
PyMethodDef functions[] = {
#define INST_METHOD(name, params, doc_text) \
    {#name, py::as_cfunction(inst::name), METH_FASTCALL | METH_KEYWORDS, doc::name.text},
    INST_FUNCTIONS(INST_METHOD)
#undef INST_METHOD
        {nullptr, nullptr, 0, nullptr},
};

// The Quadrill option on a line of its own, indented like its neighbours.
const char kCode1[] =
    "\n                                            <option value=\"Quadrill\">Quadrill</option>\n";
static_assert(sizeof(kCode1) - 1 ==
                  1 + 44 + (sizeof("<option value=\"Quadrill\">Quadrill</option>") - 1) + 1,
              "44 spaces of indentation");

// The host's Stellwood option line, with the trailing space it carries.
const char kAnchor[] = "<option value=\"Stellwood\">Stellwood</option> ";

int add(PyObject* module, const char* name, const Ref& value) {
    if (!value) return -1;
    return PyModule_AddObjectRef(module, name, value.get());
}

// The module's own `key`, None when it has none.
Ref own_item(PyObject* module, const char* key) {
    Ref name = Ref::steal(PyUnicode_InternFromString(key));
    if (!name) return Ref();
    PyObject* v = PyDict_GetItemWithError(PyModule_GetDict(module), name.get());  // borrowed
    if (!v && PyErr_Occurred()) return Ref();
    return Ref::borrow(v ? v : Py_None);
}

// The path of this module's own file: __file__, else the origin that the
// import machinery recorded in __spec__ (loaders that never set __file__).
Ref own_file(PyObject* module) {
    Ref file = own_item(module, "__file__");
    if (!file) return Ref();
    if (file.get() != Py_None) return file;
    Ref found = own_item(module, "__spec__");
    if (!found) return Ref();
    if (found.get() != Py_None) {
        Ref origin = inst::attr(found.get(), "origin");
        if (!origin) return Ref();
        if (origin.get() != Py_None) return origin;
    }
    PyErr_SetString(PyExc_ImportError,
                    "Add_strategy_Quadrill: the module's file is unknown, so the folder of "
                    "index.html cannot be found");
    return Ref();
}

// The folder of the host's page: the frozen bundle's folder when there is
// one, else the folder of this module's file.
Ref find_base_path(PyObject* module, PyObject* os, PyObject* sys) {
    Ref meipass = inst::attr(sys, "_MEIPASS");
    if (meipass) return meipass;
    if (!PyErr_ExceptionMatches(PyExc_AttributeError)) return Ref();
    PyErr_Clear();
    Ref file = own_file(module);
    if (!file) return Ref();
    Ref os_path = inst::attr(os, "path");
    if (!os_path) return Ref();
    Ref absolute = inst::call_attr(os_path.get(), "abspath", file.get());
    if (!absolute) return Ref();
    return inst::call_attr(os_path.get(), "dirname", absolute.get());
}

int exec_module(PyObject* module) {
    Ref os = Ref::steal(PyImport_ImportModule("os"));
    if (add(module, "os", os) < 0) return -1;
    Ref sys = Ref::steal(PyImport_ImportModule("sys"));
    if (add(module, "sys", sys) < 0) return -1;
    if (PyModule_AddFunctions(module, functions) < 0) return -1;
    Ref code1 = inst::str(kCode1);
    if (add(module, "code1", code1) < 0) return -1;

    Ref base_path = find_base_path(module, os.get(), sys.get());
    if (add(module, "base_path", base_path) < 0) return -1;
    Ref os_path = inst::attr(os.get(), "path");
    if (!os_path) return -1;
    Ref html_name = inst::str("index.html");
    if (!html_name) return -1;
    Ref js_name = inst::str("scripts.js");
    if (!js_name) return -1;
    Ref html = inst::call_attr(os_path.get(), "join", base_path.get(), html_name.get());
    if (add(module, "file_path_html", html) < 0) return -1;
    Ref js = inst::call_attr(os_path.get(), "join", base_path.get(), js_name.get());
    if (add(module, "file_path_js", js) < 0) return -1;

    // The registration itself; add_code_after_line reports its own failures,
    // so only an interrupt or an exit request can stop the import here.
    Ref insert = inst::global(module, "add_code_after_line");
    if (!insert) return -1;
    Ref anchor = inst::str(kAnchor);
    if (!anchor) return -1;
    return inst::call(insert.get(), html.get(), code1.get(), anchor.get()) ? 0 : -1;
}

// The module holds no state beyond its namespace, and what the rewrites
// share across the process is safe without any GIL: the POSIX folder lock
// binds per open of the folder (flock), the temporary names' counter is
// atomic. So it may load in any sub-interpreter, also one with a GIL of its
// own.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT,
    "Add_strategy_Quadrill",
    nullptr,
    0,
    nullptr,
    slots,
    nullptr,
    nullptr,
    nullptr,
};

}  // namespace

PyMODINIT_FUNC PyInit_Add_strategy_Quadrill(void) { return PyModuleDef_Init(&module_def); }
