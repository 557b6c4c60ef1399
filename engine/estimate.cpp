#include "functions.h"

namespace qd {

PyObject* Quadrill_Percentage(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "Quadrill_Percentage");
    return nullptr;
}

}  // namespace qd
