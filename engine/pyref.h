// Owning handle for PyObject references, and small C API helpers shared by
// every file of the engine.
//
// Rules of the house:
//  * every new reference lives in a Ref from the moment it is returned;
//  * Ref::steal() takes a new reference, Ref::borrow() adds one of its own;
//  * a function that fails returns an empty Ref / nullptr / -1 with the
//    Python exception set, and every caller propagates at once.
#pragma once

#define PY_SSIZE_T_CLEAN
#include <Python.h>

#include <utility>

namespace qd {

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
    Ref dup() const noexcept { return borrow(p_); }

private:
    explicit Ref(PyObject* p) noexcept : p_(p) {}
    PyObject* p_ = nullptr;
};

// Calls with positional arguments only; each returns a new reference or null.
inline PyObject* call(PyObject* fn) { return PyObject_CallNoArgs(fn); }

template <class... A>
inline PyObject* call(PyObject* fn, A... args) {
    PyObject* argv[] = {args...};
    return PyObject_Vectorcall(fn, argv, sizeof...(A), nullptr);
}

// The interned str for a name given as a C string literal, made once and
// kept (borrowed; never null once made, null with MemoryError otherwise).
// Look-ups by name happen on every round of the simulations, and building a
// fresh str each time cost more than the look-up itself.
PyObject* interned(const char* name);

// getattr(obj, name) as a new reference.
inline Ref attr(PyObject* obj, const char* name) {
    PyObject* key = interned(name);
    if (!key) return Ref();
    return Ref::steal(PyObject_GetAttr(obj, key));
}

inline Ref from_long(long long v) { return Ref::steal(PyLong_FromLongLong(v)); }
inline Ref from_double(double v) { return Ref::steal(PyFloat_FromDouble(v)); }
inline Ref from_str(const char* s) { return Ref::steal(PyUnicode_FromString(s)); }

}  // namespace qd
