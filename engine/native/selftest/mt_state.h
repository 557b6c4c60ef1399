// The generator's state as the test companion (selftest.cpp) takes and
// gives it: the tuple of _random.Random.getstate(), 624 words and the index.
#pragma once

#include "common/ref.h"
#include "native/mt19937.h"

namespace selftest {

// The state from such a tuple: 0, or -1 with ValueError (or the int
// conversion's error) set.
int parse_state(PyObject* st, qd::native::Mt19937* mt);

// The tuple of the state (a new reference), or null with an exception set.
PyObject* build_state(const qd::native::Mt19937& mt);

// (list of `count` values draw() gives, state after them)
template <class Draw>
PyObject* draws_and_state(qd::native::Mt19937& mt, Py_ssize_t count, Draw draw) {
    py::Ref list = py::Ref::steal(PyList_New(count < 0 ? 0 : count));
    if (!list) return nullptr;
    for (Py_ssize_t i = 0; i < count; ++i) {
        PyObject* w = PyLong_FromUnsignedLong(draw());
        if (!w) return nullptr;
        PyList_SET_ITEM(list.get(), i, w);
    }
    py::Ref after = py::Ref::steal(build_state(mt));
    if (!after) return nullptr;
    return PyTuple_Pack(2, list.get(), after.get());
}

}  // namespace selftest
