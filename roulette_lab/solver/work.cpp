/*
 * Gives up the interpreter's lock for the object's lifetime and takes it back briefly, at most
 * once per 40 ms, for signals and progress. It must be built with the lock held, and `progress`
 * must outlive it, as no reference is taken.
 */
#include "work.h"

#include "common/ref.h"

namespace qx {
namespace {
constexpr auto kEvery = std::chrono::milliseconds(40);
}

Work::Work(PyObject* progress)
    : progress_(progress == Py_None ? nullptr : progress),
      saved_(PyEval_SaveThread()),
      last_(std::chrono::steady_clock::now()) {}

Work::~Work() {
    if (saved_) PyEval_RestoreThread(saved_);
}

int Work::check_in(double done) {
    const auto now = std::chrono::steady_clock::now();
    if (now - last_ < kEvery) return 0;
    last_ = now;
    PyEval_RestoreThread(saved_);
    // Null means the lock is held, so after an error the destructor does not take it again.
    saved_ = nullptr;
    if (PyErr_CheckSignals() < 0) return -1;
    if (progress_) {
        py::Ref share =
            done < 0 ? py::Ref::borrow(Py_None) : py::Ref::steal(PyFloat_FromDouble(done));
        if (!share || !py::call(progress_, share.get())) return -1;
    }
    saved_ = PyEval_SaveThread();
    return 0;
}

}  // namespace qx
