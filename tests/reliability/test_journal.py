"""A run killed between two moves of its set (a real kill of a child
process, after some of the moves) leaves a journal; the next write into any
folder of the set completes it, or undoes it when a part file was lost
before any move, so the set ends all new or all old, with no part file or
journal left; unrelated part files are swept or kept as without a journal;
a live run's journal and the part files it names are left alone."""

import json
import random
import signal
import os
import subprocess
import sys
import textwrap
import time

import pytest

from conftest import ROOT
from roulette_lab import destinations, outputs, recovery
from roulette_lab.cli import main

OLD = b"from an earlier run\n"
NEWER = b"from a later run\n"

# The child writes the set of argv[2] (JSON {path: text}) and ends itself at
# once, as SIGKILL does, when argv[1] moves are made (3: before the journal goes).
CHILD = textwrap.dedent("""
    import json, os, signal, sys
    sys.path.insert(0, sys.argv[3])
    from roulette_lab import journal, outputs

    def die():
        if hasattr(signal, "SIGKILL"):
            os.kill(os.getpid(), signal.SIGKILL)
        os._exit(9)

    made, real = [], os.replace

    def replace(src, dst):
        if len(made) == int(sys.argv[1]):
            die()
        made.append(dst)
        return real(src, dst)

    os.replace = replace
    journal.Held.end = lambda self: die()
    if sys.argv[2] == "cli":
        from roulette_lab.cli import main
        main(sys.argv[4:])
    else:
        outputs.write_all({p: t.encode() for p, t in json.loads(sys.argv[2]).items()})
""")


def _kill_after(moves, argv):
    """Runs the child; the set's files are left as the kill leaves them."""
    done = subprocess.run([sys.executable, "-c", CHILD, str(moves), *argv], cwd=ROOT,
                          capture_output=True, text=True, timeout=120)
    assert done.returncode != 0 and "Traceback" not in done.stderr, done.stderr


def _set(tmp):
    """Three files over two folders, each with an old one in its place."""
    files = {tmp / "a" / "one.csv": b"1" * 5000, tmp / "a" / "two.svg": b"2" * 7000,
             tmp / "b" / "three.csv": b"3" * 3000}
    for path in files:
        path.parent.mkdir(parents=True, exist_ok=True)
        path.write_bytes(OLD)
    return files


def _killed(tmp, moves):
    files = _set(tmp)
    _kill_after(moves, [json.dumps({str(p): d.decode() for p, d in files.items()}), str(ROOT)])
    return files


def _states(files):
    """"N" (new), "O" (old) or "?" for each file of the set, in order."""
    return "".join("N" if p.read_bytes() == d else "O" if p.read_bytes() == OLD else "?"
                   for p, d in files.items())


def _left(tmp):
    """The part files and journals under `tmp`."""
    return sorted(p.name for p in tmp.rglob(".*") if p.name.endswith((".part", ".journal")))


def _journals(tmp):
    return list(tmp.rglob(".*.journal"))


@pytest.mark.parametrize("moves, after_kill", [(0, "OOO"), (1, "NOO"), (2, "NNO"), (3, "NNN")])
@pytest.mark.parametrize("then", [
    lambda tmp: outputs.write_files(tmp / "a", {"unrelated.txt": b"x"}),
    lambda tmp: outputs.write_files(tmp / "b", {"unrelated.txt": b"x"}),
    lambda tmp: destinations.check_folder(str(tmp / "b")),             # a later run's --out
    lambda tmp: destinations.check_file(str(tmp / "a" / "g.csv")),     # and --csv
], ids=["write into a", "write into b", "--out b", "--csv a/g.csv"])
def test_a_set_killed_between_its_moves_is_completed_by_the_next_run(
        tmp_path, moves, after_kill, then):
    files = _killed(tmp_path, moves)
    assert _states(files) == after_kill
    assert len(_journals(tmp_path / "a")) == len(_journals(tmp_path / "b")) == 1
    then(tmp_path)
    assert _states(files) == "NNN" and _left(tmp_path) == []


@pytest.mark.parametrize("moves, lost, states", [
    (0, "one.csv", "OOO"),          # nothing moved: undone
    (0, "three.csv", "OOO"),        # lost in the other folder
    (1, "three.csv", "NNO"),        # lost after a move (from outside): what is left moves
])
def test_a_journal_whose_part_file_is_lost_is_undone(tmp_path, moves, lost, states):
    files = _killed(tmp_path, moves)
    next(tmp_path.rglob(f".{lost}.*.part")).unlink()
    outputs.write_files(tmp_path / "a", {"unrelated.txt": b"x"})
    assert _states(files) == states and _left(tmp_path) == []


def _stale_part(folder, name, token):
    path = folder / f".{name}.{token}.part"
    path.write_bytes(b"half a file")
    then = time.time() - 2 * outputs.STALE_SECONDS       # where no lock tells, its age does
    os.utime(path, (then, then))
    return path


def test_a_journal_beside_unrelated_part_files(tmp_path):
    files = _killed(tmp_path, 1)
    a = tmp_path / "a"
    earlier = _stale_part(a, "two.svg", "0123456789abcdef")     # an earlier dead run's
    other = _stale_part(a, "notes.txt", "fedcba9876543210")     # a name this run does not write
    outputs.write_files(a, {"two.svg": NEWER})
    one, two, three = files
    assert (one.read_bytes(), two.read_bytes(), three.read_bytes()) == \
        (files[one], NEWER, files[three])
    assert not earlier.exists() and other.exists() and _left(tmp_path) == [other.name]


def test_a_journal_cut_short_is_removed_and_its_part_files_swept_as_ever(tmp_path):
    files = _killed(tmp_path, 0)
    for path in _journals(tmp_path):
        path.write_bytes(path.read_bytes()[:40])
    then = time.time() - 2 * outputs.STALE_SECONDS     # dead long ago, where no lock tells
    for path in tmp_path.rglob(".*.part"):
        os.utime(path, (then, then))
    outputs.write_files(tmp_path / "a", {"two.svg": NEWER})
    assert not _journals(tmp_path / "a") and len(_journals(tmp_path / "b")) == 1
    assert [p.name for p in (tmp_path / "a").glob(".*.part")] == \
        [p.name for p in (tmp_path / "a").glob(".one.csv.*.part")]
    assert _states(files)[0] == "O" and _states(files)[2] == "O"


def test_a_live_runs_journal_and_its_part_files_are_left_alone(tmp_path, monkeypatch):
    files = _killed(tmp_path, 1)
    a = tmp_path / "a"
    held = _journals(a)[0]
    before = _left(tmp_path)
    # Held as its run holds it: locked, and on Windows open (then it cannot be moved).
    lock = "import fcntl; fcntl.flock(fd, fcntl.LOCK_EX); " if outputs.fcntl else ""
    holder = subprocess.Popen(
        [sys.executable, "-c", "import os, sys; fd = os.open(sys.argv[1], os.O_RDONLY); "
         f"{lock}print(1, flush=True); sys.stdin.read()", str(held)],
        stdin=subprocess.PIPE, stdout=subprocess.PIPE, text=True)
    monkeypatch.setattr(recovery, "WAIT_SECONDS", 0.2)
    try:
        assert holder.stdout.readline() == "1\n"
        # The held journal's part file of two.svg is unlocked (its writer died), yet kept.
        outputs.write_files(a, {"two.svg": NEWER})
        assert _left(tmp_path) == before and (a / "two.svg").read_bytes() == NEWER
    finally:
        holder.communicate("", timeout=30)
    assert _states(files) == "N?O"       # two.svg the later run's


def test_heatmap_killed_between_the_chart_and_the_csv_is_completed(tmp_path, capsys):
    out, grids = tmp_path / "o", tmp_path / "grids"
    for folder, name in ((out, "exact-heatmap.svg"), (out, "exact-heatmap.png"),
                         (grids, "g.csv")):
        folder.mkdir(exist_ok=True)
        (folder / name).write_bytes(OLD)
    _kill_after(1, ["cli", str(ROOT), "heatmap", "--goals", "5,10", "--losses", "10", "--out",
                    str(out), "--csv", str(grids / "g.csv")])
    assert (grids / "g.csv").read_bytes() == OLD
    assert sorted(p.read_bytes() == OLD for p in out.iterdir() if not p.name.startswith(".")) \
        == [False, True]
    assert main(["heatmap", "--goals", "5", "--losses", "10", "--out", str(tmp_path / "c"),
                 "--csv", str(grids / "h.csv")]) == 0
    assert (grids / "g.csv").read_bytes().startswith(b"goal,")
    assert all(p.read_bytes() != OLD for p in out.iterdir()) and _left(tmp_path) == []


@pytest.mark.skipif(not hasattr(os, "pathconf"), reason="POSIX's path limit (PC_PATH_MAX)")
def test_a_path_with_room_for_the_part_file_but_not_the_journal_is_refused_up_front(tmp_path):
    """The journal's name (38 bytes) is longer than a short file's part file's."""
    most, name = os.pathconf(tmp_path, "PC_PATH_MAX"), "g.csv"
    folder_bytes = most - 1 - len(name) - destinations.PART_EXTRA - 5   # the part file fits
    assert folder_bytes + 1 + destinations.JOURNAL_NAME >= most
    left = folder_bytes - len(os.fsencode(str(tmp_path)))
    names = []
    while left > 402:
        names.append("d" * 200)
        left -= 201
    names += ["d" * ((left - 2) // 2), "d" * (left - 2 - (left - 2) // 2)]
    folder = tmp_path.joinpath(*names)
    assert len(os.fsencode(str(folder))) == folder_bytes
    with pytest.raises(ValueError, match="bytes a path may have"):
        destinations.check_file(str(folder / name))


LONG = os.environ.get("QUADRILL_FUZZ_PROFILE", "default") != "default"
KILLS = 150 if LONG else 20
# Writes the set of argv[1]'s two folders again and again, each time all of one generation.
LOOP = textwrap.dedent("""
    import sys
    from pathlib import Path
    sys.path.insert(0, sys.argv[2])
    from roulette_lab import outputs
    a, b = Path(sys.argv[1], "a"), Path(sys.argv[1], "b")
    print("go", flush=True)
    for gen in range(10 ** 9):
        mark = b"%d\\n" % gen
        outputs.write_all({a / "one.csv": mark * 500, a / "two.svg": mark * 900,
                           b / "three.csv": mark * 300})
""")


def _generations(tmp):
    files = (tmp / "a" / "one.csv", tmp / "a" / "two.svg", tmp / "b" / "three.csv")
    return {p.read_bytes().split(b"\n", 1)[0] if p.exists() else None for p in files}


@pytest.mark.skipif(not hasattr(signal, "SIGKILL"), reason="a kill at a random moment: POSIX")
def test_kills_at_random_moments_leave_one_generation_once_the_next_run_starts(tmp_path):
    rng, mixed_at_kill = random.Random(26), 0
    for k in range(KILLS):
        here = tmp_path / str(k)
        child = subprocess.Popen([sys.executable, "-c", LOOP, str(here), str(ROOT)], cwd=ROOT,
                                 stdout=subprocess.PIPE, text=True)
        assert child.stdout.readline() == "go\n"
        time.sleep(rng.uniform(0.01, 0.2))
        child.send_signal(signal.SIGKILL)
        child.wait(timeout=30)
        mixed_at_kill += len(_generations(here)) > 1
        destinations.check_folder(str(here / "b"))          # the next run's --out
        assert len(_generations(here)) == 1, k
        # A kill amid the journal's copies leaves one in a only, before any move.
        destinations.check_file(str(here / "a" / "g.csv"))  # and its --csv
        assert len(_generations(here)) == 1 and not _journals(here), k
        # Part files of a write the kill cut short before its journal: swept as ever.
        outputs.write_all({here / "a" / "one.csv": b"", here / "a" / "two.svg": b"",
                           here / "b" / "three.csv": b""})
        assert _left(here) == [], k
    print(f"{mixed_at_kill} of {KILLS} kills left a mix until the next run")


def _lines_traced(run, at=None):
    """How many lines of journal.py and recovery.py `run()` runs, and whether
    a Ctrl-C ended it; with `at`, a real Ctrl-C comes at that line."""
    ours, count = {recovery.__file__, recovery.log.__file__}, [0]

    def tracer(frame, event, arg):
        if frame.f_code.co_filename in ours:
            count[0] += event == "line"
            if count[0] == at:
                signal.raise_signal(signal.SIGINT)
            return tracer
        return None

    sys.settrace(tracer)
    try:
        run()
        stopped = False
    except KeyboardInterrupt:
        stopped = True
    finally:
        sys.settrace(None)
    return count[0], stopped


class _Killed(BaseException):
    pass


def _as_if_killed(files, moves, monkeypatch):
    """In this process, what a kill after `moves` moves leaves (every file closed)."""
    real, made = os.replace, []

    def replace(src, dst):
        if len(made) == moves:
            raise _Killed
        made.append(dst)
        return real(src, dst)

    with monkeypatch.context() as m:
        m.setattr(os, "replace", replace)
        m.setattr(outputs, "_discard", lambda parts: [outputs._close(p) for p in parts])
        m.setattr(recovery.log.Held, "end", lambda self: [os.close(fd) for _, fd in self.copies])
        with pytest.raises(_Killed):
            outputs.write_all(files)


def test_ctrl_c_at_any_line_of_a_recovery_is_held_until_the_set_is_whole(tmp_path, monkeypatch):
    def killed(here):
        files = _set(here)
        _as_if_killed(files, 1, monkeypatch)
        assert _states(files) == "NOO"
        return files

    killed(tmp_path / "count")
    total, _ = _lines_traced(lambda: destinations.check_folder(str(tmp_path / "count" / "a")))
    assert total > 50
    for at in range(1, total + 1):
        here = tmp_path / str(at)
        files = killed(here)
        _, stopped = _lines_traced(lambda: destinations.check_folder(str(here / "a")), at)
        whole = _states(files) == "NNN" and _left(here) == []
        # Its first line is the one before Ctrl-C is held: the next run's then.
        destinations.check_folder(str(here / "a"))
        assert stopped and (whole or at == 1) and _states(files) == "NNN" and not _left(here), at
