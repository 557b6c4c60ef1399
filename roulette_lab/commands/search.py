"""`search`: the best base unit over a table's chips, ranked by the exact
chance wherever it is computed, beside the engine's own answer
(Quadrill_Optimal_Base_Unit, which ranks 10000-session estimates)."""

import argparse
import contextlib
import json
import math
import random
import sys

from ..errors import ToolError
from ..extensions import load
from . import length, live_exact
from .answers import SESSIONS, ask, interval, way_round
from .options import answer_options, check
from .rack import affordable, pick
from .values import chip as chip_value, money_list


def add_options(p):
    p.description = ("The best base unit over the simulated table's own chip rack (or "
                     "--chips), ranked by the exact chance, beside "
                     "Quadrill_Optimal_Base_Unit's pick and every chip's estimate; with "
                     "--mode, the chips ranked by that live mode's exact chance instead (the "
                     "engine's pick and the estimates, which play the simulator's game, "
                     "are then left out).")
    p.add_argument("--chips", type=money_list(chip_value), default=None, metavar="A,B,...",
                   help="chip values of the table, each in whole cents as the table keeps "
                        "its money (a chip between whole cents, such as 0.125, is refused "
                        "here, though exact_chance answers such a base unit; estimate "
                        "--base-unit takes one) (default: the simulated table's rack)")
    answer_options(p, "skip the exact chances (then the estimates rank the chips)")
    live_exact.mode_options(p, "rank the chips by the exact chance of the goal", also=False)
    check(p, check_mode)


def check_mode(args):
    if args.mode is not None and args.no_exact:
        raise argparse.ArgumentTypeError(
            "--mode ranks the chips by the live mode's exact chance, which --no-exact skips: "
            "give one of them")
    # The seed's own check may have drawn one already; only a typed one is refused.
    typed = not args.seed_drawn if hasattr(args, "seed_drawn") else args.seed is not None
    if args.mode is not None and typed:
        raise argparse.ArgumentTypeError(
            "--seed: --mode ranks the chips by exact chances alone and draws nothing, so no "
            "seed applies (leave it out)")


def _engine(env, args, chips):
    """Quadrill_Optimal_Base_Unit's pick and percentage, and every estimate it made."""
    Q, sw = env.Quadrill, env.Spinwright
    if args.seed is not None:
        random.seed(args.seed)
    estimates = {}
    real = Q.Quadrill_Percentage

    def recording(base_unit, *rest):
        # The search looks the estimate up by name, so this sees each call.
        result = real(base_unit, *rest)
        estimates[base_unit] = result
        return result

    sw.reset()
    sw.use_table(env.table.Table(seed=args.seed, chips=chips))
    Q.Quadrill_Percentage = recording
    # With --json standard output holds the one JSON object: the engine's
    # wait line goes to standard error then.
    quiet = contextlib.redirect_stdout(sys.stderr) if args.json else contextlib.nullcontext()
    from ..waiting import Waiting
    try:
        with quiet, Waiting(f"Quadrill_Optimal_Base_Unit, {len(chips)} chips"):
            best, pct = Q.Quadrill_Optimal_Base_Unit("Demo Casino", "Demo Table", "USD",
                                                     args.balance, args.goal, args.max_loss,
                                                     "roulette_lab")
    finally:
        Q.Quadrill_Percentage = real
        sw.reset()
    return best, pct, estimates


def _exact_all(questions):
    """{chip: ExactChance} of the questions asked, [(chip, question)]."""
    from ..exact import TooWide
    from ..waiting import solve_all
    jobs = [lambda tick, q=q: q.chance(tick) for _, q in questions]
    try:
        return dict(zip((c for c, _ in questions), solve_all(jobs, "exact chances")))
    except TooWide as exc:
        raise ToolError(way_round(exc)) from None


def _rows(args, chips, estimates, exact):
    rows = []
    for chip in chips:
        row = {"base_unit": chip, "affordable": affordable(chip, args), "estimate": None,
               "interval": None, "exact": None, "error_bound": None, "solver": None}
        if chip in estimates:
            row["estimate"] = estimates[chip]
            row["interval"] = list(interval(estimates[chip]))
        if chip in exact:
            f = exact[chip]
            row.update(exact=f.percentage, error_bound=f.error_bound, solver=f.solver)
        rows.append(row)
    return rows


def _why(best, engine_row, engine):
    """Why the engine's pick is or is not the exact best."""
    if engine_row is None:
        return None
    if best is not None and engine_row["base_unit"] == best["base_unit"]:
        return "the engine's pick is the same chip"
    if best is None or not engine_row["affordable"] or not engine["percentage"]:
        return ("the engine names its first chip when no estimate is above 0; that chip "
                "cannot reach the goal here")
    gap = engine["percentage"] - best["estimate"]
    noise = 100 * math.hypot(*(math.sqrt(r["exact"] / 100 * (1 - r["exact"] / 100) / SESSIONS)
                               for r in (best, engine_row)))
    return (f"they differ: the engine ranks estimates of {SESSIONS} random sessions, and its "
            f"estimate for {engine_row['base_unit']} came out {gap:.2f} points above that for "
            f"{best['base_unit']}, while the exact chances are {engine_row['exact']:.4f} % and "
            f"{best['exact']:.4f} %; the estimates' difference has a standard error of "
            f"{noise:.2f} points, so the engine's pick changes from run to run and the exact "
            "ranking does not")


def run(args):
    chips = list(args.chips) if args.chips else None
    env = load()
    chips = chips or list(env.table.DEFAULT_CHIPS)
    if args.mode is not None:
        from . import search_mode
        return search_mode.run(args, chips)
    fit = [c for c in chips if affordable(c, args)]
    length.check([(c, args.goal, args.max_loss) for c in fit], SESSIONS, args.long,
                 "estimates of the chips")
    questions = [] if args.no_exact else [
        (c, ask((c, args.balance, args.goal, args.max_loss), args.max_states)) for c in fit]
    engine_best, engine_pct, estimates = _engine(env, args, chips)
    exact = {} if args.no_exact else _exact_all(questions)
    rows = _rows(args, chips, estimates, exact)
    by = "exact" if not args.no_exact else "estimate"
    best = pick(rows, by)
    engine_row = next((r for r in rows if r["base_unit"] == engine_best), None)
    engine = {"base_unit": engine_best, "percentage": engine_pct,
              "interval": list(interval(engine_pct))}
    out = {"command": "search",
           "inputs": {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                      "chips": chips, "seed": args.seed},
           "chips": rows, "ranked_by": "exact chance" if by == "exact" else "estimate",
           "best": None if best is None else {"base_unit": best["base_unit"],
                                              "exact": best["exact"],
                                              "estimate": best["estimate"]},
           "engine": engine,
           "why": _why(best, engine_row, engine) if by == "exact" else None}
    if args.json:
        json.dump(out, sys.stdout)
        sys.stdout.write("\n")
        return
    _print(out)


def _print(out):
    print(f"  {'chip':>8}  {'estimate':>9}  {'95 % interval':>17}  exact chance")
    for r in out["chips"]:
        if not r["affordable"]:
            print(f"  {r['base_unit']!s:>8}  {'0.0 %':>9}  not affordable: above the goal, "
                  "the balance or the loss limit")
            continue
        lo, hi = r["interval"]
        exact = "skipped" if r["exact"] is None else f"{r['exact']:.4f} %"
        print(f"  {r['base_unit']!s:>8}  {r['estimate']:>7} %  {lo:6.2f} % - {hi:6.2f} %  {exact}")
    best, engine = out["best"], out["engine"]
    lo, hi = engine["interval"]
    if best is None:
        print("  best base unit: none: no affordable chip can reach the goal at these limits")
    elif out["ranked_by"] == "exact chance":
        print(f"  best base unit: {best['base_unit']}, exact chance {best['exact']:.4f} % "
              "(ranked by the exact chance: the same answer on every run)")
    else:
        print(f"  best base unit: {best['base_unit']} with {best['estimate']} % (ranked by the "
              f"{SESSIONS}-session estimate: the exact chance was skipped, so the pick can "
              "change from run to run)")
    print(f"  the engine's pick (Quadrill_Optimal_Base_Unit): {engine['base_unit']} with "
          f"{engine['percentage']} % (95 % interval {lo:.2f} % - {hi:.2f} %)")
    if out["why"]:
        print(f"  {out['why']}")
