// Quadrill_Simulator: one complete session against random spins.
//
// The native path (engine/native/) is tried first and takes over only where
// it is provably identical; everything else plays the exact session
// (engine/exact/), whose every step is the Python operation on the objects
// passed, and so does the rest of a session the native path hands over.
#include <cmath>

#include "amounts.h"
#include "exact/exact_session.h"
#include "functions.h"
#include "native/native.h"
#include "round2.h"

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

// An exact int, or an exact finite float, of magnitude at most 2**40, as the
// double it equals exactly, rounded to cents as round(x, 2) rounds it (an
// int stays as it is): the amounts that the native path's plan takes
// (native/plan.cpp).
bool plain_rounded(PyObject* v, double* out) {
    constexpr double kMaxAmount = 1099511627776.0;  // 2**40
    if (PyFloat_CheckExact(v)) {
        const double d = PyFloat_AS_DOUBLE(v);
        if (!std::isfinite(d) || std::fabs(d) > kMaxAmount) return false;
        *out = round2(d);
        return true;
    }
    if (!PyLong_CheckExact(v)) return false;
    int overflow = 0;
    const long long x = PyLong_AsLongLongAndOverflow(v, &overflow);
    if (overflow || (x == -1 && PyErr_Occurred())) {
        PyErr_Clear();
        return false;
    }
    *out = static_cast<double>(x);
    return std::fabs(*out) <= kMaxAmount;
}

// Whether the goal is reached before the first round, for amounts that the
// native path plans with the interpreter's own `round`: then the session
// plays no round and draws nothing, and its answer is "yes" (the set-up's
// roundings of these amounts cannot fail, and the refusal of an endless
// session looks no further than the goal test). Any other call is left to
// the paths below, which decide it as they always do.
bool reached_at_start(PyObject* m, const Amounts& a) {
    double unit, start, goal, max_loss;
    if (!plain_rounded(a.base_unit, &unit) || !(unit > 0) ||
        !plain_rounded(a.initial_balance, &start) || !plain_rounded(a.goal, &goal) ||
        !plain_rounded(a.max_loss, &max_loss))
        return false;
    // Below 2**41 in magnitude the sum is exact, and the comparison of
    // doubles that equal the amounts is Python's comparison of the amounts.
    if (!(start >= start + goal)) return false;
    Ref round = builtin(m, Name::builtin_round);
    if (!round) {
        PyErr_Clear();  // the set-up below meets the same failure and reports it
        return false;
    }
    return is_interpreters_round(m, round.get());
}

}  // namespace

PyObject* Quadrill_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;
    const Amounts amounts{a[0], a[1], a[2], a[3]};
    if (reached_at_start(module, amounts)) return answer_of(module, 1);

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
