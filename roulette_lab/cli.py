"""Command line: `python -m roulette_lab [command] [options]`.

Without a command (or with options only) it runs the tour. Every bad option or value ends the run
with one line on standard error and exit status 2; a failure while working
(no built module, a table that refuses a bet) with one line and status 1.
The commands, their options and their runs are the package `commands`.
"""

import argparse
import os
import sys

from . import commands, environment
from .errors import ToolError


def main(argv=None):
    argv = sys.argv[1:] if argv is None else list(argv)
    if not argv or (argv[0].startswith("-") and argv[0] not in ("-h", "--help")):
        argv = ["tour"] + argv      # `make run ARGS="--seed 5"`: the tour's options
    # The options of the command asked for alone: the other commands' modules stay unread.
    parser = commands.build_parser(argv[:1])
    args = parser.parse_args(argv)
    for check in getattr(args, "checks", ()):
        try:
            check(args)
        except argparse.ArgumentTypeError as exc:
            parser.exit(2, f"{parser.prog} {args.command}: error: {exc}\n")
    try:
        environment.check()     # before any work
    except environment.BadSetting as exc:
        parser.exit(2, f"{parser.prog}: error: {exc}\n")
    try:
        commands.run(args)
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
