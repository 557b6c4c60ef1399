"""The product as a player installs it: `pip install .` of this checkout into
a fresh Python 3.12 environment, then the tool run from a folder outside the
checkout, with nothing of the checkout on its path.

One environment for the module (building and installing takes a minute);
the release build only: the sanitizer pass of `make check` leaves it out.
"""

import os
import subprocess
import sys
from pathlib import Path

import pytest

from conftest import LIB_DIR, ROOT

# The timeout: the module's fixture alone may take the venv's and the pip
# build's bounds (120 s and 900 s), more than the suite's per-test limit.
pytestmark = [pytest.mark.packaging, pytest.mark.timeout(1800), pytest.mark.posix_only(
    "installs the wheel into a virtualenv; the embeddable Windows CPython has no venv")]

STAND_INS = ("Spinwright", "Live_Graph", "Percentages", "pyautogui", "spinwright_table")


class Installed:
    def __init__(self, venv, elsewhere):
        self.venv = venv
        self.python = venv / "bin" / "python"
        self.elsewhere = elsewhere
        self.site = Path(self.run(self.python, "-c", "import sysconfig; "
                                  "print(sysconfig.get_paths()['purelib'])").stdout.strip())

    def env(self):
        env = {k: v for k, v in os.environ.items()
               if k not in ("PYTHONPATH", "QUADRILL_LIB_DIR", "VIRTUAL_ENV", "PYTHONHOME")}
        env["PATH"] = f"{self.venv / 'bin'}{os.pathsep}{env.get('PATH', '')}"
        return env

    def run(self, *argv, check=True, timeout=300):
        done = subprocess.run([str(a) for a in argv], cwd=self.elsewhere, env=self.env(),
                              capture_output=True, text=True, timeout=timeout)
        if check:
            assert done.returncode == 0, done.stdout + done.stderr
        return done

    def tool(self, *argv, check=True):
        return self.run(self.venv / "bin" / "roulette-lab", *argv, check=check)


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    import fcntl  # the module runs on POSIX systems only

    base = tmp_path_factory.mktemp("wheel")
    venv, elsewhere = base / "venv", base / "elsewhere"
    elsewhere.mkdir()
    subprocess.run([sys.executable, "-m", "venv", str(venv)], check=True, timeout=120)
    # The CMake build folder is kept beside the checkout's own build, so a
    # second run compiles only what changed; one build in it at a time (the
    # suite's runs in parallel, or two of its workers, would race on it).
    build_dir = LIB_DIR.parent / "wheel"
    env = {k: v for k, v in os.environ.items() if k not in ("PYTHONPATH", "QUADRILL_LIB_DIR")}
    with open(LIB_DIR.parent / "wheel.lock", "a") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        done = subprocess.run(
            [str(venv / "bin" / "python"), "-m", "pip", "install", "-q",
             "--disable-pip-version-check", f"--config-settings=build-dir={build_dir}", str(ROOT)],
            cwd=elsewhere, capture_output=True, text=True, timeout=900, env=env)
    assert done.returncode == 0, done.stdout + done.stderr
    return Installed(venv, elsewhere)


def test_the_wheel_installs_the_modules_the_tool_and_the_stubs_only(installed):
    top = {p.name.split(".")[0] for p in installed.site.iterdir()}
    assert {"Quadrill", "Add_strategy_Quadrill", "roulette_lab", "Quadrill-stubs",
            "Add_strategy_Quadrill-stubs"} <= top
    # The stand-ins live inside the tool's package, never at the top level.
    assert not top & set(STAND_INS)
    assert (installed.site / "roulette_lab" / "_hosts" / "spinwright_table.py").is_file()
    for stubs in ("Quadrill-stubs", "Add_strategy_Quadrill-stubs"):
        assert sorted(p.name for p in (installed.site / stubs).iterdir()) == [
            "__init__.pyi", "py.typed"]
    # Nothing of the test-only module.
    assert not list(installed.site.glob("_quadrill_native_test*"))


def test_the_stand_ins_shadow_nothing(installed):
    # A real pyautogui (or a host's Spinwright) is what an import finds; the
    # package registers nothing by being imported.
    out = installed.run(installed.python, "-c", """if True:
        import importlib.util, sys
        import roulette_lab.cli, roulette_lab.extensions
        print([n for n in ("Spinwright", "Live_Graph", "Percentages", "pyautogui",
                           "spinwright_table") if n in sys.modules
               or importlib.util.find_spec(n) is not None])
    """).stdout
    assert out.strip() == "[]"


def test_the_command_runs_from_another_folder(installed):
    helped = installed.tool("--help").stdout
    assert "usage: roulette-lab" in helped
    for command in ("estimate", "search", "play", "heatmap"):
        assert command in helped

    estimate = installed.tool("estimate", "--seed", "1").stdout
    assert "65.12 % of 10000 sessions" in estimate
    assert "exact chance:             65.7581 %" in estimate

    search = installed.tool("search", "--seed", "1", "--chips", "0.1,0.5").stdout
    assert "best base unit:" in search

    played = installed.tool("play", "--seed", "1", "--speed", "0")
    files = installed.elsewhere / "roulette-lab-files"
    assert "result:" in played.stdout
    assert {"spins.csv", "record.csv", "balances.csv", "report.eml", "balance.svg",
            "balance.png"} <= {p.name for p in files.iterdir()}
    assert not list(installed.site.glob("roulette_lab/**/*.csv"))

    # The tour: every command, and the installer copied from the installation
    # into a bundle folder.
    toured = installed.tool("tour", "--out", "tour").stdout
    assert '<option value="Quadrill">Quadrill</option>' in toured
    assert "More: roulette-lab --help" in toured
    assert {"agressive", "conservative", "exact-heatmap.png"} <= {
        p.name for p in (installed.elsewhere / "tour").iterdir()}

    bad = installed.tool("play", "--mode", "Aggressive", check=False)
    assert bad.returncode == 2 and bad.stderr.count("\n") == 1


def test_play_without_matplotlib_ends_with_one_line_before_playing(installed):
    run = installed.run(installed.python, "-c", """if True:
        import sys
        sys.modules["matplotlib"] = None       # as if it were not installed
        from roulette_lab.cli import main
        sys.exit(main(["play", "--speed", "0", "--out", "nomatplotlib"]))
    """, check=False)
    assert run.returncode == 1
    assert run.stderr.count("\n") == 1 and "matplotlib" in run.stderr
    assert "result:" not in run.stdout
    assert not (installed.elsewhere / "nomatplotlib").exists()


def test_the_host_example_runs_against_the_installed_modules(installed):
    out = installed.run(installed.python, ROOT / "examples" / "quickstart.py").stdout
    assert "('3', '5', 'Agressive')" in out and "'Quadrill'" in out


def test_mypy_strict_finds_the_installed_stubs(installed, tmp_path):
    example = ROOT / "tests" / "support" / "host_typing_example.py"
    run = subprocess.run(
        [sys.executable, "-m", "mypy", "--strict", "--python-executable", str(installed.python),
         "--cache-dir", str(tmp_path / "cache"), str(example)],
        cwd=installed.elsewhere, capture_output=True, text=True, timeout=300,
        env={k: v for k, v in os.environ.items() if k != "MYPYPATH"})
    assert run.returncode == 0, run.stdout + run.stderr
