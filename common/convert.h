// The conversions of bound arguments (args.h) that are no amounts, with the
// rules of the C argument formats they stand for. Each returns 0, or -1
// with the exception set.
#pragma once

#include "check.h"

namespace py {

// Truth, as "p": any object, through its __bool__ / __len__.
int as_truth(PyObject* v, bool* out);

// A Py_ssize_t, as "n": an int or an object with __index__; OverflowError
// when it does not fit.
int as_size(PyObject* v, Py_ssize_t* out);

// A long long, as "L".
int as_long_long(PyObject* v, long long* out);

// An int's low 64 bits, as "K": an int only, no overflow check; the
// TypeError names the function and the parameter.
int as_bits(const char* fname, const char* pname, PyObject* v, unsigned long long* out);

}  // namespace py
