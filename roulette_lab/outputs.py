"""Where the tool writes, and how: whole files or none.

`check_folder` runs while the options are parsed, before any work: the
folder must be a folder (or not exist yet, below one the tool may write in).
`write_files` writes every file of a set aside, as a hidden temporary file
in the same folder, and moves the set into place only once every one of
them is complete; a failed write (a full disk, a removed folder) removes
the temporary files and leaves whatever was there before untouched.
"""

import os
import tempfile
from pathlib import Path

from .errors import ToolError


def check_folder(text):
    """The folder `text` names, as a Path; ValueError says why it will not do."""
    if not text.strip():
        raise ValueError("the output folder is empty: name a folder (. for this one)")
    folder = Path(text)
    probe = folder
    while not probe.exists():
        if probe.parent == probe:
            break
        probe = probe.parent
    if not probe.is_dir():
        what = "is a file" if probe == folder else f"lies under {probe}, a file"
        raise ValueError(f"the output folder {folder} {what}, not a folder")
    try:
        with tempfile.TemporaryFile(dir=probe):
            pass
    except OSError as exc:
        raise ValueError(f"cannot write in {probe}: {exc.strerror or exc}") from None
    return folder


def _fill(fd, data):
    """Writes all of `data` to the open file `fd` (os.write may write less)."""
    view = memoryview(data)
    while view:
        view = view[os.write(fd, view):]


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask


def write_files(folder, files):
    """Writes {name: bytes} into `folder` as a whole set; returns {name: path}."""
    folder = Path(folder)
    aside, moved = {}, 0
    mode = 0o666 & ~_umask()        # what open() would have given the file
    try:
        folder.mkdir(parents=True, exist_ok=True)
        for name, data in files.items():
            fd, tmp = tempfile.mkstemp(dir=folder, prefix=f".{name}.", suffix=".part")
            aside[name] = tmp
            try:
                if hasattr(os, "fchmod"):       # not on Windows before 3.13
                    os.fchmod(fd, mode)
                _fill(fd, data)
                os.fsync(fd)
            finally:
                os.close(fd)
        for name, tmp in aside.items():
            os.replace(tmp, folder / name)
            moved += 1
    except BaseException as exc:
        # Ctrl-C while the set is written leaves no temporary file either.
        for tmp in list(aside.values())[moved:]:
            try:
                os.unlink(tmp)
            except OSError:
                pass
        if not isinstance(exc, OSError):
            raise
        done = ("nothing was written" if not moved else
                f"only {', '.join(list(aside)[:moved])} were replaced")
        raise ToolError(f"cannot write the files in {folder}: "
                        f"{exc.strerror or exc}; {done}") from None
    return {name: folder / name for name in files}
