"""Every function of both modules once, against the simulated table.

    QUADRILL_LIB_DIR=build/lib .venv/bin/python examples/quickstart.py

A host puts its own modules (Spinwright, Live_Graph, Percentages, pyautogui)
on sys.path instead of hosts/, which holds the stand-ins.
"""
import os
import random
import sys
import tempfile
import time
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
sys.path[:0] = [str(ROOT / "hosts"), os.environ.get("QUADRILL_LIB_DIR", str(ROOT / "build" / "lib"))]

import Quadrill  # noqa: E402
import Spinwright  # noqa: E402
from spinwright_table import Table  # noqa: E402


class FastClock:
    """Stands in for `time` in Quadrill's namespace: sleeps only move it."""

    def __init__(self):
        self.now = time.time()

    def time(self):
        return self.now

    def sleep(self, seconds):
        self.now += seconds


table = Spinwright.use_table(Table(seed=1))         # the simulated table answers Spinwright
print(Quadrill.bet_amount_per_level(4, 0.10))       # 2.0
print(Quadrill.nearest_level(2.2, 0.10))            # 5
settings = Quadrill.read_data_from_file(str(ROOT / "examples" / "form_data.txt"))
print(Quadrill.process_pause_mins(settings))        # ('3', '5', 'Agressive')
random.seed(1)
print(Quadrill.Quadrill_Simulator(0.10, 100, 10, 50))                # yes or no
print(Quadrill.Quadrill_Percentage(0.10, 100, 10, 50, "me", True))   # 65.12 (exact: 65.76)
print(Quadrill.Quadrill_Optimal_Base_Unit("Demo Casino", "Demo Table", "USD",
                                          100, 10, 50, "me"))        # (chip, percentage)

# A live session reads its settings from %APPDATA%/Orvanto_Roulette/form_data.txt
# when `number` is 0; here the pause settings list is passed instead.
Quadrill.time = FastClock()
Quadrill.Quadrill_Strategy("Demo Casino", "Demo Table", "USD", 0.10, 100, 10, 50,
                           [0, 0, "Agressive"], "me@example.invalid", "1.0", False)
print(table.records[-1])     # what save_data received: date, casino, ..., result, duration

# The installer edits the host page next to it (or in sys._MEIPASS) on import;
# its functions work on any file.
import Add_strategy_Quadrill  # noqa: E402  (prints why it found no page here)
with tempfile.TemporaryDirectory() as folder:
    page = Path(folder) / "index.html"
    page.write_text('<option value="Stellwood">Stellwood</option> \n')
    Add_strategy_Quadrill.add_code_after_line(str(page), "<!-- added -->",
                                              '<option value="Stellwood">')
    print(page.read_text())
