// roulette_lab._exact: the exact chance of a Quadrill_Simulator session and
// where its sessions end, solved over progression starts (tree.h) where the
// native plan proves whole cents exact (engine/native/plan.h). Elsewhere it
// answers {"native": False, ...} and roulette_lab.exact walks the states in
// Python instead.
#include <Python.h>

#include <vector>

#include "common/ref.h"
#include "passes.h"
#include "report.h"
#include "sessions.h"
#include "tree.h"

namespace qx {
namespace {

using py::Ref;

// The cents plan of the four amounts, or false (not for the native path).
bool cents_plan(PyObject* const* a, qd::native::Plans* plans) {
    return qd::native::make_plan(a[0], a[1], a[2], a[3], plans) && plans->in_cents;
}

const char* reason_of(TreeStatus s) {
    switch (s) {
        case TreeStatus::below_mark: return "a reset lands below the start of its progression";
        case TreeStatus::no_gain: return "a six-corner hit below the mark does not gain";
        case TreeStatus::beyond_plan: return "a progression goes past the tabled levels";
        case TreeStatus::too_big: return "too wide";
        default: return "";
    }
}

// The solve itself, with the interpreter's lock released. 1 done, 0 error
// set, -1 not for the native path (*status says why).
int run(const qd::native::Plans& plans, bool want_analysis, PyObject* progress,
        std::size_t max_nodes, Solved* out, TreeStatus* status) {
    const CentsPlan& c = plans.c;
    Work work(progress);
    *status = build_tree(c, c.target - 1, max_nodes, &out->nodes);
    if (*status != TreeStatus::ok) return -1;
    const Sweep sweep = make_sweep(out->nodes, c.start, c.target);
    out->starts = sweep.count;
    if (want_analysis) work.span(0, 0.4);
    if (!chance(sweep, work, &out->chance)) return 0;
    work.span(0.4, 1);
    if (want_analysis && !analyse(sweep, out->nodes, c, work, &out->analysis)) return 0;
    out->analysed = want_analysis;
    return 1;
}

PyObject* solve(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"base_unit", "initial_balance", "goal", "max_loss", "analyse",
                                  "progress", "max_nodes", nullptr};
    PyObject* a[4];
    int want_analysis = 0;
    PyObject* progress = Py_None;
    Py_ssize_t max_nodes = 4000000;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOO|$pOn", const_cast<char**>(names), &a[0],
                                     &a[1], &a[2], &a[3], &want_analysis, &progress, &max_nodes))
        return nullptr;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) return not_native("the amounts are not proven exact in cents");
    if (plans.c.start >= plans.c.target) return reached_at_once(plans);
    Solved solved;
    TreeStatus status = TreeStatus::ok;
    const int r = run(plans, want_analysis != 0, progress, static_cast<std::size_t>(max_nodes),
                      &solved, &status);
    if (r == 0) return nullptr;
    if (r < 0) return not_native(reason_of(status));
    return solved_report(plans, solved);
}

PyObject* size(PyObject*, PyObject* args) {
    PyObject* a[4];
    if (!PyArg_ParseTuple(args, "OOOO", &a[0], &a[1], &a[2], &a[3])) return nullptr;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) Py_RETURN_NONE;
    return size_report(plans.c);
}

PyObject* spins(PyObject*, PyObject* args, PyObject* kwargs) {
    static const char* names[] = {"base_unit", "initial_balance", "goal", "max_loss", "sessions",
                                  "seed", "max_rounds", "progress", nullptr};
    PyObject* a[4];
    long long sessions = 0;
    unsigned long long seed = 0, max_rounds = 0;
    PyObject* progress = Py_None;
    if (!PyArg_ParseTupleAndKeywords(args, kwargs, "OOOOLKK|$O", const_cast<char**>(names), &a[0],
                                     &a[1], &a[2], &a[3], &sessions, &seed, &max_rounds, &progress))
        return nullptr;
    qd::native::Plans plans;
    if (!cents_plan(a, &plans)) Py_RETURN_NONE;
    std::vector<std::int64_t> counts;
    int r;
    {
        Work work(progress);
        r = simulate_spins(plans.c, sessions, seed, max_rounds, work, &counts);
    }
    if (r == 0) return nullptr;
    if (r < 0) {
        PyErr_SetString(PyExc_SystemError, "roulette_lab._exact: a session left its plan");
        return nullptr;
    }
    return int_list(counts);
}

PyMethodDef methods[] = {
    {"solve", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(solve)),
     METH_VARARGS | METH_KEYWORDS,
     "solve(base_unit, initial_balance, goal, max_loss, *, analyse=False, progress=None, "
     "max_nodes=4000000) -> dict"},
    {"size", size, METH_VARARGS, "size(base_unit, initial_balance, goal, max_loss) -> dict or None"},
    {"spins", reinterpret_cast<PyCFunction>(reinterpret_cast<void (*)()>(spins)),
     METH_VARARGS | METH_KEYWORDS,
     "spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds, *, "
     "progress=None) -> list or None"},
    {nullptr, nullptr, 0, nullptr},
};

PyModuleDef module_def = {PyModuleDef_HEAD_INIT, "_exact",
                          "The exact solver behind roulette_lab.exact (private).", -1, methods,
                          nullptr, nullptr, nullptr, nullptr};

}  // namespace
}  // namespace qx

PyMODINIT_FUNC PyInit__exact() { return PyModule_Create(&qx::module_def); }
