// The Add_strategy_Quadrill module.
#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace {
PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "Add_strategy_Quadrill", nullptr, -1,
    nullptr, nullptr, nullptr, nullptr, nullptr,
};
}  // namespace

PyMODINIT_FUNC PyInit_Add_strategy_Quadrill(void) { return PyModule_Create(&module_def); }
