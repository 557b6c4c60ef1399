"""The exact chance that one `Quadrill_Simulator` session ends with "yes",
and where its sessions end.

Two solvers answer, each reaching exactly the balances the simulator
reaches. The native one (roulette_lab._exact, sources in
roulette_lab/solver/) works where the native plan proves whole cents exact
and every reset of a progression lands at or above its start: it solves
over progression starts, one pass from the target down, and costs
milliseconds where the walk costs seconds. Everything else (odd base units
such as 0.005, amounts beyond the proven bounds, int or float subclasses)
goes to the Python walk of every state (exact_walk.py). `solver` on each
answer says which one answered.

Both report `error_bound`, a bound on |probability - true value| from the
floating-point roundings (see roulette_lab/solver/chance.cpp and
exact_walk.py for how each is formed).
"""

import os
from dataclasses import dataclass

from . import exact_native
from .exact_walk import Session, TooManyStates, Walk, YES

# The most memory a solve may plan to use, and the most multiply-adds it may
# plan to do (some minutes); beyond either it is refused before it starts.
MEMORY_BUDGET = int(os.environ.get("ROULETTE_LAB_EXACT_MEMORY", 1 << 30))
WORK_BUDGET = 3e11
SOLVERS = (None, "native", "python")


class TooWide(ValueError):
    """Limits whose exact solve does not fit the budget; refused before the work."""


@dataclass(frozen=True)
class ExactChance:
    probability: float      # of "yes", from 0 to 1
    error_bound: float      # |probability - true value| is at most this
    states: int             # progression starts (native) or states walked (python)
    largest_group: int      # most states that can return to one another (python)
    solver: str = "python"  # "native" or "python"

    @property
    def percentage(self):
        return 100 * self.probability


def _check_amount(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(f"{name} must be a finite number, not {value!r}")


def check_amounts(base_unit, initial_balance, goal, max_loss):
    """TypeError / ValueError for amounts no session can be solved for."""
    for name, value in (("base_unit", base_unit), ("initial_balance", initial_balance),
                        ("goal", goal), ("max_loss", max_loss)):
        _check_amount(name, value)
    unit = round(base_unit, 2)
    if not unit > 0:
        raise ValueError(f"base unit {base_unit!r} rounds to {unit!r}: the stakes must be "
                         "above 0 for a session to end")


def _check_solver(solver):
    if solver not in SOLVERS:
        raise ValueError(f"solver must be one of {SOLVERS}, not {solver!r}")


def _walk_size_check(session, max_states):
    # Every level of every cent between the floor and the target is about
    # one state at least: far more than the cap is refused before walking.
    cents = max(0.0, (session.target - session.floor) * 100)
    levels, stake = 1, 4 * session.unit
    while stake <= session.target - session.floor and levels < 200:
        levels, stake = levels + 1, stake * 2
    if cents * levels > 4 * max_states:
        raise TooWide(f"about {cents * levels:.0f} states or more to walk, above the cap "
                      f"of {max_states}")


def check_size(base_unit, initial_balance, goal, max_loss, max_states=2_000_000):
    """TooWide, before any work, for limits whose exact solve would not fit
    the budget (the native solver's, else the walk's state cap)."""
    check_amounts(base_unit, initial_balance, goal, max_loss)
    session = Session(base_unit, initial_balance, goal, max_loss)
    if session.settled(session.start) == YES:
        return
    if not exact_native.fits(base_unit, initial_balance, goal, max_loss,
                             (MEMORY_BUDGET, WORK_BUDGET), TooWide):
        _walk_size_check(session, max_states)


def walk(base_unit, initial_balance, goal, max_loss, max_states=2_000_000, progress=None):
    """The Python walk, run: (Walk, probability, error bound)."""
    session = Session(base_unit, initial_balance, goal, max_loss)
    _walk_size_check(session, max_states)
    w = Walk(session, max_states, tick=progress)
    try:
        p, err = w.run()
    except TooManyStates as exc:
        raise TooWide(str(exc)) from None
    return w, p, err


def exact_chance(base_unit, initial_balance, goal, max_loss, max_states=2_000_000, *,
                 solver=None, progress=None):
    """The exact probability that `Quadrill_Simulator(base_unit,
    initial_balance, goal, max_loss)` returns "yes", as an ExactChance.

    Amounts are ints or finite floats. ValueError for a base unit that
    rounds to 0 or less; TooWide (a ValueError) for limits whose solve does
    not fit the memory budget or, for the walk, `max_states` states.
    `solver`: None (native where it applies), "native" (ValueError where it
    does not) or "python". `progress`: None or a callable given the share
    done (0 to 1, or None while unknown) now and then; what it raises ends
    the solve."""
    check_amounts(base_unit, initial_balance, goal, max_loss)
    _check_solver(solver)
    session = Session(base_unit, initial_balance, goal, max_loss)
    if session.settled(session.start) == YES:
        return ExactChance(1.0, 0.0, 0, 0, "native" if solver != "python" else "python")
    if solver != "python":
        found = exact_native.solve(base_unit, initial_balance, goal, max_loss, solver, progress,
                                   budget=(MEMORY_BUDGET, WORK_BUDGET), error=TooWide)
        if found is not None:
            return ExactChance(found["probability"], found["error_bound"], found["starts"], 1,
                               "native")
    w, p, err = walk(base_unit, initial_balance, goal, max_loss, max_states, progress)
    return ExactChance(p, err, len(w.low), w.largest, "python")


def analyse(base_unit, initial_balance, goal, max_loss, *, solver=None, progress=None,
            max_states=2_000_000, sessions=10000, seed=20240607):
    """The exact chance with the money at risk: an exact_analysis.Analysis.
    Arguments as for exact_chance; the spread of the number of spins comes
    from up to `sessions` simulated sessions (seeded: the same every run)."""
    from .exact_analysis import analyse as run
    check_amounts(base_unit, initial_balance, goal, max_loss)
    _check_solver(solver)
    return run(base_unit, initial_balance, goal, max_loss, solver=solver, progress=progress,
               max_states=max_states, sessions=sessions, seed=seed,
               budget=(MEMORY_BUDGET, WORK_BUDGET), error=TooWide)
