"""The exact chance that one `Quadrill_Simulator` session ends with "yes",
and where its sessions end.

Two solvers answer, each reaching exactly the balances the simulator
reaches. The native one (roulette_lab._exact, sources in
roulette_lab/solver/, bridged by native.py) works where the native plan
proves whole cents exact and every reset of a progression lands at or above
its start: it solves over progression starts, one pass from the target
down, and costs milliseconds where the walk costs seconds. Everything else
(odd base units such as 0.005, amounts beyond the proven bounds, int or
float subclasses) goes to the Python walk of every state (walk.py).
`solver` on each answer says which one answered; question.py chooses.

Both report `error_bound`, a bound on |probability - true value| from the
floating-point roundings (see roulette_lab/solver/chance.cpp and walk.py
for how each is formed). The budget of a solve and the refusals of limits
too wide for it are limits.py's.

The live modes ("Agressive", "Conservative": `mode=`, with the table's
corner limit `max_corner=`) are answered over their own chain (live.py,
live_answer.py), natively where it applies, else by the walk; without a
mode the simulator's play is answered.
"""

from .analysis import Analysis, money_at_risk
from .limits import OverCap, TooWide
from .live import live_mode
from .live_answer import LiveAnalysis, live_analysis, live_answer, live_chance
from .question import ExactChance, Question

__all__ = ["Analysis", "ExactChance", "LiveAnalysis", "OverCap", "Question", "TooWide",
           "analyse", "ask", "check_size", "exact_chance", "live_analysis", "live_answer",
           "live_chance", "live_mode", "money_at_risk"]


def ask(base_unit, initial_balance, goal, max_loss, max_states=2_000_000, *, solver=None):
    """The question, checked before any work (see question.Question): ask
    once, then its `chance()` or `money_at_risk(question)`."""
    return Question(base_unit, initial_balance, goal, max_loss, max_states, solver)


def check_size(base_unit, initial_balance, goal, max_loss, max_states=2_000_000):
    """TooWide, before any work, for limits whose exact solve would not fit
    the budget (the native solver's, else the walk's state cap)."""
    ask(base_unit, initial_balance, goal, max_loss, max_states)


def exact_chance(base_unit, initial_balance, goal, max_loss, max_states=2_000_000, *,
                 solver=None, progress=None, mode=None, max_corner=None):
    """The exact probability that `Quadrill_Simulator(base_unit,
    initial_balance, goal, max_loss)` returns "yes", as an ExactChance.

    Amounts are ints or finite floats. ValueError for a base unit that
    rounds to 0 or less; TooWide (a ValueError) for limits whose solve does
    not fit the memory budget or, for the walk, `max_states` states.
    `solver`: None (native where it applies), "native" (ValueError where it
    does not) or "python". `progress`: None or a callable given the share
    done (0 to 1, or None while unknown) now and then; what it raises ends
    the solve. `mode`: None (the simulator's play) or a live mode, whose
    session stops too where a stake per corner passes `max_corner` (None:
    no corner limit)."""
    if mode is not None:
        return live_chance(mode, base_unit, initial_balance, goal, max_loss, max_corner,
                           max_states, progress, solver)
    return ask(base_unit, initial_balance, goal, max_loss, max_states,
               solver=solver).chance(progress)


def analyse(base_unit, initial_balance, goal, max_loss, *, solver=None, progress=None,
            max_states=2_000_000, sessions=10000, seed=20240607, mode=None, max_corner=None):
    """The exact chance with the money at risk: an Analysis. Arguments as
    for exact_chance; the spread of the number of spins is exact where its
    work fits its budget (analysis.py), else from up to `sessions`
    simulated sessions (seeded: the same every run). With a live `mode`, a
    LiveAnalysis of that mode's session."""
    if mode is not None:
        return live_analysis(mode, base_unit, initial_balance, goal, max_loss, max_corner,
                             max_states, progress, sessions, seed, solver)
    return money_at_risk(ask(base_unit, initial_balance, goal, max_loss, max_states,
                             solver=solver), progress, sessions, seed)
