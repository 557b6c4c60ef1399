#include "functions.h"

namespace qd {

PyObject* bet_amount_per_level(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "bet_amount_per_level");
    return nullptr;
}
PyObject* nearest_level(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "nearest_level");
    return nullptr;
}

}  // namespace qd
