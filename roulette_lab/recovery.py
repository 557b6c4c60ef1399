"""A killed run's set completed or undone, from its journal (journal.py).

`recover` is run by each write into a folder before its sweep and its own
part files. It takes the journals there that no live run holds (waiting
WAIT_SECONDS for one that is held). Each names part files that are there
(still to move), files already moved (their content is the journal's), or
neither (lost). With none lost, the rest is moved into place: the set is
all new. With some lost and none moved, the part files are removed: all
old. (Lost with some moved, which only a hand from outside makes, moves
what is left.) Then every copy goes. A journal that is not whole was cut
short before any move: it goes, and its part files are swept as any dead
run's.
"""

import hashlib
import os
import re
import secrets
import stat
import time
from pathlib import Path

from . import journal as log
from .interrupts import held as held_interrupt

try:
    import fcntl
except ImportError:         # Windows: the open file is the lock
    fcntl = None

_READ = log.READ
# How long a run waits for a journal another run holds (its moves take milliseconds).
WAIT_SECONDS = 2.0


def _mine(st):
    return stat.S_ISREG(st.st_mode) and (not hasattr(os, "geteuid") or
                                         st.st_uid == os.geteuid())


def _take_lock(fd, path):
    deadline = time.monotonic() + WAIT_SECONDS
    while True:
        try:
            fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            break
        except OSError:
            if time.monotonic() > deadline:
                return False            # a live run's
            time.sleep(0.01)
    try:
        return os.path.samestat(os.fstat(fd), os.lstat(path))
    except OSError:
        return False                    # its run removed it meanwhile


def _take_by_moving(path):
    """Windows: the journal moved to a name of this run's, which fails
    while its run holds it open; the new path, or None."""
    deadline = time.monotonic() + WAIT_SECONDS
    taken = path.with_name(log.name(secrets.token_hex(8)))
    while True:
        try:
            os.rename(path, taken)
            return taken
        except PermissionError:
            if time.monotonic() > deadline:
                return None
            time.sleep(0.01)
        except OSError:
            return None


class _Taken:
    """A journal this run holds: closed once, whatever ends the recovery."""

    def __init__(self, path):
        self.path, self.fd, self.journal = path, None, None

    def close(self):
        fd, self.fd = self.fd, None
        if fd is not None:
            os.close(fd)

    def end(self):
        """Its copy removed (on Windows closed first: an open file stays)."""
        if fcntl is None:
            self.close()
        _unlink(self.path)      # on POSIX while the lock is held
        self.close()


def _claim(path, taken):
    """Adds the journal at `path`, read, to `taken` once no live run holds
    it; False when a live run does, or it is gone, or not this user's."""
    if fcntl is None:
        path = _take_by_moving(path)
        if path is None:
            return False
    held = _Taken(path)
    taken.append(held)
    try:
        held.fd = os.open(path, _READ)
        if _mine(os.fstat(held.fd)) and (fcntl is None or _take_lock(held.fd, path)):
            held.journal = log.read(held.fd)
            return True
    except OSError:
        pass
    held.close()
    taken.remove(held)
    return False


def _fair(final, part):
    """A move this tool makes: a hidden part file to its own name, in one folder."""
    return final not in ("", ".", "..") and os.path.basename(final) == final and \
        "/" not in final and re.fullmatch(rf"\.{re.escape(final)}\.[0-9a-f]{{16}}\.part", part)


def _holds(path, digest):
    """Whether `path` is a file of this user's with the content of `digest`."""
    try:
        fd = os.open(path, _READ)
    except OSError:
        return False
    try:
        if not _mine(os.fstat(fd)):
            return False
        sha = hashlib.sha256()
        while chunk := os.read(fd, 1 << 20):
            sha.update(chunk)
        return sha.hexdigest() == digest
    except OSError:
        return False
    finally:
        os.close(fd)


def _states(folder, journal):
    """[(folder, part, final, state)], state "pending", "moved" or "lost"."""
    out = []
    for where, part, final, digest in journal["moves"]:
        if not _fair(final, part):
            continue
        if where and not os.path.isabs(where):
            continue
        where = Path(where) if where else folder
        state = "pending" if _holds(where / part, digest) else \
            "moved" if _holds(where / final, digest) else "lost"
        out.append((where, part, final, state))
    return out


def _unlink(path):
    """Removes a file of this user's; one that stays is harmless (a part
    file is swept, a journal whose set is whole is removed again)."""
    try:
        if _mine(os.lstat(path)):
            os.unlink(path)
    except OSError:
        pass


def resolve(folder, journal):
    """Completes the set of `journal` (found in `folder`), or undoes it when
    a part file is lost before any move; removes its copies elsewhere.
    True when the set ends new."""
    states = _states(folder, journal)
    forward = any(state == "moved" for *_, state in states) or \
        all(state != "lost" for *_, state in states)
    for where, part, final, state in states:
        if state == "pending" and forward:
            try:
                os.replace(where / part, where / final)
            except FileNotFoundError:
                pass                # another run completing it too
        elif state != "moved":
            _unlink(where / part)
    for where in {where for where, *_ in states} | {folder}:
        log.sync_folder(where)
    for where in {where for where, *_ in states} - {folder}:
        _unlink(where / log.name(journal["token"]))
    return forward


def recover(folder):
    """Completes or undoes the sets of the journals in `folder` that no live
    run holds, the oldest first; returns the part file names that journals
    left there (live runs') name, which no sweep may take. Ctrl-C is held
    back until it ends; a failure closes what it holds, and the journals it
    has not ended stay for the next run."""
    with held_interrupt():
        try:
            names = sorted(e for e in os.listdir(folder) if log.JOURNAL.fullmatch(e))
        except OSError:
            return set()
        taken, named = [], set()
        try:
            for name in names:
                if not _claim(folder / name, taken):
                    named |= _named(folder / name)
            for held in sorted(taken, key=lambda held: (held.journal or {}).get("made", 0)):
                if held.journal is not None:    # else cut short before any move
                    resolve(folder, held.journal)
                held.end()      # kept when the set could not be made whole
        finally:
            for held in taken:
                held.close()
        return named


def _named(path):
    """The part file names of this folder that the journal at `path` names."""
    try:
        fd = os.open(path, _READ)
    except OSError:
        return set()
    try:
        journal = log.read(fd)
    except OSError:
        journal = None
    finally:
        os.close(fd)
    return {part for where, part, _, _ in journal["moves"] if not where} if journal else set()
