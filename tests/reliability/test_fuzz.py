"""Every engine function on generated, hostile arguments, against the plain
Python models: the same answer of the same type, or the same exception type
and message, and the shared generator left in the same state.

Amounts mix ints, floats (near the native path's bounds too), bools,
Fractions, Decimals, NaN, infinities, text, None and objects whose
operations raise. Sessions whose length would grow without bound (a goal
of millions of base units) are filtered out, not their kinds.
"""
import gc
import json
import math
import os
import random
import signal
import sys
from decimal import Decimal
from fractions import Fraction

import pytest
from hypothesis import assume, event, given, settings, strategies as st

import Quadrill
from random_standins import Delegate
import quadrill_model
import Spinwright

CENTS_BOUND = 2.0 ** 38   # the native loop counts balances in cents up to here
AMOUNT_BOUND = 2.0 ** 40  # and takes plain amounts up to here
SPINS_ALLOWED = 3000      # goal in base units a generated session may need


class Hostile:
    """An amount whose every operation raises its own error."""

    class Refused(Exception):
        pass

    def _refuse(self, *args):
        raise Hostile.Refused("hostile operand")

    __round__ = __add__ = __radd__ = __sub__ = __rsub__ = __mul__ = __rmul__ = _refuse
    __lt__ = __le__ = __gt__ = __ge__ = __eq__ = __bool__ = __float__ = _refuse
    __hash__ = object.__hash__

    def __repr__(self):
        return "Hostile()"


HOSTILE = Hostile()


def edges(bound):
    """Floats and ints at and around a bound, both signs."""
    values = []
    for b in (bound, bound / 2):
        for x in (b, math.nextafter(b, 0), math.nextafter(b, math.inf), b - 0.5, b + 0.25):
            values += [x, -x]
        values += [int(b), int(b) + 1, -int(b)]
    return values


plain_floats = st.floats(-1e4, 1e4, allow_nan=False).map(lambda x: round(x, 3))
amounts = st.one_of(
    st.integers(-10 ** 4, 10 ** 4),
    plain_floats,
    st.sampled_from(edges(CENTS_BOUND) + edges(AMOUNT_BOUND)
                    + [0.0, -0.0, 0.005, 0.015, 2.675, 1e-9, 2 ** 53, 2 ** 63, 2 ** 64]),
    st.sampled_from([math.nan, math.inf, -math.inf, True, False]),
    st.fractions(min_value=-1000, max_value=1000, max_denominator=64),
    st.decimals(min_value=-1000, max_value=1000, places=3),
    st.sampled_from(["1", None, b"2", [3], HOSTILE, 1j]),
)
base_units = st.one_of(
    st.sampled_from([0.01, 0.1, 0.125, 0.126, 0.5, 1, 2, 5, 25, 100, 0.004, 0.0, -1, 0.07]),
    st.floats(0.005, 200, allow_nan=False).map(lambda x: round(x, 3)),
    amounts,
)


def outcome(fn, *args):
    """What a call gives: ("ok", type, value) or ("raise", type, message)."""
    try:
        value = fn(*args)
    except Exception as e:  # the exception is the outcome
        return ("raise", type(e), str(e))
    return ("ok", type(value), value)


def seeded(seed, fn, *args):
    random.seed(seed)
    result = outcome(fn, *args)
    return result, random.getstate()


def label(result):
    """The kind of outcome, for the statistics of a run."""
    kind, typ, value = result
    event(f"{kind}: {value if kind == 'ok' and isinstance(value, str) else typ.__name__}")


def python_level_draws(fn, *args):
    """fn(*args), and whether random.py's own shuffle or choice ran in it."""
    codes = {random.Random.choice.__code__, random.Random.shuffle.__code__}
    seen = []

    def hook(frame, what, arg):
        if what == "call" and frame.f_code in codes:
            seen.append(1)
            sys.setprofile(None)
    old = sys.getprofile()
    sys.setprofile(hook)
    try:
        return fn(*args), bool(seen)
    finally:
        sys.setprofile(old)


def as_float(x):
    try:
        return float(x)
    except Exception:
        return None


def short_enough(base_unit, initial_balance, goal, max_loss):
    """False for a session that would need far more spins than a test can
    afford: the goal measured in the smallest amount a spin can move."""
    bu, goal_f = as_float(base_unit), as_float(goal)
    if bu is None or goal_f is None or not (math.isfinite(bu) and math.isfinite(goal_f)):
        return True
    try:
        unit = abs(round(bu, 2)) or abs(round(9 * bu, 2)) / 9
    except OverflowError:
        return True
    if unit == 0:
        return True
    steps = goal_f / unit
    ib = as_float(initial_balance)
    if ib is not None and abs(ib) > 2 ** 46:
        # The balance's own precision may swallow small payouts.
        steps *= abs(ib) / 2 ** 46 if math.isfinite(ib) else math.inf
    return steps <= SPINS_ALLOWED


@pytest.fixture
def module_random(monkeypatch):
    """The engine draws from the interpreter's own `random` (the native
    path's precondition); the model always does."""
    monkeypatch.setattr(Quadrill, "random", random)
    monkeypatch.setattr(quadrill_model, "random", random)


@given(bu=base_units, ib=amounts, goal=amounts, loss=amounts, seed=st.integers(0, 2 ** 32))
def test_simulator_matches_the_model(module_random, bu, ib, goal, loss, seed):
    assume(short_enough(bu, ib, goal, loss))
    got = seeded(seed, Quadrill.Quadrill_Simulator, bu, ib, goal, loss)
    label(got[0])
    assert got == seeded(seed, quadrill_model.Quadrill_Simulator, bu, ib, goal, loss)


def near(bound):
    """Amounts just inside, at and just outside a native bound."""
    return st.sampled_from(edges(bound)) | st.floats(bound * 0.999, bound * 1.001).map(
        lambda x: round(x, 2))


native_base_units = st.sampled_from([0.01, 0.05, 0.1, 0.125, 0.126, 0.5, 1, 2, 5, 100, 1000])
native_balances = st.one_of(st.integers(0, 10 ** 6), plain_floats, near(CENTS_BOUND),
                            near(AMOUNT_BOUND))
native_limits = st.one_of(st.integers(0, 5000), plain_floats, near(CENTS_BOUND),
                          near(AMOUNT_BOUND))


@given(bu=native_base_units, ib=native_balances, goal=st.integers(0, 300) | plain_floats,
       loss=native_limits, seed=st.integers(0, 2 ** 32))
def test_native_and_exact_paths_agree(monkeypatch, bu, ib, goal, loss, seed):
    assume(short_enough(bu, ib, goal, loss))
    args = (bu, ib, goal, loss)
    monkeypatch.setattr(Quadrill, "random", random)
    random.seed(seed)
    result, fell_back = python_level_draws(outcome, Quadrill.Quadrill_Simulator, *args)
    native = result, random.getstate()
    event("exact path (outside the bounds)" if fell_back else "native path or no draw")
    label(result)
    rng = random.Random(seed)
    monkeypatch.setattr(Quadrill, "random", Delegate(rng))
    exact = outcome(Quadrill.Quadrill_Simulator, *args), rng.getstate()
    assert native == exact
    monkeypatch.setattr(quadrill_model, "random", random)
    assert native == seeded(seed, quadrill_model.Quadrill_Simulator, *args)


# Answers a substituted simulator or estimate may give: the functions above
# them must treat each exactly as the model does.
answers = st.sampled_from(["yes", "no", "Yes", 1, None, True, 50.0, math.nan, -1, 100,
                           Fraction(1, 3), "x", HOSTILE])


class Scripted:
    """A stand-in that returns the scripted answers in turn and counts calls."""

    def __init__(self, answers):
        self.answers = answers
        self.calls = []

    def __call__(self, *args):
        self.calls.append(args)
        return self.answers[len(self.calls) % len(self.answers)]


def both(monkeypatch, name, make):
    """Binds a fresh stand-in under `name` in the engine and in the model."""
    engine, model = make(), make()
    monkeypatch.setattr(Quadrill, name, engine)
    monkeypatch.setattr(quadrill_model, name, model)
    return engine, model


@settings(max_examples=max(10, settings().max_examples // 4))
@given(script=st.lists(answers, min_size=1, max_size=4), flag=answers,
       args=st.tuples(amounts, amounts, amounts, amounts, amounts))
def test_estimate_matches_the_model(monkeypatch, capsys, script, flag, args):
    engine, model = both(monkeypatch, "Quadrill_Simulator", lambda: Scripted(script))
    got = outcome(Quadrill.Quadrill_Percentage, *args, flag)
    printed = capsys.readouterr().out
    assert got == outcome(quadrill_model.Quadrill_Percentage, *args, flag)
    assert printed == capsys.readouterr().out
    assert engine.calls == model.calls


chips = st.lists(st.one_of(amounts, native_base_units), max_size=6)


@given(units=chips | st.sampled_from([None, 5, "0.1", (1, 2), range(1, 3)]),
       script=st.lists(answers, min_size=1, max_size=3),
       money=st.tuples(amounts, amounts, amounts))
def test_search_matches_the_model(monkeypatch, capsys, units, script, money):
    units_of = lambda *a: list(units) if isinstance(units, list) else units  # noqa: E731
    monkeypatch.setattr(Spinwright, "get_base_units", units_of)
    monkeypatch.setattr(quadrill_model, "get_base_units", units_of)
    engine, model = both(monkeypatch, "Quadrill_Percentage", lambda: Scripted(script))
    args = ("casino", "table", "EUR", *money, "user")
    got = outcome(Quadrill.Quadrill_Optimal_Base_Unit, *args)
    printed = capsys.readouterr().out
    assert got == outcome(quadrill_model.Quadrill_Optimal_Base_Unit, *args)
    assert printed == capsys.readouterr().out
    assert engine.calls == model.calls


# --- the stake ladder and the settings file --------------------------------

# The model's own ladder and walk (tests/models/quadrill_model.py); the ladder's
# local is unbound for a level that matches no rung, as intended.
model_bet = quadrill_model.bet_amount_per_level
model_nearest = quadrill_model.nearest_level


def modest(x):
    """A level whose stake can be written down (2 ** level would not be)."""
    return not isinstance(x, (int, float, Fraction, Decimal)) or not abs(x) > 1000


levels = st.one_of(st.integers(-5, 80), st.sampled_from([2.5, 3.0, 4.5, 5.0, math.nan, True]),
                   st.fractions(-2, 9, max_denominator=4), amounts.filter(modest))


@given(level=levels, base_unit=base_units)
def test_ladder_stake_matches_the_model(level, base_unit):
    # A text or list base unit is repeated 6 * 2 ** (level - 3) times before
    # round() refuses it, as in Python: only low levels fit in memory.
    assume(not (isinstance(base_unit, (str, bytes, list))
                and isinstance(level, (int, float, Fraction, Decimal)) and level > 20))
    got = outcome(Quadrill.bet_amount_per_level, level, base_unit)
    expected = outcome(model_bet, level, base_unit)
    if expected[0] == "raise" and expected[1] is UnboundLocalError:
        # The model's message names its own local, as the engine's does.
        expected = ("raise", UnboundLocalError,
                    "local variable 'bet_amount_per_level' referenced before assignment")
    assert got[:2] == expected[:2]
    assert got[2] == expected[2] or (got[2] != got[2] and expected[2] != expected[2])


@given(base_unit=st.one_of(native_base_units, st.fractions(1, 100, max_denominator=16),
                           st.decimals(min_value="0.01", max_value=100, places=2)),
       units=st.one_of(st.integers(4, 10 ** 6), st.floats(4, 1e6)))
def test_nearest_level_matches_the_model(base_unit, units):
    amount = (Decimal(repr(units)) if isinstance(base_unit, Decimal) else units) * base_unit
    assume(amount >= model_bet(1, base_unit))
    got = outcome(Quadrill.nearest_level, amount, base_unit)
    assert got == outcome(model_nearest, amount, base_unit)


@given(amount=amounts, base_unit=base_units)
def test_nearest_level_ends_on_any_input(amount, base_unit):
    """Whatever it gets, it answers a level or raises; a level it answers is
    the model's (the model alone could search for ever below the ladder)."""
    got = outcome(Quadrill.nearest_level, amount, base_unit)
    if got[0] == "ok":
        assert type(got[2]) is int and got[2] >= 1
        assert got == outcome(model_nearest, amount, base_unit)


class StillSearching(BaseException):
    pass


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs an interval timer")
@pytest.mark.parametrize("base_unit", [1, Fraction(1, 2)])
def test_nearest_level_of_an_infinite_amount_ends(base_unit):
    # Exact stakes never overflow, so a walk that only climbed would never
    # end; it must answer, or refuse the amount, at once.
    def give_up(signum, frame):
        raise StillSearching(f"nearest_level(inf, {base_unit!r}) still searching after 0.5 s")

    gc.collect()
    gc.disable()  # no gc callback of another library may swallow the signal
    previous = signal.signal(signal.SIGALRM, give_up)
    signal.setitimer(signal.ITIMER_REAL, 0.5, 0.1)
    try:
        got = outcome(Quadrill.nearest_level, math.inf, base_unit)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, previous)
        gc.enable()
    assert got[:2] == ("raise", ValueError)


def model_read(file_path):
    if os.stat(file_path).st_size == 0:
        return None
    with open(file_path) as f:
        return json.load(f)


documents = st.recursive(
    st.none() | st.booleans() | st.integers() | st.floats(allow_nan=False) | st.text(),
    lambda inner: st.lists(inner, max_size=3) | st.dictionaries(st.text(), inner, max_size=3),
    max_leaves=8)
contents = st.one_of(
    documents.map(lambda d: json.dumps(d).encode()),
    st.binary(max_size=40),
    st.sampled_from([b"", b"\n", b" ", b'{"pause": 3', b"\xff", b'{"a": NaN}', b"[1e999]"]),
    st.dictionaries(st.sampled_from(["pause", "mins", "option_menu_mode", "x"]), documents)
    .map(lambda d: json.dumps(d).encode()),
)


@given(content=contents)
def test_settings_reading_and_picking_match_the_model(tmp_path_factory, content):
    path = tmp_path_factory.mktemp("settings") / "form_data.txt"
    path.write_bytes(content)
    got = outcome(Quadrill.read_data_from_file, str(path))
    expected = outcome(model_read, str(path))
    assert got[:2] == expected[:2]
    if got[0] == "ok":
        assert json.dumps(got[2]) == json.dumps(expected[2])  # NaN-safe equality
        picked = outcome(Quadrill.process_pause_mins, got[2])
        model = outcome(lambda d: (d.get("pause"), d.get("mins"), d.get("option_menu_mode")),
                        expected[2])
        assert picked[:2] == model[:2]
        assert json.dumps(picked[2]) == json.dumps(model[2]) if picked[0] == "ok" \
            else picked == model
    else:
        assert got == expected
    assert path.read_bytes() == content
