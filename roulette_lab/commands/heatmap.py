"""`heatmap`: the exact chance over a grid of any two of base unit, goal and
loss limit, every cell solved exactly, the cells on every core."""

import argparse
import csv
import io
import json
import sys
import time
from pathlib import Path

from ..errors import ToolError
from ..destinations import check_distinct
from ..outputs import write_all
from . import live_exact, options
from .answers import ask, way_round
from .values import base_unit, money_list, not_negative, out_file, positive, whole

# The three amounts a grid can run over: (option of a list, of one value,
# name in the output, label).
AXES = (("base_units", "base_unit", "base_unit", "base unit"),
        ("goals", "goal", "goal", "goal"),
        ("losses", "max_loss", "max_loss", "loss limit"))
DEFAULT_LISTS = {"goals": [5, 10, 20, 30, 50], "losses": [20, 40, 60, 80, 100]}


def axes(args):
    """(rows axis, columns axis): the lists given, in the order of AXES,
    filled up with the default goals and losses."""
    given = [axis for axis in AXES if getattr(args, axis[0]) is not None]
    if len(given) > 2:
        raise ToolError("a heat map runs over two of --base-units, --goals and --losses; "
                        "give the third as one value (--base-unit, --goal, --max-loss)")
    for axis in AXES[1:]:
        if len(given) < 2 and axis not in given:
            given.append(axis)
    given.sort(key=AXES.index)
    return given


def check_axes(args):
    """A heat map runs over two amounts: at most two of the three lists."""
    try:
        axes(args)
    except ToolError as exc:
        raise argparse.ArgumentTypeError(str(exc)) from None


def add_options(p):
    p.description = ("Draw the exact chance of reaching the goal over a grid of any two of "
                     "base unit (--base-units), goal (--goals) and loss limit (--losses) as a "
                     "heat map (SVG and PNG); the third is one value. Without lists: goals by "
                     "loss limits. Every cell is exact; the cells are solved on every core. With "
                     "--mode, the exact chance of that live mode's session instead of the "
                     "simulator's.")
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit, when it is not an axis (default: %(default)s)")
    p.add_argument("--base-units", type=money_list(base_unit), default=None, metavar="A,B,...",
                   help="base units, as an axis")
    p.add_argument("--balance", type=positive, default=100, metavar="AMOUNT",
                   help="starting balance (default: %(default)s)")
    p.add_argument("--goal", type=positive, default=10, metavar="AMOUNT",
                   help="profit target, when it is not an axis (default: %(default)s)")
    p.add_argument("--goals", type=money_list(positive), default=None,
                   metavar="A,B,...", help="goals, as an axis (default: 5,10,20,30,50)")
    p.add_argument("--max-loss", type=not_negative, default=50, metavar="AMOUNT",
                   help="loss limit, when it is not an axis (default: %(default)s)")
    p.add_argument("--losses", type=money_list(not_negative), default=None,
                   metavar="A,B,...", help="loss limits, as an axis (default: 20,40,60,80,100)")
    p.add_argument("--allow-negative-floor", action="store_true",
                   help="accept a loss limit above the balance (a floor below zero, which no "
                        "real table lets a player bet into)")
    p.add_argument("--csv", nargs="?", type=out_file, const=True, default=None,
                   metavar="FILE",
                   help="also write the grid as CSV, one line per cell (default file: "
                        "exact-heatmap.csv in --out)")
    live_exact.mode_options(p, "draw the exact chance of the goal", also=False)
    options.max_states(p)
    p.add_argument("--jobs", type=lambda t: whole(t, 1), default=None, metavar="N",
                   help="cells solved at once: threads for the simulator's cells, worker "
                        "processes for a live mode's (its walk native where the amounts are "
                        "plain ints and floats, else in Python; no more than the available "
                        "memory holds at the exact solve's memory budget each), at "
                        "most one a core this process may use and one a cell (default: that "
                        "many)")
    options.files(p)
    options.check(p, check_axes)
    options.check(p, check_targets)
    options.check(p, check_floors)


def check_floors(args):
    """A loss limit above the balance is refused, as `estimate` refuses it."""
    losses = _values(args, AXES[2]) if AXES[2] in axes(args) else [args.max_loss]
    for loss in losses:
        options.check_limits(argparse.Namespace(
            max_loss=loss, balance=args.balance,
            allow_negative_floor=args.allow_negative_floor))


def playable(args, ra, row, ca, col):
    """Whether `search` would play the cell's unit: the engine's own test,
    a unit above the goal, the balance or the loss limit is not affordable."""
    unit, balance, goal, max_loss = _cell(args, ra, row, ca, col)
    return unit <= goal and unit <= balance and unit <= max_loss


CHARTS = ("exact-heatmap.svg", "exact-heatmap.png")


def csv_target(args):
    return Path(args.out) / "exact-heatmap.csv" if args.csv is True else Path(args.csv)


def check_targets(args):
    """The CSV is none of the charts' files, however its name is spelt."""
    if args.csv:
        check_distinct([(f"--out's {name}", Path(args.out) / name) for name in CHARTS] +
                       [("--csv", csv_target(args))])


def _values(args, axis):
    listed = getattr(args, axis[0])
    return listed if listed is not None else DEFAULT_LISTS[axis[0]]


def _cell(args, row_axis, row, col_axis, col):
    amounts = {"base_unit": args.base_unit, "goal": args.goal, "max_loss": args.max_loss}
    amounts[row_axis[2]] = row
    amounts[col_axis[2]] = col
    return amounts["base_unit"], args.balance, amounts["goal"], amounts["max_loss"]


WHOLE_GRID = "every cell of a heat map is exact: ask for a smaller one"


def work(question):
    """The expected work of a cell's solve, from the solvers' own size
    measures, to rank the cells by: a cell the Python walk solves (by its
    states, each far dearer than a step of the native solver, and holding
    the interpreter's lock) above every native one (by its multiply-adds)."""
    from ..exact import native
    from ..exact.size import walk_estimate
    if question.reached:
        return (0, 0.0)
    if question.native:
        return (1, float(native.size(*question.amounts)["work"]))
    return (2, float(walk_estimate(*question.amounts, question.max_states)))


def _solve_cells(args, cells, meanwhile=None):
    """[ExactChance] of the simulator's play at `cells`: every cell checked
    for size first, then solved on threads, the most work first.
    `meanwhile` (a Meanwhile) is started as the cells start where every
    cell goes to the native solver, which imports nothing while it works
    (the walk may import scipy); else it is left for later."""
    from ..exact import TooWide
    from ..waiting import solve_all
    questions = [ask(cell, args.max_states, WHOLE_GRID) for cell in cells]
    jobs = [lambda tick, q=q: q.chance(tick) for q in questions]
    sizes = [work(q) for q in questions]
    before = sys.getswitchinterval()
    if meanwhile is not None and all(q.reached or q.native for q in questions):
        from concurrent.futures import thread  # noqa: F401  (solve_all's, imported now)
        meanwhile.start()
        # The native solves take the interpreter's lock back now and then to
        # check in: a short switch interval keeps them from waiting long on
        # the import's thread for it.
        sys.setswitchinterval(0.0002)
    try:
        return solve_all(jobs, f"heat map, {len(cells)} cells", workers=args.jobs,
                         sizes=sizes)
    except TooWide as exc:
        raise ToolError(way_round(exc, WHOLE_GRID)) from None
    except ValueError as exc:
        raise ToolError(str(exc)) from None
    finally:
        sys.setswitchinterval(before)


def solve_grid(args, meanwhile=None):
    """(rows axis, row values, columns axis, column values, grid of
    ExactChance): the simulator's play, or with --mode the live mode's.
    `meanwhile`: work for a thread of its own while the simulator's cells
    solve (a live mode's are solved by forked processes: not then)."""
    (ra, ca) = axes(args)
    rows, cols = _values(args, ra), _values(args, ca)
    cells = [_cell(args, ra, r, ca, c) for r in rows for c in cols]
    if args.mode is None:
        found = _solve_cells(args, cells, meanwhile)
    else:
        from . import live_many
        found = live_many.solve(args.mode, args.max_corner, args.max_states, cells,
                                f"heat map of the live mode {args.mode}, {len(cells)} cells",
                                args.jobs)
    grid = [found[k * len(cols):(k + 1) * len(cols)] for k in range(len(rows))]
    return ra, rows, ca, cols, grid


def csv_bytes(ra, rows, ca, cols, grid):
    """One line per cell: both amounts, the chance and its error bound."""
    text = io.StringIO(newline="")
    w = csv.writer(text)
    w.writerow([ra[2], ca[2], "probability", "error_bound", "solver"])
    for r, line in zip(rows, grid):
        for c, found in zip(cols, line):
            w.writerow([r, c, repr(found.probability), repr(found.error_bound), found.solver])
    return text.getvalue().encode()


def _write(files):
    """{path: bytes}, written as one set (the CSV may go elsewhere than the
    chart); {file name: path as text}, a name met twice keyed by its path."""
    write_all(files)
    named = {}
    for path in files:
        named[path.name if path.name not in named else str(path)] = str(path)
    return named


def run(args):
    from ..meanwhile import Meanwhile, importer, said_at_once
    said_at_once("matplotlib", ".charts")   # a missing matplotlib is said before any work
    # The charts' module (matplotlib, a third of a second) is imported while
    # the cells solve where nothing else imports meanwhile; else here, after.
    charts = Meanwhile(importer(".charts"))
    t0 = time.perf_counter()
    ra, rows, ca, cols, grid = solve_grid(args, charts)
    took = time.perf_counter() - t0
    draw = charts.results()[0].heatmap
    fixed = [f"{a[3]} {getattr(args, a[1])}" for a in AXES if a not in (ra, ca)]
    # A live mode's title on two lines: one would pass a narrow grid's width.
    what = "Quadrill: " if args.mode is None else f"Quadrill, live mode \"{args.mode}\":\n"
    title = f"{what}exact chance, {', '.join(fixed)}, balance {args.balance}"
    out = Path(args.out)
    chances = [[f.probability for f in line] for line in grid]
    fits = [[playable(args, ra, r, ca, c) for c in cols] for r in rows]
    files = {out / name: data for name, data in
             draw("exact-heatmap", rows, cols, chances, title, ra[3], ca[3], fits).items()}
    if args.csv:
        files[csv_target(args)] = csv_bytes(ra, rows, ca, cols, grid)
    files = _write(files)
    result = {"command": "heatmap",
              "inputs": {"balance": args.balance, "rows": ra[2], "columns": ca[2],
                         **{a[2]: getattr(args, a[1]) for a in AXES if a not in (ra, ca)},
                         **({} if args.mode is None else {"mode": args.mode,
                                                          "max_corner": args.max_corner})},
              "rows": rows, "columns": cols, "probability": chances, "affordable": fits,
              "error_bound": max((f.error_bound for line in grid for f in line), default=0.0),
              "solvers": sorted({f.solver for line in grid for f in line}),
              "seconds": took, "files": files}
    if args.json:
        json.dump(result, sys.stdout)
        sys.stdout.write("\n")
        return
    solvers = " and ".join(result["solvers"])
    if args.mode is not None:
        print(f"  live mode \"{args.mode}\" (Quadrill_Strategy on the table, corner limit "
              f"{args.max_corner:.2f}):")
    count = len(rows) * len(cols)
    print(f"  exact chance, %, {', '.join(fixed)}, balance {args.balance} ({count}"
          f" cell{'' if count == 1 else 's'}, {solvers} solver, error below "
          f"{max(result['error_bound'], 1e-16):.0e}, {took:.2f} s):")
    head = f"{ra[3]} \\ {ca[3]}"
    print(f"  {head:>22} " + "".join(f"{x!s:>8}" for x in cols))
    for r, line, fit in zip(rows, chances, fits):
        print((f"  {r!s:>22} " + "".join(f"{100 * v:7.2f}{' ' if ok else '*'}"
                                         for v, ok in zip(line, fit))).rstrip())
    if not all(all(line) for line in fits):
        whose = "the simulator's" if args.mode is None else "the live mode's"
        print("  * not affordable: search would not play this unit (above the goal, the "
              f"balance or the loss limit), though {whose} chance is shown")
    print("  written: " + ", ".join(files.values()))
