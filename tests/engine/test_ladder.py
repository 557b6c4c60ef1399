"""The stake ladder in both directions, with Python's numeric semantics."""
import math
import time
from decimal import Decimal
from fractions import Fraction

import pytest

import Quadrill
import quadrill_model
from ticker import ticking

bet = Quadrill.bet_amount_per_level
nearest = Quadrill.nearest_level


@pytest.mark.parametrize("level, base_unit, stake", [
    (1, 1, 4), (2, 1, 4), (0, 1, 4), (-3, 1, 4), (3, 1, 8), (4, 1, 20), (5, 1, 24),
    (6, 1, 48), (7, 1, 96), (8, 1, 192), (3.0, 1, 8), (True, 1, 4),
    (4, 0.1, 2.0), (5, 0.1, 2.4), (7, 0.1, 9.6), (10, 0.25, 192.0),
    (1, 0.125, 0.5), (3, 0.126, 1.01), (1, 0.0125, 0.05),
    (50, 1, 6 * 2 ** 47),
])
def test_stake_of_each_level(level, base_unit, stake):
    got = bet(level, base_unit)
    assert got == stake
    assert type(got) is type(stake)


@pytest.mark.parametrize("level, base_unit", [(1, 0.1), (4, 0.1), (6, 0.35), (9, 0.07),
                                              (3, 2.675 / 8), (12, 0.01)])
def test_float_stakes_are_pythons_round(level, base_unit):
    units = {1: 4, 2: 4, 3: 8, 4: 20}.get(level) or 2 ** (level - 3) * 6
    assert bet(level, base_unit) == round(units * base_unit, 2)


@pytest.mark.parametrize("base_unit, expected", [
    (Decimal("0.125"), Decimal("0.50")),  # Decimal rounds half even on its own terms
    (Fraction(1, 8), Fraction(1, 2)),
    (True, 4),
])
def test_numeric_types_keep_their_own_arithmetic(base_unit, expected):
    got = bet(1, base_unit)
    assert got == expected and type(got) is type(expected)


@pytest.mark.parametrize("level", [4.5, 2.5, 3.5, float("nan")])
def test_a_level_matching_no_rung_is_unbound(level):
    with pytest.raises(UnboundLocalError) as err:
        bet(level, 1)
    assert str(err.value) == "local variable 'bet_amount_per_level' referenced before assignment"


@pytest.mark.parametrize("level, base_unit, message", [
    ("3", 1, "'<=' not supported between instances of 'str' and 'int'"),
    (None, 1, "'<=' not supported between instances of 'NoneType' and 'int'"),
    (1, "0.1", "type str doesn't define __round__ method"),
    (1, None, "unsupported operand type(s) for *: 'int' and 'NoneType'"),
])
def test_bad_types_fail_with_pythons_own_type_error(level, base_unit, message):
    with pytest.raises(TypeError) as err:
        bet(level, base_unit)
    assert str(err.value) == message


@pytest.mark.parametrize("amount, base_unit, level", [
    (4, 1, 1), (5, 1, 2), (6, 1, 2), (6.5, 1, 3), (7, 1, 3), (8, 1, 3), (14, 1, 3),
    (15, 1, 4), (20, 1, 4), (22, 1, 4), (23, 1, 5), (24, 1, 5), (36, 1, 5), (37, 1, 6),
    (72, 1, 6), (73, 1, 7), (144, 1, 7), (145, 1, 8),
    (0.4, 0.1, 1), (0.6, 0.1, 2), (3.6, 0.1, 6),
    # float error decides at decimal midpoints
    (1.4, 0.1, 3), (2.2, 0.1, 5),
    (0, 0, 1),
    (10 ** 30, 1, 100),
    (10 ** 400, 1, 1329),
    (math.inf, math.inf, 1),  # level 1's window is [inf, inf]
])
def test_nearest_level(amount, base_unit, level):
    got = nearest(amount, base_unit)
    assert got == level and type(got) is int


def test_nearest_level_asks_the_ladder_through_the_namespace(monkeypatch):
    calls = []

    def ladder(level, base_unit):
        calls.append(level)
        return level * 10

    monkeypatch.setattr(Quadrill, "bet_amount_per_level", ladder)
    assert nearest(26, 1) == 3
    # two stakes per level passed over, four at the level returned
    assert calls == [1, 2, 2, 3, 2, 3]


@pytest.mark.parametrize("amount, base_unit, words", [
    (3, 1, "bet_amount 3 is below the first stake 4"),
    (0.39, 0.1, "bet_amount 0.39 is below the first stake 0.4"),
    (-1, 1, "bet_amount -1 is below"),
    (5, 0, "base_unit 0 must be greater than 0"),
    (0.0001, 0.0, "base_unit 0.0 must be greater than 0"),
    (5, -1, "base_unit -1 must be greater than 0"),
    (float("nan"), 1, "bet_amount nan is not a number"),
    (1, float("nan"), "base_unit nan is not a number"),
    (math.inf, float("nan"), "base_unit nan is not a number"),
    (math.inf, 1, "bet_amount inf is above every stake of the ladder for base_unit 1"),
    (math.inf, 2, "bet_amount inf is above every stake"),
    (math.inf, 5, "bet_amount inf is above every stake"),
    (math.inf, 10 ** 20, "bet_amount inf is above every stake"),
    (math.inf, True, "bet_amount inf is above every stake"),
    (math.inf, Fraction(1, 2), "bet_amount inf is above every stake"),
    (math.inf, Decimal("0.5"), "bet_amount inf is above every stake"),
    (math.inf, 0.1, "bet_amount inf is above every stake"),
    (math.inf, 1.0, "bet_amount inf is above every stake"),
    (Decimal("Infinity"), 1, "bet_amount Decimal('Infinity') is above every stake"),
    (Decimal("Infinity"), Decimal(1), "bet_amount Decimal('Infinity') is above every stake"),
    (Decimal("Infinity"), 0.25, "bet_amount Decimal('Infinity') is above every stake"),
    (-math.inf, 1, "bet_amount -inf is below"),
])
def test_inputs_with_no_window_raise_instead_of_searching_forever(amount, base_unit, words):
    start = time.monotonic()
    with pytest.raises(ValueError, match="nearest_level") as err:
        nearest(amount, base_unit)
    assert words in str(err.value)
    assert time.monotonic() - start < 0.5  # at once, not after a long climb


def walk_as_written(amount, base_unit):
    """The walk of the Python version, for inputs where it ends."""
    level = 1
    while True:
        if bet(level, base_unit) <= amount and amount <= bet(level + 1, base_unit):
            below = amount - bet(level, base_unit)
            above = bet(level + 1, base_unit) - amount
            return level + 1 if below > above else level
        level += 1


@pytest.mark.parametrize("base_unit", [2.0, 1.5, 4 / 3, math.nextafter(4 / 3, 0),
                                       math.nextafter(4 / 3, 2), 1e300])
def test_an_infinite_amount_keeps_the_window_an_infinite_stake_gives(base_unit):
    # A float stake large enough to overflow to inf closes the window.
    try:
        expected = ("returned", walk_as_written(math.inf, base_unit))
    except OverflowError:
        expected = ("raised", ValueError)
    try:
        got = ("returned", nearest(math.inf, base_unit))
    except ValueError:
        got = ("raised", ValueError)
    assert got == expected


def test_an_infinite_amount_finds_the_window_of_the_first_infinite_stake():
    assert nearest(math.inf, 2.0) == walk_as_written(math.inf, 2.0) == 1023


def outcome(fn, *args):
    try:
        got = fn(*args)
        return ("returned", repr(got), type(got))  # repr: a NaN equals itself
    except Exception as exc:  # the comparison is the point
        return ("raised", type(exc), str(exc))


LADDER_INPUTS = [
    (4, 1), (6, 1), (7.5, 0.5), (1.4, 0.1), (10 ** 30, 1), (Fraction(23, 2), Fraction(1, 2)),
    (Decimal("7.3"), Decimal("0.5")), (Decimal("7.3"), 1), (3, 1), (5, -1), (0, 0), (5, 0.0),
    (math.inf, 1), (math.inf, 0.1), (math.inf, 2.0), (math.inf, math.inf), (-math.inf, 2),
    (Decimal("Infinity"), 0.5), (Decimal("Infinity"), 2.0), (float("nan"), 1),
    (1, float("nan")), (5, 1e-320), ("4", 1), (4, "1"), (4, None), (None, 1),
]


@pytest.mark.parametrize("amount, base_unit", LADDER_INPUTS)
def test_engine_and_model_agree(amount, base_unit):
    assert outcome(nearest, amount, base_unit) == outcome(
        quadrill_model.nearest_level, amount, base_unit)
    # (A level matching no rung raises the older interpreter's wording, see
    # test_a_level_matching_no_rung_is_unbound.)
    for level in (0, 1, 3, 4, 5, 9, 5.0):
        assert outcome(bet, level, base_unit) == outcome(
            quadrill_model.bet_amount_per_level, level, base_unit)


def test_nearest_level_type_errors_are_pythons_own():
    with pytest.raises(TypeError, match="'<=' not supported between instances of 'int' and 'str'"):
        nearest("4", 1)
    with pytest.raises(TypeError, match="type str doesn't define __round__ method"):
        nearest(4, "1")


def test_a_substitute_ladder_walks_as_written(monkeypatch):
    # No window ever (every stake is 1); only the interrupt ends it. The
    # built-in min runs no Python code, so only the walk's own check can
    # notice the signal.
    from .test_simulator import ctrl_c_after

    monkeypatch.setattr(Quadrill, "bet_amount_per_level", min)
    start = time.monotonic()
    with ctrl_c_after(0.2), pytest.raises(KeyboardInterrupt):
        nearest(math.inf, 1)
    assert time.monotonic() - start < 2


def test_ctrl_c_ends_a_walk_over_a_huge_amount():
    from .test_simulator import ctrl_c_after

    amount = 10 ** 100_000  # minutes of walking
    start = time.monotonic()
    with ctrl_c_after(0.2), pytest.raises(KeyboardInterrupt):
        nearest(amount, 1)
    assert time.monotonic() - start < 2


def test_other_threads_run_during_a_long_walk():
    # The walk runs no Python code of its own, so without letting go of the
    # GIL it would hold a ticking thread still for the whole walk (about a
    # second here). It lets go every few milliseconds; the bound leaves room
    # for a loaded machine's scheduling.
    with ticking() as stall:
        assert nearest(10 ** 7000, 1) == 23254
    longest_gap, walk = stall
    assert walk > 0.3, "the walk is too short to show a stall"
    assert longest_gap < 0.2
