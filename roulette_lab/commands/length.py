"""How long simulated sessions run, known before they are played: the
spins of a session grow with the goal and the loss limit counted in stakes
units, so limits far wider than their unit are refused up front, naming
`--long`, rather than left to run for hours.

Measured on the engine's own sessions: the mean spins of one session come
out at 0.81 to 0.90 times h ** 0.8, where h = g * l / (g + l), g and l the
goal and the loss limit in units (round(base unit, 2)), over units of 0.01
and 0.1 and limits from 10/50 to 100000/10000 and 1000/100000. On 15 cores
the engine's estimate plays some 10**8 spins a second (its 10000 sessions
at balance 100000, goal 10000, loss limit 50000 and 0.01, 46500 spins
each, took 5 s), `compare`'s workers some 10**5 and one live session of
`play` some 10**3."""

from ..errors import ToolError

# Spins a second of each way sessions are played, as measured above.
ENGINE = 1e8
COMPARE = 1e5
LIVE = 1e3
# The longest run, as measured here, that a command starts without --long.
LONG_SECONDS = 120
LONG = "--long plays them anyway"


def session_spins(base_unit, goal, max_loss):
    """About how many spins one session of these limits lasts, on average."""
    unit = max(round(base_unit, 2), 0.01)
    up = max(round(goal, 2), 0.0) / unit
    down = max(round(max_loss, 2), 0.0) / unit
    if not up > 0 or not down > 0:
        return 1.0
    return (up * down / (up + down)) ** 0.8


def check(settings, sessions, allowed, what="sessions", rate=ENGINE):
    """ToolError, before any work, where `sessions` sessions of each of
    `settings` ((base unit, goal, loss limit), ...), played at `rate` spins
    a second, would take more than LONG_SECONDS; nothing where `allowed`
    (--long)."""
    each = [session_spins(*s) for s in settings]
    spins = sessions * sum(each)
    seconds = spins / rate
    if allowed or seconds <= LONG_SECONDS:
        return
    raise ToolError(f"these limits are too wide for their unit: the {what} would play "
                    f"about {spins:.0e} spins in all (some {max(each):.0e} a session), "
                    f"{_duration(seconds)} at {rate:.0e} spins a second; {LONG}")


def _duration(seconds):
    if seconds < 3600:
        return f"some {seconds / 60:.0f} minutes"
    if seconds < 3 * 86400:
        return f"some {seconds / 3600:.0f} hours"
    return f"some {seconds / 86400:.0f} days"
