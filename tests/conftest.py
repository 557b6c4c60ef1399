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


# The suite also runs in the Windows CPython (make windows-python). Markers
# for what holds on one platform only, each with its reason:
#   @pytest.mark.posix_only("reason")     skipped on Windows
#   @pytest.mark.windows_fault("reason")  a known Windows fault: expected to
#       fail there (strict: a mended fault makes the run fail until the
#       marker goes), run as usual elsewhere
# Each takes only=[...] to apply to the cases of a parametrized test whose id
# holds one of the given texts.
WINDOWS = sys.platform == "win32"

# Test files whose module code itself needs what Windows lacks: on Windows
# each is one skip with its reason instead of a collection error.
_NATIVE_TEST_MODULE = "_quadrill_native_test is built for Linux only (the native test module)"
WINDOWS_UNCOLLECTED = {
    "test_native.py": _NATIVE_TEST_MODULE,
    "test_native_primitives.py": _NATIVE_TEST_MODULE,
    "test_native_threads.py": _NATIVE_TEST_MODULE,
    "test_safety_files.py": "POSIX only: owners, set-id bits, signals and flock (fcntl)",
}


def pytest_configure(config):
    for line in ("posix_only(reason): holds on POSIX only; skipped on Windows",
                 "windows_fault(reason): a known Windows fault; an expected failure there"):
        config.addinivalue_line("markers", line)


class _SkippedOnWindows(pytest.File):
    def collect(self):
        pytest.skip(WINDOWS_UNCOLLECTED[self.path.name])


def pytest_pycollect_makemodule(module_path, parent):
    if WINDOWS and module_path.name in WINDOWS_UNCOLLECTED:
        return _SkippedOnWindows.from_parent(parent, path=module_path)
    return None


def _reason(mark, default):
    return mark.args[0] if mark.args else mark.kwargs.get("reason", default)


def _applies(mark, item):
    only = mark.kwargs.get("only")
    case = item.callspec.id if hasattr(item, "callspec") else ""
    return only is None or any(text in case for text in only)


def pytest_collection_modifyitems(config, items):
    if not WINDOWS:
        return
    for item in items:
        for name, make in (
                ("posix_only", lambda m: pytest.mark.skip(reason="POSIX only: " + _reason(m, ""))),
                ("windows_fault", lambda m: pytest.mark.xfail(
                    strict=True, reason="Windows fault: " + _reason(m, "")))):
            for mark in item.iter_markers(name):
                if _applies(mark, item):
                    item.add_marker(make(mark))
                    break
