// The solver's answers as Python objects.
#pragma once

#include <Python.h>

#include <cstdint>
#include <vector>

#include "native/plan.h"
#include "passes.h"
#include "tree.h"

namespace qx {

struct Solved {
    std::vector<Node> nodes;
    std::int64_t starts = 0;
    Chance chance;
    Analysis analysis;
    bool analysed = false;
};

// Each a new dict whose keys are the module's own (state.h), or null with
// an exception set; `m` is the module object.

// {"native": False, "reason": reason}
PyObject* not_native(PyObject* m, const char* reason);
// A session whose first balance is already at the target.
PyObject* reached_at_once(PyObject* m, const qd::native::Plans& plans);
PyObject* solved_report(PyObject* m, const qd::native::Plans& plans, const Solved& s);
// Upper bounds of a solve's size, before any work (see report.cpp).
PyObject* size_report(PyObject* m, const qd::native::CentsPlan& c);
PyObject* int_list(const std::vector<std::int64_t>& values);

}  // namespace qx
