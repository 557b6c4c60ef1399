// Quadrill_Percentage: the chance of reaching the goal, estimated from
// 10000 simulated sessions.
#include "functions.h"
#include "native/native.h"
#include "pyops.h"

namespace qd {

namespace {

const char* const kParams[] = {"base_unit", "initial_balance", "goal",
                               "max_loss",  "username",        "already_checked"};
const py::Signature kSignature("Quadrill_Percentage", kParams);

const long kRepetition = 10000;

// Plays `runs` sessions through whatever `Quadrill_Simulator` names in the
// module at each run, so the host or a test can substitute it. Returns the
// number of runs that answered "yes", or -1 with an exception set.
long count_successes(PyObject* module, PyObject* base_unit, PyObject* initial_balance,
                     PyObject* goal, PyObject* max_loss, long runs) {
    Ref yes = Ref::borrow(name(module, Name::text_yes));
    if (!yes) return -1;
    long result = 0;
    for (long i = 0; i < runs; ++i) {
        if (PyErr_CheckSignals() < 0) return -1;
        Ref simulator = global(module, Name::Quadrill_Simulator);
        if (!simulator) return -1;
        Ref answer = call(simulator.get(), base_unit, initial_balance, goal, max_loss);
        if (!answer) return -1;
        // `answer == "yes"` as the operator evaluates it: the comparison's
        // own result, tested for truth.
        Ref same = Ref::steal(PyObject_RichCompare(answer.get(), yes.get(), Py_EQ));
        if (!same) return -1;
        int success = PyObject_IsTrue(same.get());
        if (success < 0) return -1;
        result += success;
    }
    return result;
}

}  // namespace

PyObject* Quadrill_Percentage(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                              PyObject* kwnames) {
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;
    PyObject* base_unit = a[0];
    PyObject* initial_balance = a[1];
    PyObject* goal = a[2];
    PyObject* max_loss = a[3];
    PyObject* already_checked = a[5];  // a[4], username, plays no part

    int checked = PyObject_IsTrue(already_checked);
    if (checked < 0) return nullptr;
    if (!checked && !print_line(module, "Please wait while calculating the probability ..."))
        return nullptr;

    long result = 0, played = 0;
    if (native::try_percentage(module, base_unit, initial_balance, goal, max_loss, kRepetition,
                               &result, &played) < 0)
        return nullptr;
    const long rest = count_successes(module, base_unit, initial_balance, goal, max_loss,
                                      kRepetition - played);
    if (rest < 0) return nullptr;
    result += rest;

    // round(result * 100 / repetition, 2): a float, also for a whole number.
    Ref count = from_long(result);
    Ref hundred = from_long(100);
    Ref repetition = from_long(kRepetition);
    if (!count || !hundred || !repetition) return nullptr;
    Ref scaled = mul(count.get(), hundred.get());
    if (!scaled) return nullptr;
    Ref share = truediv(scaled.get(), repetition.get());
    if (!share) return nullptr;
    return round2(module, share.get()).release();
}

}  // namespace qd
