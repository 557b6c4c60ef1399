// Quadrill_Simulator: one complete session against random spins.
//
// The native path (engine/native/) is tried first and takes over only where
// it is provably identical; everything else plays the exact session of
// exact_session.h, whose every step is the Python operation on the objects
// passed.
#include "exact_session.h"
#include "functions.h"
#include "native/native.h"

namespace qd {

int play_rounds(ExactSession& s) {
    LetThreadsRun let_threads_run;
    for (;;) {
        if (PyErr_CheckSignals() < 0) return -1;
        let_threads_run();
        int go_on = below_target(s);
        if (go_on <= 0) {
            if (go_on < 0) return -1;
            break;
        }
        if (!s.session && corner_draw(s.m, s.corners) < 0) return -1;
        if (stake(s) < 0) return -1;
        int plays = floor_holds(s);
        if (plays <= 0) {
            if (plays < 0) return -1;
            break;
        }
        if (settle(s) < 0) return -1;
    }
    Ref target = add(s.initial_balance.get(), s.goal.get());
    if (!target) return -1;
    return ge(s.balance.get(), target.get());
}

namespace {

// The row of Quadrill_Simulator (functions.h).
constexpr const auto& kSignature = signature::Quadrill_Simulator;

// The answers are constants, as literals in Python code are.
PyObject* answer_of(PyObject* m, int reached) {
    return Py_NewRef(name(m, reached ? Name::text_yes : Name::text_no));
}

PyObject* play_session(PyObject* m, PyObject* base_unit, PyObject* initial_balance,
                       PyObject* goal, PyObject* max_loss) {
    ExactSession s(m, base_unit);
    if (set_up(s, initial_balance, goal, max_loss) < 0) return nullptr;
    if (refuse_endless_session(s) < 0) return nullptr;
    int reached = play_rounds(s);
    if (reached < 0) return nullptr;
    return answer_of(m, reached);
}

}  // namespace

PyObject* Quadrill_Simulator(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;

    PyObject* answer = nullptr;
    native::SessionPoint at;
    int native_done = native::try_simulator(module, a[0], a[1], a[2], a[3], &answer, &at);
    if (native_done < 0) return nullptr;
    if (native_done == 1) return answer;
    if (native_done == native::kHandedOver) {
        int reached = play_from(module, a[0], a[1], a[2], a[3], at);
        return reached < 0 ? nullptr : answer_of(module, reached);
    }

    return play_session(module, a[0], a[1], a[2], a[3]);
}

}  // namespace qd
