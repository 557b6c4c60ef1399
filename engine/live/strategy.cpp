#include "../functions.h"

namespace qd {

PyObject* Quadrill_Strategy(PyObject*, PyObject* const*, Py_ssize_t, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "Quadrill_Strategy");
    return nullptr;
}

}  // namespace qd
