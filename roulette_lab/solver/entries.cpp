// The three functions: their arguments bound and converted, the plan made,
// the work run with the interpreter's lock released, the answer formed.
#include "entries.h"

#include <algorithm>
#include <vector>

#include "common/args.h"
#include "common/convert.h"
#include "common/ref.h"
#include "lengths.h"
#include "passes.h"
#include "report.h"
#include "sessions.h"
#include "tree.h"

namespace qx {
namespace {

using py::as_bits;
using py::as_long_long;
using py::as_size;
using py::as_truth;
using py::Ref;

// The order matters: cents_plan reads these as a[0] to a[3] for every entry.
const char* const kAmounts[] = {"base_unit", "initial_balance", "goal", "max_loss"};
// Options follow the parameters in the bound array, so solve_entry finds these at a[4] to a[7]; a
// new one put in between would shift the indices used there.
const char* const kSolveOptions[] = {"analyse", "progress", "max_nodes", "sweep"};
const py::Signature kSolve("solve", kAmounts, kSolveOptions);
const py::Signature kSize("size", kAmounts);
const char* const kSpinsParams[] = {"base_unit", "initial_balance", "goal", "max_loss", "sessions",
                                    "seed",      "max_rounds"};
const char* const kSpinsOptions[] = {"progress"};
const py::Signature kSpins("spins", kSpinsParams, kSpinsOptions);
// Eight parameters, so the progress option shared with spins is a[8] here, where spins has it at
// a[7].
const char* const kLengthsParams[] = {
    "base_unit", "initial_balance", "goal",      "max_loss",
    "tail",      "max_work",        "max_bytes", "expected_spins"};
const py::Signature kLengths("spin_chances", kLengthsParams, kSpinsOptions);

// The cents plan of the four amounts (the first four arguments), or false
// (not for the native path).
template <std::size_t N>
bool cents_plan(const py::Args<N>& a, qd::native::Plans* plans) {
    // Both must hold: a plan that is made but not in whole cents is refused too, since the solver
    // counts balances as integers.
    return qd::native::make_plan({a[0], a[1], a[2], a[3]}, plans) && plans->in_cents;
}

const char* reason_of(TreeStatus s) {
    switch (s) {
    case TreeStatus::below_mark:
        return "a reset lands below the start of its progression";
    case TreeStatus::no_gain:
        return "a six-corner hit below the mark does not gain";
    case TreeStatus::beyond_plan:
        return "a progression goes past the tabled levels";
    case TreeStatus::too_big:
        return "too wide";
    default:
        return "";
    }
}

// The kernel named by solve's `sweep` (None: the fastest here). 0, or -1
// with an exception set.
int kernel_of(PyObject* name, Kernel* out) {
    *out = best_kernel();
    // An option left out arrives as a null pointer, and an explicit None means the same.
    if (!name || name == Py_None) return 0;
    const char* const names[] = {"plain", "blocked", "avx2"};
    const Kernel kernels[] = {Kernel::plain, Kernel::blocked, Kernel::avx2};
    for (int k = 0; k < 3; ++k) {
        // A value that is not a string fails this test on each turn and so ends at the error
        // below, which prints it.
        if (!PyUnicode_Check(name) || PyUnicode_CompareWithASCIIString(name, names[k]) != 0)
            continue;
        // A known name that cannot run here raises an error instead of falling back, so the caller
        // gets the kernel asked for or none.
        if (!kernel_runs(kernels[k])) {
            PyErr_Format(PyExc_ValueError, "solve: this processor has no %s", names[k]);
            return -1;
        }
        *out = kernels[k];
        return 0;
    }
    PyErr_Format(PyExc_ValueError,
                 "solve: sweep must be None, 'plain', 'blocked' or 'avx2', not %R", name);
    return -1;
}

// How a solve ended.
enum class SolveRun {
    error,       // an exception is set
    solved,      // *out holds the answer
    not_native,  // the tree does not fit the native path (*status says why)
};

// The solve itself, with the interpreter's lock released.
SolveRun run(const qd::native::Plans& plans, bool want_analysis, PyObject* progress,
             std::size_t max_nodes, Kernel kernel, Solved* out, TreeStatus* status) {
    const CentsPlan& c = plans.c;
    Work work(progress);
    *status = build_tree(c, c.target - 1, max_nodes, &out->nodes);
    // No exception is set on this path; the status alone carries the reason to solve_entry.
    if (*status != TreeStatus::ok) return SolveRun::not_native;
    Sweep sweep = make_sweep(out->nodes, c.start, c.target);
    sweep.kernel = kernel;
    out->starts = sweep.count;
    // With an analysis to follow, the chance gets the first 0.4 of the progress and the analysis
    // the rest. Alone, it keeps the whole range.
    if (want_analysis) work.span(0, 0.4);
    if (chance(sweep, work, &out->chance) < 0) return SolveRun::error;
    work.span(0.4, 1);
    if (want_analysis && analyse(sweep, out->nodes, c, work, &out->analysis) < 0)
        return SolveRun::error;
    out->analysed = want_analysis;
    return SolveRun::solved;
}

// The spread of the spins, with the interpreter's lock released.
LengthsRun run_lengths(const CentsPlan& c, double tail, const LengthsBudget& budget,
                       PyObject* progress, std::vector<double>* chances) {
    Work work(progress);
    std::vector<Node> nodes;
    // The byte budget also limits the tree, at 240 bytes a node and no fewer than 1000 nodes:
    // 24,000,000 bytes allow 100,000 nodes.
    const auto max_nodes = static_cast<std::size_t>(std::max(1000.0, budget.max_bytes / 240));
    // Any failure to build the tree, not just its size, is told as over_budget, which the caller
    // turns into None.
    if (build_tree(c, c.target - 1, max_nodes, &nodes) != TreeStatus::ok)
        return LengthsRun::over_budget;
    const Sweep sweep = make_sweep(nodes, c.start, c.target);
    return session_lengths(sweep, nodes, c, tail, budget, work, chances);
}

// A float argument of spin_chances: 0, or -1 with an exception set.
int as_double(PyObject* v, double* out) {
    *out = PyFloat_AsDouble(v);
    // -1 is also a proper value, so the error flag is asked before it counts as a failure.
    return *out == -1 && PyErr_Occurred() ? -1 : 0;
}

Ref float_list(const std::vector<double>& values) {
    // If the list cannot be made, the loop is skipped and the null result goes back with the
    // exception set.
    Ref list = Ref::steal(PyList_New(static_cast<Py_ssize_t>(values.size())));
    for (std::size_t k = 0; list && k < values.size(); ++k) {
        PyObject* x = PyFloat_FromDouble(values[k]);
        if (!x) return Ref();
        // The list takes over the reference to x, so x is not released here.
        PyList_SET_ITEM(list.get(), static_cast<Py_ssize_t>(k), x);
    }
    return list;
}

}  // namespace

PyObject* solve_entry(PyObject* m, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto a = py::bind(kSolve, args, nargs, kwnames);
    if (!a) return nullptr;
    bool want_analysis = false;
    PyObject* progress = a[5] ? a[5] : Py_None;
    Py_ssize_t max_nodes = 4000000;
    Kernel kernel = Kernel::plain;
    // The tests stop at the first failure, whose exception is the one raised. Options left out
    // keep the defaults set above.
    if ((a[4] && as_truth(a[4], &want_analysis) < 0) || (a[6] && as_size(a[6], &max_nodes) < 0) ||
        kernel_of(a[7], &kernel) < 0)
        return nullptr;
    qd::native::Plans plans;
    // solve answers with a reason where there is no native plan; the other three entries return
    // None.
    if (!cents_plan(a, &plans)) return not_native(m, "the amounts are not proven exact in cents");
    // With the goal already met there is no start below the target to sweep, so this must come
    // before run.
    if (plans.c.start >= plans.c.target) return reached_at_once(m, plans);
    Solved solved;
    TreeStatus status = TreeStatus::ok;
    switch (run(plans, want_analysis, progress, static_cast<std::size_t>(max_nodes), kernel,
                &solved, &status)) {
    case SolveRun::error:
        return nullptr;
    case SolveRun::not_native:
        return not_native(m, reason_of(status));
    case SolveRun::solved:
        break;
    }
    return solved_report(m, plans, solved);
}

// Needs the plan alone: no tree is built and no sweep is run.
PyObject* size_entry(PyObject* m, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto a = py::bind(kSize, args, nargs, kwnames);
    if (!a) return nullptr;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) Py_RETURN_NONE;
    return size_report(m, plans.c);
}

PyObject* spins_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs, PyObject* kwnames) {
    auto a = py::bind(kSpins, args, nargs, kwnames);
    if (!a) return nullptr;
    long long sessions = 0;
    unsigned long long seed = 0, max_rounds = 0;
    PyObject* progress = a[7] ? a[7] : Py_None;
    if (as_long_long(a[4], &sessions) < 0 || as_bits("spins", "seed", a[5], &seed) < 0 ||
        as_bits("spins", "max_rounds", a[6], &max_rounds) < 0)
        return nullptr;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) Py_RETURN_NONE;
    std::vector<std::int64_t> counts;
    SpinsRun r;
    {
        // The inner braces end Work before the exception or the list below is made, as those calls
        // need the interpreter's lock.
        Work work(progress);
        r = simulate_spins(plans.c, sessions, seed, max_rounds, work, &counts);
    }
    switch (r) {
    case SpinsRun::error:
        return nullptr;
    case SpinsRun::left_plan:
        // A SystemError, since this means the plan and the simulation disagree, not that an
        // argument was bad.
        PyErr_SetString(PyExc_SystemError, "roulette_lab._exact: a session left its plan");
        return nullptr;
    case SpinsRun::counted:
        break;
    }
    return int_list(counts);
}

PyObject* spin_chances_entry(PyObject*, PyObject* const* args, Py_ssize_t nargs,
                             PyObject* kwnames) {
    auto a = py::bind(kLengths, args, nargs, kwnames);
    if (!a) return nullptr;
    double tail = 0;
    LengthsBudget budget;
    if (as_double(a[4], &tail) < 0 || as_double(a[5], &budget.max_work) < 0 ||
        as_double(a[6], &budget.max_bytes) < 0 || as_double(a[7], &budget.expected_spins) < 0)
        return nullptr;
    // Put as a negation so that NaN is refused too. session_lengths divides by log(tail), which is
    // 0 at tail = 1, and plays on until the chance left is below tail, which a tail of 0 would not
    // allow.
    if (!(tail > 0 && tail < 1)) {
        PyErr_SetString(PyExc_ValueError, "spin_chances: tail must be above 0 and below 1");
        return nullptr;
    }
    PyObject* progress = a[8] ? a[8] : Py_None;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) Py_RETURN_NONE;
    // Entry k is the chance that a session ends with spin k, so a lone 1 at entry 0 means no spin
    // is played.
    std::vector<double> chances(1, 1.0);  // a goal reached at once: no spin
    if (plans.c.start < plans.c.target) {
        switch (run_lengths(plans.c, tail, budget, progress, &chances)) {
        case LengthsRun::error:
            return nullptr;
        case LengthsRun::over_budget:
            Py_RETURN_NONE;
        case LengthsRun::counted:
        // A cut run still returns the chances found so far; they then sum to less than a full
        // run's, and nothing in the list marks the cut.
        case LengthsRun::cut:
            break;
        }
    }
    // Where float_list failed this hands back null, with the exception already set.
    return float_list(chances).release();
}

}  // namespace qx
