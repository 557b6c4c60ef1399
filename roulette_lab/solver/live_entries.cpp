/*
 * Answers the two Python calls on live sessions: both bind their arguments into one fixed row and
 * hand it to a shared routine. That routine checks the set-up, walks the chain for the chance of
 * reaching the goal and, for the analysis, goes on to the money flow and the spread of the spins.
 * Input the native solver does not take ends in a "not native" answer with a reason, while a wrong
 * mode or a failed conversion raises an exception. The report is built last, from the plain
 * results.
 */
#include "live_entries.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/args.h"
#include "common/convert.h"
#include "live_flow.h"
#include "live_report.h"
#include "live_spins.h"
#include "live_walk.h"
#include "report.h"

namespace qx {
namespace {

using py::as_bits;
using py::as_long_long;
using py::as_size;

const char* const kParams[] = {"mode", "base_unit", "initial_balance", "goal", "max_loss"};
// Code below reads arguments by position: the five parameters are 0 to 4 and the options start at
// 5. The first three options must stand alike in both lists, since both calls share set_up and
// answer.
const char* const kChanceOptions[] = {"max_corner", "max_states", "progress"};
const char* const kAnalyseOptions[] = {"max_corner", "max_states", "progress",   "sessions",
                                       "seed",       "max_spins",  "spin_budget"};
// The spread of the spins: exact.analysis.SPIN_QUANTILES.
const double kQuantiles[] = {0.5, 0.9, 0.99};
const py::Signature kChance("live_chance", kParams, kChanceOptions);
const py::Signature kAnalyse("live_analyse", kParams, kAnalyseOptions);

// An amount as the chain's double: 1, 0 where it is no exact float nor an
// exact int of at most 2**53 (its float value then not always its value).
int exact_amount(PyObject* v, double* out) {
    // Exact types only: a subclass of float or int, bool included, gets 0 and so a "not native"
    // answer.
    if (PyFloat_CheckExact(v)) {
        *out = PyFloat_AS_DOUBLE(v);
        return 1;
    }
    if (!PyLong_CheckExact(v)) return 0;
    int overflow = 0;
    const long long n = PyLong_AsLongLongAndOverflow(v, &overflow);
    // -1 is also a valid amount, so only a pending exception makes it an error. An int too large
    // for long long sets overflow instead.
    if (n == -1 && PyErr_Occurred()) return -1;
    constexpr long long kExact = 1LL << 53;
    // Past 2**53 neighbouring ints can share one double: 2**53 + 1 has none of its own.
    if (overflow || n > kExact || n < -kExact) return 0;
    *out = static_cast<double>(n);
    return 1;
}

// What every call is given: the chain's set-up. 1, 0 (not native: *reason
// says why) or -1 with an exception set.
int set_up(PyObject* const* a, live::Mode* mode, double amounts[5], Py_ssize_t* max_states,
           const char** reason) {
    if (!PyUnicode_Check(a[0]) || (PyUnicode_CompareWithASCIIString(a[0], "Agressive") != 0 &&
                                   PyUnicode_CompareWithASCIIString(a[0], "Conservative") != 0)) {
        PyErr_Format(PyExc_ValueError, "mode must be 'Agressive' or 'Conservative', not %R", a[0]);
        return -1;
    }
    *mode = PyUnicode_CompareWithASCIIString(a[0], "Agressive") == 0 ? live::Mode::aggressive
                                                                     : live::Mode::conservative;
    // Stays in place when max_corner is absent or None; no stake per corner compares greater than
    // infinity.
    amounts[4] = std::numeric_limits<double>::infinity();
    for (int k = 0; k < 5; ++k) {
        PyObject* v = k < 4 ? a[1 + k] : a[5];
        if (k == 4 && (!v || v == Py_None)) break;
        const int r = exact_amount(v, &amounts[k]);
        if (r <= 0) {
            *reason = "an amount is no exact float nor an int of at most 2**53";
            return r;
        }
        // max_corner is left out of this test, because infinity is its value for no limit.
        if (k < 4 && !std::isfinite(amounts[k])) {
            *reason = "an amount is not finite";
            return 0;
        }
    }
    *max_states = 2000000;
    return a[6] && as_size(a[6], max_states) < 0 ? -1 : 1;
}

// The bound arguments in one row: the five amounts, then max_corner,
// max_states, progress, sessions, seed, max_spins, spin_budget (null when
// not given).
template <std::size_t N>
void row_of(const py::Args<N>& a, PyObject* out[12]) {
    for (std::size_t k = 0; k < 12; ++k) out[k] = k < N ? a[k] : nullptr;
}

// Zeros stand for options not given. live_chance passes them as they are, and answer does not read
// them unless it is analysing.
struct Options {
    long long sessions = 0, max_spins = 0;
    unsigned long long seed = 0;
    double spin_budget = 0;
};

// The spread of the spins: exact into *quantiles where the budget holds
// (*exact set), else the spins of the simulated sessions. 0, or -1 with an
// exception set.
int spread(const live::Walked& w, const Options& opt, Work& work, live::Spread* out) {
    // Only a result of 0 goes on to the simulation. An error sets exact too, but the caller then
    // returns without using the spread.
    const int r = live::spin_quantiles(w, kQuantiles, 3, opt.spin_budget, work, out->quantiles);
    if (r != 0) return out->exact = true, r < 0 ? -1 : 0;
    return live::simulate_spins(w, opt.sessions, opt.seed, opt.max_spins, work, &out->counts);
}

PyObject* answer(PyObject* m, PyObject* const* a, bool analysing, const Options& opt) {
    live::Mode mode{};
    double x[5];
    Py_ssize_t max_states = 0;
    const char* reason = "";
    const int r = set_up(a, &mode, x, &max_states, &reason);
    if (r <= 0) return r < 0 ? nullptr : not_native(m, reason);
    const live::Chain chain(mode, x[0], x[1], x[2], x[3], x[4]);
    // Chain::step does not test its own state against the target, so a start already at the goal
    // has to be turned away before the walk.
    if (chain.settled(chain.start())) return not_native(m, "the goal is reached before any bet");
    live::Walked w;
    live::Flow f;
    live::Spread spins;
    std::int64_t states = 0;
    live::WalkRun run;
    {
        // Work lives only inside these braces, so it is gone before the reports and reasons below
        // are made into Python objects.
        Work work(a[7] ? a[7] : Py_None);
        run = live::walk(chain, max_states, work, &w, &states);
        if (run == live::WalkRun::walked && analysing) {
            work.span(0.5, 0.9);
            if (live::flow(chain, w, work, &f) < 0) return nullptr;
            work.span(0.9, 1);
            if (spread(w, opt, work, &spins) < 0) return nullptr;
        }
    }
    switch (run) {
    case live::WalkRun::error:
        return nullptr;
    case live::WalkRun::over_cap:
        return live_over_cap(m, states);
    case live::WalkRun::too_wide:
        return not_native(m,
                          "a group of states that can return to one another is wider "
                          "than a dense system holds");
    case live::WalkRun::walked:
        break;
    }
    // State 0 is the start, so its value is the session's chance of reaching the goal. It is
    // clipped to [0, 1], while its error bound is passed on unchanged.
    const double p = std::fmin(1.0, std::fmax(0.0, w.value[0]));
    if (!analysing) return live_chance_report(m, p, w.error[0], states, w.largest);
    return live_analysis_report(m, p, w.error[0], states, w.largest, f, spins);
}

}  // namespace

PyObject* live_chance_entry(PyObject* m, PyObject* const* args, Py_ssize_t nargs,
                            PyObject* kwnames) {
    auto a = py::bind(kChance, args, nargs, kwnames);
    if (!a) return nullptr;
    PyObject* row[12];
    row_of(a, row);
    return answer(m, row, false, Options{});
}

PyObject* live_analyse_entry(PyObject* m, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kAnalyse, args, nargs, kwnames);
    if (!a) return nullptr;
    PyObject* row[12];
    row_of(a, row);
    Options opt;
    // The conversions stop at the first failure and leave its exception set. PyFloat_AsDouble
    // returns -1 both on failure and for a budget of -1, so PyErr_Occurred decides.
    if ((row[8] && as_long_long(row[8], &opt.sessions) < 0) ||
        (row[9] && as_bits("live_analyse", "seed", row[9], &opt.seed) < 0) ||
        (row[10] && as_long_long(row[10], &opt.max_spins) < 0) ||
        (row[11] && (opt.spin_budget = PyFloat_AsDouble(row[11])) == -1 && PyErr_Occurred()))
        return nullptr;
    return answer(m, row, true, opt);
}

}  // namespace qx
