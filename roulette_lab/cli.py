"""Command line: `python -m roulette_lab [command] [options]`.

Without a command (or with options only) it runs the tour. Every bad option or value ends the run
with one line on standard error and exit status 2; a failure while working
(no built module, a table that refuses a bet) with one line and status 1.
"""

import argparse
import math
import os
import re
import sys
from functools import partial
from pathlib import Path

from .checks import (address, check_axes, check_limits, check_spins, out_file, out_folder,
                     speed)
from .engine import ToolError

MODES = ("Agressive", "Conservative")
# Written files go to a folder of the current one, never into the package.
DEFAULT_OUT = "roulette-lab-files"


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


# The simulated table keeps money in whole cents, exact in a double only below
# 2**53 cents; larger amounts are refused here rather than halfway through a run.
MAX_AMOUNT = 10 ** 13


def money(text):
    """An amount as the host would pass it: "100" stays an int."""
    try:
        value = int(text) if re.fullmatch(r"[+-]?\d+", text.strip()) else float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None
    if isinstance(value, float) and not math.isfinite(value):
        raise argparse.ArgumentTypeError(f"{text!r} is not a finite amount")
    if abs(value) > MAX_AMOUNT:
        raise argparse.ArgumentTypeError(
            f"{text} is above the largest amount the tool handles, {MAX_AMOUNT}")
    return value


def base_unit(text):
    value = money(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"base unit {text} must be above 0")
    if not round(value, 2) > 0:
        raise argparse.ArgumentTypeError(
            f"base unit {text} rounds to {round(value, 2)}: stakes are formed from the unit "
            "rounded to cents, so it must be at least 0.005")
    return value


def chip(text):
    """A chip of the table's rack: a base unit in whole cents, as the
    simulated table keeps its money."""
    from ._hosts.spinwright_table import to_cents
    value = base_unit(text)
    try:
        to_cents(value, "chip")
    except ValueError as exc:
        raise argparse.ArgumentTypeError(str(exc)) from None
    return value


def not_negative(text):
    value = money(text)
    if value < 0:
        raise argparse.ArgumentTypeError(f"{text} is negative: a limit is 0 or more")
    return value


def positive(text):
    value = money(text)
    if not value > 0:
        raise argparse.ArgumentTypeError(f"{text} must be above 0")
    return value


def whole(text, least=0, most=None, why=""):
    try:
        value = int(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a whole number") from None
    if value < least:
        raise argparse.ArgumentTypeError(f"{text} must be at least {least}")
    if most is not None and value > most:
        raise argparse.ArgumentTypeError(f"{text} is above {most}{why}")
    return value


# The longest pause the tool plays: a day (a session pauses for minutes); far
# longer ones overflow the engine's count of the pause's ticks.
MAX_PAUSE_MINS = 24 * 60
# compare keeps every session's row in memory: some hundred megabytes here.
MAX_SESSIONS = 100_000


def mode(text):
    if text not in MODES:
        raise argparse.ArgumentTypeError(
            f"mode {text!r} is neither of the host's exact texts \"Agressive\" (spelt so, "
            "one g) and \"Conservative\"")
    return text


def money_list(kind):
    def parse(text):
        values = [kind(part) for part in text.split(",") if part.strip()]
        if not values:
            raise argparse.ArgumentTypeError("the list is empty")
        return values
    return parse


def _limits(p, goal=10, max_loss=50):
    p.add_argument("--balance", type=positive, default=100, metavar="AMOUNT",
                   help="starting balance (default: %(default)s)")
    p.add_argument("--goal", type=positive, default=goal, metavar="AMOUNT",
                   help="profit target: the session ends at the target balance, balance + goal "
                        "(default: %(default)s)")
    p.add_argument("--max-loss", type=not_negative, default=max_loss, metavar="AMOUNT",
                   help="loss limit: no stake may take the balance below the floor, "
                        "balance - max-loss (default: %(default)s)")
    p.add_argument("--allow-negative-floor", action="store_true",
                   help="accept a loss limit above the balance (a floor below zero, which no "
                        "real table lets a player bet into)")
    _check(p, check_limits)


def _check(p, check):
    """Adds a check of the parsed options together, run before the command."""
    p.set_defaults(checks=(p.get_default("checks") or ()) + (check,))


def _max_states(p):
    p.add_argument("--max-states", type=lambda t: whole(t, 1), default=2_000_000, metavar="N",
                   help="for the odd base units the Python walk solves (0.005, say): give "
                        "up beyond this many states (about 0.5 kB each; default: %(default)s)")


def _seed(p, default=None):
    p.add_argument("--seed", type=int, default=default,
                   help="seed of the random generator, for a repeatable run "
                        f"(default: {'unseeded' if default is None else default})")


def _out(p):
    p.add_argument("--out", type=out_folder, default=DEFAULT_OUT, metavar="FOLDER",
                   help="folder for the files written, made if missing; checked before any "
                        "work, and every file is written whole or not at all "
                        "(default: %(default)s, in the current folder)")


def program_name():
    """`roulette-lab` as a console script, `python -m roulette_lab` otherwise."""
    name = Path(sys.argv[0]).name if sys.argv and sys.argv[0] else ""
    return name if name.startswith("roulette-lab") else "python -m roulette_lab"


def _table(p):
    """The options of the simulated table and the session both `play` and `compare` set."""
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit (default: %(default)s)")
    _limits(p)
    p.add_argument("--pause", type=whole, default=0, metavar="LOSSES",
                   help="pause after every this many lost spins of a progression; 0: never "
                        "(default: %(default)s)")
    p.add_argument("--pause-mins", type=lambda t: whole(t, 1, MAX_PAUSE_MINS, " (a day)"),
                   default=1, metavar="MINUTES",
                   help=f"length of one pause, up to {MAX_PAUSE_MINS} (default: %(default)s)")
    p.add_argument("--chips", type=money_list(chip), default=None, metavar="A,B,...",
                   help="the table's chip rack (default: the simulated table's)")
    p.add_argument("--max-corner", type=positive, default=1000, metavar="AMOUNT",
                   help="the table's largest stake on one corner (default: %(default)s)")


def build_parser():
    parser = Parser(prog=program_name(), description=(
        "The Quadrill strategy on your own inputs, against the simulated table. "
        "Without a command: a short tour of every command."))
    sub = parser.add_subparsers(dest="command", metavar="command")
    for add in (_estimate, _search, _play, _compare, _heatmap, _tour):
        add(sub)
    return parser


def _files(p):
    """`--out` and `--json`, which every command that writes files takes."""
    _out(p)
    _json(p)


def _json(p):
    p.add_argument("--json", action="store_true",
                   help="print one JSON object on standard output instead of the text "
                        "(schema: docs/json.md)")


def _answers(p, skip_help):
    """What `estimate` and `search` both take: the limits, the seed of the
    estimate, and the exact chance's options."""
    _limits(p)
    _seed(p)
    p.add_argument("--no-exact", action="store_true", help=skip_help)
    _max_states(p)
    _json(p)


def _estimate(sub):
    p = sub.add_parser("estimate", help="10000-session estimate, its 95%% interval, the exact "
                       "chance and the money at risk",
                       description="Estimate the chance of reaching the goal with "
                       "Quadrill_Percentage (10000 simulated sessions), show its 95 % "
                       "confidence interval and, beside it, the exact chance and the money at "
                       "risk: how sessions end, what they net, wager and last.")
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit (default: %(default)s)")
    _answers(p, "skip the exact chance and the money at risk")
    p.add_argument("--out", type=out_folder, default=None, metavar="FOLDER",
                   help="also write every final balance with its chance (final-balance.csv) "
                        "and its chart there, made if missing; checked before any work")


def _search(sub):
    p = sub.add_parser("search", help="best base unit over a table's chips",
                       description="The best base unit over the simulated table's own chip "
                       "rack (or --chips), ranked by the exact chance, beside "
                       "Quadrill_Optimal_Base_Unit's pick and every chip's estimate.")
    p.add_argument("--chips", type=money_list(chip), default=None, metavar="A,B,...",
                   help="chip values of the table (default: the simulated table's rack)")
    _answers(p, "skip the exact chances (then the estimates rank the chips)")


def _play(sub):
    p = sub.add_parser("play", help="one live session on the simulated table, with files",
                       description="Play one Quadrill_Strategy session on the simulated table "
                       "(seeded wheel or a recorded one, accelerated clock) and write its "
                       "chart, records and report e-mail.")
    p.add_argument("--mode", type=mode, default="Agressive",
                   help='betting mode, the host\'s exact text: "Agressive" or "Conservative" '
                        "(default: %(default)s)")
    _table(p)
    _seed(p, default=1)
    p.add_argument("--spins", default=None, metavar="FILE",
                   help="replay a recorded wheel: one number 0-36 a line, or a column of a CSV "
                        "file; the session ends when the recording runs out")
    p.add_argument("--spins-column", default=None, metavar="NAME|N",
                   help="the CSV column of the numbers, by header name or 1-based position "
                        '(default: a column named "number", or the only one)')
    p.add_argument("--speed", type=speed, default=1000.0,
                   help="simulated seconds per real second; 0 waits not at all "
                        "(default: %(default)s)")
    p.add_argument("--to", type=address, default="player@example.invalid", metavar="ADDRESS",
                   help="address of the report e-mail, which is only written "
                        "(default: %(default)s)")
    _files(p)
    _check(p, check_spins)


def _compare(sub):
    p = sub.add_parser("compare", help="many seeded sessions of both live modes, side by side",
                       description="Play N seeded Quadrill_Strategy sessions of each live mode "
                       "(\"Agressive\" and \"Conservative\", the same seeds for both) on the "
                       "simulated table, on all cores; write one CSV row per session, a "
                       "summary and a chart of both modes' final balances.")
    p.add_argument("--sessions", type=lambda t: whole(t, 1, MAX_SESSIONS,
                                                      ", the most the tool keeps in memory"),
                   default=1000, metavar="N",
                   help=f"sessions of each mode, up to {MAX_SESSIONS} (default: %(default)s)")
    _table(p)
    _seed(p, default=1)
    p.add_argument("--jobs", type=lambda t: whole(t, 1), default=None, metavar="N",
                   help="worker processes (default: every core)")
    _files(p)


def _heatmap(sub):
    p = sub.add_parser("heatmap", help="exact chance over a grid of two of base unit, goal and "
                       "loss limit",
                       description="Draw the exact chance of reaching the goal over a grid of "
                       "any two of base unit (--base-units), goal (--goals) and loss limit "
                       "(--losses) as a heat map (SVG and PNG); the third is one value. "
                       "Without lists: goals by loss limits. Every cell is exact; the cells "
                       "are solved on every core.")
    p.add_argument("--base-unit", type=base_unit, default=1, metavar="AMOUNT",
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
    p.add_argument("--csv", nargs="?", type=out_file, const=True, default=None,
                   metavar="FILE",
                   help="also write the grid as CSV, one line per cell (default file: "
                        "exact-heatmap.csv in --out)")
    _max_states(p)
    _files(p)
    _check(p, check_axes)


def _tour(sub):
    p = sub.add_parser("tour", help="the default: every command once, with files",
                       description="The stake ladder, an estimate, a search, a session of each "
                       "mode with its files, a heat map and the installer's registration.")
    _seed(p, default=1)
    _out(p)


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    if not argv or (argv[0].startswith("-") and argv[0] not in ("-h", "--help")):
        argv = ["tour"] + argv      # `make run ARGS="--seed 5"`: the tour's options
    parser = build_parser()
    args = parser.parse_args(argv)
    for check in getattr(args, "checks", ()):
        try:
            check(args)
        except argparse.ArgumentTypeError as exc:
            parser.exit(2, f"{parser.prog} {args.command}: error: {exc}\n")
    if args.command == "tour":
        from .tour import tour
        run = partial(tour, parser=build_parser())
    else:
        from . import commands
        run = getattr(commands, args.command)
    try:
        run(args)
    except BrokenPipeError:
        # The reader of standard output has gone (`| head`): nothing to say,
        # and nothing more may be written there, not even at exit.
        os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
        return 1
    except (ToolError, OSError) as exc:
        print(f"roulette_lab: {exc}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        print("roulette_lab: interrupted", file=sys.stderr)
        return 130
    except Exception as exc:
        # A fault of the tool itself: still one line, unless asked for the traceback.
        if os.environ.get("ROULETTE_LAB_TRACEBACK"):
            raise
        print(f"roulette_lab: internal error, {type(exc).__name__}: {exc} "
              "(ROULETTE_LAB_TRACEBACK=1 shows where)", file=sys.stderr)
        return 1
    return 0
