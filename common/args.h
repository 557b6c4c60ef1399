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
    const char* name;                 // function name, as shown in error messages
    const char* const* params;        // parameter names, in order
    const char* const* keyword_only;  // then the keyword-only ones, each optional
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
int bind_args(const char* fname, const ParamNames& names, PyObject* const* args, Py_ssize_t nargs,
              PyObject* kwnames, PyObject** out);

template <std::size_t N, std::size_t K>
Args<N + K> bind(const Signature<N, K>& sig, PyObject* const* args, Py_ssize_t nargs,
                 PyObject* kwnames) {
    Args<N + K> a;
    const ParamNames names{sig.params, N, sig.keyword_only, K};
    a.ok_ = bind_args(sig.name, names, args, nargs, kwnames, a.v_) == 0;
    return a;
}

}  // namespace py

// Rows of functions name their parameters as a parenthesised list,
// ("a", "b"); PY_EXPAND drops the parentheses: {PY_EXPAND params}.
#define PY_EXPAND(...) __VA_ARGS__

namespace py {

// The docstring of a function bound by `sig`, with the text signature in
// front that inspect.signature() reads and the interpreter strips from
// __doc__: "name($module, a, b)\n--\n\n", then `doc`. Made at compile time:
//     constexpr auto d = py::signed_doc<py::signed_doc_length(sig, doc)>(sig, doc);
template <std::size_t Length>
struct DocText {
    char text[Length + 1];
};

constexpr std::size_t text_length(const char* s) {
    std::size_t n = 0;
    while (s[n] != '\0') ++n;
    return n;
}

template <std::size_t N>
constexpr std::size_t signed_doc_length(const Signature<N>& sig, const char* doc) {
    std::size_t n = text_length(sig.name) + text_length("($module)\n--\n\n") + text_length(doc);
    for (std::size_t i = 0; i < N; ++i) n += text_length(", ") + text_length(sig.params[i]);
    return n;
}

template <std::size_t Length, std::size_t N>
constexpr DocText<Length> signed_doc(const Signature<N>& sig, const char* doc) {
    DocText<Length> out{};
    std::size_t k = 0;
    auto put = [&out, &k](const char* s) {
        while (*s != '\0') out.text[k++] = *s++;
    };
    put(sig.name);
    put("($module");
    for (std::size_t i = 0; i < N; ++i) {
        put(", ");
        put(sig.params[i]);
    }
    put(")\n--\n\n");
    put(doc);
    out.text[k] = '\0';
    return out;
}

}  // namespace py
