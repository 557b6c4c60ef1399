"""Time at the table: spins at the table's pace, in minutes.

A live dealer's round (bets closed, the spin, the payouts, bets open again)
takes some 40 to 60 seconds; SPIN_SECONDS is the tool's default, and
`--spin-seconds` sets the table's own. Only the spins take table time
here: the strategy's own waits (its pauses, its clicks) are added where a
session is played (`play`), and said apart.
"""

SPIN_SECONDS = 45.0


def minutes(spins, spin_seconds):
    return spins * spin_seconds / 60


def of_spins(expected, quantiles, spin_seconds, spread):
    """The minutes at the table of a session from its spins: expected, and
    the median and 90th percentile where the spins' spread is known
    (`quantiles` (median, 90th, ...) or None); `spread` says what that
    spread is."""
    known = quantiles is not None
    return {"spin_seconds": spin_seconds,
            "expected_minutes": minutes(expected, spin_seconds),
            "median_minutes": minutes(quantiles[0], spin_seconds) if known else None,
            "p90_minutes": minutes(quantiles[1], spin_seconds) if known else None,
            "spread": spread}


def of_analysis(a, spin_seconds):
    """The minutes of an exact.analyse answer: its spread of spins is
    exact, or from its seeded simulated sessions."""
    spread = ("exact" if a.spins_quantiles_exact
              else f"of {a.spins_sessions} simulated sessions")
    return of_spins(a.expected_spins, a.spins_quantiles, spin_seconds, spread)


def text(t):
    """The minutes, for the terminal."""
    head = (f"{t['expected_minutes']:.1f} on average at {t['spin_seconds']:g} s a spin "
            "(--spin-seconds)")
    if t["median_minutes"] is None:
        return f"{head}; {t['spread']}"
    return (f"{head}; median {t['median_minutes']:.1f}, 90th percentile "
            f"{t['p90_minutes']:.1f} ({t['spread']})")


def seconds(value):
    """The --spin-seconds value: a finite number of seconds above 0."""
    import argparse
    import math
    try:
        found = float(value)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{value!r} is not a number of seconds") from None
    if not (math.isfinite(found) and found > 0):
        raise argparse.ArgumentTypeError(
            f"{value} seconds a spin: a spin takes a finite time above 0")
    return found


def option(p):
    p.add_argument("--spin-seconds", type=seconds, default=SPIN_SECONDS, metavar="SECONDS",
                   help="the table's seconds per spin, for the time at the table (default: "
                        "%(default)g, a live dealer's round of some 40 to 60 s)")
