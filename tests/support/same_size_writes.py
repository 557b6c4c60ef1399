"""Another writer's same-size change of a file in place, and the file's
times made to show it."""
import os
import time

import pytest


def write_in_place(path, content, keep_mtime):
    """Another writer's change in place: same file, same size; with
    keep_mtime it puts the modification time back, as copying tools do, so
    that only the change time tells."""
    st = os.stat(path)
    with open(path, "r+b") as f:
        f.write(content)
    if keep_mtime:
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def aged(path):
    """Dates the file's modification an hour back and lets the clock pass a
    tick, so that a write after this shows in both of its times."""
    past = time.time_ns() - 3600 * 10 ** 9
    os.utime(path, ns=(past, past))
    time.sleep(0.05)


KEEP_MTIME = pytest.mark.parametrize("keep_mtime", [False, True], ids=["new-mtime", "mtime-kept"])
