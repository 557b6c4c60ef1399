"""How long simulated sessions run, known before they are played: the
spins of a session grow with the goal and the loss limit counted in stakes
units, so limits far wider than the unit are refused up front, naming
`--long`, rather than left to run for hours.

Measured on the engine's own sessions: the mean spins of one session come
out at 0.81 to 0.90 times h ** 0.8, where h = g * l / (g + l), g and l the
goal and the loss limit in units (round(base unit, 2)), over units of 0.01
and 0.1 and limits from 10/50 to 100000/10000 and 1000/100000. The engine
plays some 10**8 spins a second on 15 cores: the 10000 sessions of
balance 100000, goal 10000, loss limit 50000 at 0.01 (46500 spins each)
took 5 s."""

from ..errors import ToolError

# The most spins a command plays without --long: some half a minute on 15
# cores, minutes on a laptop's few.
LONG_SPINS = 3e9
LONG = "--long plays them anyway"


def session_spins(base_unit, goal, max_loss):
    """About how many spins one session of these limits lasts, on average."""
    unit = max(round(base_unit, 2), 0.01)
    g, l = max(round(goal, 2), 0.0) / unit, max(round(max_loss, 2), 0.0) / unit
    if not g > 0 or not l > 0:
        return 1.0
    return (g * l / (g + l)) ** 0.8


def check(settings, sessions, allowed, what="sessions"):
    """ToolError, before any work, where `sessions` sessions of each of
    `settings` ((base unit, goal, loss limit), ...) would play more than
    LONG_SPINS spins in all; nothing where `allowed` (--long)."""
    each = [session_spins(*s) for s in settings]
    total = sessions * sum(each)
    if allowed or total <= LONG_SPINS:
        return
    raise ToolError(f"these limits are too wide for their unit: the {what} would play "
                    f"about {total:.0e} spins in all (some {max(each):.0e} a session), "
                    f"{_duration(total)}; {LONG}")


def _duration(spins):
    seconds = spins / 1e8
    if seconds < 3600:
        return f"minutes of work or more (some {seconds / 60:.0f} minutes on 15 cores)"
    if seconds < 3 * 86400:
        return f"hours of work (some {seconds / 3600:.0f} hours on 15 cores)"
    return f"more than days of work (some {seconds / 86400 / 365:.2g} years on 15 cores)"
