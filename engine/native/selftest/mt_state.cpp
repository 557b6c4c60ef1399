/*
 * Copies generator state between a Python tuple and the native struct, range-checking each item on
 * the way in.
 */
#include "native/selftest/mt_state.h"

#include <cstdint>

namespace selftest {

using qd::native::Mt19937;

// Items are stored as they pass, so after a failure *mt may be partly overwritten.
int parse_state(PyObject* st, Mt19937* mt) {
    if (!PyTuple_Check(st) || PyTuple_GET_SIZE(st) != Mt19937::N + 1) {
        PyErr_SetString(PyExc_ValueError, "expected a tuple of 625 ints");
        return -1;
    }
    for (int i = 0; i <= Mt19937::N; ++i) {
        const unsigned long long w = PyLong_AsUnsignedLongLong(PyTuple_GET_ITEM(st, i));
        // All ones is also what 2**64-1 converts to, so only a pending exception marks failure;
        // that value falls to the range test.
        if (w == static_cast<unsigned long long>(-1) && PyErr_Occurred()) return -1;
        // Index 624 is allowed: the block is used up.
        const unsigned long long top = i < Mt19937::N ? 0xffffffffull : Mt19937::N;
        if (w > top) {
            PyErr_SetString(PyExc_ValueError, "state item out of range");
            return -1;
        }
        if (i < Mt19937::N)
            mt->mt[i] = static_cast<std::uint32_t>(w);
        else
            mt->index = static_cast<int>(w);
    }
    return 0;
}

PyObject* build_state(const Mt19937& mt) {
    py::Ref st = py::Ref::steal(PyTuple_New(Mt19937::N + 1));
    if (!st) return nullptr;
    for (int i = 0; i <= Mt19937::N; ++i) {
        PyObject* w =
            i < Mt19937::N ? PyLong_FromUnsignedLong(mt.mt[i]) : PyLong_FromLong(mt.index);
        if (!w) return nullptr;
        // The tuple takes over the reference to w.
        PyTuple_SET_ITEM(st.get(), i, w);
    }
    return st.release();
}

}  // namespace selftest
