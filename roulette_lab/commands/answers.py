"""What the commands that answer with the exact chance share (estimate,
search, heatmap): the engine's 10000-session estimate with its interval,
and the exact question asked before any work, refused in one line that
names the way round."""

import math

from ..errors import ToolError

SESSIONS = 10000
NO_EXACT = "--no-exact skips the exact chance"


def interval(percentage, n=SESSIONS, z=1.959964):
    """Wilson's 95 % interval of a share of n sessions, in percent."""
    p = percentage / 100
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def way_round(exc, skip=NO_EXACT):
    """The refusal's line, naming what gets past it."""
    from ..exact import OverCap
    if isinstance(exc, OverCap):
        skip = f"--max-states raises the cap; {skip}"
    return f"{exc}; {skip}"


def ask(amounts, max_states, skip=NO_EXACT):
    """The exact question of `amounts`, checked; ToolError at once for
    limits whose exact solve does not fit."""
    from .. import exact
    try:
        return exact.ask(*amounts, max_states)
    except exact.TooWide as exc:
        raise ToolError(way_round(exc, skip)) from None
