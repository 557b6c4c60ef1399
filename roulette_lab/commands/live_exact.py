"""What the commands show of a live mode's exact answer (exact.live_analysis):
the `--mode` and `--max-corner` options of `estimate` and `search`, the solve
behind a waiting line, and the answer as a dict for --json and as lines."""

import argparse
import math
import time

from ..errors import ToolError
from .answers import way_round
from .values import positive

LIVE_END_LABELS = {
    "goal_reached": "goal reached",
    "next_stake_crosses_floor": "next stake would cross the floor",
    "floor_reached": "floor reached",
    "corner_limit": "the corner limit is below the stake",
}
SKIP = "leave out --mode for the simulator's answer alone"


def live_mode_text(text):
    """A mode as players type it ("aggressive", "Conservative", ...): the host's exact text."""
    from ..exact import live_mode
    try:
        return live_mode(text)
    except ValueError as exc:
        raise argparse.ArgumentTypeError(str(exc)) from None


def mode_options(p, what, also=True):
    """--mode and --max-corner: `what` the command does for the mode ("also ..."
    beside the simulator's answer, or instead of it)."""
    lead = "also " if also else ""
    p.add_argument("--mode", type=live_mode_text, default=None, metavar="MODE",
                   help=f"{lead}{what} for a live mode played on the table: \"Agressive\" "
                        "(the host's spelling; \"aggressive\" is taken for it) or "
                        "\"Conservative\", in any case; its walk stops at --max-states states "
                        "(default: the simulator's play only)")
    p.add_argument("--max-corner", type=positive, default=1000, metavar="AMOUNT",
                   help="with --mode: the table's largest stake on one corner "
                        "(default: %(default)s)")


def solve(args, base_unit, label=None):
    """(LiveAnalysis, seconds) of `args.mode` at `base_unit`; ToolError for limits too wide."""
    from ..exact import TooWide, live_analysis
    from ..waiting import Waiting
    t0 = time.perf_counter()
    try:
        with Waiting(label or f"exact answer of the live mode {args.mode}") as waiting:
            a = live_analysis(args.mode, base_unit, args.balance, args.goal, args.max_loss,
                              args.max_corner, args.max_states, progress=waiting)
    except TooWide as exc:
        raise ToolError(way_round(exc, SKIP)) from None
    return a, time.perf_counter() - t0


def as_dict(a, took, with_distribution=True):
    median, p90, p99 = a.spins_quantiles
    d = {"mode": a.mode, "max_corner": a.max_corner, "probability": a.probability,
         "percentage": a.percentage, "error_bound": a.error_bound, "solver": a.solver,
         "states": a.states, "seconds": took, "target": a.target, "floor": a.floor,
         "end_chances": dict(a.end_chances), "result_chances": dict(a.result_chances),
         "expected_net": a.expected_net, "mean_win": a.mean_win, "mean_loss": a.mean_loss,
         "expected_wagered": a.expected_wagered, "edge": a.edge,
         "expected_spins": a.expected_spins,
         "spins_quantiles": {"median": median, "p90": p90, "p99": p99},
         "spins_sessions": a.spins_sessions, "ending_balances": len(a.distribution)}
    if with_distribution:
        d["distribution"] = [[b, p] for b, p in a.distribution]
    return d


def _span(balances):
    balances = [b for b, p in balances if p > 0]
    if not balances:
        return "-"
    lo, hi = min(balances), max(balances)
    return f"{lo:.2f}" if lo == hi else f"{lo:.2f} to {hi:.2f}"


def _money(x):
    return "-" if x is None else f"{x:+.2f}"


def lines(a, took):
    """The live mode's exact answer, for the terminal."""
    from ..money import bins
    corner = "none" if math.isinf(a.max_corner) else f"{a.max_corner:.2f}"
    median, p90, p99 = a.spins_quantiles
    out = [f"Live mode \"{a.mode}\" (Quadrill_Strategy on the table, corner limit {corner}), "
           "exact:",
           f"  chance of the goal: {a.percentage:.4f} % (error below "
           f"{max(a.error_bound, 1e-16):.0e}; {a.states} states walked, {took:.2f} s)",
           f"  {'how the session ends':<38} {'chance':>8}   final balance"]
    for kind, label in LIVE_END_LABELS.items():
        out.append(f"  {label:<38} {100 * a.end_chances[kind]:7.2f} %   "
                   f"{_span(a.ends[kind])}")
    out += [
        "  result texts: " + ", ".join(f"{k} {100 * v:.2f} %"
                                       for k, v in a.result_chances.items()),
        f"  expected result:   {_money(a.expected_net)} per session ({_money(a.mean_win)} "
        f"when the goal is reached, {_money(a.mean_loss)} when it is not)",
        f"  expected wagered:  {a.expected_wagered:.2f} per session; net/wagered "
        f"{100 * a.edge:+.2f} %",
        f"  spins:             {a.expected_spins:.1f} on average; median {median}, 90th "
        f"percentile {p90}, 99th {p99} ("
        + ("exact" if a.spins_quantiles_exact else f"of {a.spins_sessions} sessions of the chain")
        + ")",
        f"  final balance, grouped ({len(a.distribution)} ending balances in all):"]
    out += [f"    {lo:>10.2f}{'' if lo == hi else f' to {hi:.2f}':<14} {100 * p:7.2f} %"
            for lo, hi, p in bins(a)]
    return out


def for_modes(settings, modes, max_states=2_000_000):
    """{mode: (LiveAnalysis, seconds) or (None, why it was declined)} at `settings`."""
    from ..exact import TooWide, live_analysis
    found = {}
    for mode in modes:
        t0 = time.perf_counter()
        try:
            a = live_analysis(mode, settings["base_unit"], settings["balance"],
                              settings["goal"], settings["max_loss"], settings["max_corner"],
                              max_states)
            found[mode] = (a, time.perf_counter() - t0)
        except TooWide as exc:
            found[mode] = (None, str(exc))
    return found


_SAMPLED_ENDS = {"goal": ("goal_reached",), "floor": ("next_stake_crosses_floor", "floor_reached"),
                 "corner-limit": ("corner_limit",)}


def beside_sampled(a, took, s):
    """The exact figures of one mode beside its sampled summary `s` (compare.summary):
    a dict for --json, with each figure's distance in standard errors."""
    n = s["sessions"]
    se = math.sqrt(a.probability * (1 - a.probability) / n)
    ends = {k: math.fsum(a.end_chances[e] for e in kinds) for k, kinds in _SAMPLED_ENDS.items()}
    return {"probability": a.probability, "error_bound": a.error_bound, "states": a.states,
            "seconds": took, "expected_net": a.expected_net,
            "expected_wagered": a.expected_wagered, "expected_spins": a.expected_spins,
            "end_chances": ends, "result_chances": dict(a.result_chances),
            "share_standard_errors": None if se == 0 else (s["share"] - a.probability) / se}


def compare_lines(modes, live):
    """Lines of the exact answers under compare's table of sampled sessions."""
    out = ["  exact, the same modes and table (the chain of the live session, not sampled):"]
    for mode, (a, took) in live.items():
        if a is None:
            out.append(f"  {mode:<13} declined: {took}")
            continue
        e = beside_sampled(a, took, modes[mode])
        z = e["share_standard_errors"]
        ends = ", ".join(f"{k} {100 * v:.2f} %" for k, v in e["end_chances"].items())
        out.append(f"  {mode:<13} goal {100 * a.probability:7.3f} %"
                   f"{'' if z is None else f' (sampled share {z:+.1f} standard errors)'}, "
                   f"mean net {a.expected_net:+.2f}, mean wagered {a.expected_wagered:.2f}, "
                   f"mean spins {a.expected_spins:.1f}; {ends} ({took:.1f} s)")
    return out
