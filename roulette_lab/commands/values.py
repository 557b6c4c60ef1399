"""The values of the options: each turns the text of one option into its
value, or raises argparse.ArgumentTypeError, which the command line turns
into one line and exit status 2, before any work."""

import argparse
import math
import re
from ..destinations import check_file, check_folder

MODES = ("Agressive", "Conservative")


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
    from .._hosts.spinwright_table import to_cents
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


def speed(text):
    try:
        value = float(text)
    except ValueError:
        raise argparse.ArgumentTypeError(f"{text!r} is not a number") from None
    if not (math.isfinite(value) and value >= 0):
        raise argparse.ArgumentTypeError(
            f"speed {text} must be a finite number of 0 or more (0: no waiting)")
    return value


# A header line holds at most 998 characters; the report's To: line is "To: " and the address.
MAX_ADDRESS = 998 - len("To: ")


def address(text):
    """One bare address (user@domain, no display name, no comment): the
    report's To: header is built from it, on a line of its own."""
    from email.headerregistry import Address
    if "\r" in text or "\n" in text:
        raise argparse.ArgumentTypeError("an address cannot hold a line break")
    try:
        found = str(Address(addr_spec=text.strip()))
    except Exception:
        # The header parser answers text it cannot read with more than
        # ValueError: HeaderParseError, IndexError, even AttributeError.
        raise argparse.ArgumentTypeError(
            f"{text!r} is not one e-mail address of the form user@domain") from None
    if found != text.strip():
        # The parser drops a comment, "(...)", and the space around one.
        raise argparse.ArgumentTypeError(
            f"{text!r} holds more than the address ({found}), a comment in parentheses: "
            "give the bare address")
    if len(found.encode()) > MAX_ADDRESS:
        raise argparse.ArgumentTypeError(
            f"the address is {len(found.encode())} characters long: its To: line would be "
            f"over the 998 a line of a mail header may hold (at most {MAX_ADDRESS})")
    return found


class DefaultText(str):
    """The text of a path option's default, told apart from one typed."""


class DefaultRefused(Exception):
    """A default path that will not do: not the option's fault, so not an
    error argparse blames on the option (the command line names the default)."""


def _destination(check, text):
    try:
        return check(text)
    except ValueError as exc:
        if isinstance(text, DefaultText):
            raise DefaultRefused(f"the default output folder {text} (no --out given): "
                                 f"{exc}; name another with --out") from None
        raise argparse.ArgumentTypeError(str(exc)) from None


def out_folder(text):
    """A folder that is, or can be made, writable: checked before any work."""
    return _destination(check_folder, text)


def out_file(text):
    """A file to write (heatmap --csv FILE): not a folder, in a folder that
    is, or can be made, writable; checked before any work."""
    return _destination(check_file, text)
