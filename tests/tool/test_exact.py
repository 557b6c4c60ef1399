"""The exact chance of "yes": hand-worked chains, the engine's estimate and
long runs of the pure-Python model against it, and the inputs it refuses."""

import math
import random
import sys

import pytest

from roulette_lab.exact.limits import TooWide

import Quadrill
import quadrill_model
from random_standins import Delegate
from roulette_lab.exact import exact_chance

H1 = 16 / 37
M1 = 21 / 37
# Five corners (20 numbers of 37) and six (24), for the scripted sessions' chains.
H3, M3 = 20 / 37, 17 / 37
H6, M6 = 24 / 37, 13 / 37


@pytest.mark.parametrize("args, expected", [
    # A stake that lands exactly on the floor is played, the next is not.
    ((1, 100, 5, 4), H1),
    # Level 1 or level 2 can reach the goal; level 3 would cross the floor.
    ((1, 100, 5, 12), H1 + M1 * H1),
    ((1.0, 100.0, 5.0, 12.0), H1 + M1 * H1),
    # A goal of 0 or less is reached before the first round.
    ((1, 100, 0, 50), 1.0),
    ((0.1, 100, -5, 50), 1.0),
    # A loss limit below the first stake ends the first round with "no".
    ((1, 100, 5, 3.99), 0.0),
    # 0.005 pays 0.04 for a level-1 stake of 0.04: the balance can stand
    # still but never rise, so no positive goal is ever reached.
    ((0.005, 10, 1, 2), 0.0),
])
def test_hand_worked_chains(args, expected):
    found = exact_chance(*args)
    assert found.probability == pytest.approx(expected, abs=1e-15)
    assert found.error_bound < 1e-12


# Base units with stakes and payouts on either side of a cent (0.126), int
# and float amounts, short and long sessions, near and far floors.
ESTIMATE_TABLE = [
    (0.1, 100, 10, 50),
    (0.1, 50, 5, 20),
    (0.126, 100, 10, 50),
    (0.126, 30, 3, 10),
    (0.5, 100, 20, 60),
    (0.5, 100, 5, 90),
    (1, 100, 25, 100),
    (1, 100, 50, 40),
    (2, 200, 50, 150),
    (2.0, 300.0, 30.0, 250.0),
]


@pytest.mark.parametrize("case", range(len(ESTIMATE_TABLE)))
def test_engine_estimate_within_four_standard_errors(case):
    args = ESTIMATE_TABLE[case]
    p = exact_chance(*args).probability
    random.seed(5000 + case)
    estimate = Quadrill.Quadrill_Percentage(*args, "test", True)
    standard_error = 100 * math.sqrt(p * (1 - p) / 10000)
    assert abs(estimate - 100 * p) <= 4 * standard_error + 1e-9, (args, estimate, 100 * p)


@pytest.mark.parametrize("args, sessions", [
    ((0.126, 10, 2, 5), 6000),
    ((0.5, 20, 5, 10), 6000),
    # 0.0067: a level-2 win pays back exactly the 0.12 staked and a level-3
    # win leaves 0.08 down, so states come back: the chain has cycles.
    ((0.0067, 10, 0.1, 0.5), 6000),
])
def test_agrees_with_long_run_of_the_model(args, sessions):
    found = exact_chance(*args)
    random.seed(77)
    wins = sum(quadrill_model.Quadrill_Simulator(*args) == "yes" for _ in range(sessions))
    p = found.probability
    assert abs(wins / sessions - p) <= 4 * math.sqrt(p * (1 - p) / sessions)


def test_cycles_are_solved_and_agree_with_the_engine_at_length():
    args = (0.0067, 10, 0.1, 0.5)
    found = exact_chance(*args)
    assert found.largest_group > 1
    random.seed(99)
    runs = 30   # 300000 sessions natively
    share = sum(Quadrill.Quadrill_Percentage(*args, "t", True) for _ in range(runs)) / runs / 100
    p = found.probability
    assert abs(share - p) <= 4 * math.sqrt(p * (1 - p) / (runs * 10000))


def test_the_same_session_in_other_money_units_has_the_same_chance():
    # One cent per unit at 10/1/5 plays the cents of 0.1 at 100/10/50 and of
    # the int unit 1 at 1000/100/500: one chain, three kinds of arithmetic.
    chances = {exact_chance(*args).probability
               for args in ((0.01, 10, 1, 5), (0.1, 100, 10, 50), (1, 1000, 100, 500))}
    assert len(chances) == 1


@pytest.mark.parametrize("args, error, words", [
    ((0.004, 100, 10, 50), ValueError, "rounds to"),
    ((0, 100, 10, 50), ValueError, "rounds to"),
    ((-1, 100, 10, 50), ValueError, "rounds to"),
    ((0.1, 100, float("inf"), 50), ValueError, "finite"),
    ((0.1, 100, 10, float("nan")), ValueError, "finite"),
    (("0.1", 100, 10, 50), TypeError, "int or a float"),
    ((0.1, 100, True, 50), TypeError, "int or a float"),
])
def test_refused_inputs(args, error, words):
    with pytest.raises(error, match=words):
        exact_chance(*args)


def test_state_limit_is_an_error_not_a_hang():
    with pytest.raises(ValueError, match="states"):
        exact_chance(0.1, 100, 10, 50, max_states=100, solver="python")


@pytest.fixture
def small_dense_limit(monkeypatch):
    from roulette_lab.exact import group as exact_group
    monkeypatch.setattr(exact_group, "_DENSE_LIMIT", 10)


def test_sparse_and_dense_solvers_agree(monkeypatch):
    pytest.importorskip("scipy")
    from roulette_lab.exact import group as exact_group
    dense = exact_chance(0.0067, 10, 0.2, 1)
    monkeypatch.setattr(exact_group, "_DENSE_LIMIT", 10)
    sparse = exact_chance(0.0067, 10, 0.2, 1)
    assert dense.largest_group > 10
    assert abs(dense.probability - sparse.probability) <= dense.error_bound + sparse.error_bound


def test_without_scipy_a_large_group_is_a_clear_error(small_dense_limit, monkeypatch):
    monkeypatch.setitem(sys.modules, "scipy", None)
    monkeypatch.setitem(sys.modules, "scipy.sparse", None)
    with pytest.raises(TooWide, match="needs scipy"):
        exact_chance(0.0067, 10, 0.1, 0.5)


def test_without_scipy_the_estimate_still_answers(small_dense_limit, monkeypatch, capsys):
    # A refusal of the exact part like a budget's: the estimate and one line.
    from roulette_lab.cli import main
    monkeypatch.setitem(sys.modules, "scipy", None)
    monkeypatch.setitem(sys.modules, "scipy.sparse", None)
    assert main(["estimate", "--base-unit", "0.0067", "--balance", "10", "--goal", "0.1",
                 "--max-loss", "0.5", "--seed", "1"]) == 0
    out = capsys.readouterr().out
    assert "needs scipy" in out and "Quadrill_Percentage" in out


def both_from_104(four):
    """From 100 with goal 5 and unit 1, `four` the chance of reaching the
    goal once levels 1 to 3 are lost: a level-3 win leaves 104 (the mark
    moves there), from where every win at levels 1 to 3 reaches the goal."""
    from_104 = H1 + M1 * (H1 + M1 * (H3 + M3 * four))
    return H1 + M1 * (H1 + M1 * (H3 * from_104 + M3 * four))


HAND_WORKED = {
    # A level-1 win (105) moves the mark; from 105 a win at level 1 or 2
    # reaches 106, from 100 only the level-2 win; level 3 crosses the floor.
    "win at level 2 resets": ((1, 100, 6, 12), H1 * (H1 + M1 * H1) + M1 * H1),
    # Corner 5 counts at level 3 only (68, exactly the floor, then 104).
    "corner 5 counts from level 3 only": ((1, 100, 4, 32), H1 + M1 * (H1 + M1 * H3)),
    # 0.126 stakes 0.52 and pays 1.13: 100.61, a cent short; from there one
    # more level-1 win reaches the goal, and a level-2 stake crosses the floor.
    "three-decimal unit, a cent short": ((0.126, 100, 0.62, 0.6), H1 * H1),
    # Level 4 from 68 (stake 48, floor 20): a win leaves 92, below the mark,
    # so the 48 is played again and its win (116) reaches the goal; level 5
    # (96) crosses the floor.
    "level 4 needs the break-even mark": ((1, 100, 5, 80), both_from_104(H6 * H6)),
    # Floor -52: after the repeated 48 is lost (44) level 5 doubles to 96
    # (-52), its win leaves 92, below the mark, and the repeated 96 wins 140.
    "repeat then double": ((1, 100, 5, 152), both_from_104(H6 * (H6 + M6 * H6 * H6))),
    # 0.0089: stakes from 0.01, pays 0.08, 0.16, 0.32 and 0.64 at level 4;
    # floor 99. Levels 1 and 2 win the goal; a level-3 win and a second
    # level-4 win each come back to exactly 100.00, the mark: a reset to the
    # start. Level 5 (0.96) crosses the floor.
    "reaching the mark exactly resets": (
        (0.0089, 100, 0.01, 1), H1 * (1 + M1) / (1 - M1 * M1 * (H3 + M3 * H6 * H6))),
}


@pytest.mark.parametrize("args, expected", HAND_WORKED.values(), ids=HAND_WORKED.keys())
def test_exact_chance_of_hand_worked_chains(args, expected):
    found = exact_chance(*args)
    assert found.probability == pytest.approx(expected, abs=1e-15)
    assert found.error_bound < 1e-12


@pytest.mark.parametrize("path", ["native", "exact"])
@pytest.mark.parametrize("args, p", HAND_WORKED.values(), ids=HAND_WORKED.keys())
def test_engine_estimate_of_hand_worked_chains(args, p, path, monkeypatch):
    # Five estimates (50000 sessions), natively and on the exact path, within
    # 4.5 standard errors of the chance worked out by hand. A reset only
    # above the mark, for one, gives 86.97 % instead of 88.77 % on the last
    # chain, 13 standard errors away.
    random.seed(2024)
    monkeypatch.setattr(Quadrill, "random",
                        random if path == "native" else Delegate(random.Random(2024)))
    runs = 5
    share = sum(Quadrill.Quadrill_Percentage(*args, None, True) for _ in range(runs)) / runs
    standard_error = 100 * math.sqrt(p * (1 - p) / (runs * 10000))
    assert abs(share - 100 * p) <= 4.5 * standard_error
