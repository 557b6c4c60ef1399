/*
 * Fails each call with NotImplementedError and a null result, its arguments unread.
 */
#include "functions.h"

namespace qd {

PyObject* Quadrill_Optimal_Base_Unit(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "Quadrill_Optimal_Base_Unit");
    return nullptr;
}

}  // namespace qd
