"""The native solver of the live modes (roulette_lab/solver/live_*.h)
against the Python walk of the same chain: every figure of the answer on a
table of settings, the refusals past the state cap, and where the native
solver declines."""

import math
import sys

import pytest

import conftest  # noqa: F401  (the paths and the stand-ins)
from roulette_lab import exact
from roulette_lab.exact import native

pytestmark = pytest.mark.skipif(not native.available(), reason="roulette_lab._exact not built")

A, C = "Agressive", "Conservative"
REL = 1e-12

# (mode, base unit, balance, goal, loss limit, corner limit)
SETTINGS = [
    (A, 0.1, 100, 10, 50, 1000),        # the README's worked example
    (C, 0.1, 100, 5, 30, 1000),         # Conservative partial bets, groups of states
    (A, 0.07, 50, 3, 25, 0.3),          # the corner limit ends sessions
    (C, 0.13, 77.77, 4.44, 33.3, 2),    # ... and in the Conservative mode
    (C, 0.05, 100.1, 1.3, 8.7, None),   # a unit below 0.1 (partial stakes in cents)
    (A, 0.05, 100.1, 1, 0.4, None),     # floors and targets that are no clean floats
    (C, 0.1, 100.2, 2.35, 12.05, None),
    (C, 1, 100, 10, 50, None),          # ints: the balances stay ints
    (A, 1, 100, 10, 50, 7),
    (C, 0.125, 60, 2, 20, None),        # a unit between whole cents
    (C, 0.1, 100, 10, 0.3, None),       # the loss limit refuses the first bet
]


def _both(setting):
    mode, *amounts, corner = setting
    return [exact.analyse(*amounts, mode=mode, max_corner=corner, solver=s)
            for s in ("native", "python")]


def _close(a, b):
    return a == pytest.approx(b, rel=REL, abs=1e-15)


def _same_pairs(a, b):
    assert [x for x, _ in a] == [x for x, _ in b]
    for (_, p), (_, q) in zip(a, b):
        assert _close(p, q)


@pytest.mark.parametrize("setting", SETTINGS)
def test_native_answers_as_the_walk(setting):
    n, p = _both(setting)
    assert (n.solver, p.solver) == ("native", "python")
    assert _close(n.probability, p.probability)
    assert abs(n.probability - p.probability) <= n.error_bound + p.error_bound
    assert p.error_bound / 4 <= n.error_bound <= 4 * p.error_bound
    _same_pairs(n.distribution, p.distribution)
    for kind in p.ends:
        _same_pairs(n.ends[kind], p.ends[kind])
        assert _close(n.end_chances[kind], p.end_chances[kind])
    for text in p.result_chances:
        assert _close(n.result_chances[text], p.result_chances[text])
    for field in ("expected_net", "expected_wagered", "edge", "expected_spins",
                  "expected_progressions", "mean_win", "mean_loss"):
        x, y = getattr(n, field), getattr(p, field)
        assert (x is None) == (y is None) and (x is None or _close(x, y)), field
    assert (n.spins_quantiles, n.spins_quantiles_exact, n.spins_sessions) == \
        (p.spins_quantiles, True, 0)
    assert (n.states, n.initial_balance, n.target, n.floor) == \
        (p.states, p.initial_balance, p.target, p.floor)
    mode, *amounts, corner = setting
    if mode == A and all(type(x) is int for x in amounts):   # every balance an int, as the walk's
        assert {type(b) for b, _ in n.distribution} == {type(b) for b, _ in p.distribution} \
            == {int}
    c = exact.exact_chance(*amounts, mode=mode, max_corner=corner)
    assert (c.solver, c.probability, c.error_bound, c.states) == \
        ("native", n.probability, n.error_bound, n.states)


@pytest.mark.parametrize("seed, sessions", [(0, 300), (2 ** 40 + 3, 300), (-7, 50), (1, 0)])
def test_past_the_exact_spreads_budget_the_spins_follow_the_seed_as_the_walks(
        seed, sessions, monkeypatch):
    live_answer = sys.modules["roulette_lab.exact.live_answer"]    # the module, not the function
    monkeypatch.setattr(live_answer, "SPINS_WORK", 0)
    n, p = [exact.analyse(0.1, 100, 3, 20, mode=C, solver=s, seed=seed, sessions=sessions)
            for s in ("native", "python")]
    assert (n.spins_quantiles, n.spins_sessions, n.spins_quantiles_exact) == \
        (p.spins_quantiles, p.spins_sessions, p.spins_quantiles_exact)
    assert n.spins_sessions == sessions and n.spins_quantiles_exact == (sessions == 0)


@pytest.mark.parametrize("solver", ["native", "python"])
def test_the_exact_spread_of_the_spins(solver, monkeypatch):
    live_answer = sys.modules["roulette_lab.exact.live_answer"]    # the module, not the function
    # one bet and the session ends: every session plays one spin
    assert exact.analyse(1, 100, 1, 4, mode=A, solver=solver).spins_quantiles == (1, 1, 1)
    # a win (16/37) ends at once, else level 2 ends it: P(1) = 16/37 < 1/2
    assert exact.analyse(1, 100, 1, 12, mode=A, solver=solver).spins_quantiles == (2, 2, 2)
    # the exact spread lies within the simulated one's sampling error
    exact_one = exact.analyse(0.1, 100, 10, 50, mode=C, solver=solver)
    monkeypatch.setattr(live_answer, "SPINS_WORK", 0)
    sampled = exact.analyse(0.1, 100, 10, 50, mode=C, solver=solver, sessions=4000, seed=3)
    assert exact_one.spins_quantiles_exact and not sampled.spins_quantiles_exact
    for e, s in zip(exact_one.spins_quantiles, sampled.spins_quantiles):
        assert abs(e - s) <= 0.05 * e


def test_the_goal_reached_before_any_bet():
    for solver in ("native", "python"):
        a = exact.analyse(0.1, 100, 0, 50, mode=C, solver=solver)
        assert (a.probability, a.distribution, a.solver) == (1.0, [(100, 1.0)], solver)


@pytest.mark.parametrize("solver", ["native", "python"])
def test_past_the_state_cap_both_refuse_alike(solver):
    with pytest.raises(exact.OverCap, match="more than 1000 reachable states"):
        exact.analyse(0.1, 100, 10, 50, mode=C, max_states=1000, solver=solver)


@pytest.mark.parametrize("solver", ["native", "python"])
def test_past_the_memory_budget_both_refuse_alike(solver, monkeypatch):
    from roulette_lab.exact import limits
    monkeypatch.setattr(limits, "MEMORY_BUDGET", 400_000)
    with pytest.raises(exact.TooWide, match="passed [0-9]+ states, all that") as caught:
        exact.analyse(0.1, 100, 10, 50, mode=C, solver=solver)
    assert not isinstance(caught.value, exact.OverCap)


class Amount(float):
    pass


def test_what_the_native_solver_declines_goes_to_the_walk():
    found = exact.exact_chance(Amount(0.1), 100, 5, 30, mode=A)
    assert found.solver == "python"
    assert found.probability == exact.exact_chance(0.1, 100, 5, 30, mode=A).probability
    with pytest.raises(ValueError, match="native solver does not apply"):
        exact.exact_chance(Amount(0.1), 100, 5, 30, mode=A, solver="native")
    big = exact.analyse(0.1, 100, 1, 5, mode=A, seed=2 ** 70)
    assert big.solver == "python"


def test_the_progress_callback_may_end_the_native_solve():
    calls = []

    def progress(share):
        calls.append(share)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        exact.analyse(0.05, 100.1, 5.3, 20.7, mode=C, solver="native", progress=progress)
    assert calls and calls[0] is None


def test_the_module_refuses_what_is_no_mode():
    from roulette_lab import _exact
    with pytest.raises(ValueError, match="mode must be"):
        _exact.live_chance("Aggressive", 0.1, 100, 10, 50)
    with pytest.raises(TypeError):
        _exact.live_chance(A, 0.1, 100, 10)
    assert math.isclose(_exact.live_chance(A, 0.1, 100, 10, 50)["probability"],
                        exact.exact_chance(0.1, 100, 10, 50, mode=A).probability)
