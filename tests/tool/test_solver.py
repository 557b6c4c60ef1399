"""The native exact solver (roulette_lab._exact) and exact.analyse: small
chains solved by hand, the Python walk on a table and on random settings,
long runs of the engine's simulator and of a plain session, and the
solver's refusals and interruptions."""

import math
import random
import sys
import threading
import time
from pathlib import Path

import pytest
from hypothesis import given, strategies as st

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

import Quadrill  # noqa: E402
from random_standins import Delegate  # noqa: E402
from roulette_lab.exact import limits, question, size, walk  # noqa: E402
from roulette_lab.exact import OverCap, TooWide, analyse, exact_chance  # noqa: E402
from roulette_lab.waiting import Stopped, Waiting, solve_all  # noqa: E402

H, M = 16 / 37, 21 / 37


def test_the_native_solver_is_built_and_answers():
    from roulette_lab import _exact  # noqa: F401  (found through the package path)
    assert exact_chance(0.1, 100, 10, 50).solver == "native"


# (amounts, {final balance: chance}, expected stakes, expected spins)
HAND = [
    # One round: a hit ends at 105, a miss at 96, exactly on the floor.
    ((1, 100, 5, 4), {105: H, 96: M}, 4, 1),
    # A miss leaves 96, whose next stake of 8 would cross the floor of 90.
    ((1, 100, 5, 10), {105: H, 96: M}, 4, 1),
    # Two levels: a level-2 hit ends at 106; two misses stop at 88 (the floor).
    ((1, 100, 5, 12), {105: H, 106: M * H, 88: M * M}, 4 + M * 8, 1 + M),
    # A first stake above the loss limit: no spin at all.
    ((1, 100, 5, 3), {100: 1.0}, 0, 0),
    # A goal already reached.
    ((1, 100, 0, 50), {100: 1.0}, 0, 0),
]


@pytest.mark.parametrize("solver", [None, "python"])
@pytest.mark.parametrize("amounts, ends, stakes, spins", HAND)
def test_hand_solved_chains(amounts, ends, stakes, spins, solver):
    a = analyse(*amounts, solver=solver)
    assert dict(a.distribution) == pytest.approx(ends, abs=1e-15)
    goal = sum(p for b, p in ends.items() if b >= a.target)
    assert a.probability == pytest.approx(goal, abs=1e-15)
    assert a.expected_wagered == pytest.approx(stakes, abs=1e-12)
    assert a.expected_spins == pytest.approx(spins, abs=1e-12)
    net = sum(p * (b - 100) for b, p in ends.items())
    assert a.expected_net == pytest.approx(net, abs=1e-12)
    if stakes:
        # Every bet pays 9 for 1 on 4 of 37 numbers per corner: the edge is 1/37.
        assert a.edge == pytest.approx(-1 / 37, abs=1e-12)


def test_how_sessions_end_is_split_by_the_floor():
    on_floor = analyse(1, 100, 5, 4).end_chances
    above = analyse(1, 100, 5, 10).end_chances
    assert on_floor == pytest.approx({"goal_reached": H, "floor_reached": M,
                                      "next_stake_crosses_floor": 0.0})
    assert above == pytest.approx({"goal_reached": H, "floor_reached": 0.0,
                                   "next_stake_crosses_floor": M})


# Base units on either side of a cent, int and float amounts, a hit that
# resets exactly at the mark (0.0089: level 4 climbs back to it to the cent),
# resets that leave the start where it was, a first stake on the floor.
TABLE = [
    (0.1, 100, 10, 50), (0.126, 100, 10, 50), (0.5, 100, 20, 60), (1, 100, 25, 100),
    (0.0089, 100, 0.01, 100), (0.0089, 20, 2, 10), (0.33, 77, 13, 41), (2.0, 300.0, 30.0, 250.0),
    (0.05, 100, 10, 50), (0.01, 30, 3, 15), (0.126, 30, 3, 10), (0.0149, 10, 1, 5),
]


@pytest.mark.parametrize("amounts", TABLE)
def test_native_and_walk_agree(amounts):
    n, w = analyse(*amounts), analyse(*amounts, solver="python")
    assert n.solver == "native" and w.solver == "python"
    assert abs(n.probability - w.probability) <= n.error_bound + w.error_bound
    assert n.error_bound < 1e-9
    assert [b for b, _ in n.distribution] == [b for b, _ in w.distribution]
    assert [type(b) for b, _ in n.distribution] == [type(b) for b, _ in w.distribution]
    assert [p for _, p in n.distribution] == pytest.approx([p for _, p in w.distribution],
                                                            abs=1e-12)
    for name in ("expected_net", "expected_wagered", "expected_spins", "expected_progressions"):
        assert getattr(n, name) == pytest.approx(getattr(w, name), rel=1e-9, abs=1e-12), name
    assert n.end_chances == pytest.approx(w.end_chances, abs=1e-12)


@given(unit=st.sampled_from([0.01, 0.02, 0.05, 0.1, 0.126, 0.25, 0.5, 1, 2, 0.0089, 0.0149,
                             0.33]),
       balance=st.integers(1, 60), goal=st.integers(1, 20), loss=st.integers(0, 40),
       cents=st.booleans())
def test_native_and_walk_agree_on_random_settings(unit, balance, goal, loss, cents):
    amounts = (unit, balance + (0.37 if cents else 0), goal / 2, float(loss))
    n = exact_chance(*amounts)
    w = exact_chance(*amounts, solver="python")
    assert abs(n.probability - w.probability) <= n.error_bound + w.error_bound


@pytest.mark.parametrize("amounts, reason", [
    ((0.005, 10, 1, 5), "does not gain"),          # stakes from 0.01, payouts of 0.045
    ((0.0067, 10, 0.1, 0.5), "does not gain"),
])
def test_what_the_proof_does_not_cover_is_walked(amounts, reason):
    assert exact_chance(*amounts).solver == "python"
    with pytest.raises(ValueError, match=reason):
        exact_chance(*amounts, solver="native")


def test_subclassed_amounts_are_walked():
    class Amount(float):
        pass
    found = exact_chance(Amount(0.1), 100, 10, 50)
    assert found.solver == "python"
    assert found.probability == pytest.approx(exact_chance(0.1, 100, 10, 50).probability)


class CountingSpins(Delegate):
    """Draws of `rng`; counts the spins (choices among 37 numbers)."""

    def __init__(self, rng):
        super().__init__(rng)
        self.spins = 0

    def choice(self, seq):
        if len(seq) == 37:
            self.spins += 1
        return self.rng.choice(seq)


@pytest.mark.parametrize("amounts", [(0.5, 100, 10, 50), (0.126, 30, 3, 10)])
def test_chance_and_spins_against_a_long_run_of_the_simulator(amounts, monkeypatch):
    a = analyse(*amounts)
    rng = CountingSpins(random.Random(11))
    monkeypatch.setattr(Quadrill, "random", rng)
    n, yes, spins = 20000, 0, []
    for _ in range(n):
        before = rng.spins
        yes += Quadrill.Quadrill_Simulator(*amounts) == "yes"
        spins.append(rng.spins - before)
    p = a.probability
    assert abs(yes / n - p) <= 4 * math.sqrt(p * (1 - p) / n)
    mean = sum(spins) / n
    sd = math.sqrt(sum((s - mean) ** 2 for s in spins) / (n - 1))
    assert abs(mean - a.expected_spins) <= 4 * sd / math.sqrt(n)
    # The simulated quantiles are of other sessions of the same chain.
    ordered = sorted(spins)
    for q, got in zip((0.5, 0.9, 0.99), a.spins_quantiles):
        assert abs(ordered[int(q * n)] - got) <= max(2, 0.1 * got)


def plain_session(rng, base_unit, initial_balance, goal, max_loss):
    """The session as the strategy's rules state it, written out plainly:
    (final balance, stakes, spins)."""
    u = round(base_unit, 2)
    balance = last = round(initial_balance, 2)
    target, floor = balance + round(goal, 2), balance - round(max_loss, 2)
    level, stakes, spins = 1, 0.0, 0
    covers = {1: 16, 2: 16, 3: 20}
    while balance < target:
        units = {1: 4, 2: 8, 3: 20}.get(level, 2 ** (level - 1) * 6)
        bet = units * u
        if balance - bet < floor:
            break
        balance = round(balance - round(bet, 2), 2)
        stakes += round(bet, 2)
        spins += 1
        pays = {1: 9, 2: 18, 3: 36}.get(level, 9 * 2 ** (level - 1))
        if rng.randrange(37) < covers.get(level, 24):
            balance = round(balance + round(pays * base_unit, 2), 2)
            if level <= 3 or balance >= last:
                level, last = 1, round(balance, 2)
        else:
            level += 1
    return balance, stakes, spins


@pytest.mark.parametrize("amounts", [(0.5, 100, 10, 50), (0.126, 30, 3, 10),
                                     (0.0089, 20, 2, 10)])
def test_money_figures_against_a_long_run(amounts):
    a = analyse(*amounts)
    rng = random.Random(5)
    runs = [plain_session(rng, *amounts) for _ in range(20000)]
    n = len(runs)
    for k, expected in ((0, a.expected_net + a.initial_balance), (1, a.expected_wagered),
                        (2, a.expected_spins)):
        xs = [r[k] for r in runs]
        mean = sum(xs) / n
        sd = math.sqrt(sum((x - mean) ** 2 for x in xs) / (n - 1))
        assert abs(mean - expected) <= 4 * sd / math.sqrt(n) + 1e-9, (k, mean, expected)
    for kind, p in a.end_chances.items():
        got = sum(1 for b, _, _ in runs if kind == (
            "goal_reached" if b >= a.target else
            "floor_reached" if b <= a.floor else "next_stake_crosses_floor")) / n
        assert abs(got - p) <= 4 * math.sqrt(p * (1 - p) / n) + 1e-12, kind


def test_the_distribution_is_the_whole_chance():
    a = analyse(0.01, 100, 10, 50)
    assert math.fsum(p for _, p in a.distribution) == pytest.approx(1.0, abs=1e-12)
    assert a.end_chances["goal_reached"] == pytest.approx(a.probability, abs=1e-12)
    assert a.distribution == sorted(a.distribution)


def test_wide_limits_are_solved_without_a_cap():
    found = exact_chance(0.01, 1000, 100, 500)
    assert found.solver == "native" and 0 < found.probability < 1
    assert found.error_bound < 1e-8


def test_a_setting_beyond_the_memory_budget_is_refused_before_the_work(monkeypatch):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", 10_000)
    t0 = time.perf_counter()
    with pytest.raises(TooWide, match="budget"):
        exact_chance(0.01, 10000, 1000, 5000)
    assert time.perf_counter() - t0 < 0.5


# (amounts of an odd base unit the walk answers, the states it keeps)
WALKED = [((0.005, 10, 1, 5), 25956), ((0.005, 100, 20, 4), 13752),
          ((0.0067, 10, 1, 5), 94763), ((0.015, 100, 10, 50), 9670),
          ((0.013, 100, 20, 20), 33689), ((0.045, 100, 10, 50), 22218)]


@pytest.mark.parametrize("amounts, states", WALKED)
def test_the_walks_size_estimate_stays_below_its_states_so_a_cap_above_them_answers(
        amounts, states):
    assert walk.reachable(walk.Session(*amounts), 10 ** 8) == states
    assert size.walk_estimate(*amounts, 10 ** 8) <= states
    found = exact_chance(*amounts, max_states=states, solver="python")
    assert found.states == states
    with pytest.raises(TooWide, match="cap"):
        exact_chance(*amounts, max_states=states - 1, solver="python")


@pytest.mark.parametrize("amounts, max_states", [
    ((0.005, 1000, 100, 500), 1000),
    # Over 8 million states: the walk once worked 22 s before it stopped at the cap.
    ((0.005, 100, 10, 50), 2_000_000),
    ((0.0067, 100, 10, 50), 2_000_000),
])
def test_the_walk_refuses_more_states_than_its_cap_before_walking(monkeypatch, amounts,
                                                                   max_states):
    def no_walk(*args, **kwargs):
        raise AssertionError("the walk started")
    monkeypatch.setattr(question, "Walk", no_walk)
    with pytest.raises(OverCap, match=f"above the cap of {max_states}"):
        exact_chance(*amounts, max_states=max_states)


def test_a_progress_callback_that_raises_ends_the_solve():
    calls = []

    def stop(share):
        calls.append(share)
        raise KeyboardInterrupt

    with pytest.raises(KeyboardInterrupt):
        exact_chance(0.01, 10000, 1000, 5000, progress=stop)
    assert len(calls) == 1
    # The module is usable afterwards.
    assert exact_chance(0.1, 100, 10, 50).solver == "native"


def test_one_failing_solve_stops_the_others():
    started = threading.Event()

    def long_one(tick):
        started.set()
        return exact_chance(0.01, 10000, 1000, 5000, progress=tick)

    def failing(tick):
        started.wait(5)
        raise KeyboardInterrupt

    t0 = time.perf_counter()
    with pytest.raises(KeyboardInterrupt):
        solve_all([long_one, long_one, failing], "test", workers=3)
    assert time.perf_counter() - t0 < 0.25


class Terminal:
    def __init__(self):
        self.text = ""

    def isatty(self):
        return True

    def write(self, s):
        self.text += s

    def flush(self):
        pass


def test_the_progress_line_shows_on_a_terminal_after_the_delay_and_is_wiped():
    screen = Terminal()
    with Waiting("exact chance", stream=screen, after=0.0) as waiting:
        waiting(0.25)
    assert "\r  exact chance: 25 %" in screen.text and "Ctrl-C" in screen.text
    assert screen.text.endswith("\r")
    quiet = Terminal()
    with Waiting("exact chance", stream=quiet, after=60) as waiting:
        waiting(0.5)
    assert quiet.text == ""
    unknown = Terminal()
    with Waiting("exact chance", stream=unknown, after=0.0) as waiting:
        waiting(None)
    assert "\r  exact chance (0 s; Ctrl-C stops)" in unknown.text
    waiting.stop.set()
    with pytest.raises(Stopped):
        waiting(0.6)
