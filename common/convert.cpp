/*
 * Converts Python objects to C values, writing the value through out and the outcome as the return
 * value, so out is meaningful only after a 0.
 */
#include "convert.h"

#include "ref.h"

namespace py {

int as_truth(PyObject* v, bool* out) {
    const int t = PyObject_IsTrue(v);
    *out = t > 0;
    return t < 0 ? -1 : 0;
}

int as_size(PyObject* v, Py_ssize_t* out) {
    Ref i = Ref::steal(PyNumber_Index(v));
    if (!i) return -1;
    *out = PyLong_AsSsize_t(i.get());
    // -1 is also a valid value, so only a pending exception tells a failure from it.
    return *out == -1 && PyErr_Occurred() ? -1 : 0;
}

int as_long_long(PyObject* v, long long* out) {
    *out = PyLong_AsLongLong(v);
    return *out == -1 && PyErr_Occurred() ? -1 : 0;
}

int as_bits(const char* fname, const char* pname, PyObject* v, unsigned long long* out) {
    if (!PyLong_Check(v)) {
        PyErr_Format(PyExc_TypeError, "%s() argument '%s' must be int, not %.50s", fname, pname,
                     Py_TYPE(v)->tp_name);
        return -1;
    }
    *out = PyLong_AsUnsignedLongLongMask(v);
    // An int of -1 masks to all ones, the same value that signals an error.
    return *out == static_cast<unsigned long long>(-1) && PyErr_Occurred() ? -1 : 0;
}

}  // namespace py
