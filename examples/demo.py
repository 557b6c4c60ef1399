"""Demonstration: both modules at work beside the host stand-ins.

1. the stake ladder;
2. simulated sessions, the goal-probability estimate and the base-unit search;
3. a live session of each mode on the simulated table (a fast clock stands in
   for `time`, so the session's pacing sleeps are counted, not waited);
4. the installer registering the strategy in a host page (in a temporary
   bundle folder, in a fresh interpreter).
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = os.environ.get("QUADRILL_LIB_DIR", str(ROOT / "build" / "lib"))
sys.path[:0] = [str(ROOT / "hosts"), LIB_DIR]

import Quadrill  # noqa: E402
import Spinwright  # noqa: E402
from spinwright_table import Table  # noqa: E402


class FastClock:
    """Stands in for `time`: the wall clock advances by what is slept."""

    def __init__(self):
        self.now = time.time()
        self.slept = 0.0

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.slept += seconds
        self.now += seconds


def ladder():
    print("Stake ladder, base unit 0.10:")
    print("  " + ", ".join(f"level {lv}: {Quadrill.bet_amount_per_level(lv, 0.10)}"
                           for lv in range(1, 9)))
    for amount in (0.4, 1.4, 2.2, 5.0, 20.0):
        print(f"  nearest level to {amount}: {Quadrill.nearest_level(amount, 0.10)}")


def simulations():
    print("\nSimulated sessions (base unit 0.10, balance 100, goal 10, max loss 50), seed 2024:")
    random.seed(2024)
    answers = [Quadrill.Quadrill_Simulator(0.10, 100, 10, 50) for _ in range(12)]
    print("  " + " ".join(answers))
    t0 = time.perf_counter()
    pct = Quadrill.Quadrill_Percentage(0.10, 100, 10, 50, "demo", False)
    print(f"  estimate: {pct}% of 10000 sessions reach the goal "
          f"({(time.perf_counter() - t0) * 1000:.0f} ms)")
    Spinwright.reset()
    Spinwright.respond("get_base_units", [0.1, 0.2, 0.5, 1, 5, 25])
    t0 = time.perf_counter()
    unit, pct = Quadrill.Quadrill_Optimal_Base_Unit("Demo Casino", "Demo Table", "USD",
                                                    100, 10, 50, "demo")
    print(f"  best base unit on a six-chip rack: {unit} with {pct}% "
          f"({(time.perf_counter() - t0) * 1000:.0f} ms)")
    Spinwright.reset()


def live_session(mode, seed):
    Spinwright.reset()
    table = Table(seed=seed, chips=[0.1, 0.5, 1, 5, 25, 100])
    Spinwright.use_table(table)
    clock = FastClock()
    real_time = Quadrill.time
    Quadrill.time = clock
    random.seed(seed)
    try:
        Quadrill.Quadrill_Strategy("Demo Casino", "Demo Table", "USD", 0.10, 100, 10, 50,
                                   [0, 0, mode], "player@example.invalid", "demo", False)
    finally:
        Quadrill.time = real_time
        clicks = sum(1 for c in Spinwright.calls if c[0] == "click_on_square")
        Spinwright.reset()
    record = table.records[-1]
    print(f"  {mode:<12} seed {seed}: {record[7]:<11} final balance {record[6]:>7}  "
          f"{len(table.spins)} spins, {clicks} corner clicks, table net "
          f"{table.net / 100:+.2f}, {clock.slept:.1f} s of pacing")


def live_sessions():
    print("\nLive sessions on the simulated table (base unit 0.10, balance 100, goal 10, "
          "max loss 50):")
    for mode in ("Agressive", "Conservative"):
        for seed in (1, 2, 3):
            live_session(mode, seed)


def installer():
    print("\nInstaller: importing Add_strategy_Quadrill against a bundle folder:")
    ext = next(Path(LIB_DIR).glob("Add_strategy_Quadrill*"))
    with tempfile.TemporaryDirectory() as bundle:
        page = Path(bundle) / "index.html"
        page.write_text('<select id="strategy">\n'
                        '    <option value="Stellwood">Stellwood</option> \n'
                        '</select>\n')
        shutil.copy(ext, bundle)
        code = ("import sys; sys._MEIPASS = sys.argv[1]; import Add_strategy_Quadrill")
        subprocess.run([sys.executable, "-c", code, bundle], cwd=bundle, check=True)
        for line in page.read_text().splitlines():
            print("  | " + line)


def main():
    ladder()
    simulations()
    live_sessions()
    installer()


if __name__ == "__main__":
    main()
