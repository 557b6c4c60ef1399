"""What the exact solvers accept: the amounts, the solvers, the budget of a
solve, and the refusals of limits too wide for it (before the work)."""

import os

# The most memory a solve may plan to use, and the most multiply-adds it may
# plan to do (some minutes); beyond either it is refused before it starts.
# Both are read when a solve is planned. The work budget is 2.5 times the
# 3e11 it was before the sweeps took four starts a vector (roulette_lab/
# solver/dots.h), which made the largest solves 2.5 to 3.8 times faster:
# the same wall time as before.
MEMORY_BUDGET = int(os.environ.get("ROULETTE_LAB_EXACT_MEMORY", 1 << 30))
WORK_BUDGET = 7.5e11
SOLVERS = (None, "native", "python")


class TooWide(ValueError):
    """Limits whose exact solve does not fit the budget; refused before the work."""


class OverCap(TooWide):
    """Limits whose walk keeps more states than its cap (`max_states`)."""


def _check_amount(name, value):
    if isinstance(value, bool) or not isinstance(value, (int, float)):
        raise TypeError(f"{name} must be an int or a float, not {type(value).__name__}")
    if value != value or value in (float("inf"), float("-inf")):
        raise ValueError(f"{name} must be a finite number, not {value!r}")


def check_amounts(base_unit, initial_balance, goal, max_loss):
    """TypeError / ValueError for amounts no session can be solved for."""
    for name, value in (("base_unit", base_unit), ("initial_balance", initial_balance),
                        ("goal", goal), ("max_loss", max_loss)):
        _check_amount(name, value)
    unit = round(base_unit, 2)
    if not unit > 0:
        raise ValueError(f"base unit {base_unit!r} rounds to {unit!r}: the stakes must be "
                         "above 0 for a session to end")


def check_solver(solver):
    if solver not in SOLVERS:
        raise ValueError(f"solver must be one of {SOLVERS}, not {solver!r}")
