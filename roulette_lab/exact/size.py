"""The size of the Python walk, measured before it runs: at most how many
states it keeps, from counts at a fraction of the limits, so that limits
beyond its cap are refused before the work."""

import functools

from . import limits
from .limits import OverCap
from .walk import Session, reachable


def _scaled_count(base_unit, initial_balance, goal, max_loss, share, cap):
    return reachable(Session(base_unit, initial_balance, goal * share, max_loss * share), cap)


# The bound came out up to 7 % above the true count where the loss limit is
# only a few stakes deep (doubling it then adds fewer than twice the states).
_MARGIN = 1.1


def _growth(before):
    # The least a doubling of both limits multiplies the states by, given
    # the doubling before it multiplied them by `before`.
    return max(2.0, min(0.6 * before, 4.0))


@functools.lru_cache(maxsize=64, typed=True)
def walk_estimate(base_unit, initial_balance, goal, max_loss, max_states):
    """At most how many states the walk keeps, as far as measured: never
    above the true count on any setting measured, and above `max_states`
    wherever it is sure the walk would pass it.

    The states are counted (not solved) at a sixteenth, an eighth, a
    quarter and half the goal and the loss limit, and scaled up by growth
    no measured setting fell short of: over base units from 0.005 to 0.105 and limits
    up to 40/4/20 and 100/100/50, doubling both limits multiplied the
    states by 2.2 to 8, and by at least 0.63 times what the doubling before
    had; `_growth` takes 2, or 0.6 times the growth before, up to 4 (a
    tiny count at the small end makes that ratio meaningless), and the
    answer is taken `_MARGIN` below the bound. Each count
    stops at the share of `max_states` that already decides, and a larger
    one is counted only when the smaller ones leave the answer open, so the
    measure costs a fraction of the walk it spares."""
    amounts = (base_unit, initial_balance, goal, max_loss)
    least, before = 0, None
    for k in (4, 3, 2, 1):
        count = _scaled_count(*amounts, 2.0 ** -k, int(_MARGIN * max_states) // 2 ** k + 1)
        growth = 2.0 if before is None else _growth(count / max(before, 1))
        bound = count
        for _ in range(k):
            bound, growth = bound * growth, _growth(growth)
        least, before = max(least, bound), count
        if least > _MARGIN * max_states:
            break
    return int(least / _MARGIN)


def check_walk(base_unit, initial_balance, goal, max_loss, max_states):
    """OverCap, before the walk, where it would keep more than `max_states`
    states; TooWide where its states would not fit the memory budget."""
    est = walk_estimate(base_unit, initial_balance, goal, max_loss, max_states)
    if est > max_states:
        raise OverCap(f"about {est} states or more to walk, above the cap of {max_states}")
    if est > limits.walk_states_budget():
        raise limits.walk_too_big(est)
