"""The native solver's sweeps four starts a vector (roulette_lab/solver/
dots.h) against the same sweeps one start at a time: the chance and its
error bound bit for bit, the money at risk within 1e-15, on settings
where consecutive starts share their weights, where they change from one
start to the next, where the smallest shift is below 4 (no blocking at
all) and where the starts are fewer than a block or end in a partial one."""

import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab import _exact  # noqa: E402

SETTINGS = [
    (0.01, 100, 10, 50),        # 1000 starts, 246 nodes
    (0.01, 1000, 100, 500),     # 10000 starts: long runs of shared weights
    (0.03, 1000, 500, 700),     # 16667 starts, a lattice step of 3 cents
    (0.07, 2000, 300, 900),
    (0.13, 700, 90, 400),
    (0.37, 1000, 200, 800),
    (0.25, 500, 100, 300),
    (0.05, 100, 50, 100),
    (0.01, 100, 1, 50),         # 100 starts, 172 nodes: the weights change at most starts
    (0.02, 300, 7, 250),        # 350 starts, 514 nodes
    (0.1, 100, 10, 50),
    (1, 100, 50, 100),          # 50 starts, two short of a whole block
    (2, 1000, 300, 900),
    (1, 100, 5, 12),            # 5 starts: one block and one start
    (0.01, 100, 0.05, 50),      # 5 starts
    (0.01, 100, 0.07, 50),      # 7 starts: one block and three
    (0.01, 100, 0.03, 50),      # 3 starts: fewer than a block
]
KERNELS = ["blocked", "avx2"]


def solved(setting, kernel):
    try:
        return _exact.solve(*setting, analyse=True, sweep=kernel)
    except ValueError as e:
        if kernel == "avx2" and "no avx2" in str(e):
            pytest.skip("this processor has no AVX2")
        raise


@pytest.mark.parametrize("kernel", KERNELS)
@pytest.mark.parametrize("setting", SETTINGS)
def test_blocked_sweeps_equal_the_single_ones(setting, kernel):
    plain, blocked = solved(setting, "plain"), solved(setting, kernel)
    assert plain["native"] and blocked["native"]
    assert blocked["probability"] == plain["probability"]
    assert blocked["error_bound"] == plain["error_bound"]
    assert (blocked["starts"], blocked["nodes"]) == (plain["starts"], plain["nodes"])
    assert [b for b, _ in blocked["ends"]] == [b for b, _ in plain["ends"]]
    for (_, p), (_, q) in zip(blocked["ends"], plain["ends"]):
        assert p == pytest.approx(q, rel=1e-15, abs=1e-15)
    for key in ("goal", "wagered", "rounds", "progressions"):
        assert blocked[key] == pytest.approx(plain[key], rel=1e-15, abs=1e-15), key


def test_the_default_sweep_is_the_fastest_kernel():
    setting = SETTINGS[1]
    default = _exact.solve(*setting, analyse=True)
    best = "avx2" if _runs("avx2") else "blocked"
    assert default == _exact.solve(*setting, analyse=True, sweep=best)


def _runs(kernel):
    try:
        _exact.solve(1, 100, 5, 12, sweep=kernel)
        return True
    except ValueError:
        return False


@pytest.mark.parametrize("sweep", ["AVX2", "fast", "", 4, b"plain"])
def test_an_unknown_sweep_is_refused(sweep):
    with pytest.raises(ValueError, match="sweep must be"):
        _exact.solve(1, 100, 5, 12, sweep=sweep)
