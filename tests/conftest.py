"""Where the suite finds what it imports: the checkout (roulette_lab), the
built modules ($QUADRILL_LIB_DIR, else build/lib) and the host stand-ins.

The stand-ins are the tool's (roulette_lab/_hosts); here they take the
place of the host's own modules. They are registered under the host's names
from the package, so a test that imports `Spinwright` or `spinwright_table`
and the tool it runs in this process share one module each; their folder is
also on sys.path for the fresh interpreters that tests start with this
process's path.

The tests are grouped by subject in packages (tests/engine, tests/live,
tests/installer, tests/tool, tests/reliability), so two subjects may each
have a test_model.py. What they share is imported by its plain name: the
pure-Python twins from tests/models, the helpers from tests/support, and the
paths below from `conftest`.
"""
import os
import sys
from pathlib import Path

TESTS = Path(__file__).resolve().parent
ROOT = TESTS.parent
LIB_DIR = Path(os.environ.get("QUADRILL_LIB_DIR", ROOT / "build" / "lib"))
HOSTS_DIR = ROOT / "roulette_lab" / "_hosts"

for p in (str(ROOT), str(HOSTS_DIR), str(LIB_DIR), str(TESTS / "models"), str(TESTS / "support")):
    if p not in sys.path:
        sys.path.insert(0, p)
# pytest imports this file as tests.conftest; `from conftest import LIB_DIR`
# finds this very module, not a second copy.
sys.modules.setdefault("conftest", sys.modules[__name__])

from roulette_lab import extensions  # noqa: E402
from roulette_lab._hosts import spinwright_table  # noqa: E402

extensions.register_stand_ins()
sys.modules.setdefault("spinwright_table", spinwright_table)

import pytest  # noqa: E402


@pytest.hookimpl(tryfirst=True)
def pytest_collection_modifyitems(items):
    """The reliability set is tests/reliability: each of its tests carries the
    `reliability` marker, which `make check` selects with -m (before -m
    deselects, hence first)."""
    for item in items:
        if TESTS / "reliability" in item.path.parents:
            item.add_marker(pytest.mark.reliability)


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
