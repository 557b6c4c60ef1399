// The owning handle for PyObject references, shared by both modules.
//
//  * every new reference lives in a Ref from the moment it is returned;
//  * Ref::steal() takes a new reference (a C API result: debug builds
//    check that it is null exactly when an exception is set), and
//    Ref::borrow() adds a reference of its own to a borrowed pointer;
//  * a function that fails returns an empty Ref / nullptr / -1 with the
//    Python exception set, and every caller propagates at once.
#pragma once

#include "check.h"

namespace py {

class Ref {
public:
    Ref() noexcept = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    Ref& operator=(Ref&& other) noexcept {
        if (this != &other) {
            PyObject* old = p_;
            p_ = other.p_;
            other.p_ = nullptr;
            Py_XDECREF(old);
        }
        return *this;
    }
    ~Ref() { Py_XDECREF(p_); }

    // Takes ownership of a new reference returned by the C API.
    static Ref steal(PyObject* p) noexcept {
        assert_result(p);
        return Ref(p);
    }
    // Takes ownership of a new reference made by hand (no result check).
    static Ref adopt(PyObject* p) noexcept { return Ref(p); }
    // Adds a reference of its own to a borrowed pointer.
    static Ref borrow(PyObject* p) noexcept {
        Py_XINCREF(p);
        return Ref(p);
    }

    PyObject* get() const noexcept { return p_; }
    explicit operator bool() const noexcept { return p_ != nullptr; }
    // Hands the reference to the caller (for return values and stealing APIs).
    PyObject* release() noexcept {
        PyObject* p = p_;
        p_ = nullptr;
        return p;
    }
    Ref dup() const noexcept { return borrow(p_); }

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

// fn(args...) with positional arguments only.
template <class... A>
inline Ref call(PyObject* fn, A... args) {
    // The spare slot in front lets the callee prepend `self` without a copy.
    PyObject* argv[] = {nullptr, args...};
    return Ref::steal(
        PyObject_Vectorcall(fn, argv + 1, sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET, nullptr));
}

// getattr(obj, name), the name an interned str.
inline Ref attr(PyObject* obj, PyObject* name) { return Ref::steal(PyObject_GetAttr(obj, name)); }

// getattr(obj, name) for names used off the hot paths.
inline Ref attr(PyObject* obj, const char* name) {
    return Ref::steal(PyObject_GetAttrString(obj, name));
}

// getattr(obj, name)(args...): the attribute as getattr finds it (a bound
// method where it is a function of the type), then called.
template <class Name, class... A>
inline Ref call_attr(PyObject* obj, Name name, A... args) {
    Ref fn = attr(obj, name);
    if (!fn) return Ref();
    return call(fn.get(), args...);
}

// next(it): the next item, or an empty Ref at the end (no exception set)
// or on error (exception set).
inline Ref next(PyObject* it) { return Ref::adopt(PyIter_Next(it)); }

inline Ref from_long(long long v) { return Ref::steal(PyLong_FromLongLong(v)); }
inline Ref from_double(double v) { return Ref::steal(PyFloat_FromDouble(v)); }
inline Ref from_str(const char* s) { return Ref::steal(PyUnicode_FromString(s)); }

}  // namespace py
