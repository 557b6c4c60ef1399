// The stake ladder's stake of a whole level, for the walk of nearest_level.
#pragma once

#include "pyops.h"

namespace qd {

// bet_amount_per_level(level, base_unit) of the module's own ladder, as a
// call of the module's function would give it.
Ref stake_for_level(PyObject* module, long level, PyObject* base_unit);

}  // namespace qd
