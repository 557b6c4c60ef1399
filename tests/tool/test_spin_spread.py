"""The exact spread of the spins of a session (exact.analyse's median, 90th
and 99th percentile): chains solved by hand, both solvers against each
other and against long seeded runs, and the budget beyond which the spread
comes from simulated sessions, said so in every answer."""

import math
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab import _exact, money, table_time  # noqa: E402
from roulette_lab.exact import analyse, analysis, ask, flow, limits  # noqa: E402

H, M = 16 / 37, 21 / 37
TAIL = analysis.SPIN_TAIL


def native_chances(amounts, max_work=1e12, max_bytes=1 << 30, expected=1, progress=None):
    return _exact.spin_chances(*amounts, TAIL, max_work, max_bytes, expected, progress=progress)


def walk_chances(amounts, max_work=1e12, expected=1, progress=None):
    w, _, _ = ask(*amounts, solver="python").walk()
    return flow.spin_chances(w, TAIL, max_work, expected, progress)


# (amounts, {spins: chance}, (median, 90th, 99th)), the floor at 96 or 88:
HAND = [
    # A miss at 100 stops at 96, whose next stake crosses the floor; a miss at
    # 105 stops at 101 (a stake of 8 would cross it); two hits reach 110.
    ((1, 100, 10, 4), {1: M, 2: H}, (1, 2, 2)),
    # The same, a third hit from 110 reaching 115; a miss there leaves 106,
    # whose level-2 round (stake 8) reaches 116 or stops at 98.
    ((1, 100, 15, 4), {1: M, 2: H * M, 3: H ** 3, 4: H * H * M}, (1, 4, 4)),
    # A hit ends at 105; a miss plays level 2, which ends the session either way.
    ((1, 100, 5, 12), {1: H, 2: M}, (2, 2, 2)),
    # The first stake would cross the floor: no spin at all.
    ((1, 100, 5, 3), {0: 1.0}, (0, 0, 0)),
]


@pytest.mark.parametrize("amounts, spread, spins", HAND)
def test_chains_solved_by_hand(amounts, spread, spins):
    want = [spread.get(n, 0.0) for n in range(max(spread) + 1)]
    for chances in (native_chances(amounts), walk_chances(amounts)):
        assert chances == pytest.approx(want, abs=1e-15)
    for solver in (None, "python"):
        a = analyse(*amounts, solver=solver)
        assert (a.spins_quantiles, a.spins_quantiles_exact, a.spins_sessions) == (spins, True, 0)


def test_a_goal_reached_at_once_plays_no_spin():
    a = analyse(1, 100, 0, 50)
    assert (a.spins_quantiles, a.spins_quantiles_exact, a.spins_sessions) == ((0, 0, 0), True, 0)
    assert native_chances((1, 100, 0, 50)) == [1.0]


@pytest.mark.parametrize("chances, qs", [
    ([0.0, 0.5, 0.5], (1, 2, 2)),       # exactly half at 1: the median is 1
    ([0.2, 0.3, 0.4, 0.1], (1, 2, 3)),
    ([1.0], (0, 0, 0)),
])
def test_the_quantiles_of_a_spread_are_the_nearest_rank_ones_of_counted_sessions(chances, qs):
    assert analysis.spread_quantiles(chances) == qs
    counts = [n for n, p in enumerate(chances) for _ in range(round(10 * p))]
    assert analysis.quantiles(counts) == qs


def test_a_spread_short_of_a_quantile_settles_none():
    assert analysis.spread_quantiles([0.0, 0.5, 0.4]) is None      # 0.99 not reached
    assert analysis.spread_quantiles([0.0, 0.5, 0.45, 0.02]) is None
    assert analysis.spread_quantiles([0.0, 0.5, 0.495]) == (1, 2, 2)


# Both solvers where both are exact: base units on either side of a cent,
# resets onto the start itself (0.0089), long tails (0.01 at 10, 50).
BOTH = [(0.1, 100, 10, 50), (0.126, 100, 10, 50), (0.5, 100, 20, 60), (1, 100, 25, 100),
        (0.0089, 20, 2, 10), (0.33, 77, 13, 41), (2.0, 300.0, 30.0, 250.0), (0.01, 30, 3, 15),
        (0.126, 30, 3, 10), (0.0149, 10, 1, 5), (0.0089, 100, 0.01, 100)]


@pytest.mark.parametrize("amounts", BOTH)
def test_native_and_walk_spreads_agree(amounts):
    n, w = analyse(*amounts), analyse(*amounts, solver="python")
    assert (n.solver, w.solver) == ("native", "python")
    assert n.spins_quantiles_exact and w.spins_quantiles_exact
    assert n.spins_quantiles == w.spins_quantiles
    nc, wc = native_chances(amounts), walk_chances(amounts)
    longest = max(len(nc), len(wc))     # where the tail is cut may differ by a spin
    assert nc + [0.0] * (longest - len(nc)) == pytest.approx(
        wc + [0.0] * (longest - len(wc)), abs=1e-13)
    # The whole chance but the tail, and the mean the sweeps solve for.
    assert 1 - TAIL <= math.fsum(nc) <= 1 + 1e-12
    mean = math.fsum(k * p for k, p in enumerate(nc))
    assert mean == pytest.approx(n.expected_spins, rel=1e-9)


# (amounts, solver): the walk's on a base unit the native plan leaves to it.
LONG_RUNS = [((0.1, 100, 10, 50), None), ((0.0089, 20, 2, 10), None), ((0.05, 100, 50, 100), None),
             ((1, 1000, 1000, 200), None), ((0.005, 10, 1, 5), "python")]


@pytest.mark.parametrize("amounts, solver", LONG_RUNS)
def test_exact_quantiles_against_a_long_seeded_run(amounts, solver):
    a = analyse(*amounts, solver=solver)
    assert a.spins_quantiles_exact
    if solver is None:
        counts = _exact.spins(*amounts, 200_000, 7, 10 ** 9)
    else:
        w, _, _ = ask(*amounts, solver=solver).walk()
        counts = flow.simulate_spins(w, 200_000, 7, 10 ** 9)
    assert len(counts) == 200_000
    for exact, run in zip(a.spins_quantiles, analysis.quantiles(counts)):
        assert abs(exact - run) <= max(1, 0.03 * exact), (a.spins_quantiles, run)


@pytest.mark.parametrize("amounts", [(0.1, 100, 10, 50), (0.0089, 20, 2, 10)])
def test_beyond_the_budget_the_spread_is_simulated_and_said_so(monkeypatch, amounts):
    exact = {s: analyse(*amounts, solver=s) for s in (None, "python")}
    monkeypatch.setattr(analysis, "NATIVE_SPREAD_WORK", 0)
    monkeypatch.setattr(analysis, "WALK_SPREAD_WORK", 0)
    for solver, e in exact.items():
        a = analyse(*amounts, solver=solver)
        assert not a.spins_quantiles_exact and a.spins_sessions == 10000
        for x, y in zip(a.spins_quantiles, e.spins_quantiles):
            assert abs(x - y) <= max(2, 0.1 * y)
        for found, words in ((a, "(of 10000 simulated sessions)"), (e, "(exact)")):
            spins = next(line for line in money.lines(found) if "spins:" in line)
            assert spins.endswith(words)
            assert table_time.of_analysis(found, 45)["spread"] == words[1:-1]
            assert money.as_dict(found)["spins_sessions"] == found.spins_sessions
        # No session simulated is no exact spread either.
        none = analyse(*amounts, solver=solver, sessions=0)
        assert (none.spins_quantiles_exact, none.spins_sessions) == (False, 0)


def test_the_budget_refuses_before_the_work_or_cuts_it_short():
    amounts = (0.1, 100, 10, 50)        # 1732 native states, 3328 moves of the walk, 71 spins
    full = native_chances(amounts)
    assert native_chances(amounts, max_work=2000, expected=30) is None      # foreseen
    assert native_chances(amounts, max_bytes=1000) is None                  # memory
    assert walk_chances(amounts, max_work=5000, expected=30) is None
    for cut in (native_chances(amounts, max_work=2000, expected=0),
                walk_chances(amounts, max_work=5000, expected=0)):
        assert 1 < len(cut) < len(full) and cut == pytest.approx(full[:len(cut)], abs=1e-15)
    # Cut after 36 or 51 spins: the 99th percentile (44) is settled only by the second.
    assert len(walk_chances(amounts, max_work=3328 * 35, expected=28)) == 37
    assert len(walk_chances(amounts, max_work=3328 * 50, expected=28)) == 52


@pytest.mark.parametrize("spins, exact", [(35, False), (50, True)])
def test_a_spread_cut_short_is_exact_where_it_settles_the_quantiles(monkeypatch, spins, exact):
    amounts = (0.1, 100, 10, 50)
    whole = analyse(*amounts, solver="python")
    monkeypatch.setattr(analysis, "WALK_SPREAD_WORK", 3328 * spins)
    a = analyse(*amounts, solver="python")
    assert (a.spins_quantiles_exact, a.spins_sessions) == (exact, 0 if exact else 10000)
    if exact:
        assert a.spins_quantiles == whole.spins_quantiles
    # The native solver's cut, wherever it falls, the same way.
    for work in (4.9e4, 6e4, 8e4, 1e5):
        monkeypatch.setattr(analysis, "NATIVE_SPREAD_WORK", work)
        settled = analysis.spread_quantiles(native_chances(amounts, work, expected=28.15))
        n = analyse(*amounts)
        assert n.spins_quantiles_exact == (settled is not None)
        assert n.spins_quantiles == (settled or n.spins_quantiles)


def test_wide_limits_keep_the_simulated_spread_refused_at_once():
    amounts = (0.01, 10000, 1000, 5000)
    expected = 7650.8                   # the expected spins there
    assert _exact.spin_chances(*amounts, TAIL, analysis.NATIVE_SPREAD_WORK,
                               limits.MEMORY_BUDGET, expected) is None


def test_the_spread_shows_progress_and_a_raising_callback_ends_it():
    amounts = (0.0089, 100, 20, 10)     # some 1500 spins over 300000 states
    shares = []
    assert native_chances(amounts, progress=shares.append) is not None
    assert shares and shares == sorted(shares) and 0 <= shares[0] and shares[-1] <= 1

    def stop(share):
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        native_chances(amounts, progress=stop)
    assert native_chances((0.1, 100, 10, 50)) is not None


@pytest.mark.parametrize("tail", [0.0, 1.0, -1.0, float("nan")])
def test_a_tail_outside_0_to_1_is_refused(tail):
    with pytest.raises(ValueError, match="tail"):
        _exact.spin_chances(0.1, 100, 10, 50, tail, 1e9, 1e9, 1)
