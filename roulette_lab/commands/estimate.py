"""`estimate`: Quadrill_Percentage with its 95 % interval, beside the exact
chance and the money at risk of one session."""

import json
import math
import random
import sys
import time

from ..errors import ToolError
from ..extensions import load
from . import length, live_exact
from .answers import SESSIONS, interval, way_round
from .options import answer_options
from .values import base_unit, out_folder


def add_options(p):
    p.description = ("Estimate the chance of reaching the goal with Quadrill_Percentage "
                     "(10000 simulated sessions), show its 95 % confidence interval and, "
                     "beside it, the exact chance and the money at risk: how sessions end, "
                     "what they net, wager and last.")
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit (default: %(default)s)")
    answer_options(p, "skip the exact chance and the money at risk")
    live_exact.mode_options(p, "give the exact chance and the money at risk")
    from ..table_time import option as spin_seconds
    spin_seconds(p)
    p.add_argument("--out", type=out_folder, default=None, metavar="FOLDER",
                   help="also write every final balance with its chance (final-balance.csv) "
                        "and its chart there, made if missing; checked before any work")


def exact_dict(found, took):
    return {"probability": found.probability, "percentage": found.percentage,
            "error_bound": found.error_bound, "solver": found.solver, "states": found.states,
            "seconds": took}


def exact_text(e):
    what = "progression starts" if e["solver"] == "native" else "states walked"
    return (f"{e['percentage']:.4f} % (error below {max(e['error_bound'], 1e-16):.0e}; "
            f"{e['solver']} solver, {e['states']} {what}, {e['seconds']:.2f} s for the chance)")


def _question(amounts, max_states):
    """(the exact question, None), or (None, why it is skipped) where its
    limits are too wide for the exact solve."""
    from .. import exact
    try:
        return exact.ask(*amounts, max_states), None
    except exact.TooWide as exc:
        return None, _why_skipped(exc)


def _why_skipped(exc):
    """The skip's line: past the state cap, both ways round it."""
    from ..exact import OverCap
    return way_round(exc) if isinstance(exc, OverCap) else str(exc)


def _solve(question):
    """(the exact chance, its seconds, the money at risk, its seconds), or
    a ToolError of why the exact part is skipped, found while solving."""
    from ..exact import TooWide, money_at_risk
    from ..waiting import Waiting
    question.keep_walk = True       # the money at risk walks no second time
    try:
        with Waiting("exact chance") as waiting:
            t0 = time.perf_counter()
            found = question.chance(progress=waiting)
            took = time.perf_counter() - t0
        with Waiting("money at risk") as waiting:
            t0 = time.perf_counter()
            a = money_at_risk(question, progress=waiting)
    except TooWide as exc:
        raise ToolError(_why_skipped(exc)) from None
    return found, took, a, time.perf_counter() - t0


def _exact_part(out, args, question, pct):
    """Fills the exact chance, the money at risk and their files into `out`,
    or why they are skipped."""
    from .. import money
    try:
        found, took, a, money_took = _solve(question)
    except ToolError as exc:
        out["exact_skipped"] = str(exc)
        return None
    out["exact"] = exact_dict(found, took)
    if 0 < a.probability < 1:
        se = 100 * math.sqrt(a.probability * (1 - a.probability) / SESSIONS)
        out["standard_errors"] = (pct - a.percentage) / se
    out["money"] = money.as_dict(a, with_distribution=args.json)
    out["money"]["seconds"] = money_took
    from ..table_time import of_analysis
    out["money"]["table_time"] = of_analysis(a, args.spin_seconds)
    if args.out:
        title = (f"Quadrill: final balance of one session, base unit {args.base_unit}, "
                 f"balance {args.balance}, goal {args.goal}, loss limit {args.max_loss}")
        out["files"] = {n: str(p) for n, p in money.write_files(args.out, a, title).items()}
    return a


def run(args):
    amounts = (args.base_unit, args.balance, args.goal, args.max_loss)
    # Before any work: limits whose sessions would run for minutes are
    # refused, and the exact question is asked (skipped where too wide).
    length.check([(args.base_unit, args.goal, args.max_loss)], SESSIONS, args.long,
                 f"{SESSIONS} sessions of the estimate")
    question, skipped = (None, None) if args.no_exact else _question(amounts, args.max_states)
    env = load()
    if args.seed is not None:
        random.seed(args.seed)
    from ..waiting import Waiting
    t0 = time.perf_counter()
    with Waiting(f"Quadrill_Percentage, {SESSIONS} sessions", after=0) as waiting:
        waiting.show()      # the engine reports no progress: a line that it works
        pct = env.Quadrill.Quadrill_Percentage(*amounts, "roulette_lab", True)
    took = time.perf_counter() - t0
    lo, hi = interval(pct)
    out = {"command": "estimate",
           "inputs": {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
                      "max_loss": args.max_loss, "seed": args.seed},
           "estimate": {"percentage": pct, "sessions": SESSIONS, "interval": [lo, hi],
                        "seconds": took},
           "exact": None, "exact_skipped": skipped, "standard_errors": None, "money": None,
           "files": {}}
    a = None
    if question is not None:
        a = _exact_part(out, args, question, pct)
    if args.out and a is None:
        why = "--no-exact skips" if args.no_exact else "was skipped here"
        print(f"nothing written to {args.out}: its files hold the exact distribution of the "
              f"final balance, which {why}", file=sys.stderr)
    live_lines = None
    if args.mode is not None:
        live, took = live_exact.solve(args, args.base_unit)
        out["live"] = live_exact.as_dict(live, took, with_distribution=args.json)
        live_lines = live_exact.lines(live, took)
    if args.json:
        json.dump(out, sys.stdout)
        sys.stdout.write("\n")
        return
    _print(out, a)
    for line in live_lines or ():
        print(line)


def _print(out, a):
    from .. import money
    e, i = out["estimate"], out["inputs"]
    print(f"Quadrill_Percentage({i['base_unit']}, {i['balance']}, {i['goal']}, "
          f"{i['max_loss']}): {e['percentage']} % of {SESSIONS} sessions reach the goal "
          f"({e['seconds'] * 1000:.0f} ms)")
    print(f"  95 % confidence interval: {e['interval'][0]:.2f} % to {e['interval'][1]:.2f} %")
    if out["exact_skipped"]:
        print(f"  exact chance:             skipped: {out['exact_skipped']}")
    if a is None:
        return
    print(f"  exact chance:             {exact_text(out['exact'])}")
    if out["standard_errors"] is not None:
        print(f"  the estimate is {out['standard_errors']:+.2f} standard errors from it")
    print(f"Money at risk in one session (target balance {a.target:.2f}, floor {a.floor:.2f}; "
          f"{out['money']['seconds']:.2f} s for the money at risk):")
    from ..table_time import text
    for line in money.lines(a):
        print(line)
        if line.startswith("  spins:"):
            print(f"  minutes at table:  {text(out['money']['table_time'])}")
    if out["files"]:
        print("  written: " + ", ".join(out["files"].values()))
