"""The estimate and the search on several cores (bench.py runs them after
the single-thread sections, which pin QUADRILL_THREADS=1).

For 1, 2, 4 and 8 threads (as many as this process may run on), the native
estimate with QUADRILL_THREADS set to that count, against its own
single-thread time, against the compiled peer (one thread: its sessions
are one chain of draws) and against the numpy peer split over as many
processes (each a share of the sessions, with a generator of its own);
then the base-unit search (its estimates one after the other, each on the
threads, which stay awake from one chip to the next) against its own
single-thread time and the compiled peer's search. Every thread count must
give the single thread's answer and generator state, or the benchmark
fails. Only ratios are printed.
"""
import multiprocessing
import os
import sys

import numpy

import quadrill_numpy

COUNTS = [1, 2, 4, 8]


def usable_cores():
    try:
        return len(os.sched_getaffinity(0))
    except AttributeError:
        return os.cpu_count() or 1


def numpy_share(job):
    """A worker's share: (its sessions' percentage) for (args, seed, sessions)."""
    args, seed, sessions = job
    return quadrill_numpy.percentage(*args[:4], numpy.random.default_rng(seed), sessions)


def numpy_split(pool, processes, args, clock):
    share = quadrill_numpy.SESSIONS // processes
    jobs = [(args, seed, share) for seed in range(processes)]
    clock()
    answers = pool.map(numpy_share, jobs)
    clock()
    return sum(answers) / processes


def with_threads(count, call):
    os.environ["QUADRILL_THREADS"] = str(count)
    try:
        return call()
    finally:
        os.environ["QUADRILL_THREADS"] = "1"


def best_on_threads(title, call, counts, timed, repeats):
    """{count: best seconds} of `call` on each thread count, its runs
    interleaved (the machine's load varies); exits unless every run gives
    the single thread's answer and generator state. Returns (best, result)."""
    _, alone = with_threads(1, lambda: timed(call))
    best = {n: float("inf") for n in counts}
    for _ in range(max(repeats, 9)):
        for n in counts:
            elapsed, result = with_threads(n, lambda: timed(call))
            if result != alone:
                sys.exit(f"{title}: {n} threads differ from one")
            best[n] = min(best[n], elapsed)
    return best, alone


def report_search(title, calls, timed, repeats):
    """calls: bench.variants() of Quadrill_Optimal_Base_Unit."""
    cores = usable_cores()
    counts = [n for n in COUNTS if n <= cores]
    best, (answer, _) = best_on_threads(title, calls["native"], counts, timed, repeats)
    compiled = min(timed(calls["compiled"])[0] for _ in range(repeats))
    print(f"\n{title} on several cores ({cores} usable; best of {max(repeats, 9)}, the counts "
          f"interleaved; identical answer {answer!r} and generator state on every count):")
    print(f"  {'threads':>7s} {'vs 1 thread':>12s} {'vs compiled':>12s}")
    for n in counts:
        note = ""
        if n == 2:
            note = "  (target >= 1x on 2 cores: " + ("met)" if best[2] <= best[1] else "MISSED)")
        print(f"  {n:7d} {best[1] / best[n]:11.2f}x {compiled / best[n]:11.1f}x{note}")


def report(title, calls, args, timed, repeats):
    """calls: bench.variants() of Quadrill_Percentage; timed: bench.timed."""
    cores = usable_cores()
    counts = [n for n in COUNTS if n <= cores]
    _, (alone, state) = timed(calls["native"])
    compiled = min(timed(calls["compiled"])[0] for _ in range(repeats))
    print(f"\n{title} on several cores ({cores} usable; best of {repeats}; identical answer "
          f"{alone!r} and generator state on every count):")
    print(f"  {'threads':>7s} {'vs 1 thread':>12s} {'vs compiled':>12s} "
          f"{'vs numpy on as many processes':>30s}")
    single = None
    context = multiprocessing.get_context("fork" if sys.platform != "win32" else "spawn")
    for n in counts:
        runs = [with_threads(n, lambda: timed(calls["native"])) for _ in range(max(repeats, 9))]
        if any(result != (alone, state) for _, result in runs):
            sys.exit(f"{title}: {n} threads differ from one")
        best = min(t for t, _ in runs)
        single = single or best
        with context.Pool(n) as pool:
            pool.map(numpy_share, [(args, 0, 10)] * n)  # started and warm
            split = min(timed(lambda clock: numpy_split(pool, n, args, clock))[0]
                        for _ in range(repeats))
        print(f"  {n:7d} {single / best:11.2f}x {compiled / best:11.1f}x {split / best:29.1f}x")
