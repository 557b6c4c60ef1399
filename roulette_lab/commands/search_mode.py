"""`search --mode`: the chips of the rack ranked by a live mode's exact
chance (exact.live_chance), the chips the engine would not estimate marked
as `search` marks them. The engine's pick ranks the simulator's play, not
a live mode, so it is not asked here."""

import json
import math
import sys

from . import live_many
from .rack import affordable, pick

RANKED_BY = "exact chance of the live mode"


def _row(chip, fits, found):
    row = {"base_unit": chip, "affordable": fits, "estimate": None, "interval": None,
           "exact": None, "error_bound": None, "solver": None, "states": None}
    if found is not None:
        row.update(exact=found.percentage, error_bound=found.error_bound, solver=found.solver,
                   states=found.states)
    return row


def answer(args, chips):
    """The JSON object of the search for `args.mode` over `chips`."""
    fit = [c for c in chips if affordable(c, args)]
    found = live_many.solve(args.mode, args.max_corner, args.max_states,
                            [(c, args.balance, args.goal, args.max_loss) for c in fit],
                            f"exact chances of the live mode {args.mode}, {len(fit)} chips")
    by_chip = dict(zip(fit, found))
    rows = [_row(c, c in by_chip, by_chip.get(c)) for c in chips]
    best = pick(rows, "exact")
    return {"command": "search", "mode": args.mode,
            "inputs": {"balance": args.balance, "goal": args.goal, "max_loss": args.max_loss,
                       "chips": chips, "seed": None, "mode": args.mode,
                       "max_corner": args.max_corner},
            "chips": rows, "ranked_by": RANKED_BY,
            "best": None if best is None else {"base_unit": best["base_unit"],
                                               "exact": best["exact"], "estimate": None},
            "engine": None, "why": None}


def run(args, chips):
    args.seed_drawn = None      # nothing random is drawn: no seed to repeat
    out = answer(args, chips)
    if args.json:
        json.dump(out, sys.stdout)
        sys.stdout.write("\n")
        return
    _print(out)


def _print(out):
    mode, corner = out["mode"], out["inputs"]["max_corner"]
    corner = "none" if math.isinf(corner) else f"{corner:.2f}"
    print(f"  live mode \"{mode}\" (Quadrill_Strategy on the table, corner limit {corner}):")
    print(f"  {'chip':>8}  {'exact chance':>12}  {'error below':>11}  states walked")
    for r in out["chips"]:
        if not r["affordable"]:
            print(f"  {r['base_unit']!s:>8}  {'0.0 %':>12}  not affordable: above the goal, "
                  "the balance or the loss limit")
            continue
        print(f"  {r['base_unit']!s:>8}  {r['exact']:>10.4f} %  "
              f"{max(r['error_bound'], 1e-16):>11.0e}  {r['states']}")
    best = out["best"]
    if best is None:
        print(f"  best base unit for \"{mode}\": none: no affordable chip can reach the goal "
              "at these limits")
    else:
        print(f"  best base unit for \"{mode}\": {best['base_unit']}, exact chance "
              f"{best['exact']:.4f} % (ranked by the live mode's exact chance: the same "
              "answer on every run)")
    print("  the engine's pick (Quadrill_Optimal_Base_Unit) ranks the simulator's play, not "
          "a live mode: leave out --mode for it")
