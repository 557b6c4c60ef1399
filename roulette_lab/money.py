"""The money at risk of one session (exact.analyse) as the commands show it:
a dict for --json, lines for the terminal, the full table as CSV and the
chart of the final balance."""

import csv
import io
import math

END_LABELS = {
    "goal_reached": "goal reached",
    "next_stake_crosses_floor": "next stake would cross the floor",
    "floor_reached": "floor reached",
}


def as_dict(a, with_distribution=True):
    median, p90, p99 = a.spins_quantiles
    d = {
        "solver": a.solver, "target": a.target, "floor": a.floor,
        "end_chances": dict(a.end_chances),
        "expected_net": a.expected_net, "mean_win": a.mean_win, "mean_loss": a.mean_loss,
        "expected_wagered": a.expected_wagered, "edge": a.edge,
        "expected_spins": a.expected_spins,
        "spins_quantiles": {"median": median, "p90": p90, "p99": p99},
        "spins_quantiles_exact": a.spins_quantiles_exact, "spins_sessions": a.spins_sessions,
        "expected_progressions": a.expected_progressions,
        "ending_balances": len(a.distribution),
    }
    if with_distribution:
        d["distribution"] = [[b, p] for b, p in a.distribution]
    return d


def _span(a, kind):
    balances = [b for b, p in a.distribution if p > 0 and _kind(a, b) == kind]
    if not balances:
        return "-"
    lo, hi = min(balances), max(balances)
    return f"{lo:.2f}" if lo == hi else f"{lo:.2f} to {hi:.2f}"


def _kind(a, balance):
    if balance >= a.target:
        return "goal_reached"
    return "floor_reached" if balance <= a.floor else "next_stake_crosses_floor"


def _money(x):
    return "-" if x is None else f"{x:+.2f}"


def edge_text(edge):
    """The edge, signed, said as what the player pays or gains on what he wagers."""
    if edge < 0:
        return f"the edge is {100 * edge:+.2f} %: a cost of {-100 * edge:.2f} % of it"
    if edge > 0:
        return f"the edge is {100 * edge:+.2f} %: a gain of {100 * edge:.2f} % of it"
    return "the edge is 0.00 %: neither a cost nor a gain"


def lines(a):
    """The money at risk, for the terminal."""
    median, p90, p99 = a.spins_quantiles
    spread = ("exact" if a.spins_quantiles_exact
              else f"of {a.spins_sessions} simulated sessions")
    out = []
    if a.expected_spins == 0 and a.probability < 1:
        out.append("  no bet can ever be placed: the first stake would take the balance "
                   f"{a.initial_balance:.2f} below the floor {a.floor:.2f}, so every session "
                   "ends before its first spin")
    out.append(f"  {'how the session ends':<34} {'chance':>8}   final balance")
    for kind, label in END_LABELS.items():
        out.append(f"  {label:<34} {100 * a.end_chances[kind]:7.2f} %   {_span(a, kind)}")
    out += [
        f"  expected result:   {_money(a.expected_net)} per session ({_money(a.mean_win)} "
        f"when the goal is reached, {_money(a.mean_loss)} when it is not)",
        f"  expected wagered:  {a.expected_wagered:.2f} per session; {edge_text(a.edge)}",
        f"  spins:             {a.expected_spins:.1f} on average; median {median}, 90th "
        f"percentile {p90}, 99th {p99} ({spread})",
        f"  final balance, grouped ({len(a.distribution)} ending "
        f"balance{'' if len(a.distribution) == 1 else 's'} in all):",
    ]
    out += [f"    {_range(lo, hi):<24} {100 * p:7.2f} %" for lo, hi, p in bins(a)]
    return out


def _range(lo, hi):
    return f"{lo:>10.2f}" if lo == hi else f"{lo:>10.2f} to {hi:.2f}"


def bins(a, count=8):
    """(low, high, chance) of up to `count` equal ranges of the final
    balances below the target, then one for those at or past it."""
    below = [(b, p) for b, p in a.distribution if b < a.target]
    above = [(b, p) for b, p in a.distribution if b >= a.target]
    rows = []
    if below:
        lo, hi = min(b for b, _ in below), max(b for b, _ in below)
        if lo == hi:        # one ending balance below the target: no ranges to draw
            count = 1
        width = (hi - lo) / count or 1
        sums = [0.0] * count
        for b, p in below:
            sums[min(count - 1, int((b - lo) / width))] += p
        rows += [(lo + k * width, lo + (k + 1) * width if k < count - 1 else hi, s)
                 for k, s in enumerate(sums) if s > 0]
    if above:
        rows.append((min(b for b, _ in above), max(b for b, _ in above),
                     math.fsum(p for _, p in above)))
    return rows


def write_files(folder, a, title):
    """final-balance.csv (every ending balance) and its chart, written as one
    set (whole or not at all); {file name: path}."""
    from .charts import final_balance_chart
    from .outputs import write_files as write_set
    text = io.StringIO(newline="")
    w = csv.writer(text)
    w.writerow(["final_balance", "chance", "how_it_ends"])
    for b, p in a.distribution:
        w.writerow([b, repr(p), _kind(a, b)])
    files = {"final-balance.csv": text.getvalue().encode()}
    files.update(final_balance_chart("final-balance", a, title))
    return write_set(folder, files)
