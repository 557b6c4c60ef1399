"""Where a run may write, known before any work.

`check_folder` and `check_file` are run while the options are read: a
folder must be a folder, or not exist yet below one the tool may search and
write in; no link on the way may dangle or loop; no name may be longer than
the file system takes, counting the hidden part file (outputs.py) that every
file is first written as, and the journal of the moves (journal.py). A
folder that is there has any set a killed run left half-moved in it made
whole at once (recovery.py). `check_distinct` refuses two outputs of one run
that name one file, however spelt. Every failure is a ValueError saying
why; no OSError comes out of them.
"""

import errno
import os
import stat
import tempfile
from pathlib import Path

from . import recovery

# A file NAME is first written as .NAME.<16 hex digits>.part (outputs.py).
PART_EXTRA = len("..0123456789abcdef.part")
# The journal of a set's moves, beside its files (journal.py).
JOURNAL_NAME = len(".roulette_lab.0123456789abcdef.journal")
NAME_MAX, PATH_MAX = 255, 4096      # where the file system does not say


def _limit(folder, which, fallback):
    try:
        return os.pathconf(folder, which) or fallback
    except (AttributeError, ValueError, OSError):
        return fallback


def shown(folder):
    """A path as a message names it: the current folder by its full name, a
    name too long to read by its start and its length."""
    if str(folder) == ".":
        return f"the current folder {os.path.abspath(folder)}"
    return os.sep.join(name if len(name) <= 60 else f"{name[:20]}...({len(os.fsencode(name))} "
                       "bytes)" for name in str(folder).split(os.sep))


def _walk(folder):
    """The deepest folder of `folder` that exists (`folder` itself when it
    does); ValueError when the way there is blocked."""
    probe = Path(folder.anchor) if folder.anchor else Path(".")
    parts = folder.parts[1:] if folder.anchor else folder.parts
    try:
        os.stat(probe)
    except OSError as exc:
        raise ValueError(f"cannot use {shown(probe)}: {exc.strerror or exc}") from None
    for part in parts:
        here = probe / part
        try:
            st = os.stat(here)
        except FileNotFoundError:
            if os.path.islink(here):
                raise ValueError(f"{shown(here)} is a symbolic link to {os.readlink(here)}, "
                                 "which does not exist") from None
            return probe
        except OSError as exc:
            raise ValueError(_blocked(here, probe, exc)) from None
        if not stat.S_ISDIR(st.st_mode):
            what = "is a file" if here == folder else f"lies under {here}, a file"
            raise ValueError(f"the output folder {shown(folder)} {what}, not a folder")
        probe = here
    return probe


def _blocked(here, parent, exc):
    if exc.errno == errno.ELOOP:
        return f"{shown(here)} is a loop of symbolic links"
    if exc.errno in (errno.EACCES, errno.EPERM):
        return f"no permission to look into {shown(parent)}"
    if exc.errno == errno.ENAMETOOLONG:
        return f"{shown(here)}: a name in it is longer than the file system takes"
    return f"cannot use {shown(here)}: {exc.strerror or exc}"


def _check_names(folder, probe, room, file_name=None):
    """Every name of `folder` within the limits of the file system of
    `probe`, and room in both for a file name of `room` bytes (its part
    file's name: `file_name` and the part's marks)."""
    most = _limit(probe, "PC_NAME_MAX", NAME_MAX)
    for name in (folder.parts[1:] if folder.anchor else folder.parts):
        if len(os.fsencode(name)) > most:
            raise ValueError(f"a name in {shown(folder)} is {len(os.fsencode(name))} bytes long, "
                             f"over the {most} a name may have there")
    if room > most:
        raise ValueError(f"the file name {shown(file_name)} is {room - PART_EXTRA} bytes "
                         f"long: its part file's name, {room} bytes, is over the {most} a "
                         "name may have there")
    longest = _limit(probe, "PC_PATH_MAX", PATH_MAX)
    if len(os.fsencode(str(folder))) + 1 + max(room, JOURNAL_NAME) >= longest:
        raise ValueError(f"{str(folder)[:60]}... is too long: with the names of its files, "
                         f"over the {longest} bytes a path may have")


def _check_writable(probe):
    try:
        with tempfile.TemporaryFile(dir=probe):
            pass
    except OSError as exc:
        if exc.errno == errno.ENOENT and os.path.isdir(probe):
            # /proc and the like: the folder is there, no file can be made in it.
            raise ValueError(f"cannot write in {shown(probe)}: its file system takes no "
                             "new files") from None
        raise ValueError(f"cannot write in {shown(probe)}: {exc.strerror or exc}") from None


def check_folder(text, room=PART_EXTRA + 32, file_name=None):
    """The folder `text` names, as a Path; ValueError says why it will not
    do. `room`: the longest part file's name written in it (the tool's own
    names are under 32 bytes)."""
    if not str(text).strip():
        raise ValueError("the output folder is empty: name a folder (. for this one)")
    folder = Path(text)
    probe = _walk(folder)
    _check_names(folder, probe, room, file_name)
    _check_writable(probe)
    if probe == folder:
        _complete_earlier(folder)
    return folder


def _complete_earlier(folder):
    """A set that a killed run left half-moved in `folder` made whole now,
    whatever this run goes on to do; a failure here is the write's to tell."""
    try:
        recovery.recover(folder)
    except OSError:
        pass


def check_file(text):
    """The file `text` names (a file to write, not a folder), as a Path."""
    if not str(text).strip():
        raise ValueError("the file name is empty")
    path = Path(text)
    if path.name in ("", ".", "..") or os.path.isdir(path) or str(text).endswith(("/", os.sep)):
        raise ValueError(f"{shown(path)} is a folder, not a file")
    check_folder(str(path.parent), len(os.fsencode(path.name)) + PART_EXTRA, path.name)
    return path


def same_file_key(path):
    """One key for every spelling of a file's name (D/x, D/../D/x, a link to D)."""
    path = Path(path)
    return os.path.normcase(os.path.join(os.path.realpath(path.parent), path.name))


def check_distinct(outputs):
    """`outputs`: [(what, path)] of one run; ValueError when two name one file."""
    seen = {}
    for what, path in outputs:
        key = same_file_key(path)
        if key in seen:
            first, where = seen[key]
            raise ValueError(f"{what} {path} is the same file as {first} ({where}): "
                             "the run would write over its own output; name another")
        seen[key] = (what, path)
