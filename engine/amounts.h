// The four amounts of a simulated session, as the caller passed them
// (borrowed: the call's arguments outlive every use). The simulator, the
// estimate, the search and both simulation paths take them together.
#pragma once

#include "common/check.h"

namespace qd {

struct Amounts {
    PyObject* base_unit;
    PyObject* initial_balance;
    PyObject* goal;
    PyObject* max_loss;
};

}  // namespace qd
