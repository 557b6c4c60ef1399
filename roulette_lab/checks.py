"""Option values and checks of `play`, `compare` and the shared options: each
raises argparse.ArgumentTypeError, which the command line turns into one line
and exit status 2, before any work."""

import argparse
import math
from pathlib import Path

from .outputs import check_folder


def speed(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None
    if not (math.isfinite(value) and value >= 0):
        raise argparse.ArgumentTypeError(
            f"speed {text} must be a finite number of 0 or more (0: no waiting)")
    return value


def address(text):
    """One bare address (user@domain, no display name): the report's To: header is built from it."""
    from email.headerregistry import Address
    if "\r" in text or "\n" in text:
        raise argparse.ArgumentTypeError("an address cannot hold a line break")
    try:
        return str(Address(addr_spec=text.strip()))
    except Exception:
        # The header parser answers text it cannot read with more than
        # ValueError: HeaderParseError, IndexError, even AttributeError.
        raise argparse.ArgumentTypeError(
            f"{text!r} is not one e-mail address of the form user@domain") from None


def out_folder(text):
    """A folder that is, or can be made, writable: checked before any work."""
    try:
        return check_folder(text)
    except ValueError as exc:
        raise argparse.ArgumentTypeError(str(exc)) from None


def out_file(text):
    """A file to write (heatmap --csv FILE): not a folder, in a folder that
    is, or can be made, writable; checked before any work."""
    if not text.strip():
        raise argparse.ArgumentTypeError("the file name is empty")
    path = Path(text)
    if path.is_dir():
        raise argparse.ArgumentTypeError(f"{path} is a folder, not a file")
    out_folder(str(path.parent))
    return path


def check_limits(args):
    if args.max_loss > args.balance and not args.allow_negative_floor:
        raise argparse.ArgumentTypeError(
            f"loss limit {args.max_loss} is above the balance {args.balance}: the floor "
            f"would be {round(args.balance, 2) - round(args.max_loss, 2):.2f}, below zero "
            "(--allow-negative-floor accepts it)")


def check_axes(args):
    """A heat map runs over two amounts: at most two of the three lists."""
    from .cmd_heatmap import axes
    from .engine import ToolError
    try:
        axes(args)
    except ToolError as exc:
        raise argparse.ArgumentTypeError(str(exc)) from None


def check_spins(args):
    if args.spins_column is not None and args.spins is None:
        raise argparse.ArgumentTypeError("--spins-column names a column of --spins FILE, "
                                         "and no --spins was given")
