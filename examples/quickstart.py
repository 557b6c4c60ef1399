"""Every function of both modules once, against the simulated table.

    pip install .  &&  python examples/quickstart.py      (from any folder)
    QUADRILL_LIB_DIR=build/lib .venv/bin/python -m examples.quickstart
                                                         (in a checkout)

Quadrill imports the host's own modules (Spinwright, Live_Graph,
Percentages, pyautogui) by name when it is loaded. Here roulette_lab's
stand-ins take their place, registered for this process only; a host has
its own modules on its path instead.
"""
import random
import tempfile
from pathlib import Path

from roulette_lab.clock import SimClock
from roulette_lab.extensions import import_built, load

env = load()
Quadrill, Spinwright, Table = env.Quadrill, env.Spinwright, env.table.Table
SETTINGS = Path(__file__).resolve().parent / "form_data.txt"

table = Spinwright.use_table(Table(seed=1))         # the simulated table answers Spinwright
print(Quadrill.bet_amount_per_level(4, 0.10))       # 2.0
print(Quadrill.nearest_level(2.2, 0.10))            # 5
settings = Quadrill.read_data_from_file(str(SETTINGS))
print(Quadrill.process_pause_mins(settings))        # ('3', '5', 'Agressive')
random.seed(1)
print(Quadrill.Quadrill_Simulator(0.10, 100, 10, 50))                # yes or no
print(Quadrill.Quadrill_Percentage(0.10, 100, 10, 50, "me", True))   # 65.12 (exact: 65.76)
print(Quadrill.Quadrill_Optimal_Base_Unit("Demo Casino", "Demo Table", "USD",
                                          100, 10, 50, "me"))        # (chip, percentage)

# A live session reads its settings from %APPDATA%/Orvanto_Roulette/form_data.txt
# when `number` is 0; here the pause settings list is passed instead.
Quadrill.time = SimClock()      # sleeps only move it: a pause passes at once
Quadrill.Quadrill_Strategy("Demo Casino", "Demo Table", "USD", 0.10, 100, 10, 50,
                           [0, 0, "Agressive"], "me@example.invalid", "1.0", False)
print(table.records[-1])     # what save_data received: date, casino, ..., result, duration

# The installer edits the host page next to it (or in sys._MEIPASS) on import
# (`import Add_strategy_Quadrill` in a host); its functions work on any file.
Add_strategy_Quadrill = import_built("Add_strategy_Quadrill")  # prints why no page is here
with tempfile.TemporaryDirectory() as folder:
    page = Path(folder) / "index.html"
    page.write_text('<option value="Stellwood">Stellwood</option> \n')
    Add_strategy_Quadrill.add_code_after_line(str(page), "<!-- added -->",
                                              '<option value="Stellwood">')
    print(page.read_text())
