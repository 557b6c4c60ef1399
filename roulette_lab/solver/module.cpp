// roulette_lab._exact: the exact chance of a Quadrill_Simulator session and
// where its sessions end, solved over progression starts (tree.h) where the
// native plan proves whole cents exact (engine/native/plan.h). Elsewhere it
// answers {"native": False, ...} and roulette_lab.exact walks the states in
// Python instead. The live modes' chains (live_chain.h) are walked and
// solved here as the Python walk solves them (live_entries.h).
//
// The module initialises in phases, as the engine does: each module object
// gets its own state (the answers' keys, state.h).
#include <Python.h>

#include "common/pyfunc.h"

#include "entries.h"
#include "live_entries.h"
#include "state.h"

namespace qx {
namespace {

PyMethodDef methods[] = {
    {"solve", py::as_cfunction(solve_entry), METH_FASTCALL | METH_KEYWORDS,
     "solve(base_unit, initial_balance, goal, max_loss, *, analyse=False, progress=None, "
     "max_nodes=4000000, sweep=None) -> dict"},
    {"size", py::as_cfunction(size_entry), METH_FASTCALL | METH_KEYWORDS,
     "size(base_unit, initial_balance, goal, max_loss) -> dict or None"},
    {"spins", py::as_cfunction(spins_entry), METH_FASTCALL | METH_KEYWORDS,
     "spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds, *, "
     "progress=None) -> list or None"},
    {"live_chance", py::as_cfunction(live_chance_entry), METH_FASTCALL | METH_KEYWORDS,
     "live_chance(mode, base_unit, initial_balance, goal, max_loss, *, max_corner=None, "
     "max_states=2000000, progress=None) -> dict"},
    {"live_analyse", py::as_cfunction(live_analyse_entry), METH_FASTCALL | METH_KEYWORDS,
     "live_analyse(mode, base_unit, initial_balance, goal, max_loss, *, max_corner=None, "
     "max_states=2000000, progress=None, sessions=0, seed=0, max_spins=0, spin_budget=0) "
     "-> dict"},
    {"spin_chances", py::as_cfunction(spin_chances_entry), METH_FASTCALL | METH_KEYWORDS,
     "spin_chances(base_unit, initial_balance, goal, max_loss, tail, max_work, max_bytes, "
     "expected_spins, *, progress=None) -> list or None"},
    {nullptr, nullptr, 0, nullptr},
};

int exec_module(PyObject* m) { return state_init(m); }

// Nothing process-wide (the plan's tables are constants), the work done
// with the lock released touching no Python object: it may load in any
// sub-interpreter, also one with a GIL of its own.
PyModuleDef_Slot slots[] = {
    {Py_mod_exec, reinterpret_cast<void*>(exec_module)},
    {Py_mod_multiple_interpreters, Py_MOD_PER_INTERPRETER_GIL_SUPPORTED},
    {0, nullptr},
};

void free_module(void* m) { state_clear(static_cast<PyObject*>(m)); }

PyModuleDef module_def = {
    PyModuleDef_HEAD_INIT, "_exact",    "The exact solver behind roulette_lab.exact (private).",
    sizeof(State),         methods,     slots,
    state_traverse,        state_clear, free_module,
};

}  // namespace
}  // namespace qx

PyMODINIT_FUNC PyInit__exact(void) { return PyModuleDef_Init(&qx::module_def); }
