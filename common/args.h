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
// step by hand. A third array names keyword-only parameters, each optional,
// as in def f(a, b, *, c=None): their slots are null when not given.
#pragma once

#include "ref.h"

#include <cstddef>

namespace py {

template <std::size_t N, std::size_t K = 0>
struct Signature {
    constexpr Signature(const char* fname, const char* const (&names)[N])
        : name(fname), params(names), keyword_only(nullptr) {}
    constexpr Signature(const char* fname, const char* const (&names)[N],
                        const char* const (&keywords)[K])
        : name(fname), params(names), keyword_only(keywords) {}
    const char* name;                  // function name, as shown in error messages
    const char* const* params;         // parameter names, in order
    const char* const* keyword_only;   // then the keyword-only ones, each optional
};

// The borrowed arguments of one call, in parameter order, the keyword-only
// ones last (null when not given).
template <std::size_t N>
class Args {
public:
    explicit operator bool() const { return ok_; }
    PyObject* operator[](std::size_t i) const { return v_[i]; }

private:
    template <std::size_t M, std::size_t K>
    friend Args<M + K> bind(const Signature<M, K>&, PyObject* const*, Py_ssize_t, PyObject*);
    bool ok_ = false;
    PyObject* v_[N] = {};
};

// The names of one function's parameters: `count` positional-or-keyword
// ones, all required, then `optional` keyword-only ones.
struct ParamNames {
    const char* const* params;
    std::size_t count;
    const char* const* keyword_only;
    std::size_t optional;
};

// Binds a METH_FASTCALL | METH_KEYWORDS call onto out[0..count+optional-1].
// Returns 0, or -1 with TypeError set, checking in the order of CPython's
// own frame set-up: keywords first (unexpected, given twice), then surplus
// positionals, then missing ones.
int bind_args(const char* fname, const ParamNames& names, PyObject* const* args,
              Py_ssize_t nargs, PyObject* kwnames, PyObject** out);

template <std::size_t N, std::size_t K>
Args<N + K> bind(const Signature<N, K>& sig, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames) {
    Args<N + K> a;
    const ParamNames names{sig.params, N, sig.keyword_only, K};
    a.ok_ = bind_args(sig.name, names, args, nargs, kwnames, a.v_) == 0;
    return a;
}

}  // namespace py
