"""Endings and amounts in cents: the target and the floor compared as the
engine compares its raw float bounds with two-decimal balances, and shown
with two decimals."""

import math
from fractions import Fraction
import sys
from pathlib import Path

import pytest
from hypothesis import HealthCheck, given, settings
from hypothesis import strategies as st

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.cents import least_cents, limits  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.exact import analyse  # noqa: E402
from roulette_lab.money import edge_text  # noqa: E402


def _raw(balance, goal, max_loss):
    """The engine's own bounds: the raw float sums of its rounded amounts."""
    start = round(balance, 2)
    return start + round(goal, 2), start - round(max_loss, 2)


def _engine_kind(b, raw_target, exact_floor):
    """How a session that stopped at balance b ended: "yes" by the engine's
    own comparison with its raw target; else on the floor when b is the
    balance less the loss limit, in exact decimals."""
    if b >= raw_target:
        return "goal_reached"
    if Fraction(repr(b)) <= exact_floor:
        return "floor_reached"
    return "next_stake_crosses_floor"


@pytest.mark.parametrize("amounts, shown", [
    ((100.1, 1, 0.4), (101.1, 99.7)),           # 100.1 - 0.4 is 99.69999999999999
    ((100, 47.36, 10), (147.36, 90.0)),         # 100 + 47.36 is 147.35999999999999
    ((0.1, 0.2, 0), (0.31, 0.1)),               # 0.1 + 0.2 is 0.30000000000000004: 0.30 is below it
    ((100, 10, 50), (110.0, 50.0)),
    ((100, 10, 150), (110.0, -50.0)),           # a floor below zero, allowed
    ((6.08, 1, 1.02), (7.08, 5.06)),            # 6.08 - 1.02 is 5.0600000000000005
])
def test_the_bounds_are_the_least_balances_the_engine_lets_through(amounts, shown):
    target, floor = limits(*amounts)
    assert (target, floor) == shown
    raw_target, raw_floor = _raw(*amounts)
    # The target: one cent less no longer passes the engine's test; the floor:
    # the raw one to within a float's rounding.
    assert target >= raw_target and round(target - 0.01, 2) < raw_target
    assert floor == round(raw_floor, 2)


@pytest.mark.parametrize("bound", [99.69999999999999, 99.7, 0.30000000000000004, -0.1, 0.0,
                                   1e11 + 0.1, -5.000000000000001])
def test_least_cents_is_the_least_cent_at_or_above(bound):
    c = least_cents(bound)
    assert c / 100 >= bound and (c - 1) / 100 < bound


def test_a_session_ending_on_an_unclean_floor_is_floor_reached(capsys):
    a = analyse(0.1, 100.1, 1, 0.4)
    assert a.end_chances["floor_reached"] == pytest.approx(0.5676, abs=5e-4)
    main(["estimate", "--base-unit", "0.1", "--balance", "100.1", "--goal", "1",
          "--max-loss", "0.4", "--seed", "1"])
    out = capsys.readouterr().out
    assert "target balance 101.10, floor 99.70" in out
    assert "floor reached                        56.76 %" in out
    main(["estimate", "--goal", "47.36", "--seed", "1", "--max-loss", "20"])
    assert "target balance 147.36, floor 80.00" in capsys.readouterr().out


# Settings whose floor or target is no clean two-decimal float.
_cents = st.integers
AMOUNTS = st.tuples(st.sampled_from([0.01, 0.05, 0.1, 0.2]),
                    _cents(1, 30000).map(lambda c: c / 100),
                    _cents(1, 300).map(lambda c: c / 100),
                    _cents(0, 400).map(lambda c: c / 100))


def _unclean(amounts):
    raw_target, raw_floor = _raw(*amounts[1:])
    return any(float(f"{x:.2f}") != x for x in (raw_target, raw_floor))


@settings(max_examples=60, deadline=None, suppress_health_check=[HealthCheck.filter_too_much])
@given(AMOUNTS.filter(_unclean))
def test_end_chances_agree_with_the_engines_comparisons(amounts):
    base_unit, balance, goal, max_loss = amounts
    a = analyse(base_unit, balance, goal, max_loss, sessions=200)
    raw_target, _ = _raw(balance, goal, max_loss)
    exact_floor = Fraction(repr(balance)) - Fraction(repr(max_loss))
    want = dict.fromkeys(a.end_chances, 0.0)
    for b, p in a.distribution:
        want[_engine_kind(b, raw_target, exact_floor)] += p
    for kind, p in want.items():
        assert a.end_chances[kind] == pytest.approx(p, abs=1e-12), kind
    assert a.end_chances["goal_reached"] == pytest.approx(a.probability,
                                                          abs=a.error_bound + 1e-12)
    assert math.isclose(math.fsum(a.end_chances.values()), 1, abs_tol=1e-9)
    for shown in (a.target, a.floor):
        assert f"{shown:.2f}" == repr(shown) or float(f"{shown:.2f}") == shown


@pytest.mark.parametrize("edge, text", [
    (-0.027, "the edge is -2.70 %: a cost of 2.70 % of it"),
    (0.013, "the edge is +1.30 %: a gain of 1.30 % of it"),
    (0.0, "the edge is 0.00 %: neither a cost nor a gain"),
])
def test_the_edge_is_signed_and_said_as_a_cost_or_a_gain(edge, text):
    assert edge_text(edge) == text


def test_a_unit_that_gains_says_gain(capsys):
    # 0.125: stakes of 0.12 a corner are paid 1.12, the player's edge is positive.
    a = analyse(0.125, 100, 10, 50)
    assert a.edge > 0
    main(["estimate", "--base-unit", "0.125", "--seed", "1"])
    assert f"a gain of {100 * a.edge:.2f} % of it" in capsys.readouterr().out


def test_a_setting_where_no_bet_can_be_placed_says_so(capsys):
    main(["estimate", "--max-loss", "0.3", "--seed", "1"])
    out = capsys.readouterr().out
    assert "no bet can ever be placed" in out and "floor 99.70" in out
