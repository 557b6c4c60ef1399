// The guard of the native path: proof, afresh on every call, that drawing
// natively is the same computation as the exact path's Python-level draws.
#pragma once

#include "pyops.h"

namespace qd {
namespace native {

// The instance behind `random`, with what the native path needs of it.
struct Generator {
    Ref inst;
    PyTypeObject* c_type = nullptr;    // _random.Random, the instance's base
    Ref getstate;                      // _random.Random.getstate (a method descriptor)
    Ref setstate;                      // _random.Random.setstate
    LayoutVerdict* verdict = nullptr;  // the module's own (state.h)
};

// 1 with *out filled when `random` in the module namespace leads, without
// running any Python code, to `shuffle` and `choice` that are bound methods
// of one instance of exactly random.Random (the module's hidden instance
// when `random` is the module itself), whose class still holds random.py's
// own choice, shuffle and _randbelow (the getrandbits-based one), whose
// getrandbits is the C method of _random.Random, and whose instance dict
// overrides none of them, and `round` is the interpreter's own. 0 when that is not so (nothing
// touched), -1 on a real error.
int find_generator(PyObject* module, Generator* out);

// 1 when the built-in `round` that a call meets now is the interpreter's
// own (the native sessions compute its roundings themselves), 0 when it is
// not or cannot be found (the exact path then meets it), -1 on a real error.
int own_round(PyObject* module);

// 1 when `Quadrill_Simulator` in the namespace is this module's own
// built-in function, 0 when not, -1 on a real error.
int own_simulator(PyObject* module);

}  // namespace native
}  // namespace qd
