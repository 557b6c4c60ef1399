"""Where the suite finds what it imports: the checkout (roulette_lab), the
built modules ($QUADRILL_LIB_DIR, else build/lib) and the host stand-ins.

The stand-ins are the tool's (roulette_lab/_hosts); here they take the
place of the host's own modules. They are registered under the host's names
from the package, so a test that imports `Spinwright` or `spinwright_table`
and the tool it runs in this process share one module each; their folder is
also on sys.path for the fresh interpreters that tests start with this
process's path.
"""
import os
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
HOSTS_DIR = ROOT / "roulette_lab" / "_hosts"

for p in (str(ROOT), str(HOSTS_DIR), str(LIB_DIR)):
    if p not in sys.path:
        sys.path.insert(0, p)

from roulette_lab import extensions  # noqa: E402
from roulette_lab._hosts import spinwright_table  # noqa: E402

extensions.register_stand_ins()
sys.modules.setdefault("spinwright_table", spinwright_table)

import pytest  # noqa: E402


@pytest.fixture
def tables(monkeypatch):
    """Every simulated table the tool builds in this process: none means no
    work was started."""
    made = []

    class Recorded(spinwright_table.Table):
        def __init__(self, *args, **kwargs):
            super().__init__(*args, **kwargs)
            made.append(self)

    monkeypatch.setattr(spinwright_table, "Table", Recorded)
    return made

# Property-based tests run from a fixed seed with a bounded number of
# examples, so a run is repeatable and its length known. QUADRILL_FUZZ_PROFILE
# picks how many: "default" for `make test`, "check" for `make check`,
# "long" for a search by hand.
try:
    from hypothesis import HealthCheck, settings as _hsettings
except ImportError:  # the suite's requirements install it; keep collection going
    _hsettings = None
if _hsettings is not None:
    # The fixtures these tests take only bind names, the same for every example.
    _common = dict(derandomize=True, deadline=None, database=None,
                   suppress_health_check=[HealthCheck.too_slow,
                                          HealthCheck.function_scoped_fixture])
    _hsettings.register_profile("default", max_examples=40, **_common)
    _hsettings.register_profile("check", max_examples=1000, **_common)
    _hsettings.register_profile("long", max_examples=5000, **_common)
    _hsettings.load_profile(os.environ.get("QUADRILL_FUZZ_PROFILE", "default"))
