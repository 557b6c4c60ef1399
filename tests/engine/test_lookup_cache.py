"""The engine keeps its look-ups of names (`round`, `random`, `os`, `json`,
its own functions) until a namespace changes: every rebinding must still be
seen at the next call, whether it is made in the module namespace, in the
built-ins, through a frame's own `__builtins__`, in a second module object
or in a sub-interpreter (tests/engine/test_subinterpreters.py). And the fast
paths for exact ints and floats must give Python's own answers."""
import builtins
import importlib.util
import json
import math
import random

import pytest

import Quadrill
import quadrill_model
import live_model


def fake_round(x, digits=None):
    return ("rounded", x, digits)


def test_rebinding_round_after_a_cached_call_is_seen(monkeypatch):
    for _ in range(3):  # cached by now
        assert Quadrill.bet_amount_per_level(3, 0.1) == 0.8
    monkeypatch.setattr(builtins, "round", fake_round)
    assert Quadrill.bet_amount_per_level(3, 0.1) == ("rounded", 8 * 0.1, 2)
    monkeypatch.undo()
    assert Quadrill.bet_amount_per_level(3, 0.1) == 0.8


def test_a_frames_own_builtins_are_used_and_do_not_stick():
    assert Quadrill.bet_amount_per_level(9, 0.1) == round(2 ** 6 * 6 * 0.1, 2)
    own = dict(builtins.__dict__, round=fake_round)
    scope = {"__builtins__": own, "Q": Quadrill}
    exec("r = Q.bet_amount_per_level(9, 0.1)", scope)
    assert scope["r"] == ("rounded", 2 ** 6 * 6 * 0.1, 2)
    own["round"] = lambda x, d: "changed"  # the frame's dict itself rebound
    exec("r = Q.bet_amount_per_level(9, 0.1)", scope)
    assert scope["r"] == "changed"
    assert Quadrill.bet_amount_per_level(9, 0.1) == round(2 ** 6 * 6 * 0.1, 2)


def test_deleting_a_cached_name_raises_name_error(monkeypatch):
    assert Quadrill.nearest_level(4, 1) == 1
    monkeypatch.delattr(Quadrill, "bet_amount_per_level")
    with pytest.raises(NameError, match="name 'bet_amount_per_level' is not defined"):
        Quadrill.nearest_level(4, 1)
    monkeypatch.undo()
    assert Quadrill.nearest_level(4, 1) == 1


def test_rebinding_the_ladder_and_the_modules_after_cached_calls(monkeypatch, tmp_path):
    path = tmp_path / "settings.json"
    path.write_text(json.dumps({"pause": 1}))
    for _ in range(3):
        assert Quadrill.nearest_level(30, 0.1) == quadrill_model.nearest_level(30, 0.1)
        assert Quadrill.read_data_from_file(str(path)) == {"pause": 1}
    monkeypatch.setattr(Quadrill, "bet_amount_per_level", lambda level, bu: 10 * level)
    assert Quadrill.nearest_level(30, 0.1) == 3

    class FakeJson:
        @staticmethod
        def load(f):
            return "substitute"

    monkeypatch.setattr(Quadrill, "json", FakeJson)
    assert Quadrill.read_data_from_file(str(path)) == "substitute"
    monkeypatch.undo()
    assert Quadrill.nearest_level(30, 0.1) == quadrill_model.nearest_level(30, 0.1)
    assert Quadrill.read_data_from_file(str(path)) == {"pause": 1}


def test_rebinding_random_after_a_cached_session(monkeypatch):
    random.seed(5)
    Quadrill.Quadrill_Simulator(0.1, 100, 10, 50)
    monkeypatch.delattr(Quadrill, "random")
    with pytest.raises(NameError, match="name 'random' is not defined"):
        Quadrill.Quadrill_Simulator(0.1, 100, 10, 50)
    # A goal already reached draws nothing, so `random` is never looked up.
    assert Quadrill.Quadrill_Simulator(0.1, 100, 0, 50) == "yes"


def test_a_second_module_object_keeps_look_ups_of_its_own(monkeypatch):
    where = importlib.util.find_spec("Quadrill")
    other = importlib.util.module_from_spec(where)
    where.loader.exec_module(other)
    for _ in range(3):
        assert other.nearest_level(30, 0.1) == Quadrill.nearest_level(30, 0.1)
    monkeypatch.setattr(other, "bet_amount_per_level", lambda level, bu: 10 * level)
    assert other.nearest_level(30, 0.1) == 3
    assert Quadrill.nearest_level(30, 0.1) == quadrill_model.nearest_level(30, 0.1)


class Level(int):
    def __le__(self, other):
        return True  # a subclass decides its own comparisons


class Unit(float):
    def __rmul__(self, other):
        return 1.005


# Arguments on both sides of every fast path: exact ints and floats, huge,
# negative, non-finite and fractional levels, subclasses and other types.
LADDER_CASES = [
    (1, 0.1), (2, 0.1), (3, 0.1), (4, 0.1), (5, 0.1), (9, 0.1), (60, 0.1), (1000, 0.3),
    (1024, 0.1), (1025, 0.1), (1025, 2), (-5, 0.1), (-10 ** 30, 0.1), (0, 0.07), (3, 1),
    (7, 5), (62, 3), (70, 3), (3, 10 ** 20), (4, -7), (3, 1.005), (7, 0.015),
    (3, float("inf")), (3, float("nan")), (5, -0.0), (3.0, 0.1), (4.5, 0.1),
    (True, 0.1), (3, True), (Level(9), 0.1), (9, Unit(0.1)), (3, 2 ** 53 + 1),
]


def outcome(fn, *args):
    try:
        r = fn(*args)
    except UnboundLocalError:  # the interpreter's wording differs by version
        return UnboundLocalError
    except Exception as e:
        return type(e), str(e)
    if isinstance(r, float) and math.isnan(r):
        return "nan"
    return type(r), r


@pytest.mark.parametrize("level,unit", LADDER_CASES)
def test_fast_stakes_are_pythons(level, unit):
    assert outcome(Quadrill.bet_amount_per_level, level, unit) == outcome(
        quadrill_model.bet_amount_per_level, level, unit)


NEAREST_CASES = [
    (0.8, 0.1), (30, 0.1), (500.0, 1), (0.6, 0.1), (2.4, 0.1), (9, 1), (2 ** 60, 1),
    (1e300, 0.5), (float("inf"), 0.1), (0.1, 0.1), (12.0, 3), (7, 0.5),
]


@pytest.mark.parametrize("amount,unit", NEAREST_CASES)
def test_fast_walks_are_pythons(amount, unit):
    assert outcome(Quadrill.nearest_level, amount, unit) == outcome(
        quadrill_model.nearest_level, amount, unit)


class Settings(dict):
    def get(self, key, default=None):
        return ("asked", key)


@pytest.mark.parametrize("data", [
    {"pause": "yes", "mins": 5, "option_menu_mode": "Conservative"}, {}, {"mins": None},
    Settings(pause=1),
])
def test_pause_settings_are_pythons(data):
    assert outcome(Quadrill.process_pause_mins, data) == outcome(
        live_model.process_pause_mins, data)


def _counting_round():
    real = builtins.round
    calls = []

    def counted(x, digits=None):
        calls.append((x, digits))
        return real(x, digits)
    return counted, calls


ROUNDING_CALLS = [
    ("bet_amount_per_level", (3, 1)),                # an int unit: round(int, 2) still called
    ("bet_amount_per_level", (5, 0.1)),
    ("nearest_level", (30, 1)),
    ("Quadrill_Simulator", (0.1, 100, 10, 50)),
    ("Quadrill_Simulator", (0.1, 100, 0, 50)),       # the goal met before any spin
    ("Quadrill_Percentage", (0.1, 100, 10, 50, "user", True)),
    ("Quadrill_Optimal_Base_Unit", ("casino", "table", "EUR", 100, 10, 50, "user")),
]


@pytest.mark.parametrize("fn,args", ROUNDING_CALLS, ids=lambda v: str(v)[:40])
def test_a_rebound_round_is_called_as_python_calls_it(monkeypatch, fn, args):
    # The native paths compute round(x, 2) themselves (and take an int as
    # rounded); with another `round` in the built-ins every rounding must be
    # that function's call, in Python's order.
    for _ in range(3):  # cached look-ups, native path warm
        getattr(Quadrill, fn)(*args)
    answers, counts = [], []
    for impl in (Quadrill, quadrill_model):
        counted, calls = _counting_round()
        monkeypatch.setattr(builtins, "round", counted)
        random.seed(7)
        answers.append((getattr(impl, fn)(*args), random.getstate()))
        monkeypatch.undo()
        counts.append(calls)
    assert answers[0] == answers[1]
    assert counts[0] == counts[1]


@pytest.mark.parametrize("fn,args", ROUNDING_CALLS, ids=lambda v: str(v)[:40])
def test_a_round_that_fails_fails_the_call(monkeypatch, fn, args):
    def failing(x, digits=None):
        raise TypeError("no rounding here")
    monkeypatch.setattr(builtins, "round", failing)
    with pytest.raises(TypeError, match="no rounding here"):
        getattr(Quadrill, fn)(*args)
    with pytest.raises(TypeError, match="no rounding here"):
        getattr(quadrill_model, fn)(*args)
