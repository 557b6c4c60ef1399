// The span of one solve: the interpreter's lock released, so that other
// threads (the heat map's other cells) run meanwhile, and taken back now
// and then to show progress and to let a Ctrl-C end the solve.
#pragma once

#include <Python.h>

#include <chrono>

namespace qx {

class Work {
public:
    // `progress`: None or a callable taking the share done (0 to 1); an
    // exception it raises ends the solve.
    explicit Work(PyObject* progress);
    ~Work();
    Work(const Work&) = delete;
    Work& operator=(const Work&) = delete;

    // Cheap; every so often shows `done` and checks for signals. 0, or -1
    // with an exception set (the lock held from then on): the solve must end.
    // A `done` below 0 is shown as None: the share is not known yet.
    int tick(double done) {
        if ((++calls_ & 255) != 0) return 0;
        return check_in(done < 0 ? -1.0 : lo_ + (hi_ - lo_) * done);
    }

    // The shares of the ticks that follow map onto [lo, hi] of the whole.
    void span(double lo, double hi) {
        lo_ = lo;
        hi_ = hi;
    }

private:
    int check_in(double done);
    PyObject* progress_;
    PyThreadState* saved_;
    unsigned calls_ = 0;
    double lo_ = 0, hi_ = 1;
    std::chrono::steady_clock::time_point last_;
};

}  // namespace qx
