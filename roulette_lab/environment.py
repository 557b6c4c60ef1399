"""The tool's settings from the environment, parsed strictly: each value is
checked before any work, and one that is not what its setting takes is
refused in one line that names the variable."""

import os
import re

MEMORY = "ROULETTE_LAB_EXACT_MEMORY"
# The largest memory budget taken: a pebibyte (larger ones overflow the
# native solver's counts and no machine has them).
MAX_SIZE = 1 << 50
_UNITS = {"": 1, "K": 1 << 10, "M": 1 << 20, "G": 1 << 30, "T": 1 << 40, "P": 1 << 50}
_SIZE = re.compile(r"([0-9]+)([KMGTP]?)(?:i?B)?", re.IGNORECASE)


class BadSetting(ValueError):
    """An environment value that its setting does not take."""


def parse_size(name, text):
    """The size in bytes that `text` gives: a whole number, with an optional
    unit K, M, G, T or P (powers of 1024, with or without B or iB after
    it); BadSetting, naming `name`, for anything else, 0 or above MAX_SIZE."""
    found = _SIZE.fullmatch(text)
    if found is None:
        raise BadSetting(f"{name}={text!r} is not a size: give a whole number of bytes with "
                         "an optional unit, as 1048576, 500M or 2G")
    size = int(found.group(1)) * _UNITS[found.group(2).upper()]
    if not 0 < size <= MAX_SIZE:
        raise BadSetting(f"{name}={text!r}: the size must be above 0 and at most 1P "
                         f"({MAX_SIZE} bytes)")
    return size


_NAMES = ("bytes", "KiB", "MiB", "GiB", "TiB", "PiB")


def size_text(size):
    """`size` bytes in the binary units the setting takes (1 KiB is 1024
    bytes, as K is): whole where it is a whole number of its unit, else to
    three figures, as 1 GiB, 1.5 KiB, 513 MiB."""
    power = 0
    while power < len(_NAMES) - 1 and size >= 1 << (10 * (power + 1)):
        power += 1
    value = size / (1 << (10 * power))
    if power == 0:
        return f"{size:.0f} bytes" if size != 1 else "1 byte"
    return f"{value:.0f} {_NAMES[power]}" if value == int(value) else \
        f"{value:.3g} {_NAMES[power]}"


def size_texts(*sizes):
    """The texts of `sizes`, in bytes where their units' texts would make
    two different sizes look alike."""
    texts = [size_text(s) for s in sizes]
    alike = any(texts[i] == texts[j] and sizes[i] != sizes[j]
                for i in range(len(sizes)) for j in range(i))
    return [f"{s:.0f} bytes" for s in sizes] if alike else texts


def memory_budget(default):
    """The exact solvers' memory budget in bytes: ROULETTE_LAB_EXACT_MEMORY,
    else `default`."""
    text = os.environ.get(MEMORY)
    return default if text is None else parse_size(MEMORY, text)


def check():
    """BadSetting for the first setting in the environment that its
    variable does not take; run before any work."""
    memory_budget(1)
