"""Both modules in sub-interpreters of one process: a shared-GIL one and one
with a GIL of its own. Each module either works there with state of its
own, or its import is refused with the interpreter's ImportError; nothing
crashes. Each case runs in a fresh process, so that a crash fails the test
instead of the suite."""
import json
import subprocess
import sys
import textwrap

import pytest

from conftest import HOSTS_DIR, LIB_DIR
from installer_support import ANCHOR, OPTION

interpreters = pytest.importorskip("_xxsubinterpreters")

# Runs `code` in the main interpreter, then in a shared-GIL and in an
# isolated sub-interpreter (in that order: some extension modules of the
# imaging packages load only once per process, first in the main one); each
# prints one JSON line {"where": ..., "outcome": ...}.
DRIVER = """
import json, sys
import _xxsubinterpreters as interpreters

CODE = {code!r}
PATH = {path!r}
PRELUDE = "import sys\\nsys.path[:0] = " + repr(PATH) + "\\nWHERE = {{where!r}}\\n"

exec(PRELUDE.format(where="main") + CODE)
for where, isolated in (("shared", False), ("isolated", True)):
    sub = interpreters.create(isolated=isolated)
    interpreters.run_string(sub, PRELUDE.format(where=where) + CODE)
    interpreters.destroy(sub)
"""

# What each interpreter reports: the import refused, or the module's answers
# to a seeded simulator session and estimate, with the generator's state
# after them (the native path's layout verdict is module state).
QUADRILL = """
import json, random, warnings
warnings.simplefilter("ignore")  # numpy's note on sub-interpreters
try:
    import Quadrill
except ImportError as e:
    print(json.dumps({"where": WHERE, "outcome": "ImportError", "why": str(e)}), flush=True)
else:
    random.seed(20)
    answers = [Quadrill.Quadrill_Simulator(0.1, 100, 10, 50) for _ in range(30)]
    estimate = Quadrill.Quadrill_Percentage(0.1, 100, 10, 50, "u", True)
    print(json.dumps({"where": WHERE, "outcome": "ok", "answers": answers,
                      "estimate": estimate, "state": list(random.getstate()[1]),
                      "stake": Quadrill.bet_amount_per_level(7, 0.1)}), flush=True)
"""

# Stand-ins for the imaging packages, whose C parts refuse a second
# interpreter (numpy, under imageio) or one with a GIL of its own (Pillow):
# with them first on the path the engine's own behaviour there is seen.
IMAGING = {
    "PIL/__init__.py": "",
    "PIL/Image.py": "",
    "PIL/ImageTk.py": "",
    "imageio/__init__.py": "",
    "imageio/v3.py": "",
}


def run_everywhere(code, path):
    driver = DRIVER.format(code=textwrap.dedent(code), path=[str(p) for p in path])
    result = subprocess.run([sys.executable, "-c", driver], capture_output=True, text=True,
                            timeout=120)
    assert result.returncode == 0, result.stderr
    reports = [json.loads(line) for line in result.stdout.splitlines() if line.startswith("{")]
    assert [r["where"] for r in reports] == ["main", "shared", "isolated"], result.stdout
    return {r["where"]: r for r in reports}


def imaging_standins(folder):
    for name, text in IMAGING.items():
        (folder / name).parent.mkdir(parents=True, exist_ok=True)
        (folder / name).write_text(text)
    return folder


def same_answers(report, main):
    keys = ("answers", "estimate", "state", "stake")
    return {k: report[k] for k in keys} == {k: main[k] for k in keys}


def test_engine_works_or_is_refused_in_each_interpreter():
    reports = run_everywhere(QUADRILL, [HOSTS_DIR, LIB_DIR])
    main = reports["main"]
    assert main["outcome"] == "ok"
    assert "no" in main["answers"] and "yes" in main["answers"]
    for where in ("shared", "isolated"):
        report = reports[where]
        assert report["outcome"] in ("ok", "ImportError"), report
        if report["outcome"] == "ok":
            assert same_answers(report, main), where


def test_engine_works_in_an_interpreter_with_its_own_gil(tmp_path):
    reports = run_everywhere(QUADRILL, [imaging_standins(tmp_path), HOSTS_DIR, LIB_DIR])
    for where in ("shared", "isolated"):
        assert reports[where]["outcome"] == "ok", reports[where]
        assert same_answers(reports[where], reports["main"]), where


INSTALLER = """
import json, sys
sys._MEIPASS = {bundle!r}
try:
    import Add_strategy_Quadrill as m
except ImportError as e:
    print(json.dumps({{"where": WHERE, "outcome": "ImportError", "why": str(e)}}), flush=True)
else:
    page = open(m.file_path_html).read()
    print(json.dumps({{"where": WHERE, "outcome": "ok", "options": page.count({option!r})}}),
          flush=True)
"""


def test_installer_registers_once_in_each_interpreter(tmp_path):
    page = f"<select>\n        {ANCHOR}\n</select>\n"
    (tmp_path / "index.html").write_text(page)
    code = INSTALLER.format(bundle=str(tmp_path), option=OPTION)
    reports = run_everywhere(code, [LIB_DIR])
    # A module object of its own in each interpreter, each registering once.
    assert [reports[w]["outcome"] for w in ("main", "shared", "isolated")] == ["ok"] * 3
    assert [reports[w]["options"] for w in ("main", "shared", "isolated")] == [1, 2, 3]


# The look-ups the engine keeps are dropped in every interpreter when its
# built-ins change: `round` rebound after cached calls, then restored.
REBOUND_ROUND = """
import builtins, json, warnings
warnings.simplefilter("ignore")
import Quadrill
real = builtins.round
seen = [Quadrill.bet_amount_per_level(3, 0.1) for _ in range(3)]
builtins.round = lambda x, d: "substitute"
seen.append(Quadrill.bet_amount_per_level(3, 0.1))
builtins.round = real
seen.append(Quadrill.bet_amount_per_level(3, 0.1))
print(json.dumps({"where": WHERE, "outcome": "ok", "seen": seen}), flush=True)
"""


def test_a_rebound_round_is_seen_in_each_interpreter(tmp_path):
    reports = run_everywhere(REBOUND_ROUND, [imaging_standins(tmp_path), HOSTS_DIR, LIB_DIR])
    for where in ("main", "shared", "isolated"):
        assert reports[where]["seen"] == [0.8, 0.8, 0.8, "substitute", 0.8], where
