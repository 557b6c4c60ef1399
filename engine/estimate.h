// Quadrill_Percentage as a search calls it (search.cpp): the same call, with
// the threads the search keeps for its estimates.
#pragma once

#include <Python.h>

namespace qd {

namespace native {
class Relay;
}

// Quadrill_Percentage(*args) (functions.h), its sessions spread on the
// relay's threads (nullable: as on its own).
PyObject* percentage_on(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, native::Relay* relay);

}  // namespace qd
