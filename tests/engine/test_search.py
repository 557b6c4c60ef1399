"""Quadrill_Optimal_Base_Unit: the host's chip list, the affordability test,
the estimates through whatever the module names Quadrill_Percentage, the
first maximum and the result pair."""

import pytest

import Quadrill
import quadrill_model
import Spinwright

WAIT_LINE = "Please wait while calculating the optimal base unit ...\n"


class FakeEstimate:
    """Percentages by base unit (default 10.0); records every call."""

    def __init__(self, table=None):
        self.table = table or {}
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return self.table.get(args[0], 10.0)


@pytest.fixture
def host():
    Spinwright.reset()
    yield Spinwright
    Spinwright.reset()


@pytest.fixture
def estimate(monkeypatch):
    def bind(fake):
        monkeypatch.setattr(Quadrill, "Quadrill_Percentage", fake)
        return fake
    return bind


def search(initial_balance=100, goal=50, max_loss=100, username="user"):
    return Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", initial_balance, goal,
                                               max_loss, username)


def test_best_chip_and_its_estimate(host, estimate, capsys):
    host.respond("get_base_units", [0.1, 0.5, 1, 5])
    fake = estimate(FakeEstimate({0.1: 20.5, 0.5: 61.25, 1: 40.0, 5: 3.0}))
    assert search(100, 50, 80, "someone") == (0.5, 61.25)
    assert [c[0] for c in fake.calls] == [(bu, 100, 50, 80, "someone", True)
                                          for bu in (0.1, 0.5, 1, 5)]
    assert all(c[1] == {} and c[0][5] is True for c in fake.calls)
    assert host.calls == [("get_base_units", ("casino", "table", "EUR"), {})]
    assert capsys.readouterr().out == WAIT_LINE


@pytest.mark.parametrize("chips", [[], [1], [1] * 7])
def test_one_wait_line_whatever_the_number_of_chips(host, estimate, capsys, chips):
    host.respond("get_base_units", chips)
    estimate(FakeEstimate())
    try:
        search()
    except ValueError:
        pass
    assert capsys.readouterr().out == WAIT_LINE


@pytest.mark.parametrize("limits, estimated", [
    ((5, 5, 5), True),        # equal to all three limits passes
    ((4.99, 5, 5), False),    # above the initial balance
    ((5, 4.99, 5), False),    # above the goal
    ((5, 5, 4.99), False),    # above the max loss
    ((100, 50, 100), True),
])
def test_affordability(host, estimate, limits, estimated):
    host.respond("get_base_units", [5])
    fake = estimate(FakeEstimate({5: 12.5}))
    assert search(*limits) == (5, 12.5 if estimated else 0.0)
    assert len(fake.calls) == (1 if estimated else 0)


class Chip:
    """A chip value that logs its comparisons and fails the one named."""

    def __init__(self, log, fails_at=None):
        self.log, self.fails_at = log, fails_at

    def __le__(self, limit):
        self.log.append(limit)
        return limit != self.fails_at


@pytest.mark.parametrize("fails_at, compared", [
    ("goal", ["goal"]),
    ("balance", ["goal", "balance"]),
    ("loss", ["goal", "balance", "loss"]),
    (None, ["goal", "balance", "loss"]),
])
def test_affordability_order_stops_at_first_failure(host, estimate, fails_at, compared):
    log = []
    host.respond("get_base_units", [Chip(log, fails_at)])
    fake = estimate(FakeEstimate())
    search("balance", "goal", "loss")
    assert log == compared
    assert len(fake.calls) == (1 if fails_at is None else 0)


def test_unaffordable_chips_get_zero(host, estimate):
    host.respond("get_base_units", [1, 500, 2])
    fake = estimate(FakeEstimate({1: 5.0, 2: 7.0}))
    assert search() == (2, 7.0)
    assert [c[0][0] for c in fake.calls] == [1, 2]


@pytest.mark.parametrize("chips, table, expected", [
    ([1, 2, 5], {1: 30.0, 2: 30.0, 5: 30.0}, (1, 30.0)),     # tie: host's order
    ([5, 2, 1], {1: 30.0, 2: 31.0, 5: 30.0}, (2, 31.0)),
    ([1, 2, 5], {1: 0.0, 2: 0.0, 5: 0.0}, (1, 0.0)),
    ([500, 1000], {}, (500, 0.0)),                          # none affordable
    ([7], {7: 44.44}, (7, 44.44)),
    ([700], {}, (700, 0.0)),
])
def test_first_maximum_wins(host, estimate, chips, table, expected):
    host.respond("get_base_units", chips)
    estimate(FakeEstimate(table))
    assert search() == expected


def test_empty_chip_list_raises_max_error(host, estimate):
    host.respond("get_base_units", [])
    fake = estimate(FakeEstimate())
    with pytest.raises(ValueError) as info:
        search()
    with pytest.raises(ValueError) as python_info:
        max([])
    assert str(info.value) == str(python_info.value)
    assert fake.calls == []


@pytest.mark.parametrize("chips", [[0.5, 1, 5], (0.5, 1, 5), [0.5, 1.0, 1]])
def test_returns_the_hosts_own_chip_object(host, estimate, chips):
    host.respond("get_base_units", chips)
    estimate(FakeEstimate({1: 90.0}))
    chosen, percentage = search()
    assert chosen is chips[1] and percentage == 90.0
    assert type(search()) is tuple


def test_int_chip_stays_int(host, estimate):
    host.respond("get_base_units", [1, 5])
    estimate(FakeEstimate({5: 50.0}))
    chosen, _ = search()
    assert type(chosen) is int and chosen == 5


def test_estimate_looked_up_for_every_candidate(host, estimate):
    second = FakeEstimate({5: 99.0})

    def first(*args):
        Quadrill.Quadrill_Percentage = second
        return 1.0

    estimate(first)
    host.respond("get_base_units", [1, 5])
    assert search() == (5, 99.0)
    assert len(second.calls) == 1


def test_host_and_estimate_errors_propagate(host, estimate, capsys):
    def broken(*args):
        raise OSError("screen lost")

    host.respond("get_base_units", broken)
    with pytest.raises(OSError, match="screen lost"):
        search()

    host.respond("get_base_units", [1, 5])
    fake = estimate(FakeEstimate())
    estimate(lambda *args: 1 / 0 if args[0] == 5 else fake(*args))
    with pytest.raises(ZeroDivisionError):
        search()
    assert capsys.readouterr().out == WAIT_LINE * 2


@pytest.mark.parametrize("chips, limits, error", [
    (["1"], (100, 50, 100), TypeError),
    ([None], (100, 50, 100), TypeError),
    ([1], (100, "50", 100), TypeError),
    (5, (100, 50, 100), TypeError),         # not iterable
    ({1, 2}, (100, 50, 100), TypeError),    # iterable but not indexable
])
def test_bad_chips_or_limits_raise_pythons_own_error(host, estimate, monkeypatch, chips, limits,
                                                    error):
    host.respond("get_base_units", chips)
    estimate(FakeEstimate())
    monkeypatch.setattr(quadrill_model, "get_base_units", lambda *args: chips)
    monkeypatch.setattr(quadrill_model, "Quadrill_Percentage", FakeEstimate())
    with pytest.raises(error) as engine:
        search(*limits)
    with pytest.raises(error) as model:
        model_search(limits)
    assert str(engine.value) == str(model.value)


def model_search(limits):
    return quadrill_model.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *limits, "user")


@pytest.mark.parametrize("chips, table", [
    ([0.1, 0.5, 1, 5, 25, 100], {0.1: 1.5, 0.5: 48.0, 1: 48.0, 5: 12.0}),
    ([2, 1], {1: 3.0, 2: 3.0}),
    ([float("nan"), 1], {1: 3.0}),
    ([1, 2], {1: float("nan"), 2: 5.0}),
])
def test_engine_and_model_agree(host, estimate, monkeypatch, capsys, chips, table):
    host.respond("get_base_units", chips)
    monkeypatch.setattr(quadrill_model, "get_base_units", lambda *args: chips)
    results = []
    for module in (Quadrill, quadrill_model):
        fake = FakeEstimate(table)
        monkeypatch.setattr(module, "Quadrill_Percentage", fake)
        results.append((module.Quadrill_Optimal_Base_Unit("c", "t", "EUR", 100, 50, 100, "u"),
                        fake.calls, capsys.readouterr().out))
    engine, model = results
    assert repr(engine) == repr(model)
    assert engine[0][0] is model[0][0]


def test_full_search_with_the_real_estimate(host, monkeypatch):
    # One affordable chip keeps it to a single estimate of 10000 sessions.
    host.respond("get_base_units", [1, 500])
    monkeypatch.setattr(Quadrill, "Quadrill_Simulator", lambda *args: "yes")
    assert search() == (1, 100.0)
