"""The parser of the command line and the options several commands share;
each command's own options are in its module."""

import argparse
import sys
from pathlib import Path

from .values import (DefaultText, base_unit, chip, money_list, not_negative, out_folder,
                     positive, whole)

# Written files go to a folder of the current one, never into the package.
DEFAULT_OUT = DefaultText("roulette-lab-files")


class Parser(argparse.ArgumentParser):
    def error(self, message):
        self.exit(2, f"{self.prog}: error: {message} (see {self.prog} --help)\n")


def program_name():
    """`roulette-lab` as a console script, `python -m roulette_lab` otherwise."""
    name = Path(sys.argv[0]).name if sys.argv and sys.argv[0] else ""
    return name if name.startswith("roulette-lab") else "python -m roulette_lab"


def check(p, test):
    """Adds a check of the parsed options together, run before the command."""
    p.set_defaults(checks=(p.get_default("checks") or ()) + (test,))


def limits(p, goal=10, max_loss=50):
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
    check(p, check_limits)


def check_limits(args):
    if args.max_loss > args.balance and not args.allow_negative_floor:
        raise argparse.ArgumentTypeError(
            f"loss limit {args.max_loss} is above the balance {args.balance}: the floor "
            f"would be {round(args.balance, 2) - round(args.max_loss, 2):.2f}, below zero "
            "(--allow-negative-floor accepts it)")


def max_states(p):
    p.add_argument("--max-states", type=lambda t: whole(t, 1), default=2_000_000, metavar="N",
                   help="for the odd base units the Python walk solves (0.005, say): give "
                        "up beyond this many states (about 0.8 kB each, within the memory "
                        "budget; default: %(default)s)")


def seed(p, json=True):
    """--seed: every command is unseeded by default; the seed it draws is
    said after its answer (and in its JSON, for a command with `json`) so
    that --seed repeats the run."""
    where = "on the last line and in --json" if json else "on the last line"
    p.add_argument("--seed", type=int, default=None,
                   help="seed of the random generator: --seed N repeats a run (default: a "
                        f"seed drawn for the run, said {where})")
    check(p, draw_seed)


# The seeds drawn: small enough to type back.
SEED_RANGE = 10 ** 9


def draw_seed(args):
    """A seed for a run given none; args.seed_drawn tells it apart from one typed."""
    args.seed_drawn = args.seed is None
    if args.seed is None:
        import random
        args.seed = random.SystemRandom().randrange(SEED_RANGE)


def seed_line(args):
    """The last line of a seeded command's text: the seed it used, or None."""
    if getattr(args, "seed_drawn", None) is None or getattr(args, "json", False):
        return None
    how = "drawn for this run" if args.seed_drawn else "as given"
    return f"seed {args.seed} ({how}; --seed {args.seed} repeats the run)"


def out(p):
    p.add_argument("--out", type=out_folder, default=DEFAULT_OUT, metavar="FOLDER",
                   help="folder for the files written, made if missing; checked before any "
                        "work, and every file is written whole or not at all "
                        "(default: %(default)s, in the current folder)")


def json_option(p):
    p.add_argument("--json", action="store_true",
                   help="print one JSON object on standard output instead of the text "
                        "(schema: docs/json.md)")


def files(p):
    """`--out` and `--json`, which every command that writes files takes."""
    out(p)
    json_option(p)


def answer_options(p, skip_help):
    """What `estimate` and `search` both take: the limits, the seed of the
    estimate, and the exact chance's options."""
    limits(p)
    seed(p)
    p.add_argument("--no-exact", action="store_true", help=skip_help)
    long_option(p)
    max_states(p)
    json_option(p)


def long_option(p):
    p.add_argument("--long", action="store_true",
                   help="play the simulated sessions even where limits this wide for the "
                        "unit make them run for minutes or more (refused up front otherwise)")


# The longest pause the tool plays: a day (a session pauses for minutes); far
# longer ones overflow the engine's count of the pause's ticks.
MAX_PAUSE_MINS = 24 * 60


def table(p):
    """The options of the simulated table and the session both `play` and `compare` set."""
    p.add_argument("--base-unit", type=base_unit, default=0.1, metavar="AMOUNT",
                   help="money value of one unit (default: %(default)s)")
    limits(p)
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
    long_option(p)
