// nearest_level's walk up the stake ladder.
#pragma once

#include "pyops.h"

namespace qd {

// The level whose stake lies nearest to `amount`, every stake asked of
// `bet_amount_per_level` through the module namespace. New reference, or
// null with an exception set.
PyObject* walk_to_nearest_level(PyObject* module, PyObject* amount, PyObject* base_unit);

}  // namespace qd
