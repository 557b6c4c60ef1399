"""What the exact solvers accept: the amounts, the solvers, the budget of a
solve, and the refusals of limits too wide for it (before the work)."""

from .. import environment

# The most memory a solve may plan to use, and the most multiply-adds it may
# plan to do (some minutes); beyond either it is refused before it starts.
# Both are read when a solve is planned. The memory budget is
# ROULETTE_LAB_EXACT_MEMORY's where that is set (a size such as 500M or 2G).
MEMORY_BUDGET = environment.memory_budget(1 << 30)
# The work budget is 2.5 times the 3e11 it was before the sweeps took four
# starts a vector (roulette_lab/solver/dots.h), which made the largest solves
# 2.5 to 3.8 times faster: the same wall time as before.
WORK_BUDGET = 7.5e11
# The memory the Python walk holds per state it keeps, with the money at
# risk's flow and spins over them: measured at 0.69 kB for the chance alone
# and WALK_STATE_BYTES in all (peak resident size over states, 0.005 at
# balance 100, goal 5, loss limit 25: 1.65 million states), rounded up.
WALK_STATE_BYTES = 800
SOLVERS = (None, "native", "python")


class TooWide(ValueError):
    """Limits whose exact solve does not fit the budget; refused before the work."""


class OverCap(TooWide):
    """Limits whose walk keeps more states than its cap (`max_states`)."""


def walk_states_budget():
    """The most states the Python walk may keep within the memory budget."""
    return MEMORY_BUDGET // WALK_STATE_BYTES


def walk_too_big(states, walking=False):
    """TooWide for a walk of `states` states or more, above the memory
    budget: foreseen, or met `walking`."""
    needs, holds = environment.size_texts(states * WALK_STATE_BYTES, MEMORY_BUDGET)
    budget = f"memory budget of {holds} ({environment.MEMORY} sets it)"
    if walking:
        return TooWide(f"the exact walk of these limits passed {states} states, all that its "
                       f"{budget} holds")
    return TooWide(f"the exact walk of these limits keeps about {states} states or more, "
                   f"some {needs}, above its {budget}")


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
