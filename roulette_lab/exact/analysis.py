"""The money at risk in one session, exactly, from the chain of the exact
chance: where sessions end and with what chance, what they net and
wager, how long they last and how each way of ending weighs.

The spread of the number of spins (its median, 90th and 99th percentile)
is exact too where the chain is small enough: the chance of every number
of spins, carried spin by spin over the chain's states until less than
SPIN_TAIL of the sessions are still playing, or the budget of that work
(states times spins) is spent: the quantiles are exact once the spins so
far hold 99 % of the chance. Short of that it comes from simulated
sessions of the same chain, seeded, so the same every run, their number
stated on the answer.
"""

import math
from bisect import bisect_left
from dataclasses import dataclass
from itertools import accumulate

from ..cents import limits
from . import limits as budget
from . import native
from .flow import flow, simulate_spins, spin_chances

SPIN_QUANTILES = (0.5, 0.9, 0.99)
# Simulated spins at most, in all: the native plan plays some 10**8 a
# second, the walk's chain some 10**6.
NATIVE_SPINS = 50_000_000
WALK_SPINS = 2_000_000
# The exact spread of the spins: carried until less than SPIN_TAIL of the
# sessions is still playing, within a work of states times spins at most
# (the native chain carries some 10**9 states one spin a second, the walk's
# some 2 * 10**8 of its moves): some tenths of a second, about the time of
# the simulated spins above at their most, which answer beyond it.
SPIN_TAIL = 1e-12
NATIVE_SPREAD_WORK = 3e8
WALK_SPREAD_WORK = 2e8
END_KINDS = ("goal_reached", "next_stake_crosses_floor", "floor_reached")


@dataclass(frozen=True)
class Analysis:
    probability: float          # of reaching the goal, exact
    error_bound: float          # |probability - true value| is at most this
    solver: str                 # "native" or "python"
    initial_balance: float      # round(initial_balance, 2), as the simulator has it
    # The least two-decimal balances at or above initial_balance + goal and
    # initial_balance - max_loss: the engine's bounds in cents (cents.py).
    target: float
    floor: float
    distribution: list          # [(final balance, chance)], by balance; chances sum to 1
    expected_net: float         # E[final balance - initial balance]
    expected_wagered: float     # E[sum of the stakes played]
    edge: float                 # expected_net / expected_wagered (0 when nothing is played)
    expected_spins: float
    spins_quantiles: tuple      # (median, 90th, 99th percentile) of the spins of a session
    spins_quantiles_exact: bool
    spins_sessions: int         # simulated sessions behind spins_quantiles (0 when exact)
    end_chances: dict           # END_KINDS -> chance
    mean_win: float             # E[net | goal reached]; None when it cannot be
    mean_loss: float            # E[net | goal missed]; None when it cannot be
    expected_progressions: float
    states: int                 # progression starts (native) or states walked (python)

    @property
    def percentage(self):
        return 100 * self.probability


def quantiles(counts, qs=SPIN_QUANTILES):
    """Nearest-rank quantiles: the least count with at least q of them at or below."""
    ordered = sorted(counts)
    return tuple(ordered[max(0, math.ceil(q * len(ordered)) - 1)] for q in qs)


def spread_quantiles(chances, qs=SPIN_QUANTILES):
    """Nearest-rank quantiles of a spread of counts ([n]: the chance of the
    count n), as `quantiles` takes them of counted sessions: the least count
    with at least q of the chance at or below it; None where the counts so
    far (a spread cut short) hold less than q for some q."""
    below = list(accumulate(chances))
    if not below or below[-1] < max(qs):
        return None
    return tuple(bisect_left(below, q) for q in qs)


def _spread(chances, simulate):
    """(quantiles of the spins, the simulated sessions behind them, whether
    exact): of `chances` where the exact spread came and settles them (the
    tail past the last quantile does not count), else of simulate()'s
    counts."""
    exact = None if chances is None else spread_quantiles(chances)
    if exact is not None:
        return exact, 0, True
    counts = simulate()
    return (quantiles(counts) if counts else (0, 0, 0)), len(counts), False


def _ends(target, floor, distribution):
    chances = dict.fromkeys(END_KINDS, 0.0)
    for balance, p in distribution:
        kind = ("goal_reached" if balance >= target else
                "floor_reached" if balance <= floor else "next_stake_crosses_floor")
        chances[kind] += p
    return chances


def _conditional(distribution, initial, keep):
    mass = math.fsum(p for b, p in distribution if keep(b))
    if not mass > 0:
        return None
    return math.fsum(p * (b - initial) for b, p in distribution if keep(b)) / mass


def _answer(session, probability, error_bound, solver, distribution, wagered, spins,
            spread, progressions, states):
    initial = session.start[0]
    net = math.fsum(p * (b - initial) for b, p in distribution)
    target, floor = limits(initial, session.goal, session.max_loss)
    return Analysis(
        probability=probability, error_bound=error_bound, solver=solver,
        initial_balance=initial, target=target, floor=floor,
        distribution=distribution, expected_net=net, expected_wagered=wagered,
        edge=net / wagered if wagered > 0 else 0.0, expected_spins=spins,
        spins_quantiles=spread[0], spins_sessions=spread[1], spins_quantiles_exact=spread[2],
        end_chances=_ends(target, floor, distribution),
        mean_win=_conditional(distribution, initial, lambda b: b >= target),
        mean_loss=_conditional(distribution, initial, lambda b: b < target),
        expected_progressions=progressions, states=states)


def _part(progress, lo, hi):
    """The progress callback of one part of the work, [lo, hi] of the whole."""
    if progress is None:
        return None
    return lambda share: progress(None if share is None else lo + (hi - lo) * share)


def _native(question, progress, sessions, seed):
    found = native.solve(*question.amounts, question.solver, _part(progress, 0, 0.7),
                         analyse=True)
    if found is None:
        return None
    whole = found["int_balance"]
    distribution = [(k // 100 if whole else k / 100, p) for k, p in found["ends"]]
    chances = native.spin_chances(*question.amounts, SPIN_TAIL, NATIVE_SPREAD_WORK,
                                  budget.MEMORY_BUDGET, found["rounds"],
                                  _part(progress, 0.7, 0.85))
    spread = _spread(chances, lambda: native.spins(*question.amounts, sessions, seed,
                                                   NATIVE_SPINS, _part(progress, 0.85, 1)) or [])
    return _answer(question.session, found["probability"], found["error_bound"], "native",
                   distribution, found["wagered"] / 100, found["rounds"], spread,
                   found["progressions"], found["starts"])


def _python(question, progress, sessions, seed):
    w, p, err = question.walk(progress)
    ends, wagered, spins = flow(w)
    distribution = sorted(ends.items())
    chances = spin_chances(w, SPIN_TAIL, WALK_SPREAD_WORK, spins, progress)
    spread = _spread(chances, lambda: simulate_spins(w, sessions, seed, WALK_SPINS))
    progressions = math.fsum(x for x, s in zip(w.visits, w.states) if s[1] == 1)
    return _answer(question.session, p, err, "python", distribution, wagered, spins, spread,
                   progressions, len(w.low))


def _reached(question):
    session = question.session
    initial = session.start[0]
    return _answer(session, 1.0, 0.0, question.reached_by, [(initial, 1.0)], 0.0, 0.0,
                   ((0, 0, 0), 0, True), 0.0, 0)


def money_at_risk(question, progress=None, sessions=10000, seed=20240607):
    """The exact chance of a checked question (question.Question) with the
    money at risk, as an Analysis; the spread of the number of spins is
    exact within its budget, else from up to `sessions` simulated sessions
    (seeded: the same every run)."""
    return question.answer(lambda: _reached(question),
                           lambda: _native(question, progress, sessions, seed),
                           lambda: _python(question, progress, sessions, seed))
