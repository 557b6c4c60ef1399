// The live modes' functions of roulette_lab._exact (METH_FASTCALL |
// METH_KEYWORDS): the chain of a live session (live_chain.h) walked and
// solved as roulette_lab/exact/live_answer.py does it in Python.
#pragma once

#include "entries.h"

namespace qx {

// live_chance(mode, base_unit, initial_balance, goal, max_loss, *,
//             max_corner=None, max_states=2000000, progress=None) -> dict
// {"native": True, "probability", "error_bound", "states", "largest"}, or
// {"native": False, "reason": ...} where it does not answer: an amount
// that is no exact int or float (or an int beyond 2**53), the goal reached
// before any bet, a group of states above the dense limit, or "over cap"
// (with "states": how many were kept) past max_states states.
FastCallFunction live_chance_entry;
// live_analyse(mode, base_unit, initial_balance, goal, max_loss, *,
//              max_corner=None, max_states=2000000, progress=None,
//              sessions=0, seed=0, max_spins=0, spin_budget=0) -> dict
// live_chance's, with the money at risk (live_report.h) and the spread of
// the spins: exact where carrying the chances forward takes at most
// `spin_budget` state-spins, else from up to `sessions` simulated sessions
// (random.Random(seed)'s draws), `max_spins` spins in all.
FastCallFunction live_analyse_entry;

}  // namespace qx
