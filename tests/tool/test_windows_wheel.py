"""The Windows wheel as a player installs it: `make windows` makes it
(windows/make_wheel.py), and here, in the Windows CPython under Wine (make
windows-python), pip installs it with its dependencies into a fresh copy of
that interpreter; the tool then runs from a folder of its own with nothing
of the checkout on its path, and prints what the Linux build prints.

The runner (windows/python-tests.sh) names the wheel, pip's own wheel (run
as `python pip.whl/pip`, the embeddable has no pip), the folder of the
downloaded Windows wheels pip takes the dependencies from, and the Linux
build's output of the same commands. Elsewhere the test is skipped.
"""

import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

WHEEL = os.environ.get("QUADRILL_WINDOWS_WHEEL")
LINUX_OUTPUT = os.environ.get("QUADRILL_LINUX_TOOL_OUTPUT")

# The timeout: pip under Wine may take its run's bound (600 s) and the first
# test's own runs come on top, more than the suite's per-test limit.
pytestmark = [pytest.mark.packaging, pytest.mark.timeout(1800), pytest.mark.skipif(
    sys.platform != "win32" or not WHEEL,
    reason="the Windows wheel in the Windows interpreter: make windows-python runs it")]

TOOL_RUNS = [["estimate", "--seed", "1"], ["search", "--seed", "1"]]
TIMING = re.compile(r"\b\d+(?:\.\d+)? m?s\b")


class Installed:
    """A copy of the embeddable interpreter with the wheel installed by pip."""

    def __init__(self, base):
        self.prefix = base / "python"
        self.site = self.prefix / "Lib" / "site-packages"
        self.python = self.prefix / "python.exe"
        self.elsewhere = base / "elsewhere"
        self.elsewhere.mkdir()
        shutil.copytree(Path(sys.executable).parent, self.prefix,
                        ignore=shutil.ignore_patterns("python312._pth", ".*", "Lib", "Scripts"))
        # The embeddable builds its path from its ._pth alone: its standard
        # library, its own folder, the site-packages pip installs into and
        # (as for the suite) the folder of the Wine stand-ins and
        # sitecustomize (windows/python_site.py). Nothing of the checkout.
        standins = os.path.dirname(sys.modules["sitecustomize"].__file__)
        (self.prefix / "python312._pth").write_text(
            "\n".join(["python312.zip", ".", r"Lib\site-packages", standins, "import site", ""]))

    def env(self):
        return {k: v for k, v in os.environ.items()
                if k not in ("PYTHONPATH", "QUADRILL_LIB_DIR", "PYTHONIOENCODING", "PYTHONHOME")}

    def run(self, *argv, timeout=600):
        done = subprocess.run([str(a) for a in argv], cwd=self.elsewhere, env=self.env(),
                              capture_output=True, text=True, timeout=timeout)
        assert done.returncode == 0, done.stdout + done.stderr
        return done


@pytest.fixture(scope="module")
def installed(tmp_path_factory):
    target = Installed(tmp_path_factory.mktemp("windows-wheel"))
    target.run(target.python, Path(os.environ["QUADRILL_WINDOWS_PIP"]) / "pip", "install",
               "--disable-pip-version-check", "--no-warn-script-location", "--no-index",
               "--find-links", os.environ["QUADRILL_WINDOWS_WHEELS"], WHEEL)
    return target


def test_pip_installs_the_modules_the_tool_its_solver_and_the_stubs(installed):
    top = {p.name.split(".")[0] for p in installed.site.iterdir()}
    assert {"Quadrill", "Add_strategy_Quadrill", "roulette_lab", "Quadrill-stubs",
            "Add_strategy_Quadrill-stubs", "numpy", "PIL", "imageio", "matplotlib"} <= top
    assert (installed.site / "Quadrill.cp312-win_amd64.pyd").is_file()
    assert (installed.site / "roulette_lab" / "_exact.cp312-win_amd64.pyd").is_file()
    assert (installed.site / "roulette_lab" / "_hosts" / "spinwright_table.py").is_file()
    assert not (installed.site / "roulette_lab" / "solver").exists()
    for stubs in ("Quadrill-stubs", "Add_strategy_Quadrill-stubs"):
        assert sorted(p.name for p in (installed.site / stubs).iterdir()) == [
            "__init__.pyi", "py.typed"]
    # The command pip made, and the modules loaded from the installation.
    helped = installed.run(installed.prefix / "Scripts" / "roulette-lab.exe", "--help").stdout
    assert "usage: roulette-lab" in helped
    where = installed.run(installed.python, "-c", "from roulette_lab import extensions; "
                          "extensions.register_stand_ins(); "   # the host modules Quadrill uses
                          "import Quadrill, roulette_lab._exact as e; "
                          "print(Quadrill.__file__); print(e.__file__)").stdout.split()
    assert [Path(p).parent for p in where] == [installed.site, installed.site / "roulette_lab"]


@pytest.mark.parametrize("argv", TOOL_RUNS, ids=[a[0] for a in TOOL_RUNS])
def test_the_installed_tool_prints_what_linux_prints(installed, argv):
    run = installed.run(installed.prefix / "Scripts" / "roulette-lab.exe", *argv)
    linux = (Path(LINUX_OUTPUT) / f"linux-{argv[0]}.txt").read_text(encoding="utf-8")
    assert run.stderr == ""
    assert TIMING.sub("<time>", run.stdout) == TIMING.sub("<time>", linux)
