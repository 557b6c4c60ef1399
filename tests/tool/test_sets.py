"""One run's files are all new or all old, in one folder or across --out
and --csv: every file is written aside as a synced part file before any is
moved into place; Ctrl-C at any moment leaves no part file and no mix; part
files a killed run left are swept by the next run into the folder."""

import os
import signal
import subprocess
import sys
import threading
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab import outputs  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.errors import ToolError  # noqa: E402

OLD = b"from an earlier run\n"


def _set(tmp):
    """Three files over two folders, each with an old one in its place."""
    files = {tmp / "a" / "one.csv": b"1" * 5000, tmp / "a" / "two.svg": b"2" * 7000,
             tmp / "b" / "three.csv": b"3" * 3000}
    for path in files:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(OLD)
    return files


def _state(files):
    """"old", "new", or what was found; and any part file left."""
    found = {p.read_bytes() == OLD for p in files} if all(p.exists() for p in files) else {None}
    parts = [p for folder in {p.parent for p in files} for p in folder.glob(".*.part")]
    if found == {True}:
        return "old", parts
    if all(p.read_bytes() == data for p, data in files.items()):
        return "new", parts
    return "mixed", parts


def test_each_file_is_synced_before_any_is_moved_into_place(tmp_path, monkeypatch):
    files = _set(tmp_path)
    log, real_fsync, real_replace = [], os.fsync, os.replace

    def fsync(fd):
        log.append(("sync", os.fstat(fd).st_ino))
        return real_fsync(fd)

    def replace(src, dst):
        log.append(("move", os.stat(src).st_ino))
        return real_replace(src, dst)

    monkeypatch.setattr(os, "fsync", fsync)
    monkeypatch.setattr(os, "replace", replace)
    outputs.write_all(files)
    moves = [k for k, (what, _) in enumerate(log) if what == "move"]
    synced = {ino for what, ino in log[:moves[0]] if what == "sync"}
    assert len(moves) == 3 and {log[k][1] for k in moves} <= synced
    assert _state(files) == ("new", [])


def test_a_full_disk_at_the_csv_leaves_the_charts_old_too(tmp_path, capsys, monkeypatch):
    out, grids = tmp_path / "o", tmp_path / "grids"
    for folder, name in ((out, "exact-heatmap.svg"), (out, "exact-heatmap.png"),
                         (grids, "g.csv")):
        folder.mkdir(exist_ok=True)
        (folder / name).write_bytes(OLD)
    real = outputs._fill

    def fill(fd, data):
        if data.startswith(b"goal,"):          # the CSV, written after the charts
            raise OSError(28, "No space left on device")
        real(fd, data)

    monkeypatch.setattr(outputs, "_fill", fill)
    assert main(["heatmap", "--goals", "5,10", "--losses", "10", "--out", str(out),
                 "--csv", str(grids / "g.csv")]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "No space left on device; nothing was written" in err
    for folder in (out, grids):
        assert all(p.read_bytes() == OLD for p in folder.iterdir())


def test_a_move_that_fails_after_others_says_what_was_written(tmp_path, monkeypatch):
    files = _set(tmp_path)
    real, calls = os.replace, []

    def replace(src, dst):
        calls.append(dst)
        if len(calls) == 2:
            raise PermissionError(13, "Permission denied")
        return real(src, dst)

    monkeypatch.setattr(os, "replace", replace)
    with pytest.raises(ToolError) as failed:
        outputs.write_all(files)
    a, b, c = files
    assert str(failed.value) == (
        f"cannot move {b} into place: Permission denied; written: {a}; not written (the old "
        f"files kept): {b}, {c}")
    assert a.read_bytes() == files[a] and b.read_bytes() == c.read_bytes() == OLD
    assert _state(files)[1] == []


def test_a_folder_in_the_way_of_a_file_is_refused_before_any_is_written(tmp_path):
    files = _set(tmp_path)
    (tmp_path / "b" / "three.csv").unlink()
    (tmp_path / "b" / "three.csv").mkdir()
    with pytest.raises(ToolError, match="three.csv is a folder; nothing was written"):
        outputs.write_all(files)
    assert all(p.read_bytes() == OLD for p in list(files)[:2])
    assert not list(tmp_path.rglob(".*.part"))


def _lines_of_write_all(files):
    """How many lines of outputs.py one write of `files` runs."""
    count = [0]

    def tracer(frame, event, arg):
        if frame.f_code.co_filename == outputs.__file__:
            count[0] += event == "line"
            return tracer
        return None

    sys.settrace(tracer)
    try:
        outputs.write_all(files)
    finally:
        sys.settrace(None)
    return count[0]


def test_ctrl_c_at_any_line_leaves_no_part_file_and_no_mix(tmp_path):
    assert threading.current_thread() is threading.main_thread()
    total = _lines_of_write_all(_set(tmp_path / "count"))
    assert total > 50
    seen = set()
    for at in range(1, total + 1):
        here = tmp_path / str(at)
        here.mkdir()
        files = _set(here)
        count = [0]

        def tracer(frame, event, arg):
            if frame.f_code.co_filename == outputs.__file__:
                count[0] += event == "line"
                if count[0] == at:
                    signal.raise_signal(signal.SIGINT)      # a real Ctrl-C, here
                return tracer
            return None

        sys.settrace(tracer)
        try:
            outputs.write_all(files)
            ended = "done"
        except KeyboardInterrupt:
            ended = "interrupted"
        finally:
            sys.settrace(None)
        state, parts = _state(files)
        assert parts == [] and state in ("old", "new"), (at, state, parts)
        assert ended == "interrupted" or state == "new", at
        seen.add((state, ended))
    # Some lines are before the moves, some within or after them.
    assert {("old", "interrupted"), ("new", "interrupted")} <= seen


def _leftover(folder, name, token="0123456789abcdef"):
    # Left by a run killed long ago: where no lock tells (Windows), its age does.
    path = folder / f".{name}.{token}.part"
    path.write_bytes(b"half a file")
    then = time.time() - 2 * outputs.STALE_SECONDS
    os.utime(path, (then, then))
    return path


def test_a_killed_runs_part_files_are_swept_and_no_others(tmp_path, capsys):
    out = tmp_path / "o"
    out.mkdir()
    swept = [_leftover(out, "spins.csv"), _leftover(out, "report.eml", "abc_12xy")]
    kept = [_leftover(out, "notes.txt"),                       # not a name this run writes
            _leftover(out, "balance.png", "xyz"),               # not a part file's mark
            out / "spins.csv.0123456789abcdef.part"]            # not hidden
    kept[-1].write_bytes(b"a user's")
    (out / ".record.csv.fedcba9876543210.part").mkdir()         # not a file
    kept.append(out / ".record.csv.fedcba9876543210.part")
    assert main(["play", "--speed", "0", "--goal", "3", "--out", str(out)]) == 0
    assert not any(p.exists() for p in swept) and all(p.exists() for p in kept)


@pytest.mark.skipif(outputs.fcntl is None, reason="part files are locked where flock is")
def test_a_live_runs_part_file_is_not_swept(tmp_path):
    out = tmp_path / "o"
    out.mkdir()
    held = _leftover(out, "spins.csv")
    # Another process holds it, as a run still writing does.
    holder = subprocess.Popen(
        [sys.executable, "-c", "import fcntl, os, sys; fd = os.open(sys.argv[1], os.O_RDWR); "
         "fcntl.flock(fd, fcntl.LOCK_EX); print(1, flush=True); sys.stdin.read()", str(held)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    try:
        assert holder.stdout.readline() == "1\n"
        outputs.write_files(out, {"spins.csv": b"new"})
        assert held.exists() and (out / "spins.csv").read_bytes() == b"new"
    finally:
        holder.communicate("", timeout=30)
    outputs.write_files(out, {"spins.csv": b"newer"})
    assert not held.exists()


@pytest.mark.skipif(outputs.fcntl is None, reason="part files are locked where flock is")
def test_a_part_file_swept_before_its_lock_is_made_again(tmp_path, monkeypatch):
    real, swept = outputs.fcntl.flock, []

    def flock(fd, how):
        if not swept and not how & outputs.fcntl.LOCK_NB:
            # Another run's sweep, between the creation and the lock.
            swept.append(next(tmp_path.glob(".*.part")))
            swept[0].unlink()
        return real(fd, how)

    monkeypatch.setattr(outputs.fcntl, "flock", flock)
    outputs.write_files(tmp_path, {"a.csv": b"whole"})
    assert swept and (tmp_path / "a.csv").read_bytes() == b"whole"
    assert [p.name for p in tmp_path.iterdir()] == ["a.csv"]
