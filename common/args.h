// Argument binding with the rules and messages of an ordinary Python
// function without defaults, def f(a, b, c), so that a caller sees the same
// TypeError whether it calls these modules or Python code.
//
//     const char* const kParams[] = {"level", "base_unit"};
//     const py::Signature kSignature("bet_amount_per_level", kParams);
//     ...
//     auto a = py::bind(kSignature, args, nargs, kwnames);
//     if (!a) return nullptr;  // TypeError set
//     PyObject* level = a[0];
//
// The parameter count is the name array's own length: no count to keep in
// step by hand.
#pragma once

#include "ref.h"

#include <cstddef>

namespace py {

template <std::size_t N>
struct Signature {
    constexpr Signature(const char* fname, const char* const (&names)[N])
        : name(fname), params(names) {}
    const char* name;            // function name, as shown in error messages
    const char* const* params;   // parameter names, in order
};

// The borrowed arguments of one call, in parameter order.
template <std::size_t N>
class Args {
public:
    explicit operator bool() const { return ok_; }
    PyObject* operator[](std::size_t i) const { return v_[i]; }

private:
    template <std::size_t M>
    friend Args<M> bind(const Signature<M>&, PyObject* const*, Py_ssize_t, PyObject*);
    bool ok_ = false;
    PyObject* v_[N] = {};
};

// Binds a METH_FASTCALL | METH_KEYWORDS call onto out[0..count-1]. Returns
// 0, or -1 with TypeError set, checking in the order of CPython's own frame
// set-up: keywords first (unexpected, given twice), then surplus
// positionals, then missing ones.
int bind_args(const char* fname, const char* const* params, std::size_t count,
              PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames,
              PyObject** out);

template <std::size_t N>
Args<N> bind(const Signature<N>& sig, PyObject* const* args, Py_ssize_t nargs,
             PyObject* kwnames) {
    Args<N> a;
    a.ok_ = bind_args(sig.name, sig.params, N, args, nargs, kwnames, a.v_) == 0;
    return a;
}

}  // namespace py
