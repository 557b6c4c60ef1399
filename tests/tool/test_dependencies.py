"""The dependency lists against what is imported.

pyproject.toml declares what the wheel needs, requirements-run.txt the same
for a checkout, requirements-test.txt what the suite adds; each must hold
every package that is imported where it applies, and nothing that is not.
"""

import ast
import sys
import tomllib

import pytest

from conftest import ROOT

# Import name -> distribution name, where they differ.
DISTRIBUTION = {"PIL": "Pillow"}
# What Quadrill itself imports when it loads (besides the host's modules).
ENGINE_IMPORTS = {"PIL", "imageio"}
OURS = {"Quadrill", "Add_strategy_Quadrill", "_quadrill_native_test", "roulette_lab",
        "Spinwright", "Live_Graph", "Percentages", "pyautogui", "spinwright_table"}


def third_party(folder, pattern="*.py"):
    names = set()
    for path in folder.rglob(pattern):
        for node in ast.walk(ast.parse(path.read_text(), str(path))):
            if isinstance(node, ast.Import):
                names.update(a.name.split(".")[0] for a in node.names)
            elif isinstance(node, ast.ImportFrom) and node.level == 0:
                names.add(node.module.split(".")[0])
    local = {p.stem for p in folder.rglob("*.py")}
    return {DISTRIBUTION.get(n, n) for n in names
            if n not in sys.stdlib_module_names and n not in OURS and n not in local}


def requirements(name):
    found = set()
    for line in (ROOT / name).read_text().splitlines():
        line = line.split("#")[0].strip()
        if line.startswith("-r "):
            found |= requirements(line[3:].strip())
        elif line:
            found.add(line)
    return found


@pytest.fixture(scope="module")
def project():
    return tomllib.loads((ROOT / "pyproject.toml").read_text())["project"]


def test_the_wheel_declares_what_the_engine_and_the_tool_import(project):
    needed = third_party(ROOT / "roulette_lab") | {DISTRIBUTION.get(n, n) for n in ENGINE_IMPORTS}
    optional = set().union(*project["optional-dependencies"].values())
    declared = set(project["dependencies"])
    assert needed == declared | optional
    assert requirements("requirements-run.txt") == declared


def test_the_test_requirements_hold_what_the_suite_imports():
    # mypy and the browser driver run as tools or behind a skip; they are
    # imported all the same where installed.
    assert third_party(ROOT / "tests") | {"mypy"} <= requirements("requirements-test.txt")
    assert requirements("requirements-run.txt") <= requirements("requirements-test.txt")


# A command imports what it uses and no more: each of these would cost the
# run a good part of its time (matplotlib a third of a second).
NOT_IMPORTED = [
    (["estimate", "--no-exact"], {"matplotlib", "roulette_lab.charts", "roulette_lab.exact",
                                  "scipy"}),
    (["estimate"], {"matplotlib", "roulette_lab.charts", "scipy"}),
    (["heatmap", "--goals", "10", "--losses", "50"], {"Quadrill", "scipy"}),
]


@pytest.mark.parametrize("argv, unused", NOT_IMPORTED, ids=lambda v: " ".join(v)
                         if isinstance(v, list) else None)
def test_a_command_imports_nothing_it_does_not_use(tmp_path, argv, unused):
    import json
    import os
    import subprocess

    from conftest import LIB_DIR
    argv = argv + ["--out", str(tmp_path)] if argv[0] == "heatmap" else argv
    script = ("import json, sys\nfrom roulette_lab.cli import main\n"
              f"status = main({argv!r})\n"
              "print(json.dumps([status, sorted(sys.modules)]))\n")
    run = subprocess.run([sys.executable, "-c", script], cwd=ROOT, capture_output=True,
                         text=True, env=dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR)),
                         timeout=120)
    status, modules = json.loads(run.stdout.splitlines()[-1])
    assert status == 0, run.stderr
    assert not unused & set(modules)
