"""Quadrill_Percentage: the wait line, the 10000 runs through whatever the
module names Quadrill_Simulator, the success test and the percentage."""

import builtins
import itertools
import random
import types

import pytest

import Quadrill
import quadrill_model
from .test_simulator import RecordingRandom, ctrl_c_after
from ticker import ticking

WAIT_LINE = "Please wait while calculating the probability ...\n"


class FakeSimulator:
    """Answers from a cycle of values and records every call."""

    def __init__(self, *answers):
        self.answers = itertools.cycle(answers)
        self.calls = []

    def __call__(self, *args, **kwargs):
        self.calls.append((args, kwargs))
        return next(self.answers)


@pytest.fixture
def simulator(monkeypatch):
    def bind(fake):
        monkeypatch.setattr(Quadrill, "Quadrill_Simulator", fake)
        return fake
    return bind


@pytest.mark.parametrize("answers, percentage", [
    (("yes",), 100.0),
    (("no",), 0.0),
    (("yes", "no", "no", "no"), 25.0),
    (("no",) * 7 + ("yes",) * 3, 30.0),
    ((True,), 0.0),
    (("Yes",), 0.0),
    ((" yes",), 0.0),
    ((None,), 0.0),
    ((1,), 0.0),
])
def test_percentage_of_yes_answers(simulator, answers, percentage):
    fake = simulator(FakeSimulator(*answers))
    result = Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True)
    assert type(result) is float and result == percentage
    assert len(fake.calls) == 10000


def test_two_decimals_of_the_share(simulator):
    # 3725 successes in 10000 runs.
    simulator(FakeSimulator(*(["yes"] * 3725 + ["no"] * 6275)))
    assert Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True) == 37.25


def test_answer_compared_by_equality(simulator):
    class Yes(str):
        pass

    class EqualsYes:
        def __eq__(self, other):
            return other == "yes"

    simulator(FakeSimulator(Yes("yes"), EqualsYes()))
    assert Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True) == 100.0


def test_simulator_gets_the_four_amounts_unchanged(simulator):
    fake = simulator(FakeSimulator("no"))
    amounts = (0.126, 100.004, object(), [3])
    Quadrill.Quadrill_Percentage(*amounts, None, True)
    assert all(call == (amounts, {}) for call in fake.calls)
    assert all(a is b for a, b in zip(fake.calls[0][0], amounts))


@pytest.mark.parametrize("already_checked, printed", [
    (False, True), (0, True), (None, True), ("", True), ([], True), (0.0, True),
    (True, False), (1, False), ("no", False), ([0], False),
])
def test_wait_line_by_truth(simulator, capsys, already_checked, printed):
    simulator(FakeSimulator("yes"))
    Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", already_checked)
    assert capsys.readouterr().out == (WAIT_LINE if printed else "")


def test_wait_line_comes_before_the_first_run(simulator, capsys):
    seen = []

    def fake(*args):
        seen.append(capsys.readouterr().out)
        return "no"

    simulator(fake)
    Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", False)
    assert seen[0] == WAIT_LINE and set(seen[1:]) == {""}


def test_failing_truth_test_stops_before_anything(simulator, capsys):
    class Undecided:
        def __bool__(self):
            raise RuntimeError("no truth")

    fake = simulator(FakeSimulator("yes"))
    with pytest.raises(RuntimeError, match="no truth"):
        Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", Undecided())
    assert fake.calls == [] and capsys.readouterr().out == ""


@pytest.mark.parametrize("username", [None, "", "someone", object(), 42])
def test_username_plays_no_part(simulator, username):
    simulator(FakeSimulator("yes", "no"))
    assert Quadrill.Quadrill_Percentage(1, 100, 50, 100, username, True) == 50.0


def test_error_in_a_run_propagates(simulator, capsys):
    calls = []

    def fake(*args):
        calls.append(args)
        if len(calls) == 500:
            raise ZeroDivisionError("run 500")
        return "yes"

    simulator(fake)
    with pytest.raises(ZeroDivisionError, match="run 500"):
        Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", False)
    assert len(calls) == 500
    assert capsys.readouterr().out == WAIT_LINE


def test_error_in_the_comparison_propagates(simulator):
    class BadAnswer:
        def __eq__(self, other):
            raise LookupError("cannot compare")

    simulator(FakeSimulator("yes", BadAnswer()))
    with pytest.raises(LookupError, match="cannot compare"):
        Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True)


def test_simulator_looked_up_before_every_run(simulator):
    yes = FakeSimulator("yes")

    def first(*args):
        first.calls += 1
        if first.calls == 100:
            Quadrill.Quadrill_Simulator = yes
        return "no"

    first.calls = 0
    simulator(first)
    assert Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True) == 99.0
    assert (first.calls, len(yes.calls)) == (100, 9900)


def test_simulator_falls_back_to_builtins(monkeypatch):
    monkeypatch.delattr(Quadrill, "Quadrill_Simulator")
    with pytest.raises(NameError, match="name 'Quadrill_Simulator' is not defined"):
        Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True)
    monkeypatch.setattr(builtins, "Quadrill_Simulator", FakeSimulator("yes"), raising=False)
    assert Quadrill.Quadrill_Percentage(1, 100, 50, 100, "user", True) == 100.0


def test_real_simulator_errors_propagate():
    with pytest.raises(ValueError, match="never end"):
        Quadrill.Quadrill_Percentage(0, 100, 50, 100, "user", True)
    with pytest.raises(TypeError):
        Quadrill.Quadrill_Percentage("1", 100, 50, 100, "user", True)


def test_engine_and_model_agree_with_a_seeded_generator(monkeypatch, capsys):
    # Short sessions (goal 5 is one level-1 hit away) keep 2 x 10000 runs quick.
    results = []
    for module in (Quadrill, quadrill_model):
        rng = RecordingRandom(2024)
        monkeypatch.setattr(module, "random", rng)
        results.append((module.Quadrill_Percentage(1, 100, 5, 12, "user", False),
                        len(rng.log), rng.state(), capsys.readouterr().out))
    assert results[0] == results[1]
    assert 0.0 < results[0][0] < 100.0


def test_goal_zero_is_certain():
    assert Quadrill.Quadrill_Percentage(1, 100, 0, 100, "user", True) == 100.0


def test_ctrl_c_stops_an_estimate(monkeypatch):
    # Every session gains 16 per progression towards a goal it would take
    # hours of runs to reach; the interrupt ends the whole estimate.
    monkeypatch.setattr(Quadrill, "random", types.SimpleNamespace(shuffle=len, choice=max))
    with ctrl_c_after(0.2), pytest.raises(KeyboardInterrupt):
        Quadrill.Quadrill_Percentage(1, 100, 16 * 10**4, 100, "user", True)


def test_other_threads_run_during_an_exact_estimate(monkeypatch):
    # Draws from C functions: the sessions run no Python code, so only the
    # estimate's own pauses let a ticking thread in. Twenty-four progressions
    # a session (see test_ctrl_c_stops_an_estimate) take about a second (half
    # that in the Windows build).
    monkeypatch.setattr(Quadrill, "random", types.SimpleNamespace(shuffle=len, choice=max))
    with ticking() as stall:
        assert Quadrill.Quadrill_Percentage(1, 100, 16 * 24, 100, "user", True) == 100.0
    longest_gap, estimate = stall
    assert estimate > 0.3, "the estimate is too short to show a stall"
    assert longest_gap < 0.2  # room for a loaded machine's scheduling


@pytest.mark.parametrize("args", [(1e-300, 100, 1, 50), (0.1, 1e300, 1e300, 1e300)])
def test_a_balance_that_never_moves_is_refused_by_the_first_session(monkeypatch, args):
    for module in (Quadrill, quadrill_model):
        rng = RecordingRandom(5)
        monkeypatch.setattr(module, "random", rng)
        with pytest.raises(ValueError, match="moves the balance .*never end"):
            module.Quadrill_Percentage(*args, "user", True)
        assert rng.log == []


@pytest.mark.parametrize("args, percentage", [
    ((1, 100, float("inf"), 10), 0.0),       # every session ends at the floor
    ((0.5, 100.0, float("inf"), 5.0), 0.0),
])
def test_an_infinite_goal_is_never_reached(args, percentage):
    assert Quadrill.Quadrill_Percentage(*args, "user", True) == percentage


@pytest.mark.parametrize("base_unit", [None, "1"])
def test_a_unit_that_cannot_be_rounded_fails_after_the_first_corner_draw(monkeypatch,
                                                                         base_unit):
    results = []
    for module in (Quadrill, quadrill_model):
        rng = RecordingRandom(5)
        monkeypatch.setattr(module, "random", rng)
        with pytest.raises(TypeError) as err:
            module.Quadrill_Percentage(base_unit, 100, 5, 100, "user", True)
        results.append((str(err.value), rng.log))
    assert results[0] == results[1]
    assert len(results[0][1]) == 7


@pytest.mark.parametrize("args", [(1, 100, 5, 12), (0.5, 20.0, 3, 10)])
def test_module_random_estimate_agrees_with_model(args):
    # Whichever path the engine takes with the interpreter's own generator.
    results = []
    for module in (Quadrill, quadrill_model):
        random.seed(77)
        results.append((module.Quadrill_Percentage(*args, "user", True), random.getstate()))
    assert results[0] == results[1]
