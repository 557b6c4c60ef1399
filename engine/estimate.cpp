// Quadrill_Percentage: the chance of reaching the goal, estimated from
// 10000 simulated sessions.
#include "estimate.h"

#include "amounts.h"
#include "exact/exact_session.h"
#include "functions.h"
#include "native/native.h"
#include "pyops.h"

namespace qd {

namespace {

// The row of Quadrill_Percentage (functions.h).
constexpr const auto& kSignature = signature::Quadrill_Percentage;

const long kRepetition = 10000;

// Plays `runs` sessions through whatever `Quadrill_Simulator` names in the
// module at each run, so the host or a test can substitute it: the name is
// looked up and called afresh for every run. Returns the number of runs
// that answered "yes", or -1 with an exception set. The module's own
// simulator runs no Python code of its own, so other threads are let run
// between the runs.
long count_successes(PyObject* module, const Amounts& a, long runs) {
    Ref yes = Ref::borrow(name(module, Name::text_yes));
    if (!yes) return -1;
    long result = 0;
    LetThreadsRun let_threads_run;
    for (long i = 0; i < runs; ++i) {
        if (PyErr_CheckSignals() < 0) return -1;
        let_threads_run();
        Ref simulator = global(module, Name::Quadrill_Simulator);
        if (!simulator) return -1;
        Ref answer = call(simulator.get(), a.base_unit, a.initial_balance, a.goal, a.max_loss);
        if (!answer) return -1;
        // `answer == "yes"` as the operator evaluates it: the comparison's
        // own result, tested for truth.
        int success = eq(answer.get(), yes.get());
        if (success < 0) return -1;
        result += success;
    }
    return result;
}

// round(successes * 100 / repetition, 2): a float, also for a whole number.
PyObject* percentage_of(PyObject* module, long successes) {
    Ref count = from_long(successes);
    if (!count) return nullptr;
    Ref hundred = from_long(100);
    if (!hundred) return nullptr;
    Ref repetition = from_long(kRepetition);
    if (!repetition) return nullptr;
    Ref scaled = mul(count.get(), hundred.get());
    if (!scaled) return nullptr;
    Ref share = truediv(scaled.get(), repetition.get());
    if (!share) return nullptr;
    return round2_now(module, share.get()).release();
}

}  // namespace

PyObject* Quadrill_Percentage(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
    return percentage_on(module, args, nargs, kwnames, nullptr);
}

PyObject* percentage_on(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                        PyObject* kwnames, native::Relay* relay) {
    // base_unit, initial_balance, goal, max_loss, username, already_checked;
    // username plays no part.
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;
    int checked = truth(a[5]);
    if (checked < 0) return nullptr;
    if (!checked && print_line(module, "Please wait while calculating the probability ...") < 0)
        return nullptr;

    // The native path plays what it can prove identical; should another
    // thread rebind `random` or the simulator while it lets threads run,
    // the session it was in (for `random`) is finished on the exact path
    // and the remaining sessions are played here, one call at a time.
    const Amounts amounts{a[0], a[1], a[2], a[3]};
    native::Tally native_part;
    native::SessionPoint at;
    const native::Run run =
        native::try_percentage(module, amounts, kRepetition, &native_part, &at, relay);
    if (run == native::Run::error) return nullptr;
    long result = native_part.yes, played = native_part.played;
    if (run == native::Run::handed_over) {  // that session's simulator was the module's own
        const int reached = exact::play_from(module, amounts, at);
        if (reached < 0) return nullptr;
        result += reached;
        ++played;
    }
    const long rest = count_successes(module, amounts, kRepetition - played);
    if (rest < 0) return nullptr;
    return percentage_of(module, result + rest);
}

}  // namespace qd
