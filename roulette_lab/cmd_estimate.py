"""`estimate`: Quadrill_Percentage with its 95 % interval, beside the exact
chance and the money at risk of one session."""

import json
import math
import random
import sys
import time

from .engine import ToolError, load

SESSIONS = 10000
NO_EXACT = "--no-exact skips the exact chance"


def interval(percentage, n=SESSIONS, z=1.959964):
    """Wilson's 95 % interval of a share of n sessions, in percent."""
    p = percentage / 100
    centre = (p + z * z / (2 * n)) / (1 + z * z / n)
    half = z * math.sqrt(p * (1 - p) / n + z * z / (4 * n * n)) / (1 + z * z / n)
    return 100 * max(0.0, centre - half), 100 * min(1.0, centre + half)


def refuse_too_wide(amounts, max_states, skip=NO_EXACT):
    """ToolError at once for limits whose exact solve does not fit."""
    from .exact import TooWide, check_size
    try:
        check_size(*amounts, max_states)
    except TooWide as exc:
        raise ToolError(f"{exc}; {skip}") from None


def exact_dict(found, took):
    return {"probability": found.probability, "percentage": found.percentage,
            "error_bound": found.error_bound, "solver": found.solver, "states": found.states,
            "seconds": took}


def exact_text(e):
    what = "progression starts" if e["solver"] == "native" else "states walked"
    return (f"{e['percentage']:.4f} % (error below {max(e['error_bound'], 1e-16):.0e}; "
            f"{e['solver']} solver, {e['states']} {what}, {e['seconds']:.2f} s)")


def _solve(args, amounts):
    from .exact import TooWide, analyse
    from .waiting import Waiting
    t0 = time.perf_counter()
    try:
        with Waiting("exact chance and money at risk") as waiting:
            a = analyse(*amounts, max_states=args.max_states, progress=waiting)
    except TooWide as exc:
        raise ToolError(f"{exc}; {NO_EXACT}") from None
    return a, time.perf_counter() - t0


def estimate(args):
    from . import money
    amounts = (args.base_unit, args.balance, args.goal, args.max_loss)
    if not args.no_exact:
        refuse_too_wide(amounts, args.max_states)
    env = load()
    if args.seed is not None:
        random.seed(args.seed)
    from .waiting import Waiting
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
           "exact": None, "standard_errors": None, "money": None, "files": []}
    if not args.no_exact:
        a, took = _solve(args, amounts)
        out["exact"] = exact_dict(a, took)
        if 0 < a.probability < 1:
            se = 100 * math.sqrt(a.probability * (1 - a.probability) / SESSIONS)
            out["standard_errors"] = (pct - a.percentage) / se
        out["money"] = money.as_dict(a, with_distribution=args.json)
        if args.out:
            title = (f"Quadrill: final balance of one session, base unit {args.base_unit}, "
                     f"balance {args.balance}, goal {args.goal}, loss limit {args.max_loss}")
            out["files"] = [str(p) for p in money.write_files(args.out, a, title)]
    if args.json:
        json.dump(out, sys.stdout)
        sys.stdout.write("\n")
        return
    _print(out, a if out["exact"] else None)


def _print(out, a):
    from . import money
    e, i = out["estimate"], out["inputs"]
    print(f"Quadrill_Percentage({i['base_unit']}, {i['balance']}, {i['goal']}, "
          f"{i['max_loss']}): {e['percentage']} % of {SESSIONS} sessions reach the goal "
          f"({e['seconds'] * 1000:.0f} ms)")
    print(f"  95 % confidence interval: {e['interval'][0]:.2f} % to {e['interval'][1]:.2f} %")
    if a is None:
        return
    print(f"  exact chance:             {exact_text(out['exact'])}")
    if out["standard_errors"] is not None:
        print(f"  the estimate is {out['standard_errors']:+.2f} standard errors from it")
    print(f"Money at risk in one session (target balance {a.target}, floor {a.floor}):")
    for line in money.lines(a):
        print(line)
    if out["files"]:
        print("  written: " + ", ".join(out["files"]))
