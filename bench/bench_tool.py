"""The tool's fixed costs: end-to-end wall time of a few commands, each run
as a user runs it (a fresh `python -m roulette_lab` process, files written
to a scratch folder), the best of REPEATS runs.

The heat maps run on one core (the process held to the first core it may
use, so the tool sees one) and on every core, and the 25-cell grid also
with `--jobs 1` against `--jobs N`, N the cores (the same process either
way: only the cells' threads differ). The target is that ratio: at least
6x. Beside the wall times the cells' own time (the JSON's `seconds`, the
solves alone) shows what the cores do to the part they can share; the
rest, the interpreter, matplotlib's import and the drawing of the charts,
some 0.4 s, is the same on any number of cores. `estimate --no-exact`
with the default limits: under 0.3 s.

Run with `make bench` (QUADRILL_LIB_DIR points at the built modules);
BENCH_REPEATS overrides REPEATS.
"""
import json
import os
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
REPEATS = int(os.environ.get("BENCH_REPEATS", "5"))
ESTIMATE_TARGET = 0.3
HEATMAP_TARGET = 6.0
GRID = ["--base-unit", "0.01", "--balance", "10000", "--goals", "500,600,700,800,900",
        "--losses", "3000,3500,4000,4500,5000"]
ONE_CELL = ["--goals", "10", "--losses", "50"]


def one_core():
    first = min(os.sched_getaffinity(0))
    os.sched_setaffinity(0, {first})


def best(argv, out, cores=None, solves=None):
    """The least wall time of REPEATS runs of the tool with `argv`; with
    `solves` (a list), the least `seconds` of the runs' JSON is added to it."""
    env = dict(os.environ, PYTHONPATH=str(ROOT))
    times, seconds = [], []
    for _ in range(REPEATS):
        t0 = time.perf_counter()
        run = subprocess.run([sys.executable, "-m", "roulette_lab", *argv], cwd=out, env=env,
                             check=True, stdout=subprocess.PIPE,
                             preexec_fn=one_core if cores == 1 else None)
        times.append(time.perf_counter() - t0)
        if solves is not None:
            seconds.append(json.loads(run.stdout)["seconds"])
    if solves is not None:
        solves.append(min(seconds))
    return min(times)


def main():
    every = len(os.sched_getaffinity(0))
    with tempfile.TemporaryDirectory() as out:
        rows = [
            ("estimate --no-exact", best(["estimate", "--no-exact"], out)),
            ("estimate", best(["estimate"], out)),
            ("heatmap, 1 cell, 1 core", best(["heatmap", *ONE_CELL], out, cores=1)),
            (f"heatmap, 1 cell, {every} cores", best(["heatmap", *ONE_CELL], out)),
            ("heatmap, 25 cells, 1 core", best(["heatmap", *GRID], out, cores=1)),
            (f"heatmap, 25 cells, {every} cores", best(["heatmap", *GRID], out)),
            ("compare --sessions 1", best(["compare", "--sessions", "1"], out)),
        ]
        solves = []
        jobs = [(f"heatmap, 25 cells, --jobs {n}",
                 best(["heatmap", *GRID, "--jobs", str(n), "--json"], out, solves=solves))
                for n in (1, every)]
    print(f"The tool end to end (best of {REPEATS} runs, wall time):")
    for label, took in rows:
        print(f"  {label:<32} {took:7.3f} s")
    for (label, took), solve in zip(jobs, solves):
        print(f"  {label:<32} {took:7.3f} s (its cells {solve:.3f} s)")
    times = dict(rows)
    ratio = times["heatmap, 25 cells, 1 core"] / times[f"heatmap, 25 cells, {every} cores"]
    est = times["estimate --no-exact"]
    print(f"  estimate --no-exact under {ESTIMATE_TARGET} s: "
          f"{'yes' if est < ESTIMATE_TARGET else 'NO'} ({est:.3f} s)")
    print(f"  25-cell heat map, {every} cores over 1: {ratio:.1f}x")
    ratio = jobs[0][1] / jobs[1][1]
    print(f"  25-cell heat map, --jobs {every} over --jobs 1: {ratio:.1f}x end to end "
          f"(target {HEATMAP_TARGET:.0f}x: {'met' if ratio >= HEATMAP_TARGET else 'NOT met'}); "
          f"its cells alone {solves[0] / solves[1]:.1f}x")


if __name__ == "__main__":
    main()
