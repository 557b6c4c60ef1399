// The functions of roulette_lab._exact (METH_FASTCALL | METH_KEYWORDS;
// self is the module object, whose state holds the answers' keys).
#pragma once

#include <Python.h>

namespace qx {

using FastCallFunction = PyObject*(PyObject*, PyObject* const*, Py_ssize_t, PyObject*);

// solve(base_unit, initial_balance, goal, max_loss, *, analyse=False,
//       progress=None, max_nodes=4000000, sweep=None) -> dict
// (sweep: the kernel of the sweeps, dots.h: None for the fastest here,
// "plain", "blocked" or "avx2"; the answers are the same with each)
FastCallFunction solve_entry;
// size(base_unit, initial_balance, goal, max_loss) -> dict or None
FastCallFunction size_entry;
// spins(base_unit, initial_balance, goal, max_loss, sessions, seed,
//       max_rounds, *, progress=None) -> list or None
FastCallFunction spins_entry;
// spin_chances(base_unit, initial_balance, goal, max_loss, tail, max_work,
//              max_bytes, expected_spins, *, progress=None) -> list or None
// (lengths.h: the chances so far where the work passes max_work; None
// where the work foreseen does or there is no native plan)
FastCallFunction spin_chances_entry;

}  // namespace qx
