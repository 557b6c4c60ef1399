// Owning handle for PyObject references used throughout the installer.
//
//  * every new reference lives in a Ref from the moment it is returned;
//  * Ref::steal() takes a new reference, Ref::borrow() adds one of its own;
//  * a function that fails returns an empty Ref / nullptr / -1 with the
//    Python exception set, and every caller propagates at once.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

namespace inst {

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

    // Takes ownership of a new reference (which may be null on error).
    static Ref steal(PyObject* p) noexcept { return Ref(p); }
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

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

// Calls with positional arguments only; each returns a new reference or null.
template <class... A>
inline Ref call(PyObject* fn, A... args) {
    PyObject* argv[] = {nullptr, args...};
    return Ref::steal(PyObject_Vectorcall(fn, argv + 1, sizeof...(A) | PY_VECTORCALL_ARGUMENTS_OFFSET,
                                          nullptr));
}

// obj.name(args...) as a new reference.
template <class... A>
inline Ref call_method(PyObject* obj, const char* name, A... args) {
    Ref fn = Ref::steal(PyObject_GetAttrString(obj, name));
    if (!fn) return Ref();
    return call(fn.get(), args...);
}

// getattr(obj, name) as a new reference.
inline Ref attr(PyObject* obj, const char* name) {
    return Ref::steal(PyObject_GetAttrString(obj, name));
}

inline Ref str(const char* s) { return Ref::steal(PyUnicode_FromString(s)); }

}  // namespace inst
