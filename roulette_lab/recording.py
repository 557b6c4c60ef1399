"""A recorded wheel: the winning numbers of a real table, to replay.

Three forms are read, from a file or from standard input (`-`):
- plain text, one number from 0 to 36 a line;
- one line of numbers, apart by spaces or commas (`17 0 32 5`, `17,0,32,5`);
- a CSV file (comma, semicolon or tab), whose column of numbers is named by
  header (in any letter case) or by 1-based position; by default the column
  headed "number" (so the spins.csv of a played session is read as it is; it
  holds no spins of the table's pauses, so it repeats only a session that
  never paused), or the only column.
Blank lines are skipped. Every entry is checked before anything is played: the
first bad one is named with its line number.
"""

import csv
import re
import sys

from .errors import ToolError

DELIMITERS = ",;\t"


def _number(text):
    text = text.strip()
    if text.isdigit() and text.isascii() and 0 <= int(text) <= 36:
        return int(text)
    return None


def _named(names, wanted):
    """Index of the column headed `wanted`: as written, else in any letter
    case (`Number`, `NUMBER`); None where no header matches."""
    if wanted in names:
        return names.index(wanted)
    folded = [n.casefold() for n in names]
    return folded.index(wanted.casefold()) if wanted.casefold() in folded else None


def _column(header, width, wanted, where):
    """Index of the column of numbers; `header` is None when the file has none."""
    names = [h.strip() for h in header] if header else []
    if wanted is not None:
        if wanted.isdigit() and 1 <= int(wanted) <= width:
            return int(wanted) - 1
        if _named(names, wanted) is not None:
            return _named(names, wanted)
        known = (", ".join(repr(n) for n in names) + " or " if names else "") + \
            f"a position from 1 to {width}"
        raise ToolError(f"{where}: no column {wanted!r}; name {known}")
    if width == 1:
        return 0
    if _named(names, "number") is not None:
        return _named(names, "number")
    raise ToolError(f"{where}: {width} columns and none headed \"number\": name the column "
                    "with --spins-column")


def _read(path, where):
    """The recording's text, from the file or, for `-`, standard input."""
    try:
        if path == "-":
            data = sys.stdin.buffer.read() if hasattr(sys.stdin, "buffer") else \
                sys.stdin.read().encode()
            return data.decode("utf-8-sig")
        with open(path, newline="", encoding="utf-8-sig") as f:
            return f.read()
    except OSError as exc:
        raise ToolError(f"cannot read the {where}: {exc.strerror or exc}") from None
    except UnicodeDecodeError:
        raise ToolError(f"{where} is not a text file") from None


def _one_line(line, where):
    """The numbers of a one-line recording, apart by spaces or commas."""
    numbers = []
    for k, part in enumerate(re.split(r"[\s,]+", line.strip()), 1):
        value = _number(part)
        if value is None:
            raise ToolError(f"{where}, line 1, entry {k}: {part!r} is not a winning number "
                            "from 0 to 36")
        numbers.append(value)
    return numbers


def read_recording(path, column=None):
    """The numbers of the recording at `path` (`-`: standard input), as a list of ints."""
    where = "recording on standard input" if path == "-" else f"recording {path}"
    text = _read(path, where)
    lines = [(n, line) for n, line in enumerate(text.splitlines(), 1) if line.strip()]
    if not lines:
        raise ToolError(f"{where} holds no spins")
    first = lines[0][1]
    if (len(lines) == 1 and column is None and not any(c.isalpha() for c in first)
            and len(re.split(r"[\s,]+", first.strip())) > 1):
        return _one_line(first, where)
    delimiter = next((d for d in DELIMITERS if d in lines[0][1]), None)
    rows = [(n, next(csv.reader([line], delimiter=delimiter)) if delimiter else [line])
            for n, line in lines]
    # A first row with a word in it is the header ("number", "spin,number,...").
    header = rows[0][1] if any(c.isalpha() for c in lines[0][1]) else None
    index = _column(header, len(rows[0][1]), column, where)
    numbers = []
    for line_no, cells in rows[1 if header else 0:]:
        cell = cells[index] if index < len(cells) else ""
        value = _number(cell)
        if value is None:
            shown = cell.strip() or "(nothing)"
            raise ToolError(f"{where}, line {line_no}: {shown!r} is not a winning number "
                            "from 0 to 36")
        numbers.append(value)
    if not numbers:
        raise ToolError(f"{where} holds no spins, only its header")
    return numbers
