// Quadrill_Optimal_Base_Unit: the table's chip value with the best
// estimated chance of reaching the goal.
#include <initializer_list>

#include "amounts.h"
#include "common/pyfunc.h"
#include "estimate.h"
#include "functions.h"
#include "host.h"
#include "native/relay.h"
#include "pyops.h"

namespace qd {

namespace {

// The row of Quadrill_Optimal_Base_Unit (functions.h).
constexpr const auto& kSignature = signature::Quadrill_Optimal_Base_Unit;

// base_unit <= goal and base_unit <= initial_balance and base_unit <= max_loss,
// stopping at the first comparison that fails. 1, 0, or -1 on error.
int affordable(const Amounts& a) {
    for (PyObject* limit : {a.goal, a.initial_balance, a.max_loss}) {
        int ok = le(a.base_unit, limit);
        if (ok <= 0) return ok;
    }
    return 1;
}

// estimate(candidate, ...) as the search calls it: the module's own
// Quadrill_Percentage directly, with the search's threads (the same call:
// its arguments by position, so bound as through the call), or whatever
// else the name is bound to, through the call.
Ref estimate_one(PyObject* module, PyObject* estimate, const Amounts& a, PyObject* username,
                 native::Relay* relay) {
    // True, so that the estimates print no wait line of their own.
    PyObject* already_checked = Py_True;
    if (py::is_own_function(estimate, module, qd::Quadrill_Percentage)) {
        PyObject* const args[] = {a.base_unit, a.initial_balance, a.goal,
                                  a.max_loss,  username,          already_checked};
        return Ref::steal(percentage_on(module, args, 6, nullptr, relay));
    }
    return call(estimate, a.base_unit, a.initial_balance, a.goal, a.max_loss, username,
                already_checked);
}

// The estimate of every candidate, or 0.0 where the limits do not allow
// it, in the host's order: one candidate after the other, each tested
// against the limits and only then estimated. `limits` holds the amounts
// but the base unit, which is each candidate's. Empty with an exception set.
// The estimates' worker threads stay awake from one to the next (relay.h).
Ref estimate_each(PyObject* module, PyObject* base_units, Amounts limits, PyObject* username) {
    native::Relay relay;
    Ref percentages = Ref::steal(PyList_New(0));
    if (!percentages) return Ref();
    Ref unaffordable = from_double(0.0);
    if (!unaffordable) return Ref();
    Ref candidates = Ref::steal(PyObject_GetIter(base_units));
    if (!candidates) return Ref();
    while (Ref base_unit = py::next(candidates.get())) {
        if (PyErr_CheckSignals() < 0) return Ref();
        limits.base_unit = base_unit.get();
        int ok = affordable(limits);
        if (ok < 0) return Ref();
        Ref percentage;
        if (ok) {
            // Looked up afresh for every candidate, so a substitute bound in
            // the module meanwhile is the one called.
            Ref estimate = global(module, Name::Quadrill_Percentage);
            if (!estimate) return Ref();
            percentage = estimate_one(module, estimate.get(), limits, username, &relay);
        } else {
            percentage = unaffordable.dup();
        }
        if (!percentage || PyList_Append(percentages.get(), percentage.get()) < 0) return Ref();
    }
    if (PyErr_Occurred()) return Ref();
    return percentages;
}

// (base_units[index], max_percentage) for the first maximum: the built-in
// max, so an empty chip list raises its own error, then the first entry
// equal to it, the earlier candidate winning a tie.
PyObject* best_of(PyObject* module, PyObject* base_units, PyObject* percentages) {
    Ref max_fn = builtin(module, Name::builtin_max);
    if (!max_fn) return nullptr;
    Ref max_percentage = call(max_fn.get(), percentages);
    if (!max_percentage) return nullptr;
    Ref index = call_method(module, percentages, Name::index, max_percentage.get());
    if (!index) return nullptr;
    Ref chosen = Ref::steal(PyObject_GetItem(base_units, index.get()));
    if (!chosen) return nullptr;
    return PyTuple_Pack(2, chosen.get(), max_percentage.get());
}

}  // namespace

PyObject* Quadrill_Optimal_Base_Unit(PyObject* module, PyObject* const* args, Py_ssize_t nargs,
                                     PyObject* kwnames) {
    // casino, table, currency, initial_balance, goal, max_loss, username
    auto a = py::bind(kSignature, args, nargs, kwnames);
    if (!a) return nullptr;
    if (print_line(module, "Please wait while calculating the optimal base unit ...") < 0)
        return nullptr;
    Ref base_units = host::get_base_units(module, a[0], a[1], a[2]);
    if (!base_units) return nullptr;
    const Amounts limits{nullptr, a[3], a[4], a[5]};
    Ref percentages = estimate_each(module, base_units.get(), limits, a[6]);
    if (!percentages) return nullptr;
    return best_of(module, base_units.get(), percentages.get());
}

}  // namespace qd
