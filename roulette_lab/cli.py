"""Command line: `python -m roulette_lab [command] [options]`.

Without a command (or with options only) it runs the tour. Every bad option or value ends the run
with one line on standard error and exit status 2; a failure while working
(no built module, a table that refuses a bet) with one line and status 1;
Ctrl-C at any moment with one line and status 130; a reader of standard
output that has gone (`| head`) with nothing said and status 141.
The commands, their options and their runs are the package `commands`.
"""

import argparse
import os
import signal
import sys

from . import commands, environment
from .commands.values import DefaultRefused
from .errors import ToolError
from .pipe import reader_gone


INTERRUPTED = 130
BROKEN_PIPE = 141       # as a shell reports a program that SIGPIPE ended


def main(argv=None):
    """The run's exit status. Called as a program (argv None) it ends the
    process itself once the run is over: from then on a Ctrl-C still gets
    its line and status, and the interpreter's teardown has nothing left
    that a late Ctrl-C could break into."""
    global _ctrl_c_seen, _ctrl_c_said
    _ctrl_c_seen = _ctrl_c_said = False
    program = argv is None
    argv = sys.argv[1:] if argv is None else list(argv)
    if program:
        signal.signal(signal.SIGINT, _on_ctrl_c)
        sys.unraisablehook = _unraisable
        if sys.stdout is None:      # started with it closed: what it says goes nowhere
            sys.stdout = open(os.devnull, "w")
    try:
        status = _main(argv)
        if program:
            signal.signal(signal.SIGINT, _interrupted_at_exit)
            sys.stdout.flush()
    except KeyboardInterrupt:
        status = _interrupted()
    except SystemExit as exc:   # --help, or a bad option: argparse's own exit
        if not program:
            raise
        status = exc.code if isinstance(exc.code, int) else 0 if exc.code is None else 2
    except OSError as exc:
        if not reader_gone(exc):
            raise
        status = _pipe_gone()
    if program:
        if _ctrl_c_seen and status != INTERRUPTED:
            # A Ctrl-C whose KeyboardInterrupt a callback swallowed (the
            # interpreter ignores an exception raised in a finalizer or a
            # weak reference's callback, and the signal may land in one).
            status = _interrupted()
        _end(status)
    return status


_ctrl_c_seen = False
_ctrl_c_said = False


def _unraisable(unraisable, default=sys.unraisablehook):
    # The swallowed Ctrl-C above: its line and status come at the end.
    if not isinstance(unraisable.exc_value, KeyboardInterrupt):
        default(unraisable)


def _on_ctrl_c(signum, frame):
    global _ctrl_c_seen
    _ctrl_c_seen = True
    raise KeyboardInterrupt


def _say_seed(args):
    from .commands.options import seed_line
    line = seed_line(args)
    if line is not None:
        print(line)
        sys.stdout.flush()


def _main(argv):
    if not argv or (argv[0].startswith("-") and argv[0] not in ("-h", "--help")):
        argv = ["tour"] + argv      # `make run ARGS="--seed 5"`: the tour's options
    # The options of the command asked for alone: the other commands' modules stay unread.
    parser = commands.build_parser(argv[:1])
    try:
        args = parser.parse_args(argv)
    except DefaultRefused as exc:
        parser.exit(2, f"{parser.prog} {argv[0]}: error: {exc}\n")
    for check in getattr(args, "checks", ()):
        try:
            check(args)
        except (argparse.ArgumentTypeError, ValueError) as exc:
            parser.exit(2, f"{parser.prog} {args.command}: error: {exc}\n")
    try:
        environment.check()     # before any work
    except environment.BadSetting as exc:
        parser.exit(2, f"{parser.prog}: error: {exc}\n")
    try:
        commands.run(args)
        _say_seed(args)
    except (ToolError, OSError) as exc:
        if isinstance(exc, OSError) and reader_gone(exc):
            return _pipe_gone()
        print(f"roulette_lab: {exc}", file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        return _interrupted()
    except Exception as exc:
        # A fault of the tool itself: still one line, unless asked for the traceback.
        if os.environ.get("ROULETTE_LAB_TRACEBACK"):
            raise
        print(f"roulette_lab: internal error, {type(exc).__name__}: {exc} "
              "(ROULETTE_LAB_TRACEBACK=1 shows where)", file=sys.stderr)
        return 1
    return 0


def _interrupted():
    global _ctrl_c_said
    if not _ctrl_c_said:
        _ctrl_c_said = True
        print("roulette_lab: interrupted", file=sys.stderr)
    return INTERRUPTED


def _pipe_gone():
    # The reader of standard output has gone (`| head`): nothing to say,
    # and nothing more may be written there, not even at exit.
    os.dup2(os.open(os.devnull, os.O_WRONLY), sys.stdout.fileno())
    return BROKEN_PIPE


def _interrupted_at_exit(signum, frame):
    if not _ctrl_c_said:
        os.write(2, b"roulette_lab: interrupted\n")
    os._exit(INTERRUPTED)


def _end(status):
    """Ends the process with `status`: standard output and error flushed,
    nothing else left to run (the workers are reaped, the threads joined)."""
    signal.signal(signal.SIGINT, _interrupted_at_exit)
    for stream in (sys.stdout, sys.stderr):
        try:
            if stream is not None:
                stream.flush()
        except (OSError, ValueError):
            pass
    os._exit(status)
