"""`systems`: Quadrill beside the classic systems on an even chance (flat
betting, Martingale, bold play), every figure exact, at the same balance,
goal, loss limit and table; one chart of their final balances.

Quadrill's row is the simulator's play (exact.analyse, no table limit);
the live modes' rows appear once roulette_lab.exact.live answers them (the
hook below)."""

import json
import sys
import time

from ..errors import ToolError
from ..outcome import limits as session_limits
from ..outcome import money_text
from . import options
from ..table_time import SPIN_SECONDS
from .values import base_unit, positive

END_COLUMNS = (("goal_reached", "goal"), ("floor_reached", "floor reached"),
               ("next_stake_crosses_floor", "next stake crosses floor"),
               ("table_limit", "table limit"))
LIVE_MODES = ("Agressive", "Conservative")


def add_options(p):
    p.description = ("Quadrill beside classic systems on an even chance (18/37 to win, paid "
                     "1:1), each answered exactly at the same balance, goal, loss limit and "
                     "table: flat betting (the base unit every spin), Martingale (the unit "
                     "doubled after each loss, back to the unit after a win) and bold play "
                     "(the stake that reaches the target with one win, or all the floor "
                     "leaves, whichever is less). Each ends at the target, when its next stake "
                     "would take the balance below the floor, or when its next stake is above "
                     "the table's limit. Writes one chart of their final balances and their "
                     "figures as CSV.")
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit: Quadrill's unit and the systems' stake "
                        "(default: %(default)s)")
    options.limits(p)
    p.add_argument("--max-corner", type=positive, default=1000, metavar="AMOUNT",
                   help="the table's largest stake on one corner, for the live modes "
                        "(default: %(default)s)")
    p.add_argument("--max-stake", type=positive, default=None, metavar="AMOUNT",
                   help="the table's largest stake on one even chance: a system's stake "
                        "above it is not placed and its session ends (default: the corner "
                        "limit, --max-corner)")
    options.max_states(p)
    from ..table_time import option as spin_seconds
    spin_seconds(p)
    options.files(p)


def _minutes(found, spin_seconds):
    """The minutes at the table: the spins' spread where the answer has one
    (Quadrill's analysis), else the expected minutes alone."""
    from .. import table_time
    if hasattr(found, "spins_quantiles"):
        return table_time.of_analysis(found, spin_seconds)
    return table_time.of_spins(found.expected_spins, None, spin_seconds,
                               "the spread of the spins is not solved for this play")


def _row(key, label, kind, found, took, solver=None, spin_seconds=SPIN_SECONDS):
    """One play's figures as the table, the chart and --json show them."""
    ends = {k: found.end_chances.get(k) for k, _ in END_COLUMNS}
    if kind == "live":      # the live modes' table limit is the table's corner limit
        ends["table_limit"] = found.end_chances.get("corner_limit")
    return {"key": key, "label": label, "kind": kind, "probability": found.probability,
            "percentage": 100 * found.probability, "end_chances": ends,
            "expected_net": found.expected_net, "expected_wagered": found.expected_wagered,
            "edge": found.edge, "expected_spins": found.expected_spins,
            "table_time": _minutes(found, spin_seconds),
            "ending_balances": len(found.distribution),
            "distribution": [[b, p] for b, p in found.distribution],
            "solver": solver, "seconds": took, "not_answered": None}


def _quadrill(args):
    from .. import exact
    t0 = time.perf_counter()
    try:
        found = exact.analyse(args.base_unit, args.balance, args.goal, args.max_loss,
                              max_states=args.max_states)
    except exact.TooWide as exc:
        return {"key": "quadrill", "label": "Quadrill (the simulator's play)",
                "kind": "quadrill", "not_answered": str(exc)}
    row = _row("quadrill", "Quadrill (the simulator's play)", "quadrill", found,
               time.perf_counter() - t0, found.solver, args.spin_seconds)
    row["end_chances"]["table_limit"] = None        # the simulator's play has no table limit
    return row


# --- The live modes, exactly ---------------------------------------------------------------
# exact.analyse(..., mode=MODE, max_corner=AMOUNT) answers "Agressive" and "Conservative"
# exactly, with what it returns for the simulator's play (probability, distribution,
# end_chances, expected_net, expected_wagered, edge, expected_spins, solver).


def live_answer():
    """The live modes' exact answer (the exact package's, looked up at the call)."""
    from .. import exact
    return exact.analyse


def _live(args):
    answer = live_answer()
    if answer is None:
        return []
    rows = []
    for mode in LIVE_MODES:
        t0 = time.perf_counter()
        try:
            found = answer(args.base_unit, args.balance, args.goal, args.max_loss, mode=mode,
                           max_corner=args.max_corner)
        except ValueError as exc:
            rows.append({"key": mode, "label": f"Quadrill, {mode}", "kind": "live",
                         "not_answered": str(exc)})
            continue
        rows.append(_row(mode, f"Quadrill, {mode}", "live", found, time.perf_counter() - t0,
                         getattr(found, "solver", None), args.spin_seconds))
    return rows
# --- end of the hook ----------------------------------------------------------------------


def _systems(args, max_stake):
    from ..exact.systems import NAMES, SYSTEMS, analyse_system
    unit = money_text(round(args.base_unit, 2))
    labels = {"flat_betting": f"flat betting, {unit} a spin",
              "martingale": f"Martingale from {unit}", "bold_play": "bold play"}
    rows = []
    for key in SYSTEMS:
        t0 = time.perf_counter()
        found = analyse_system(key, args.base_unit, args.balance, args.goal, args.max_loss,
                               max_stake)
        rows.append(_row(key, labels.get(key, NAMES[key]), "system", found,
                         time.perf_counter() - t0, "chain", args.spin_seconds))
    return rows


def run(args):
    from .. import charts  # noqa: F401  (a missing matplotlib is said before any work)
    max_stake = args.max_corner if args.max_stake is None else args.max_stake
    t0 = time.perf_counter()
    rows = [_quadrill(args)] + _live(args) + _systems(args, max_stake)
    took = time.perf_counter() - t0
    target, floor = session_limits(vars(args))
    inputs = {"base_unit": args.base_unit, "balance": args.balance, "goal": args.goal,
              "max_loss": args.max_loss, "max_stake": max_stake,
              "max_corner": args.max_corner}
    paths = _files(args, rows)
    if args.json:
        json.dump({"command": "systems", "inputs": inputs, "target": target, "floor": floor,
                   "live_modes_offered": live_answer() is not None, "seconds": took,
                   "plays": rows, "files": {n: str(p) for n, p in paths.items()}},
                  sys.stdout)
        sys.stdout.write("\n")
        return
    _print(args, rows, target, floor, max_stake, took, paths)


def _files(args, rows):
    from ..charts import systems_chart
    from ..outputs import write_files
    from ..records import csv_bytes
    answered = [r for r in rows if r["not_answered"] is None]
    if not answered:
        raise ToolError("no play could be answered exactly; nothing was written")
    kinds = [k for k, _ in END_COLUMNS]
    files = {"systems.csv": csv_bytes(
        ("play", "probability", "expected_net", "expected_wagered", "edge", "expected_spins",
         *kinds),
        ([r["label"], repr(r["probability"]), repr(r["expected_net"]),
          repr(r["expected_wagered"]), repr(r["edge"]), repr(r["expected_spins"]),
          *("" if r["end_chances"][k] is None else repr(r["end_chances"][k]) for k in kinds)]
         for r in answered)),
        "systems-final-balances.csv": csv_bytes(
            ("play", "final_balance", "chance"),
            ([r["label"], b, repr(p)] for r in answered for b, p in r["distribution"]))}
    settings = {k: getattr(args, k) for k in ("base_unit", "balance", "goal", "max_loss")}
    files.update(systems_chart({r["label"]: r["distribution"] for r in answered}, settings))
    return write_files(args.out, files)


def _minutes_text(t):
    """Expected minutes, with the median and 90th percentile where known."""
    if t["median_minutes"] is None:
        return f"{t['expected_minutes']:.1f}"
    return (f"{t['expected_minutes']:.1f} (med {t['median_minutes']:.1f}, "
            f"p90 {t['p90_minutes']:.1f})")


def _chance(x):
    return "-" if x is None else f"{100 * x:.2f} %"


def _print(args, rows, target, floor, max_stake, took, paths):
    print(f"Quadrill beside classic systems on an even chance, exactly: base unit "
          f"{args.base_unit}, balance {args.balance}, goal {args.goal} (target balance "
          f"{money_text(target)}), loss limit {args.max_loss} (floor {money_text(floor)}); "
          f"even-chance stakes up to {money_text(round(max_stake, 2))}, the table's limit")
    width = max(len(r["label"]) for r in rows)
    heads = [h for _, h in END_COLUMNS]
    print(f"  {'play':<{width}}  {heads[0]:>8}  {'expected net':>12}  {'wagered':>12}  "
          f"{'spins':>10}  {'minutes':>25}  "
          + "  ".join(f"{h:>{max(8, len(h))}}" for h in heads[1:]))
    for r in rows:
        if r["not_answered"] is not None:
            print(f"  {r['label']:<{width}}  not answered: {r['not_answered']}")
            continue
        ends = r["end_chances"]
        print(f"  {r['label']:<{width}}  {_chance(r['probability']):>8}  "
              f"{r['expected_net']:>+12.2f}  {r['expected_wagered']:>12.2f}  "
              f"{r['expected_spins']:>10.1f}  {_minutes_text(r['table_time']):>25}  " +
              "  ".join(f"{_chance(ends[k]):>{max(8, len(h))}}" for k, h in END_COLUMNS[1:]))
    print("  every figure exact, per session; the systems' net is -1/37 of what they "
          "wager; Quadrill's row is the simulator's play, which no table limit stops" +
          ("" if live_answer() is not None else "; the live modes are not answered exactly "
           "yet"))
    spread = next((r["table_time"]["spread"] for r in rows if r["not_answered"] is None
                   and r["table_time"]["median_minutes"] is not None), None)
    print(f"  minutes at the table at {args.spin_seconds:g} s a spin (--spin-seconds): "
          "expected, with the median and 90th percentile where the spread of the spins is "
          f"known{'' if spread is None else f' ({spread})'}; the systems' spread is not "
          "solved")
    print(f"  {took:.2f} s; files in {next(iter(paths.values())).parent}: "
          + ", ".join(sorted(paths)))
