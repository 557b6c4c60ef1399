"""Benchmark of the exact chance: the native solver (roulette_lab._exact)
against the Python walk of every state (roulette_lab/exact/walk.py), the
general path it replaces wherever it applies.

Every variant runs REPEATS times, in turns, best and median reported; the
two solvers must agree within their error bounds or the benchmark fails.
The walk runs on the first setting only: on the others it takes minutes
and gigabytes (5.4 million states for the second), so their targets are
shown in seconds and as shares of the walk's time on the first. Peak
memory is the resident peak of a fresh interpreter that solves one
setting, less that of one that only imports the solver (the floor).

The sweeps' kernels (roulette_lab/solver/dots.h) are timed side by side
on settings of growing size: one start at a time ("plain", the sweep as it
was before the blocking, bit for bit the same chance) against four starts a
vector (the default: AVX2 where the processor has it), for the chance and
for the chance with the money at risk; the ratios are what counts on a
loaded machine.

The live modes ("Agressive", "Conservative") are timed at the README's
worked example, the native walk of their chain against the Python walk.

Run with `make bench` (QUADRILL_LIB_DIR points at the built modules);
BENCH_REPEATS overrides REPEATS.
"""
import argparse
import os
import statistics
import subprocess
import sys
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path.insert(0, str(ROOT))

from roulette_lab.exact import analyse, exact_chance  # noqa: E402

REPEATS = int(os.environ.get("BENCH_REPEATS", "3"))
FIRST = (0.01, 100, 10, 50)
# (setting, seconds at most, MB of peak memory at most or None)
TARGETS = [((0.01, 100, 100, 50), 1.0, 300), ((0.01, 1000, 100, 500), 5.0, None),
           ((0.01, 10000, 1000, 5000), 5.0, None)]
FIRST_RATIO, FIRST_SECONDS = 50, 0.050
# (setting, repeats) of the kernels' scaling; the largest runs once.
SCALING = [((0.01, 100, 100, 50), REPEATS), ((0.01, 1000, 100, 500), REPEATS),
           ((0.01, 10000, 1000, 5000), REPEATS), ((0.01, 10000, 3000, 5000), 1),
           ((0.01, 10000, 10000, 5000), 1)]
KERNEL_RATIO = ((0.01, 10000, 1000, 5000), 2.0)   # the blocked chance at least 2x plain
KERNEL_SECONDS = ((0.01, 10000, 10000, 5000), 4.0)
HEATMAP = dict(base_unit=0.05, balance=100, goals=[5 * k for k in range(1, 11)],
               losses=[10 * k for k in range(1, 11)])
HEATMAP_SECONDS = 2.0
# The live modes at the README's worked example (with the table's corner
# limit of `systems`): the native walk of their chain against the Python one.
LIVE = (0.1, 100, 10, 50)
LIVE_CORNER = 1000
LIVE_SECONDS = 0.3


def timed(fn, repeats=REPEATS):
    times, result = [], None
    for _ in range(repeats):
        t0 = time.perf_counter()
        result = fn()
        times.append(time.perf_counter() - t0)
    return min(times), statistics.median(times), result


def verdict(ok):
    return "met" if ok else "MISSED"


def peak_mb(setting):
    """Resident peak of solving `setting` in a fresh interpreter, less the floor."""
    code = ("import resource, sys; from roulette_lab.exact import exact_chance; "
            "args = eval(sys.argv[1]); args and exact_chance(*args); "
            "print(resource.getrusage(resource.RUSAGE_SELF).ru_maxrss)")
    def run(arg):
        out = subprocess.run([sys.executable, "-c", code, arg], cwd=ROOT, check=True,
                             capture_output=True, text=True).stdout
        return int(out) / 1024
    return run(repr(setting)) - run("()")


def first_setting():
    walk_best, walk_med, walk = timed(lambda: exact_chance(*FIRST, solver="python"))
    nat_best, nat_med, native = timed(lambda: exact_chance(*FIRST))
    if abs(walk.probability - native.probability) > walk.error_bound + native.error_bound:
        sys.exit(f"the solvers disagree on {FIRST}: {native} against {walk}")
    ratio = walk_best / nat_best
    print(f"{FIRST}: walk {walk_best:.3f} s (median {walk_med:.3f}, {walk.states} states), "
          f"native {nat_best * 1000:.2f} ms (median {nat_med * 1000:.2f}, "
          f"{native.states} starts)")
    print(f"  native is {ratio:.0f} times the walk (target at least {FIRST_RATIO}: "
          f"{verdict(ratio >= FIRST_RATIO)}); {nat_best * 1000:.2f} ms (target under "
          f"{FIRST_SECONDS * 1000:.0f} ms: {verdict(nat_best < FIRST_SECONDS)})")
    return walk_best


def wide_settings(walk_seconds):
    for setting, seconds, mb in TARGETS:
        best, med, found = timed(lambda s=setting: exact_chance(*s))
        line = (f"{setting}: native {best:.3f} s (median {med:.3f}; {found.states} starts, "
                f"p = {found.probability:.6f}, error below {found.error_bound:.0e}), "
                f"{best / walk_seconds:.3f} of the walk's time on {FIRST}; target under "
                f"{seconds:.0f} s: {verdict(best < seconds)}")
        if mb is not None:
            peak = peak_mb(setting)
            line += (f"; peak {peak:.1f} MB above the floor "
                     f"(target under {mb}: {verdict(peak < mb)})")
        print(line)
        best, _, a = timed(lambda s=setting: analyse(*s), repeats=1)
        print(f"  with the money at risk (analyse, spins from {a.spins_sessions} simulated "
              f"sessions): {best:.3f} s")


def kernel_scaling():
    from roulette_lab import _exact
    best_kernel = next(k for k in ("avx2", "blocked") if _runs(_exact, k))
    print(f"Sweep kernels, plain (one start at a time) against the default ({best_kernel}, "
          f"four starts a vector), best of the runs:")
    for setting, repeats in SCALING:
        row = {}
        for what, analysed in (("chance", False), ("with analysis", True)):
            times = {}
            for kernel in ("plain", None):
                best, _, found = timed(lambda k=kernel: _exact.solve(
                    *setting, analyse=analysed, sweep=k), repeats)
                times[kernel] = (best, found)
            (plain, a), (fast, b) = times["plain"], times[None]
            if a["probability"] != b["probability"]:
                sys.exit(f"the kernels disagree on {setting}: {a['probability']} against "
                         f"{b['probability']}")
            row[what] = (plain, fast)
        (cp, cf), (ap, af) = row["chance"], row["with analysis"]
        print(f"  {setting}: {b['starts']} starts, {b['nodes']} nodes; chance {cp:.4g} s -> "
              f"{cf:.4g} s ({cp / cf:.2f}x); with analysis {ap:.4g} s -> {af:.4g} s "
              f"({ap / af:.2f}x)")
        if setting == KERNEL_RATIO[0]:
            print(f"    target: the chance at least {KERNEL_RATIO[1]:.0f}x plain: "
                  f"{verdict(cp / cf >= KERNEL_RATIO[1])}")
        if setting == KERNEL_SECONDS[0]:
            print(f"    target: the chance under {KERNEL_SECONDS[1]:.0f} s: "
                  f"{verdict(cf < KERNEL_SECONDS[1])}")


def _runs(module, kernel):
    try:
        module.solve(1, 100, 5, 12, sweep=kernel)
        return True
    except ValueError:
        return False


def heat_map(walk_seconds):
    from roulette_lab.commands.heatmap import solve_grid
    args = argparse.Namespace(base_unit=HEATMAP["base_unit"], balance=HEATMAP["balance"],
                              base_units=None, goals=HEATMAP["goals"], losses=HEATMAP["losses"],
                              goal=10, max_loss=50, max_states=2_000_000, mode=None,
                              max_corner=None, jobs=None)
    best, med, _ = timed(lambda: solve_grid(args))
    print(f"heat map 10 x 10, base unit {args.base_unit}, balance {args.balance}, goals "
          f"{args.goals[0]}..{args.goals[-1]}, losses {args.losses[0]}..{args.losses[-1]}: "
          f"{best:.3f} s (median {med:.3f}), {best / walk_seconds:.3f} of the walk's time on "
          f"{FIRST}; target under {HEATMAP_SECONDS:.0f} s: {verdict(best < HEATMAP_SECONDS)}")


def live_modes():
    for mode in ("Agressive", "Conservative"):
        runs = {s: timed(lambda s=s: analyse(*LIVE, mode=mode, max_corner=LIVE_CORNER,
                                             solver=s))
                for s in ("python", "native")}
        (walk_best, _, walk), (nat_best, nat_med, native) = runs["python"], runs["native"]
        if abs(walk.probability - native.probability) > walk.error_bound + native.error_bound:
            sys.exit(f"the live solvers disagree on {mode} {LIVE}: {native} against {walk}")
        print(f"{mode} {LIVE}, corner limit {LIVE_CORNER} (analyse, {native.states} states): "
              f"walk {walk_best:.3f} s, native {nat_best:.3f} s (median {nat_med:.3f}), "
              f"{walk_best / nat_best:.1f} times the walk; target under {LIVE_SECONDS} s: "
              f"{verdict(nat_best < LIVE_SECONDS)}")


def main():
    print(f"Exact chance, {REPEATS} runs of each, best (median):")
    walk_seconds = first_setting()
    wide_settings(walk_seconds)
    heat_map(walk_seconds)
    live_modes()
    kernel_scaling()


if __name__ == "__main__":
    main()
