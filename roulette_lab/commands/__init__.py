"""The commands, as a table of name -> module, each module imported only
when its command is parsed or run.

A command is a module of this package with `add_options(parser)`, which
gives the command's parser its description and options, and `run(args)`;
the options several commands share are options.py's, the values of the
options values.py's.
"""

import importlib
from collections import namedtuple

from .options import Parser, program_name

CommandInfo = namedtuple("CommandInfo", "module, summary")

# In the order `--help` lists them.
COMMANDS = {
    "estimate": CommandInfo("estimate", "10000-session estimate, its 95%% interval, the exact "
                            "chance and the money at risk"),
    "search": CommandInfo("search", "best base unit over a table's chips"),
    "play": CommandInfo("play", "one live session on the simulated table, with files"),
    "compare": CommandInfo("compare", "many seeded sessions of both live modes, side by side"),
    "systems": CommandInfo("systems", "Quadrill beside flat betting, Martingale and bold "
                           "play, each exact, with one chart"),
    "heatmap": CommandInfo("heatmap", "exact chance over a grid of two of base unit, goal and "
                           "loss limit"),
    "tour": CommandInfo("tour", "the default: every command once, with files"),
}


def command(name):
    """The module of the command `name`."""
    return importlib.import_module(f"{__name__}.{COMMANDS[name].module}")


def build_parser(names=None):
    """The command line's parser: every command with its summary, and the
    options of the commands `names` (of every command when None)."""
    parser = Parser(prog=program_name(), description=(
        "The Quadrill strategy on your own inputs, against the simulated table. "
        "Without a command: a short tour of every command."))
    sub = parser.add_subparsers(dest="command", metavar="command")
    for name, info in COMMANDS.items():
        p = sub.add_parser(name, help=info.summary)
        if names is None or name in names:
            command(name).add_options(p)
    return parser


def run(args):
    """Runs the command that `args` were parsed for."""
    command(args.command).run(args)
