"""The tool's runs always end, and end as they should: a worker process that
dies ends `compare` with one line, nothing written and no process left;
Ctrl-C at any moment gives status 130 and one line; `--jobs` is held to the
cores and the work; the progress line's clock moves on a terminal while the
engine works; a reader that leaves the pipe gets status 0 or 141 and the
tour's files are still written whole."""

import os
import random
import select
import signal
import subprocess
import sys
import time
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from conftest import LIB_DIR  # noqa: E402
from failing_work import fails_on_three as _fails_on_three  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.waiting import cores  # noqa: E402
from roulette_lab.workers import Pool, cap  # noqa: E402

# What needs POSIX signals, process groups, /proc or ptys is marked so; the
# rest (the pool, the cap, a reader that leaves) runs on Windows as well.
SIGNALS = "signals to a process and its group, and /proc to find the workers"
PTYS = "a pty as the progress line's terminal"

ENV = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
TOOL = [sys.executable, "-m", "roulette_lab"]
# More random moments under `make check` (QUADRILL_FUZZ_PROFILE=check).
MOMENTS = 12 if os.environ.get("QUADRILL_FUZZ_PROFILE", "default") == "default" else 120


def _start(argv, **kwargs):
    return subprocess.Popen(TOOL + argv, cwd=ROOT, env=ENV, start_new_session=True,
                            stdout=kwargs.pop("stdout", subprocess.DEVNULL),
                            stderr=subprocess.PIPE, **kwargs)


def _children(pid):
    """The processes whose parent is `pid`."""
    found = []
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[1]) == pid and fields[0] != "Z":
                found.append(int(entry.name))
    return found


def _group_alive(pgid):
    try:
        os.killpg(pgid, 0)
    except ProcessLookupError:
        return False
    # Zombies still count for kill(0): look at the states.
    for entry in Path("/proc").iterdir():
        if entry.name.isdigit():
            try:
                fields = (entry / "stat").read_text().rsplit(")", 1)[1].split()
            except OSError:
                continue
            if int(fields[3]) == pgid and fields[0] != "Z":
                return True
    return False


def _wait_for_workers(proc, count, patience=60):
    end = time.monotonic() + patience
    while time.monotonic() < end:
        found = _children(proc.pid)
        if len(found) >= count:
            return found
        time.sleep(0.05)
    pytest.fail(f"no {count} workers started: {proc.communicate(timeout=60)}")


# Under the sanitizer build a worker's SIGSEGV is caught by AddressSanitizer,
# which reports it and aborts: the worker then dies of SIGABRT.
SANITIZED = "asan" in os.environ.get("LD_PRELOAD", "")


@pytest.mark.posix_only(SIGNALS)
@pytest.mark.parametrize("name", ["SIGKILL", "SIGSEGV", "SIGTERM"])
def test_a_worker_that_dies_ends_compare_with_one_line_and_nothing_left(tmp_path, name):
    how = getattr(signal, name)
    if name == "SIGSEGV" and SANITIZED:
        pytest.skip("the sanitizer turns a worker's SIGSEGV into its own report and SIGABRT")
    out = tmp_path / "out"
    proc = _start(["compare", "--sessions", "100000", "--jobs", "3", "--out", str(out)])
    try:
        workers = _wait_for_workers(proc, 3)
        time.sleep(0.3)
        os.kill(workers[1], how)
        err = proc.communicate(timeout=10)[1].decode()
    finally:
        if proc.poll() is None:
            os.killpg(proc.pid, signal.SIGKILL)
            proc.wait()
    assert proc.returncode == 1
    assert err == (f"roulette_lab: a worker process died (killed by signal {how.value}, "
                   f"{how.name}); nothing was written\n")
    assert not out.exists()
    time.sleep(0.2)
    assert not _group_alive(proc.pid), "a worker outlived the run"


def test_a_worker_that_raises_hands_its_error_to_the_run():
    with Pool(_fails_on_three, 2) as pool:
        assert pool.run([[1], [2]]) == [[1], [2]]
        with pytest.raises(ValueError, match="three"):
            pool.run([[1], [3], [2]])


def test_an_ended_run_leaves_no_worker():
    with pytest.raises(KeyboardInterrupt):
        with Pool(_fails_on_three, 3) as pool:
            workers = [p for p, _ in pool.workers]
            raise KeyboardInterrupt
    assert all(p.exitcode is not None for p in workers)


@pytest.mark.posix_only(SIGNALS)
def test_workers_end_when_their_parent_dies_without_closing_them(tmp_path):
    """A parent killed with its pool open: each worker's pipe closes and the
    worker ends, the last one too (a forked worker also holds its own pipe's
    parent end unless it closes it)."""
    script = ("import os, sys, time\n"
              f"sys.path[:0] = [{str(ROOT)!r}, {str(ROOT / 'tests' / 'support')!r}]\n"
              "from failing_work import fails_on_three\n"
              "from roulette_lab.workers import Pool\n"
              "pool = Pool(fails_on_three, 3)\n"
              "with open(sys.argv[1], 'w') as f:\n"
              "    f.write(' '.join(str(p.pid) for p, _ in pool.workers))\n"
              "os._exit(0)\n")
    # No pipe to the workers: they inherit the files, not a reader's wait.
    pid_file = tmp_path / "pids"
    subprocess.run([sys.executable, "-c", script, str(pid_file)], env=ENV, timeout=60,
                   stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, check=True)
    pids = [int(x) for x in pid_file.read_text().split()]
    assert len(pids) == 3
    end = time.monotonic() + 10
    while time.monotonic() < end and any(_running(pid) for pid in pids):
        time.sleep(0.05)
    left = [pid for pid in pids if _running(pid)]
    for pid in left:
        os.kill(pid, signal.SIGKILL)
    assert not left, "workers outlived their parent"


def _running(pid):
    try:
        state = Path(f"/proc/{pid}/stat").read_text().rsplit(")", 1)[1].split()[0]
    except OSError:
        return False
    return state != "Z"


@pytest.mark.parametrize("asked, ncores, work, expect", [
    (None, 15, 2000, (15, None)),
    (None, 15, 4, (4, None)),
    (4, 15, 2000, (4, None)),
    (2000, 15, 2000, (15, "the cores this process may use")),
    (200000, 15, 200000, (15, "the cores this process may use")),
    (8, 15, 6, (6, "one per session to play")),
])
def test_jobs_are_held_to_the_cores_and_the_work(asked, ncores, work, expect):
    assert cap(asked, ncores, work) == expect


def test_compare_states_the_cap_in_one_line(tmp_path, capsys):
    many = cores() + 5
    assert main(["compare", "--sessions", "2", "--jobs", str(many), "--goal", "5",
                 "--out", str(tmp_path)]) == 0
    captured = capsys.readouterr()
    held, why = cap(many, cores(), 4)
    assert captured.err == f"roulette_lab: --jobs {many} capped at {held}, {why}\n"
    assert f"{held} processes" in captured.out


def test_the_jobs_cap_is_in_the_help(capsys):
    with pytest.raises(SystemExit):
        main(["compare", "--help"])
    assert "one per core" in " ".join(capsys.readouterr().out.split())


CTRL_C_RUNS = [
    (["estimate", "--seed", "1"], 0.8),
    (["compare", "--sessions", "1500", "--goal", "5"], 1.5),
    (["heatmap", "--base-unit", "0.01"], 0.6),
]


@pytest.mark.posix_only(SIGNALS)
@pytest.mark.parametrize("argv, span", CTRL_C_RUNS, ids=[a[0] for a, _ in CTRL_C_RUNS])
def test_ctrl_c_at_any_moment_gives_130_and_one_line(tmp_path, argv, span):
    """SIGINT to the whole group, as a terminal sends it, at random moments
    from the tool's first statement on (the interpreter's own start-up, some
    20 ms, is before the tool runs) to past the end of the run."""
    rng = random.Random(26)
    ends = set()
    for k in range(MOMENTS // len(CTRL_C_RUNS)):
        out = tmp_path / str(k)
        proc = _start(argv + ["--out", str(out)])
        _wait_for_start(proc)
        time.sleep(rng.uniform(0, span) if k else 0)   # the first at once
        try:
            os.killpg(proc.pid, signal.SIGINT)
        except ProcessLookupError:
            pass
        err = proc.communicate(timeout=60)[1].decode()
        ends.add(proc.returncode)
        if proc.returncode == 0:
            assert err == ""
        else:
            assert (proc.returncode, err) == (130, "roulette_lab: interrupted\n")
        time.sleep(0.05)
        assert not _group_alive(proc.pid)
    assert 130 in ends


def _wait_for_start(proc):
    # From the first built module loaded on: the interpreter's start-up
    # before the tool's first statement is no part of the tool.
    end = time.monotonic() + 30
    while time.monotonic() < end:
        try:
            maps = Path(f"/proc/{proc.pid}/maps").read_text()
        except OSError:
            return
        if str(LIB_DIR) in maps or proc.poll() is not None:
            return
        time.sleep(0.002)


def _read_terminal(argv, patience=120, env=ENV):
    """(status, the distinct texts the progress line showed) of a run whose
    standard error is a terminal."""
    master, slave = os.openpty()
    proc = subprocess.Popen(TOOL + argv, cwd=ROOT, env=env, stdin=slave,
                            stdout=subprocess.DEVNULL, stderr=slave)
    os.close(slave)
    shown, end, data = [], time.monotonic() + patience, b""
    try:
        while time.monotonic() < end:
            ready, _, _ = select.select([master], [], [], 0.2)
            if not ready:
                if proc.poll() is not None:
                    break
                continue
            try:
                chunk = os.read(master, 4096)
            except OSError:     # the terminal's other side closed
                break
            if not chunk:
                break
            data += chunk
    finally:
        os.close(master)
        if proc.poll() is None:
            proc.kill()
    for part in data.decode(errors="replace").split("\r"):
        if part.strip() and (not shown or shown[-1] != part.strip()):
            shown.append(part.strip())
    return proc.wait(), shown


@pytest.mark.posix_only(PTYS)
def test_the_clock_moves_while_the_engine_estimates():
    """The engine reports nothing while its 10000 sessions run: the line's
    own thread redraws it, the seconds counting up. On one thread, so that
    the estimate lasts the seconds this watches on any number of cores."""
    status, shown = _read_terminal(["estimate", "--no-exact", "--base-unit", "0.01",
                                    "--balance", "100000", "--goal", "10000",
                                    "--max-loss", "50000"], env=dict(ENV, QUADRILL_THREADS="1"))
    assert status == 0
    clocks = [s for s in shown if s.startswith("Quadrill_Percentage, 10000 sessions (")]
    assert len({c for c in clocks}) >= 3, shown
    assert "Quadrill_Percentage, 10000 sessions (2 s; Ctrl-C stops)" in clocks


@pytest.mark.posix_only(PTYS)
def test_compare_shows_the_share_done_on_a_terminal(tmp_path):
    status, shown = _read_terminal(["compare", "--sessions", "1000", "--jobs", "2",
                                    "--out", str(tmp_path)])
    assert status == 0
    lines = [s for s in shown if s.startswith("compare, 2000 sessions: ")]
    assert len(lines) >= 2, shown
    assert any(" of 2000 sessions (" in s for s in lines)


BROKEN_PIPES = [["estimate", "--seed", "1"], ["search", "--seed", "1"],
                ["compare", "--sessions", "300", "--json"]]


@pytest.mark.parametrize("argv", BROKEN_PIPES, ids=[a[0] for a in BROKEN_PIPES])
def test_a_reader_that_leaves_gets_0_or_141_and_nothing_on_stderr(tmp_path, argv):
    if argv[0] == "compare":
        argv = argv + ["--out", str(tmp_path)]
    proc = _start(argv, stdout=subprocess.PIPE)
    proc.stdout.read(1)
    proc.stdout.close()
    err = proc.stderr.read()
    assert proc.wait(timeout=120) in (0, 141) and err == b""


def test_the_tour_writes_its_files_whole_when_its_reader_leaves(tmp_path):
    whole = tmp_path / "read"
    run = subprocess.run(TOOL + ["--seed", "1", "--out", str(whole)], cwd=ROOT, env=ENV,
                         capture_output=True, timeout=300)
    assert run.returncode == 0, run.stderr
    cut = tmp_path / "cut"
    proc = _start(["--seed", "1", "--out", str(cut)], stdout=subprocess.PIPE)
    proc.stdout.readline()
    proc.stdout.close()
    err = proc.stderr.read()
    assert proc.wait(timeout=300) == 141 and err == b""
    files = sorted(p.relative_to(cut) for p in cut.rglob("*") if p.is_file())
    assert files == sorted(p.relative_to(whole) for p in whole.rglob("*") if p.is_file())
    for name in files:
        if name.suffix == ".csv":
            assert (cut / name).read_bytes() == (whole / name).read_bytes(), name
