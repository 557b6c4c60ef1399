"""The bridge to the native solver, roulette_lab._exact: whether it applies
and fits the budget (asked before the work), then the solve. Where it does
not apply the question goes to the walk of every state in Python instead."""

from .. import environment
from . import limits

try:
    from .. import _exact
except ImportError:     # not built: every answer comes from the walk
    _exact = None


def available():
    return _exact is not None


def _fits(size):
    memory, work = limits.MEMORY_BUDGET, limits.WORK_BUDGET
    if size["bytes"] > memory:
        needs, holds = environment.size_texts(size["bytes"], memory)
        raise limits.TooWide(f"the exact solve of these limits needs about {needs}, above "
                             f"its memory budget of {holds} ({environment.MEMORY} sets it)")
    if size["work"] > work:
        raise limits.TooWide(f"the exact solve of these limits would take some "
                             f"{size['work'] / 1e9:.0f} billion steps, many minutes")


def _not_native(solver, reason):
    if solver == "native":
        raise ValueError(f"the native solver does not apply here: {reason}")
    return False


def applies(base_unit, initial_balance, goal, max_loss, solver):
    """True when the native plan applies and its size fits the budget;
    TooWide when it does not fit; False where there is no plan (ValueError
    then when `solver` is "native")."""
    if _exact is None:
        if solver == "native":
            raise ValueError("the native solver roulette_lab._exact is not built")
        return False
    size = _exact.size(base_unit, initial_balance, goal, max_loss)
    if size is None:
        return _not_native(solver, "the amounts are not proven exact in whole cents")
    _fits(size)
    return True


def size(base_unit, initial_balance, goal, max_loss):
    """The native solver's measure of a solve ("bytes", "work", ...) where
    it has a plan, else None."""
    return _exact.size(base_unit, initial_balance, goal, max_loss)


def solve(base_unit, initial_balance, goal, max_loss, solver, progress, analyse=False):
    """The native solver's dict (see roulette_lab/solver/module.cpp) where
    `applies` said so, or None where the solve finds that it does not."""
    # The tree may not hold more nodes than the memory budget pays for.
    found = _exact.solve(base_unit, initial_balance, goal, max_loss, analyse=analyse,
                         progress=progress, max_nodes=max(1000, limits.MEMORY_BUDGET // 240))
    if found["native"]:
        return found
    if found["reason"] == "too wide":
        raise limits.TooWide("the exact solve of these limits has more progression branches "
                             "than its memory budget holds")
    return _not_native(solver, found["reason"]) or None


def spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds, progress):
    """Spins of simulated sessions on the native plan, or None."""
    if _exact is None:
        return None
    return _exact.spins(base_unit, initial_balance, goal, max_loss, sessions, seed, max_rounds,
                        progress=progress)


# What the native walk of a live chain holds per state it keeps (its edges,
# values, ids and frames, with the flow and the spread of the spins over
# them): measured at some 160 bytes (peak resident size over states,
# Conservative at 0.05, balance 100.1, goal 5.3, loss limit 20.7: 450 418
# states), doubled; its cap within the memory budget.
LIVE_STATE_BYTES = 320


def live_applies(amounts, max_corner, solver, seed=0):
    """True where the native live solver can answer these exact types;
    False (ValueError when `solver` is "native") where it cannot."""
    if _exact is None:
        return _not_native(solver, "the native solver roulette_lab._exact is not built")
    exact_types = all(type(x) in (int, float) and (type(x) is float or abs(x) <= 2 ** 53)
                      for x in (*amounts, *(() if max_corner is None else (max_corner,))))
    if not exact_types:
        return _not_native(solver, "an amount is no plain float nor an int of at most 2**53")
    if type(seed) is not int or abs(seed) >= 2 ** 64:
        return _not_native(solver, "the seed of the spins is no int below 2**64")
    return True


def live_solve(mode, amounts, max_corner, max_states, progress, solver, analyse=False,
               sessions=0, seed=0, max_spins=0, spin_budget=0):
    """The native live solver's dict (roulette_lab/solver/live_entries.h)
    where it answers; None where it declines (ValueError then when `solver`
    is "native"); TooWide / OverCap past the states it may keep, as the walk."""
    cap = min(max_states, limits.MEMORY_BUDGET // LIVE_STATE_BYTES)
    if analyse:
        found = _exact.live_analyse(mode, *amounts, max_corner=max_corner, max_states=cap,
                                    progress=progress, sessions=sessions, seed=abs(seed),
                                    max_spins=max_spins, spin_budget=spin_budget)
    else:
        found = _exact.live_chance(mode, *amounts, max_corner=max_corner, max_states=cap,
                                   progress=progress)
    if found["native"]:
        return found
    if found["reason"] == "over cap":
        kept = found["states"]
        if kept < max_states:
            raise limits.walk_too_big(kept, walking=True)
        raise limits.OverCap(f"more than {max_states} reachable states, the cap of the exact "
                             "walk")
    return _not_native(solver, found["reason"]) or None


def spin_chances(base_unit, initial_balance, goal, max_loss, tail, max_work, max_bytes,
                 expected_spins, progress):
    """The chance of every number of spins of a session on the native plan
    ([n]: n spins), until less than `tail` of the sessions are still
    playing, or those so far where its work passes `max_work` (states times
    spins); None where the states times `expected_spins` pass it at once
    (the tail lasts longer), or the states `max_bytes`, or where there is
    no plan."""
    if _exact is None:
        return None
    return _exact.spin_chances(base_unit, initial_balance, goal, max_loss, tail, max_work,
                               max_bytes, expected_spins, progress=progress)
