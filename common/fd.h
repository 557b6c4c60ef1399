// An owned file descriptor, and the OSError of an errno that names a path:
// the file steps of the installer's rewrite and of the settings hand-off.
#pragma once

#include "check.h"

#include <string>

namespace py {

// An owned file descriptor, closed when it goes.
class Fd {
public:
    Fd() = default;
    explicit Fd(int fd) : fd_(fd) {}
    Fd(Fd&& other) noexcept : fd_(other.release()) {}
    Fd& operator=(Fd&& other) noexcept {
        reset(other.release());
        return *this;
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    ~Fd() { reset(); }

    int get() const { return fd_; }
    bool valid() const { return fd_ >= 0; }
    int release() {
        int fd = fd_;
        fd_ = -1;
        return fd;
    }
    // Closes the descriptor held (without the interpreter: safe with the
    // GIL released) and holds fd instead.
    void reset(int fd = -1);

private:
    int fd_ = -1;
};

// Raises the OSError subclass of errno err, naming `shown` (a path object)
// or `path` (the system's bytes, decoded as the interpreter decodes file
// names). Returns -1.
int raise_errno(int err, PyObject* shown);
int raise_errno(int err, const std::string& path);

}  // namespace py
