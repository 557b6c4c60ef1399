"""The estimate on several cores (bench.py runs it after the single-thread
sections, which pin QUADRILL_THREADS=1).

For 1, 2, 4 and 8 threads (as many as this process may run on), the native
estimate with QUADRILL_THREADS set to that count, against its own
single-thread time, against the compiled peer (one thread: its sessions
are one chain of draws) and against the numpy peer split over as many
processes (each a share of the sessions, with a generator of its own).
Every thread count must give the single thread's answer and generator
state, or the benchmark fails. Only ratios are printed.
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
