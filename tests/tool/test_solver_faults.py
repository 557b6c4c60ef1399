"""Faults of the exact solvers that answers alone miss: the error bound's
terms, a sweep or tree node that answers wrongly only at a rare setting,
the native simulated spins, the memory estimate of the tree and the
walk's flow. Each value pinned here is the correct build's."""

import math
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.exact import TooWide, analyse, analysis, exact_chance, limits  # noqa: E402


# The bound's chain term (ceil(count / least) + 1) and the local error over
# `keep`, the second a setting whose progressions reset onto the start itself.
@pytest.mark.parametrize("amounts, bound", [
    ((0.1, 100, 10, 50), 2.424727085781342e-13),
    ((0.0089, 20, 2, 10), 1.480224773755828e-12),
])
def test_the_native_error_bound_is_the_correct_builds(amounts, bound):
    found = exact_chance(*amounts)
    assert found.solver == "native"
    assert found.error_bound == pytest.approx(bound, rel=1e-9, abs=0)


# Settings where one sweep step or tree node decides: resets dropped onto
# the start itself (the sweep down), and a six-corner node whose need is one
# cent under the target (the tree).
@pytest.mark.parametrize("amounts", [
    (0.0089, 3.66, 0.63, 1.08),     # 0.15736
    (0.01, 97.39, 3.48, 4.05),
])
def test_native_and_walk_agree_where_one_node_decides(amounts):
    native = exact_chance(*amounts, solver="native")
    walked = exact_chance(*amounts, solver="python")
    assert abs(native.probability - walked.probability) <= (
        native.error_bound + walked.error_bound)


def test_native_simulated_spins_match_the_walks(monkeypatch):
    # A six-corner hit back at the mark resets the progression in both. The
    # exact spread's budgets at 0: both simulate.
    monkeypatch.setattr(analysis, "NATIVE_SPREAD_WORK", 0)
    monkeypatch.setattr(analysis, "WALK_SPREAD_WORK", 0)
    native = analyse(0.0089, 20, 2, 10, solver="native")
    walked = analyse(0.0089, 20, 2, 10, solver="python")
    assert native.spins_sessions == walked.spins_sessions == 10000
    for a, b in zip(native.spins_quantiles, walked.spins_quantiles):
        assert a == pytest.approx(b, rel=0.04)
    assert native.expected_spins == pytest.approx(walked.expected_spins, rel=1e-9)


# The native plan of (0.01, 1000, 1, 999) needs 3062240 bytes, 2050 tree
# nodes of 240 bytes among them.
NEEDS = 3062240


@pytest.mark.parametrize("budget, refused", [(NEEDS - 1, True), (NEEDS, False)])
def test_a_budget_just_under_the_tree_s_memory_refuses_it(monkeypatch, budget, refused):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", budget)
    if refused:
        with pytest.raises(TooWide, match="budget"):
            exact_chance(0.01, 1000, 1, 999)
    else:
        assert exact_chance(0.01, 1000, 1, 999).solver == "native"


@pytest.mark.parametrize("amounts", [(0.005, 10, 1, 5), (0.0067, 20, 2, 10)])
def test_the_walk_s_final_balances_sum_to_one(amounts):
    # States that repeat themselves (a hit that pays the stake back) are
    # visited 1 / (1 - repeat) times.
    a = analyse(*amounts, solver="python")
    assert math.fsum(p for _, p in a.distribution) == pytest.approx(1, abs=1e-9)
    assert math.fsum(a.end_chances.values()) == pytest.approx(1, abs=1e-9)
