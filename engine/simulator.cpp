// Quadrill_Simulator: one complete session against random spins.
//
// The native path (engine/native/) is tried first and takes over only where
// it is provably identical; everything else plays the exact session
// (engine/exact/), whose every step is the Python operation on the objects
// passed, and so does the rest of a session the native path hands over.
#include "amounts.h"
#include "exact/exact_session.h"
#include "functions.h"
#include "native/native.h"

namespace qd {

namespace {

// The row of Quadrill_Simulator (functions.h).
constexpr const auto& kSignature = signature::Quadrill_Simulator;

// The answer of a session, 1 "yes", 0 "no", -1 error (nullptr): the
// module's constants, as literals in Python code are.
PyObject* answer_of(PyObject* m, int reached) {
    if (reached < 0) return nullptr;
    return Py_NewRef(name(m, reached ? Name::text_yes : Name::text_no));
}

}  // namespace

PyObject* Quadrill_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;
    const Amounts amounts{a[0], a[1], a[2], a[3]};

    bool yes = false;
    native::SessionPoint at;
    switch (native::try_simulator(module, amounts, &yes, &at)) {
    case native::Run::error:
        return nullptr;
    case native::Run::finished:
        return answer_of(module, yes);
    case native::Run::handed_over:
        return answer_of(module, exact::play_from(module, amounts, at));
    case native::Run::not_applicable:
        break;
    }
    return answer_of(module, exact::play_session(module, amounts));
}

}  // namespace qd
