#include "functions.h"

namespace qd {

PyObject* Quadrill_Simulator(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "Quadrill_Simulator");
    return nullptr;
}

}  // namespace qd
