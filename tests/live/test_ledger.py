"""What the live session books against what the chips on the table were
worth and won.

Many seeded sessions of both modes play on the simulated table (one betting
window per spin, its own seeded wheel), with a recording clock in place of
`Quadrill.time` and the corner draw seeded through `random.seed`. After
every result the session reads, its balance must be the table's: the
balances it hands to save_balance (one pre-bet point per opened round) and
the final balance of its record.

A base unit with more than two decimals is staked as the rounded unit but
paid as the unit itself, so there the books move away from the table by
exactly round(m * base_unit, 2) - m * round(base_unit, 2) for each won spin
paid in units (m = 9 times the units on the winning corner), and by nothing
else.
"""

import random

import pytest

import Live_Graph
import Quadrill
import Spinwright
from roulette_lab.clock import SimClock
from spinwright_table import Table, to_cents

CASINO, TABLE, CURRENCY = "Casino", "Table", "EUR"
SEEDS = range(16)
FINE_RACK = (0.01, 0.05, 0.1, 0.5, 1, 5, 25, 100)


@pytest.fixture(autouse=True)
def clock(monkeypatch):
    clock = SimClock(start=1_000.0)
    monkeypatch.setattr(Quadrill, "time", clock)
    Spinwright.reset()
    Live_Graph.instances.clear()
    yield clock
    Spinwright.reset()
    Live_Graph.instances.clear()


class Played:
    def __init__(self, table, cfg, mode):
        self.table, self.cfg, self.mode = table, cfg, mode
        assert len(table.saved_balances) == 2 and len(table.records) == 1
        self.spins, self.balances = table.saved_balances
        self.record = table.records[0]
        self.amounts = [c[1][3] for c in Spinwright.calls if c[0] == "find_best_combination"]


def play(mode, seed, bu, initial, goal, max_loss, chips=(0.1, 0.5, 1, 5, 25, 100),
         pause=(0, 0), live=False, max_corner=10_000, light_later=False):
    Spinwright.reset()
    # With light_later the screen reads light from the second window on, so
    # the start-up wait passes and pauses make their anti-idle bets.
    table = Spinwright.use_table(Table(
        seed=1000 + seed, chips=chips, max_bets=(0, 0, 0, max_corner),
        light=(lambda t: t.windows > 1) if light_later else False))
    random.seed(seed)
    assert Quadrill.Quadrill_Strategy(
        CASINO, TABLE, CURRENCY, bu, initial, goal, max_loss, [*pause, mode],
        "player@example.com", "v1", live) is None
    return Played(table, dict(bu=bu, initial=initial, goal=goal), mode)


def paid_in_units(mode, spin):
    # The Aggressive mode pays every win from the base unit; the Conservative
    # mode does so up to its five-corner level and pays its six-corner bets
    # from the stake itself.
    return mode == "Agressive" or len(spin.corners()) < 6


def unit_drift(played, spin):
    """Cents the session books beyond what the table paid for this spin."""
    bu = played.cfg["bu"]
    unit = to_cents(round(bu, 2))
    if not spin.returned or not paid_in_units(played.mode, spin):
        return 0
    assert spin.returned % 9 == 0
    won_corner = spin.returned // 9
    assert won_corner % unit == 0, spin
    m = 9 * (won_corner // unit)
    return to_cents(round(m * bu, 2)) - spin.returned


def check_books(played):
    """Every booked balance against the table; returns the total drift."""
    table, spins, balances = played.table, played.spins, played.balances
    start = to_cents(round(played.cfg["initial"], 2))
    assert len(spins) == len(balances) >= 2
    assert spins[-1] == len(table.reads) + 1
    # every spin that carried chips was read, once
    assert [i for i, s in enumerate(table.spins) if s.staked] == \
           [i for i in table.reads if table.spins[i].staked]
    assert len(set(table.reads)) == len(table.reads)
    drift = [0]
    for i in table.reads:
        drift.append(drift[-1] + unit_drift(played, table.spins[i]))
    for j, (k, booked) in enumerate(zip(spins[:-1], balances[:-1])):
        assert booked == round(booked, 2)
        want = start + table.net_after_reads(k) + drift[k]
        assert to_cents(booked) == want, (
            f"point {j} after {k} results: booked {booked}, table {want / 100}")
    assert table.on_table() == 0
    final = played.balances[-1]
    assert to_cents(final) == start + table.net + drift[-1]
    assert played.record[6] == final == table.emails[0]["balance"]
    target = round(played.cfg["initial"], 2) + round(played.cfg["goal"], 2)
    assert (played.record[7] == "Won") == (final >= target)
    return drift[-1]


TWO_DECIMALS = [
    # bu, initial, goal, max_loss, chips
    (0.1, 100, 10, 60, (0.1, 0.5, 1, 5, 25, 100)),
    (0.2, 57.35, 8.4, 40, (0.1, 0.5, 1, 5, 25, 100)),
    (1, 300, 25, 250, (0.1, 0.5, 1, 5, 25, 100)),          # int amounts stay ints
    (0.05, 40, 3, 30, FINE_RACK),                          # partials in cents
    (2.5, 1000, 60, 700, (0.1, 0.5, 1, 5, 25, 100)),
]


def coverage(runs):
    six = sum(any(len(s.corners()) == 6 for s in r.table.spins) for r in runs)
    partial = sum(any(to_cents(a) not in {to_cents(round(k * r.cfg["bu"], 2)) for k in (1, 2, 4)}
                      for a in r.amounts) for r in runs)
    results = {r.record[7] for r in runs}
    return six, partial, results


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
@pytest.mark.parametrize("bu, initial, goal, max_loss, chips", TWO_DECIMALS)
def test_books_agree_with_the_table_to_the_cent(mode, bu, initial, goal, max_loss, chips):
    runs = []
    for seed in SEEDS:
        played = play(mode, seed, bu, initial, goal, max_loss, chips)
        assert check_books(played) == 0, f"seed {seed}"
        # without pauses every window decided one spin and the session read it
        assert played.table.reads == list(range(len(played.table.spins)))
        runs.append(played)
    six, partial, results = coverage(runs)
    # the seeds reach the six-corner levels, and both ends of a session
    assert six >= 3 and results >= {"Won", "Lost"}
    if mode == "Conservative":
        assert partial >= 2


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
@pytest.mark.parametrize("bu, chips", [
    (0.101, (0.1, 0.5, 1, 5, 25, 100)),
    (0.051, FINE_RACK),
    (1.001, (0.1, 0.5, 1, 5, 25, 100)),
])
def test_more_decimals_drift_only_by_the_unrounded_payouts(mode, bu, chips):
    # These units place the same chips as their rounded unit (2 and 4 units
    # round alike), so the stakes agree and only the payouts can differ.
    u = round(bu, 2)
    assert all(round(k * bu, 2) == round(k * u, 2) for k in (2, 4))
    drifted = 0
    for seed in SEEDS:
        played = play(mode, seed, bu, 100 * u, 10 * u, 80 * u, chips)
        drifted += check_books(played) != 0
    assert drifted >= len(SEEDS) // 2


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
def test_books_agree_through_pauses(mode, clock):
    # Every re-sync after a pause lets one spin pass with nothing on the
    # table; the repeat control that follows must still re-place the bet.
    runs = []
    for seed in range(8):
        played = play(mode, seed, 0.1, 100, 6, 60, pause=(1, 0))
        assert check_books(played) == 0, f"seed {seed}"
        runs.append(played)
    empty = sum(1 for r in runs for i, s in enumerate(r.table.spins)
                if not s.staked and i not in r.table.reads)
    assert empty >= 8


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
def test_anti_idle_bets_during_a_long_pause_cost_nothing(mode, clock):
    # pauses of 6 minutes with the window: ticks past 300 put a chip on black
    # and take it back while the screen reads light
    blacks = 0
    for seed in range(3):
        played = play(mode, seed, 0.1, 100, 2, 30, pause=(2, 6), live=True,
                      light_later=True)
        assert check_books(played) == 0, f"seed {seed}"
        blacks += Spinwright.names().count("click_on_black")
    assert blacks >= 1
    assert clock.slept > 6 * 60 * 0.8


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
def test_books_agree_when_the_corner_limit_stops_the_session(mode):
    # A corner limit of 0.80 with unit 0.10 stops the doubling long before
    # the loss limit of 90 could; the table refuses any chip beyond it.
    stopped = 0
    for seed in SEEDS:
        played = play(mode, seed, 0.1, 100, 10, 90, max_corner=0.8)
        assert check_books(played) == 0, f"seed {seed}"
        stopped += played.record[7] != "Won"
    assert stopped >= len(SEEDS) // 2
