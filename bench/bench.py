"""Benchmark of the simulator, the estimate and the base-unit search.

In one run, on the same seeded generator, with the same repeat policy for
every variant (REPEATS runs each, in turns, best and median reported):

  python   tests/models/quadrill_model.py, the straightforward Python version;
  typed    bench/quadrill_typed.pyx, that algorithm typed for Cython (C
           doubles and ints, corner bit masks, draws still through
           `random`), compiled here at bench time;
  compiled bench/quadrill_compiled.pyx, the same sessions as one compiled
           loop: Python's round(x, 2) in C and a Mersenne Twister of its
           own, loaded from and written back to `random`'s state (the
           strongest peer), compiled here at bench time;
  numpy    bench/quadrill_numpy.py, the estimate as a numpy user would
           write it (every session advanced at once, in integer cents, with
           numpy's own draws): its answer is checked within 4 standard
           errors of the exact chance instead of against native's;
  exact    the engine's exact path, forced by binding a plain subclass of
           random.Random (no extra Python frame per draw; the native
           guard accepts only random.Random itself);
  native   the engine as shipped (its native path);
  floor    the least the generator needs for the native run's draws: the
           blocks those outputs span, produced and keyed (the top byte of
           each tempered output, without tempering's last step, which never
           reaches it) by the engine's fastest block routine for this
           machine (AVX2 where the processor has it).

Every variant must give the same answer and leave the generator in the same
state, or the benchmark fails. Then the single-call cost of
Quadrill_Simulator, natively and in Python, for sessions of three lengths.

Run with `make bench` (QUADRILL_LIB_DIR points at the built modules);
BENCH_REPEATS overrides REPEATS.
"""
import contextlib
import importlib.util
import io
import os
import platform
import random
import shutil
import statistics
import subprocess
import sys
import tempfile
import time
from pathlib import Path

# The single-thread sections pin the estimate to one thread; bench_cores.py
# sets the count for its own section.
os.environ["QUADRILL_THREADS"] = "1"

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
for p in (ROOT, ROOT / "bench", ROOT / "tests" / "models", ROOT / "roulette_lab" / "_hosts",
          LIB_DIR):
    sys.path.insert(0, str(p))

import Quadrill  # noqa: E402
import Spinwright  # noqa: E402
import bench_cores  # noqa: E402
import _quadrill_native_test as native_test  # noqa: E402
import numpy  # noqa: E402
import quadrill_model  # noqa: E402
import quadrill_numpy  # noqa: E402

try:
    from roulette_lab.exact import exact_chance
except ImportError:  # the module's earlier place
    from roulette_lab import exact as _exact
    exact_chance = _exact.exact_chance

SEED = 20240607
REPEATS = int(os.environ.get("BENCH_REPEATS", "3"))
ESTIMATE = (0.10, 100, 10, 50, "user", True)
# Every chip is affordable under (100, 10, 50), so every one is estimated.
RACK = [0.1, 0.2, 0.5, 1, 2, 5]
SEARCH = ("casino", "table", "EUR", 100, 10, 50, "user")
# Sessions of Quadrill_Simulator: no spin (loss limit below the first
# stake), a short one, and the estimate's.
SINGLE = [("no spin", (3, 100, 20, 2)), ("short", (1, 100, 5, 100)),
          ("typical", (0.1, 100, 10, 50))]
SINGLE_CALLS = 20000
# The estimate's targets: native at least this many times faster, and at
# most FLOOR_TARGET times the floor.
TARGETS = {"python": 250, "typed": 175, "compiled": 4}
AIMS = {"python": 300}
FLOOR_TARGET = 5
# The numpy peer's answer: within this many standard errors of the exact chance.
NUMPY_SIGMAS = 4
# The exact path (the inputs the guard refuses) at least this many times
# faster than the pure-Python version of the same loop.
EXACT_TARGET = 1.3


class PlainRandom(random.Random):
    """random.Random with nothing changed: the native guard refuses it."""


# The Cython peers, each compiled with the optimisation of the engine's
# release build; the compiled peer also for this very processor, as anyone
# tuning it for the machine would.
PEERS = {"quadrill_typed": ["-O3"], "quadrill_compiled": ["-O3", "-march=native"]}


def build_peers():
    """bench/quadrill_typed.pyx and bench/quadrill_compiled.pyx compiled with
    Cython in a temporary folder: ({name: module}, the folder)."""
    work = Path(tempfile.mkdtemp(prefix="quadrill_bench_"))
    for name in PEERS:
        shutil.copy(ROOT / "bench" / f"{name}.pyx", work / f"{name}.pyx")
    shutil.copy(ROOT / "bench" / "search.pxi", work / "search.pxi")
    (work / "setup.py").write_text(
        "from setuptools import setup, Extension\n"
        "from Cython.Build import cythonize\n"
        f"setup(ext_modules=cythonize([Extension(n, [n + '.pyx'], extra_compile_args=a)"
        f" for n, a in {list(PEERS.items())!r}], quiet=True))\n")
    subprocess.run([sys.executable, "setup.py", "build_ext", "--inplace", "-q"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    mods = {}
    for name in PEERS:
        built = next(p for p in work.iterdir() if p.name.startswith(f"{name}.")
                     and p.suffix in (".so", ".pyd"))
        loader_spec = importlib.util.spec_from_file_location(name, built)
        mods[name] = importlib.util.module_from_spec(loader_spec)
        loader_spec.loader.exec_module(mods[name])
    return mods, work


def variants(fn_name, args, peers):
    """{name: call}: call(clock) seeds and binds its generator, runs the
    function between two readings of clock() (so that seeding and reading
    the state back are not timed) and returns (answer, final state)."""
    def native(clock):
        random.seed(SEED)
        Quadrill.random = random
        fn = getattr(Quadrill, fn_name)
        clock()
        answer = fn(*args)
        clock()
        return answer, random.getstate()

    def exact(clock):
        rng = PlainRandom(SEED)
        Quadrill.random = rng
        fn = getattr(Quadrill, fn_name)
        try:
            clock()
            answer = fn(*args)
            clock()
            return answer, rng.getstate()
        finally:
            Quadrill.random = random

    def model(mod):
        def run(clock):
            mod.random = random.Random(SEED)
            fn = getattr(mod, fn_name)
            clock()
            answer = fn(*args)
            clock()
            return answer, mod.random.getstate()
        return run

    calls = {"python": model(quadrill_model), "typed": model(peers["quadrill_typed"]),
             "compiled": model(peers["quadrill_compiled"]), "exact": exact, "native": native}
    if fn_name == "Quadrill_Percentage":
        def with_numpy(clock):
            rng = numpy.random.default_rng(SEED)
            clock()
            answer = quadrill_numpy.percentage(*args[:4], rng)
            clock()
            return answer, None
        calls["numpy"] = with_numpy
    return calls


def timed(call):
    """(seconds between the call's two clock readings, its result)."""
    readings = []
    with contextlib.redirect_stdout(io.StringIO()):
        result = call(lambda: readings.append(time.perf_counter()))
    return readings[1] - readings[0], result


def run_all(calls, floor):
    """REPEATS turns of every variant and the floor: {name: [seconds]}."""
    times = {name: [] for name in list(calls) + ["floor"]}
    results = {}
    for _ in range(REPEATS):
        for name, call in calls.items():
            elapsed, results[name] = timed(call)
            times[name].append(elapsed)
        times["floor"].append(floor())
    return times, results


def check_identical(title, results):
    first = results["native"]
    for name, got in results.items():
        if name != "numpy" and got != first:
            sys.exit(f"{title}: {name} differs from native: {got[0]!r} vs {first[0]!r}")
    return first


def report(title, times, outputs, note, targets):
    best = {name: min(t) for name, t in times.items()}
    native = best["native"]
    print(f"  {'variant':8s} {'best ms':>10s} {'median ms':>10s}   native is")
    for name in ("python", "typed", "compiled", "numpy", "exact", "native", "floor"):
        if name not in times:
            continue
        median = statistics.median(times[name])
        line = f"  {name:8s} {best[name] * 1000:10.2f} {median * 1000:10.2f}"
        if name in ("python", "typed", "compiled", "numpy", "exact"):
            ratio = best[name] / native
            target = TARGETS.get(name) if targets else None
            aim = f", aim {AIMS[name]}x" if name in AIMS else ""
            verdict = "" if target is None else f"  (target >= {target}x{aim}: " \
                f"{'met' if ratio >= target else 'MISSED'})"
            line += f"   {ratio:7.1f}x faster{verdict}"
        elif name == "floor":
            ratio = native / best["floor"]
            line += f"   {ratio:7.2f}x the floor ({outputs} outputs"
            line += (f"; target <= {FLOOR_TARGET}x: {'met' if ratio <= FLOOR_TARGET else 'MISSED'})"
                     if targets else ")")
        print(line)
    exact = best["python"] / best["exact"]
    verdict = (f" (target >= {EXACT_TARGET}x: {'met' if exact >= EXACT_TARGET else 'MISSED'})"
               if targets else "")
    print(f"  exact path is {exact:.2f}x faster than the pure-Python version{verdict}")
    if note:
        print(f"  {note}")


def measure(title, fn_name, args, peers, note="", targets=False):
    calls = variants(fn_name, args, peers)
    start = random.Random(SEED).getstate()[1]
    _, (answer, state) = timed(calls["native"])
    outputs = native_test.outputs_between(start, state[1], 10 ** 11)
    times, results = run_all(calls, lambda: native_test.draw_floor(start, outputs))
    answer = check_identical(title, results)[0]
    print(f"\n{title}: answer {answer!r}, identical answer and generator state in all "
          f"variants{' but numpy' if 'numpy' in results else ''}; best and median of {REPEATS}")
    if "numpy" in results:
        note = (note + "; " if note else "") + check_numpy(args, results["numpy"][0])
    report(title, times, outputs, note, targets)


def check_numpy(args, answer):
    """The numpy peer's answer within NUMPY_SIGMAS standard errors of the
    exact chance, or the benchmark stops; the line that says so."""
    p = exact_chance(*args[:4]).probability
    se = (p * (1 - p) / quadrill_numpy.SESSIONS) ** 0.5
    z = (answer / 100 - p) / se if se else 0.0
    if abs(z) > NUMPY_SIGMAS:
        sys.exit(f"numpy peer: {answer}% is {z:+.1f} standard errors from the exact {p:.2%}")
    return (f"numpy answered {answer}%, {z:+.2f} standard errors from the exact chance "
            f"{100 * p:.2f}% (allowed {NUMPY_SIGMAS})")


def single_calls():
    print(f"\nQuadrill_Simulator, one call (microseconds per call, best of {REPEATS} "
          f"loops of {SINGLE_CALLS}):")
    quadrill_model.random = random
    Quadrill.random = random
    for label, args in SINGLE:
        best = {}
        for name, fn in (("native", Quadrill.Quadrill_Simulator),
                         ("python", quadrill_model.Quadrill_Simulator)):
            random.seed(SEED)
            answer = fn(*args)
            state = random.getstate()
            best[name] = (answer, state)
        if best["native"] != best["python"]:
            sys.exit(f"single call {args}: native differs from python")
        cost = {}
        for name, fn in (("native", Quadrill.Quadrill_Simulator),
                         ("python", quadrill_model.Quadrill_Simulator)):
            runs = []
            for _ in range(REPEATS):
                t0 = time.perf_counter()
                for _ in range(SINGLE_CALLS):
                    fn(*args)
                runs.append((time.perf_counter() - t0) / SINGLE_CALLS)
            cost[name] = min(runs)
        ratio = cost["python"] / cost["native"]
        verdict = "met" if ratio > 1 else "MISSED"
        print(f"  {label:8s} {args!s:22s} native {cost['native'] * 1e6:7.2f}   python "
              f"{cost['python'] * 1e6:8.2f}   native {ratio:5.1f}x cheaper "
              f"(target > 1x: {verdict})")


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def main():
    print(f"machine: {cpu_model()}, {os.cpu_count()} logical CPUs, Python "
          f"{platform.python_version()}, {platform.system()}; block routines: "
          f"{native_test.kernel()}; cents sessions: {native_test.sessions()}")
    print("compiling bench/quadrill_typed.pyx and bench/quadrill_compiled.pyx with Cython ...")
    peers, work = build_peers()
    try:
        Spinwright.respond("get_base_units", list(RACK))
        measure(f"Quadrill_Percentage{ESTIMATE}", "Quadrill_Percentage", ESTIMATE, peers,
                targets=True)
        bench_cores.report(f"Quadrill_Percentage{ESTIMATE}",
                           variants("Quadrill_Percentage", ESTIMATE, peers), ESTIMATE, timed,
                           REPEATS)
        affordable = sum(1 for b in RACK if b <= SEARCH[4] and b <= SEARCH[3] and b <= SEARCH[5])
        measure(f"Quadrill_Optimal_Base_Unit on the rack {RACK}", "Quadrill_Optimal_Base_Unit",
                SEARCH, peers, note=f"{affordable} of {len(RACK)} chips estimated")
        bench_cores.report_search(f"Quadrill_Optimal_Base_Unit on the rack {RACK}",
                                  variants("Quadrill_Optimal_Base_Unit", SEARCH, peers), timed,
                                  REPEATS)
        single_calls()
    finally:
        Spinwright.reset()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
