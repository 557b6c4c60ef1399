"""Benchmark of the estimate and the base-unit search.

In one run, on the same seeded generator, times Quadrill_Percentage at
(0.10, 100, 10, 50) and Quadrill_Optimal_Base_Unit on a six-chip rack:

  native   the engine as shipped (its native path);
  exact    the engine's exact path, forced by a `random` of Python delegates;
  python   tests/quadrill_model.py, the straightforward Python version;
  cython   that same source compiled with Cython;

and the draw floor: the time the native generator alone takes to produce as
many outputs as the native run consumed. The native run and its floor are
timed in turns, best of NATIVE_REPEATS each; the others run once. Every
variant must give the same answer and leave the generator in the same
state, or the benchmark fails.

Run with `make bench` (QUADRILL_LIB_DIR points at the built modules).
"""
import contextlib
import importlib.util
import io
import os
import platform
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
for p in (ROOT / "tests", ROOT / "hosts", LIB_DIR):
    sys.path.insert(0, str(p))

import Quadrill  # noqa: E402
import Spinwright  # noqa: E402
import _quadrill_native_test as native_test  # noqa: E402
import quadrill_model  # noqa: E402

SEED = 20240607
ESTIMATE = (0.10, 100, 10, 50)
RACK = [0.1, 0.5, 1, 5, 25, 100]
SEARCH = ("casino", "table", "EUR", 100, 10, 50)
NATIVE_REPEATS = 15


class Delegate:
    """Draws through Python code, which the native path cannot vouch for."""

    def __init__(self, rng):
        self.rng = rng

    def shuffle(self, x):
        return self.rng.shuffle(x)

    def choice(self, seq):
        return self.rng.choice(seq)


def build_cython_model():
    """quadrill_model.py compiled with Cython in a temporary folder."""
    work = Path(tempfile.mkdtemp(prefix="quadrill_bench_"))
    shutil.copy(ROOT / "tests" / "quadrill_model.py", work / "quadrill_model_cy.py")
    (work / "setup.py").write_text(
        "from setuptools import setup\n"
        "from Cython.Build import cythonize\n"
        "setup(ext_modules=cythonize('quadrill_model_cy.py', language_level=3, quiet=True))\n")
    subprocess.run([sys.executable, "setup.py", "build_ext", "--inplace", "-q"], cwd=work,
                   check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    built = next(p for p in work.iterdir() if p.name.startswith("quadrill_model_cy.")
                 and p.suffix in (".so", ".pyd"))
    loader_spec = importlib.util.spec_from_file_location("quadrill_model_cy", built)
    mod = importlib.util.module_from_spec(loader_spec)
    loader_spec.loader.exec_module(mod)
    return mod, work


def timed(call):
    with contextlib.redirect_stdout(io.StringIO()):
        t0 = time.perf_counter()
        answer, state = call()
        elapsed = time.perf_counter() - t0
    return elapsed, answer, state


def variants(fn_name, args, cython_model):
    def native():
        random.seed(SEED)
        Quadrill.random = random
        return getattr(Quadrill, fn_name)(*args), random.getstate()

    def exact():
        rng = random.Random(SEED)
        Quadrill.random = Delegate(rng)
        try:
            return getattr(Quadrill, fn_name)(*args), rng.getstate()
        finally:
            Quadrill.random = random

    def model(mod):
        def run():
            mod.random = random.Random(SEED)
            return getattr(mod, fn_name)(*args), mod.random.getstate()
        return run

    return {"native": native, "exact": exact,
            "python": model(quadrill_model), "cython": model(cython_model)}


def native_and_floor(native):
    """Best times of the native run and of its draw floor, timed in turns.

    The floor is the time the native generator alone takes to produce as
    many outputs as the native run consumed. Timing the two alternately
    lets both see the same load of a shared machine."""
    start = random.Random(SEED).getstate()[1]
    best = best_floor = outputs = None
    for _ in range(NATIVE_REPEATS):
        elapsed, answer, state = timed(native)
        if outputs is None:
            outputs = native_test.outputs_between(start, state[1], 10 ** 11)
        floor = native_test.draw_floor(start, outputs)
        best = elapsed if best is None else min(best, elapsed)
        best_floor = floor if best_floor is None else min(best_floor, floor)
    return (best, answer, state), outputs, best_floor


def measure(title, fn_name, args, cython_model, what):
    calls = variants(fn_name, args, cython_model)
    results = {name: timed(call) for name, call in calls.items() if name != "native"}
    results["native"], outputs, floor = native_and_floor(calls["native"])
    answers = {name: (r[1], r[2]) for name, r in results.items()}
    first = answers["native"]
    for name, got in answers.items():
        if got != first:
            sys.exit(f"{title}: {name} differs from native: {got[0]!r} vs {first[0]!r}")
    native_time = results["native"][0]
    print(f"\n{title}: answer {first[0]!r} (identical answer and generator state in all four)")
    for name in ("native", "exact", "cython", "python"):
        t = results[name][0]
        ratio = "" if name == "native" else f"   native is {t / native_time:7.1f}x faster"
        print(f"  {name:7s} {t * 1000:10.2f} ms{ratio}")
    print(f"  draw floor {floor * 1000:7.2f} ms for {outputs} generator outputs: "
          f"the native {what} costs {native_time / floor:.2f}x the floor")


def cpu_model():
    try:
        for line in Path("/proc/cpuinfo").read_text().splitlines():
            if line.startswith("model name"):
                return line.split(":", 1)[1].strip()
    except OSError:
        pass
    return platform.processor() or platform.machine()


def main():
    print(f"machine: {cpu_model()}, {os.cpu_count()} logical CPUs, "
          f"Python {platform.python_version()}, {platform.system()}")
    print("compiling tests/quadrill_model.py with Cython ...")
    cython_model, work = build_cython_model()
    try:
        Spinwright.respond("get_base_units", list(RACK))
        measure(f"Quadrill_Percentage{ESTIMATE + ('user', True)}", "Quadrill_Percentage",
                ESTIMATE + ("user", True), cython_model, "estimate")
        measure(f"Quadrill_Optimal_Base_Unit on the rack {RACK}", "Quadrill_Optimal_Base_Unit",
                SEARCH + ("user",), cython_model, "search")
    finally:
        Spinwright.reset()
        shutil.rmtree(work, ignore_errors=True)


if __name__ == "__main__":
    main()
