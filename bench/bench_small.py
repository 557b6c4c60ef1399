"""The small functions of Quadrill against the pure-Python reference.

Each function is called with the same arguments natively (Quadrill) and in
plain Python (tests/models/quadrill_model.py and live_model.py), in one run,
with one repeat policy for every variant: REPEATS loops of CALLS calls each,
taken in turns, the best loop counted. Both variants must give the same
result. The ratio is the reference's time over the native one: the target
is at least 2x for each, and never below 1x.

Run with `make bench` (QUADRILL_LIB_DIR points at the built modules);
BENCH_REPEATS and BENCH_CALLS override REPEATS and CALLS.
"""
import json
import os
import random
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
for p in (ROOT, ROOT / "tests" / "models", ROOT / "roulette_lab" / "_hosts", LIB_DIR):
    sys.path.insert(0, str(p))

import Quadrill  # noqa: E402
import live_model  # noqa: E402
import quadrill_model  # noqa: E402

REPEATS = int(os.environ.get("BENCH_REPEATS", "7"))
CALLS = int(os.environ.get("BENCH_CALLS", "20000"))
TARGET = 2.0
FLOOR = 1.0
SETTINGS = {"pause": "yes", "mins": 5, "option_menu_mode": "Conservative", "other": 1}


def cases(settings_path, empty_path):
    """(label, native call, reference call, calls per loop), each a
    zero-argument callable."""
    q, m, lm = Quadrill, quadrill_model, live_model
    rows = [
        ("process_pause_mins(settings)", q.process_pause_mins, lm.process_pause_mins,
         (SETTINGS,)),
        ("bet_amount_per_level(1, 0.1)", q.bet_amount_per_level, m.bet_amount_per_level,
         (1, 0.1)),
        ("bet_amount_per_level(3, 0.1)", q.bet_amount_per_level, m.bet_amount_per_level,
         (3, 0.1)),
        ("bet_amount_per_level(9, 0.1)", q.bet_amount_per_level, m.bet_amount_per_level,
         (9, 0.1)),
        ("bet_amount_per_level(4, 1)", q.bet_amount_per_level, m.bet_amount_per_level,
         (4, 1)),
        ("nearest_level(0.8, 0.1)", q.nearest_level, m.nearest_level, (0.8, 0.1)),
        ("nearest_level(30, 0.1)", q.nearest_level, m.nearest_level, (30, 0.1)),
        ("nearest_level(500.0, 1)", q.nearest_level, m.nearest_level, (500.0, 1)),
        ("Quadrill_Simulator(0.1, 100, 0, 50)", q.Quadrill_Simulator,
         m.Quadrill_Simulator, (0.1, 100, 0, 50)),
        ("Quadrill_Simulator(3, 100, 20, 2)", q.Quadrill_Simulator,
         m.Quadrill_Simulator, (3, 100, 20, 2)),
        ("read_data_from_file(settings)", q.read_data_from_file,
         lm.read_data_from_file, (settings_path,)),
        ("read_data_from_file(empty)", q.read_data_from_file,
         lm.read_data_from_file, (empty_path,)),
    ]
    return rows


def loop_time(fn, args, calls):
    t0 = time.perf_counter()
    for _ in range(calls):
        fn(*args)
    return (time.perf_counter() - t0) / calls


def measure(native, reference, args, calls):
    random.seed(1)
    a = native(*args)
    random.seed(1)
    b = reference(*args)
    if a != b or type(a) is not type(b):
        sys.exit(f"{native.__name__}{args}: native {a!r} differs from python {b!r}")
    best = {"native": float("inf"), "python": float("inf")}
    for _ in range(REPEATS):
        for name, fn in (("native", native), ("python", reference)):
            best[name] = min(best[name], loop_time(fn, args, calls))
    return best


def main():
    quadrill_model.random = random
    Quadrill.random = random
    with tempfile.TemporaryDirectory() as work:
        settings_path = os.path.join(work, "settings.json")
        empty_path = os.path.join(work, "empty.json")
        with open(settings_path, "w") as f:
            json.dump(SETTINGS, f)
        open(empty_path, "w").close()
        print(f"\nSmall functions, native against the pure-Python reference (microseconds "
              f"per call, best of {REPEATS} loops of {CALLS}; target >= {TARGET:g}x, never "
              f"below {FLOOR:g}x):")
        missed = []
        for label, native, reference, args in cases(settings_path, empty_path):
            calls = CALLS // 10 if "read_data" in label else CALLS
            best = measure(native, reference, args, calls)
            ratio = best["python"] / best["native"]
            verdict = "met" if ratio >= TARGET else ("below target" if ratio >= FLOOR else "SLOWER")
            if ratio < TARGET:
                missed.append(label)
            print(f"  {label:38s} native {best['native'] * 1e6:7.3f}   python "
                  f"{best['python'] * 1e6:7.3f}   {ratio:5.2f}x  ({verdict})")
        print(f"  {len(missed)} of {len(cases(settings_path, empty_path))} below {TARGET:g}x"
              + (f": {', '.join(missed)}" if missed else ""))


if __name__ == "__main__":
    main()
