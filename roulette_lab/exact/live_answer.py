"""The exact answers for the live modes: the chance of the goal and the
money at risk of one `Quadrill_Strategy` session, solved over the chain of
live.py by the walk of every state (Tarjan's groups, each group that can
return to itself as one linear system, with the walk's error bound) and
the flow of its expected visits: natively where roulette_lab._exact is
built and the amounts are plain ints and floats (roulette_lab/solver/
live_*.h, the same chain and method on the same doubles), else by the
Python walk (walk.Walk, flow.flow). `solver` chooses as for the
simulator's play: None (native where it applies), "native" (ValueError
where it does not) or "python".

The spread of the number of spins (median, 90th, 99th percentile) is
exact too, the chance of every state carried forward spin by spin, where
that takes at most SPINS_WORK state-spins; beyond, it comes from simulated
sessions of the same chain, seeded (the native solver draws the
interpreter's own random.Random(seed) numbers: the same sessions), their
number stated on the answer. Limits whose chain passes `max_states` states are
refused (OverCap) once the walk meets that many.
"""

import math
from dataclasses import dataclass

from . import native
from .analysis import SPIN_TAIL, WALK_SPINS, quantiles, spread_quantiles
from .flow import flow, simulate_spins, spin_chances
from .limits import check_amounts, check_solver
from .live import CORNER, FLOOR, LiveSession, live_mode
from .question import ExactChance
from .walk import YES, Walk

LIVE_END_KINDS = ("goal_reached", "next_stake_crosses_floor", "floor_reached", "corner_limit")
RESULTS = ("Won", "Lost", "Tied", "Table Limit")
MAX_STATES = 2_000_000
# The most state-spins the exact spread of the spins may take (read at the
# call): some 10**8 a second natively, 10**7 in the walk's numpy.
SPINS_WORK = 2e8


@dataclass(frozen=True)
class LiveAnalysis:
    mode: str                   # the host's exact text: "Agressive" or "Conservative"
    max_corner: float           # the table's corner limit (inf: none)
    probability: float          # of reaching the goal, exact
    error_bound: float          # |probability - true value| is at most this
    solver: str                 # "native" or "python"
    initial_balance: float
    target: float
    floor: float
    distribution: list          # [(final balance, chance)], by balance; chances sum to 1
    ends: dict                  # LIVE_END_KINDS -> [(final balance, chance)]
    expected_net: float
    expected_wagered: float     # E[sum of the stakes booked]
    edge: float                 # expected_net / expected_wagered (0 when nothing is played)
    expected_spins: float
    spins_quantiles: tuple
    spins_quantiles_exact: bool
    spins_sessions: int
    end_chances: dict           # LIVE_END_KINDS -> chance
    result_chances: dict        # the session end's result texts -> chance
    mean_win: float
    mean_loss: float
    expected_progressions: float
    states: int

    @property
    def percentage(self):
        return 100 * self.probability


def _check_corner(max_corner):
    if max_corner is None:
        return
    if isinstance(max_corner, bool) or not isinstance(max_corner, (int, float)):
        raise TypeError(f"max_corner must be an int or a float, not {type(max_corner).__name__}")
    if max_corner != max_corner:
        raise ValueError("max_corner must be a number, not nan")


def live_session(mode, base_unit, initial_balance, goal, max_loss, max_corner=None):
    """The checked LiveSession; TypeError / ValueError for what no session
    can be solved for."""
    check_amounts(base_unit, initial_balance, goal, max_loss)
    _check_corner(max_corner)
    return LiveSession(live_mode(mode), base_unit, initial_balance, goal, max_loss,
                       max_corner)


def _walked(session, max_states, progress):
    w = Walk(session, max_states, tick=progress)
    p, err = w.run()
    return w, min(1.0, max(0.0, p)), err


def _native(amounts, max_corner, solver, seed=0):
    """Whether the native live solver is asked (see native.live_applies)."""
    return solver != "python" and native.live_applies(amounts, max_corner, solver, seed)


def _reached_by(solver):
    return "native" if solver != "python" and native.available() else "python"


def live_chance(mode, base_unit, initial_balance, goal, max_loss, max_corner=None,
                max_states=MAX_STATES, progress=None, solver=None):
    """The exact chance that a live session of `mode` reaches the goal, as an ExactChance."""
    check_solver(solver)
    session = live_session(mode, base_unit, initial_balance, goal, max_loss, max_corner)
    if session.settled(session.start) is YES:
        return ExactChance(1.0, 0.0, 0, 0, _reached_by(solver))
    amounts = (base_unit, initial_balance, goal, max_loss)
    if _native(amounts, max_corner, solver):
        found = native.live_solve(session.mode, amounts, max_corner, max_states, progress,
                                  solver)
        if found is not None:
            return ExactChance(found["probability"], found["error_bound"], found["states"],
                               found["largest"], "native")
    w, p, err = _walked(session, max_states, progress)
    return ExactChance(p, err, len(w.low), w.largest, "python")


def _stops(session, walk):
    """({kind: {balance: chance}}, {result: chance}) of the bets the limit check stopped."""
    cents = round(session.floor * 100)
    kinds = {k: {} for k in LIVE_END_KINDS}
    results = dict.fromkeys(RESULTS, 0.0)
    for x, state in zip(walk.visits, walk.states):
        bet = session.bet(state)
        if not x or bet.stop is None:
            continue
        balance = state[0]
        if bet.stop == CORNER:
            kind = "corner_limit"
        elif bet.stop == FLOOR and round(balance * 100) <= cents:
            kind = "floor_reached"
        else:
            kind = "next_stake_crosses_floor"
        kinds[kind][balance] = kinds[kind].get(balance, 0.0) + x
        results[session.result_text(balance, bet.amount)] += x
    return kinds, results


def _conditional(distribution, initial, keep):
    mass = math.fsum(p for b, p in distribution if keep(b))
    if not mass > 0:
        return None
    return math.fsum(p * (b - initial) for b, p in distribution if keep(b)) / mass


def _walk_parts(session, w, sessions, seed):
    """What the answer needs of the Python walk `w`: (ends, kinds, results,
    wagered, spins, the spread of the spins, progressions, states)."""
    ends, wagered, spins = flow(w)
    kinds, results = _stops(session, w)
    chances = spin_chances(w, SPIN_TAIL, SPINS_WORK, spins)
    found = None if chances is None else spread_quantiles(chances)
    spread = _spread(found, None if found else simulate_spins(w, sessions, seed, WALK_SPINS))
    progressions = math.fsum(x for x, s in zip(w.visits, w.states) if s[1] == 1)
    return ends, kinds, results, wagered, spins, spread, progressions, len(w.low)


def _spread(exact_quantiles, counts):
    """(quantiles, exact, simulated sessions) of the spins: exact where
    found, else of the simulated sessions' counts."""
    if exact_quantiles is not None:
        return tuple(exact_quantiles), True, 0
    return (quantiles(counts) if counts else (0, 0, 0)), not counts, len(counts)


def _native_parts(session, found, amounts):
    """The same of the native solver's answer, its balances ints where
    every amount is an int (as the walk's, but for the partial stakes)."""
    whole = all(type(x) is int for x in amounts)

    def balance(b):
        return int(b) if whole and b.is_integer() else b

    def tally(pairs):
        out = {}
        for b, c in pairs:
            out[balance(b)] = c
        return out

    kinds = {k: tally(v) for k, v in found["kinds"].items()}
    kinds.setdefault("goal_reached", {})
    return (tally(found["ends"]), kinds, dict(found["results"]), found["wagered"],
            found["spins"], _spread(found["quantiles"], found["counts"]),
            found["progressions"], found["states"])


def _reached_parts(session):
    return ({session.start[0]: 1.0}, {k: {} for k in LIVE_END_KINDS},
            dict.fromkeys(RESULTS, 0.0), 0.0, 0.0, ((0, 0, 0), True, 0), 0.0, 0)


def _analysis(session, p, err, solver, parts):
    ends, kinds, results, wagered, spins, spread, progressions, states = parts
    kinds["goal_reached"] = {b: c for b, c in ends.items() if b >= session.target}
    results["Won"] += math.fsum(kinds["goal_reached"].values())
    distribution = sorted(ends.items())
    initial = session.initial
    net = math.fsum(c * (b - initial) for b, c in distribution)
    return LiveAnalysis(
        mode=session.mode, max_corner=session.max_corner, probability=p, error_bound=err,
        solver=solver, initial_balance=initial, target=session.target, floor=session.floor,
        distribution=distribution,
        ends={k: sorted(kinds[k].items()) for k in LIVE_END_KINDS},
        expected_net=net, expected_wagered=wagered,
        edge=net / wagered if wagered > 0 else 0.0, expected_spins=spins,
        spins_quantiles=spread[0], spins_quantiles_exact=spread[1], spins_sessions=spread[2],
        end_chances={k: math.fsum(kinds[k].values()) for k in LIVE_END_KINDS},
        result_chances=results,
        mean_win=_conditional(distribution, initial, lambda b: b >= session.target),
        mean_loss=_conditional(distribution, initial, lambda b: b < session.target),
        expected_progressions=progressions, states=states)


def live_analysis(mode, base_unit, initial_balance, goal, max_loss, max_corner=None,
                  max_states=MAX_STATES, progress=None, sessions=10000, seed=20240607,
                  solver=None):
    """The exact chance of a live session of `mode` with its money at risk, a LiveAnalysis."""
    check_solver(solver)
    session = live_session(mode, base_unit, initial_balance, goal, max_loss, max_corner)
    if session.settled(session.start) is YES:
        return _analysis(session, 1.0, 0.0, _reached_by(solver), _reached_parts(session))
    amounts = (base_unit, initial_balance, goal, max_loss)
    if _native(amounts, max_corner, solver, seed) and type(sessions) is int:
        found = native.live_solve(session.mode, amounts, max_corner, max_states, progress,
                                  solver, analyse=True, sessions=sessions, seed=seed,
                                  max_spins=WALK_SPINS, spin_budget=SPINS_WORK)
        if found is not None:
            return _analysis(session, found["probability"], found["error_bound"], "native",
                             _native_parts(session, found, amounts))
    w, p, err = _walked(session, max_states, progress)
    return _analysis(session, p, err, "python", _walk_parts(session, w, sessions, seed))


def live_answer(mode, base_unit, balance, goal, max_loss, max_corner=None):
    """The whole answer for one live setting (for side-by-side tables): a LiveAnalysis."""
    return live_analysis(mode, base_unit, balance, goal, max_loss, max_corner)
