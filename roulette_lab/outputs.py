"""How the tool writes: one run's files are all new or all old.

Where it may write is checked before any work (destinations.py).
`write_all` takes every file of a run, in one folder or several, and first
writes each aside as a hidden part file, .NAME.<16 hex digits>.part, in the
folder it goes to, synced to the disk; only once every one of them is
complete are they moved into place, under a journal of the moves
(journal.py) that the next write into any of those folders completes, or
undoes, when a kill ends the moves half-way (recovery.py). Ctrl-C ends the
write only between two part files (then none is left) or after the last
move. A failed write (a full disk, a removed folder) removes the part files
and leaves whatever was there before untouched; a move that fails after
others (rare: the folder changed under the run) is reported with what was
written. A part file is locked while its run lives: a run sweeps the
unlocked ones of its own names that a killed run left behind, never one
that a live run's journal names.
"""

import contextlib
import os
import re
import secrets
import stat
import time
from pathlib import Path

from . import journal, recovery
from .destinations import check_distinct, shown
from .errors import ToolError
from .interrupts import held as _held_interrupt

try:
    import fcntl
except ImportError:         # Windows: an open file cannot be removed there
    fcntl = None

# .NAME.<16 hex>.part, and the 8-character names of earlier versions of the tool.
PART = re.compile(r"\.(?P<name>.+)\.(?:[0-9a-f]{16}|[a-z0-9_]{8})\.part")
# Where no lock can be taken, a part file this old is taken for a dead run's.
STALE_SECONDS = 3600
_FLAGS = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0) | \
    getattr(os, "O_CLOEXEC", 0)


class _Part:
    def __init__(self, final):
        self.final = final
        self.tmp = final.with_name(f".{final.name}.{secrets.token_hex(8)}.part")
        self.fd = None


def _fill(fd, data):
    """Writes all of `data` to the open file `fd` (os.write may write less)."""
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def _stop_if(caught):
    """Ctrl-C, noted while the part files were written, ends the write here."""
    if caught:
        caught.clear()
        raise KeyboardInterrupt


def _close(part):
    if part.fd is not None:
        fd, part.fd = part.fd, None
        os.close(fd)


def _put_aside(part, data):
    """Writes `data` to the part file, locked, and syncs it; False when a
    sweep removed it before the lock was taken (then it is made again)."""
    part.fd = os.open(part.tmp, _FLAGS, 0o666)      # the mode open() would give
    if fcntl is not None:
        fcntl.flock(part.fd, fcntl.LOCK_EX)
        try:
            if not os.path.samestat(os.fstat(part.fd), os.lstat(part.tmp)):
                return False
        except FileNotFoundError:
            return False
    _fill(part.fd, data)
    os.fsync(part.fd)
    if fcntl is None:
        _close(part)        # Windows moves no open file
    return True


def _owner_gone(fd, st):
    if fcntl is None:
        return time.time() - st.st_mtime > STALE_SECONDS
    try:
        fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
        return True
    except OSError:
        return False


def _sweep_one(path):
    flags = os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_NONBLOCK", 0) | \
        getattr(os, "O_CLOEXEC", 0)
    try:
        fd = os.open(path, flags)
    except OSError:
        return
    stale = False
    try:
        st = os.fstat(fd)
        mine = not hasattr(os, "geteuid") or st.st_uid == os.geteuid()
        stale = stat.S_ISREG(st.st_mode) and mine and _owner_gone(fd, st) and \
            os.path.samestat(st, os.lstat(path))
        if stale and fcntl is not None:
            os.unlink(path)     # while the lock is held
    except OSError:
        pass
    finally:
        os.close(fd)
    if stale and fcntl is None:
        with contextlib.suppress(OSError):
            os.unlink(path)     # closed first: Windows removes no open file


def sweep(folder, names, kept=frozenset()):
    """Removes the part files of `names` in `folder` that no live run holds,
    but those named `kept` (a live run's journal names them)."""
    try:
        entries = [e.name for e in os.scandir(folder)]
    except OSError:
        return
    for entry in entries:
        found = PART.fullmatch(entry)
        if found and found["name"] in names and entry not in kept:
            _sweep_one(Path(folder) / entry)


def _prepare(files):
    """{folder: [path]}: the folders made, what is in the way refused."""
    try:
        check_distinct([("the file", path) for path in files])
    except ValueError as exc:
        raise ToolError(f"{exc}; nothing was written") from None
    folders = {}
    for path in files:
        folders.setdefault(path.parent, []).append(path)
    for folder, paths in folders.items():
        folder.mkdir(parents=True, exist_ok=True)
        for path in paths:
            if os.path.isdir(path) and not os.path.islink(path):
                raise ToolError(f"cannot write the files in {folder}: {path} is a folder; "
                                "nothing was written")
        sweep(folder, {path.name for path in paths}, _recover(folder))
    return folders


def _recover(folder):
    """A killed run's set in `folder` made whole (recovery.py) before this
    run writes there; the part files that live runs' journals name."""
    try:
        return recovery.recover(folder)
    except OSError as exc:
        raise ToolError(f"cannot complete the files an earlier run left in {shown(folder)}: "
                        f"{exc.strerror or exc}; nothing was written") from None


def _failure(exc, files, parts, moved):
    why = exc.strerror or str(exc)
    if not moved:
        # A folder that could not be made, else the folder of the file being written.
        where = parts[-1].final.parent if parts else Path(exc.filename or next(iter(files)))
        return f"cannot write the files in {where}: {why}; nothing was written"
    left = [str(p.final) for p in parts[len(moved):]]
    return (f"cannot move {left[0]} into place: {why}; written: "
            f"{', '.join(str(p.final) for p in moved)}; not written (the old files kept): "
            f"{', '.join(left)}")


def write_all(files):
    """Writes {path: bytes}, in one folder or several, as one set. Ctrl-C
    is held back for the whole of it: taken between two part files (the
    old files kept, the part files removed), or once the set is in place."""
    files = {Path(path): data for path, data in files.items()}
    with _held_interrupt() as caught:
        parts, moved, held = [], [], journal.Held()
        try:
            folders = _prepare(files)
            for path, data in files.items():
                _stop_if(caught)
                while True:
                    part = _Part(path)
                    parts.append(part)
                    if _put_aside(part, data):
                        break
                    _close(part)
                    parts.pop()
            _stop_if(caught)
            held.begin(parts, files)        # each copy synced with its folder's part files
            for part in parts:
                os.replace(part.tmp, part.final)
                moved.append(part)
            for folder in folders:
                journal.sync_folder(folder)
            held.end()
        except BaseException as exc:
            _discard(parts[len(moved):])
            held.end()
            if not isinstance(exc, OSError):
                raise
            raise ToolError(_failure(exc, files, parts, moved)) from None
        finally:
            for part in parts:
                _close(part)


def _discard(parts):
    # Closed first: Windows removes no open file.
    for part in parts:
        _close(part)
        try:
            os.unlink(part.tmp)
        except OSError:
            pass


def write_files(folder, files):
    """Writes {name: bytes} into `folder` as a whole set; returns {name: path}."""
    folder = Path(folder)
    paths = {name: folder / name for name in files}
    write_all({paths[name]: data for name, data in files.items()})
    return paths
