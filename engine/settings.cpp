#include "functions.h"

namespace qd {

PyObject* read_data_from_file(PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "read_data_from_file");
    return nullptr;
}
PyObject* process_pause_mins(PyObject*, PyObject*) {
    PyErr_SetString(PyExc_NotImplementedError, "process_pause_mins");
    return nullptr;
}

}  // namespace qd
