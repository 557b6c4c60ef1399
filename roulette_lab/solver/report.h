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

// {"native": False, "reason": reason}
PyObject* not_native(const char* reason);
// A session whose first balance is already at the target.
PyObject* reached_at_once(const qd::native::Plans& plans);
PyObject* solved_report(const qd::native::Plans& plans, const Solved& s);
// Upper bounds of a solve's size, before any work (see report.cpp).
PyObject* size_report(const qd::native::CentsPlan& c);
PyObject* int_list(const std::vector<std::int64_t>& values);

}  // namespace qx
