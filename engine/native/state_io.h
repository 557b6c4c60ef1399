// The generator's state between the interpreter's random.Random and the
// native Mt19937: what getstate() gives and setstate() takes, moved either
// through those C methods (a tuple of 625 ints each way) or, where the
// instance's memory is proven to be _random's RandomObject, by copying it.
#pragma once

#include "guard.h"
#include "mt19937.h"

namespace qd {
namespace native {

// Reads the state of g's instance into *mt and keys the current block.
// 0, or -1 with an exception set.
int read_state(const Generator& g, Mt19937* mt);

// Writes *mt back as the instance's state. 0, or -1 with an exception set.
int write_state(const Generator& g, const Mt19937& mt);

// The layout check: true when `inst`, an instance of a subclass of
// `c_type`, holds in _random's RandomObject layout exactly the state that
// `state` (what getstate() returned for it) shows. No exception is set.
bool layout_matches(PyObject* inst, PyTypeObject* c_type, PyObject* state);

}  // namespace native
}  // namespace qd
