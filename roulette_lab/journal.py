"""The journal of a set's moves: a run killed between two moves of its set
(outputs.py) leaves no mix of new and old files behind.

Once every part file of a set is complete and synced, and before the first
move, the run writes a journal, .roulette_lab.<16 hex digits>.journal, into
each folder of the set: the moves still to make (part file, final name and
the SHA-256 of the content), every folder's, ending in the SHA-256 of the
text itself. It is written in place, synced with its folder, and held (a
lock; on Windows the open file, which no other process can move) until the
last move is made and lasting; then it is removed.

A run about to write into a folder first completes or undoes the sets of
the journals there that no live run holds (recovery.py).
"""

import hashlib
import json
import os
import re
import secrets
import time

try:
    import fcntl
except ImportError:         # Windows: the open file is the lock
    fcntl = None

JOURNAL = re.compile(r"\.roulette_lab\.(?P<token>[0-9a-f]{16})\.journal")
READ = os.O_RDONLY | getattr(os, "O_NOFOLLOW", 0) | getattr(os, "O_NONBLOCK", 0) | \
    getattr(os, "O_CLOEXEC", 0) | getattr(os, "O_BINARY", 0)
_CREATE = os.O_WRONLY | os.O_CREAT | os.O_EXCL | getattr(os, "O_BINARY", 0) | \
    getattr(os, "O_CLOEXEC", 0)


def name(token):
    return f".roulette_lab.{token}.journal"


def _digest(data):
    return hashlib.sha256(data).hexdigest()


def _text(token, moves, home):
    """The journal for the copy in `home`: its own folder's moves spelt ""."""
    rows = [["" if folder == home else folder, part, final, digest]
            for folder, part, final, digest in moves]
    body = json.dumps({"token": token, "made": time.time_ns(), "moves": rows},
                      ensure_ascii=True, separators=(",", ":"))
    return f"{body}\n{_digest(body.encode())}\n".encode("ascii")


def _put(path, content):
    """The journal written at `path`, synced and held; its descriptor, or
    None when another run took it before the lock (then it is made again)."""
    fd = os.open(path, _CREATE, 0o666)
    try:
        if fcntl is not None:
            fcntl.flock(fd, fcntl.LOCK_EX)
            if not os.path.samestat(os.fstat(fd), os.lstat(path)):
                os.close(fd)
                return None
        view = memoryview(content)
        while view:
            view = view[os.write(fd, view):]
        os.fsync(fd)
    except BaseException:
        os.close(fd)
        raise
    return fd


class Held:
    """The copies of one live run's journal, each held by its descriptor."""

    def __init__(self):
        self.copies = []        # (path, fd)

    def begin(self, parts, contents):
        """Writes the journal of moving `parts` (each .tmp to .final, of
        contents[.final]) into each of their folders."""
        token = secrets.token_hex(8)
        moves = [(os.path.realpath(p.final.parent), p.tmp.name, p.final.name,
                  _digest(contents[p.final])) for p in parts]
        homes = {}
        for part, move in zip(parts, moves):
            homes.setdefault(move[0], part.final.parent)
        for home, folder in homes.items():
            path, content = folder / name(token), _text(token, moves, home)
            fd = None
            while fd is None:
                fd = _put(path, content)
            self.copies.append((path, fd))
            sync_folder(folder)

    def end(self):
        """Removes every copy (closed first: Windows removes no open file)."""
        copies, self.copies = self.copies, []
        for path, fd in copies:
            os.close(fd)
            try:
                os.unlink(path)
            except OSError:
                pass


def read(fd):
    """The journal's {token, made, moves}, or None when it is not whole."""
    chunks = []
    while chunk := os.read(fd, 1 << 16):
        chunks.append(chunk)
    body, _, rest = b"".join(chunks).partition(b"\n")
    if rest != _digest(body).encode() + b"\n":
        return None
    try:
        found = json.loads(body)
        moves = [(str(d), str(p), str(f), str(h)) for d, p, f, h in found["moves"]]
        return {"token": str(found["token"]), "made": int(found["made"]), "moves": moves}
    except (ValueError, TypeError, KeyError):
        return None


def sync_folder(folder):
    """The moves made lasting (a folder opens for reading only on POSIX)."""
    if os.name == "nt":
        return
    try:
        fd = os.open(folder, os.O_RDONLY)
    except OSError:
        return
    try:
        os.fsync(fd)
    except OSError:
        pass
    finally:
        os.close(fd)
