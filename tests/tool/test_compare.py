"""`compare`: seeded sessions of both live modes, each row the very session
`play` plays with that mode and seed, the summary from the rows, the
same rows on any number of processes, and the exact overlay when offered."""

import csv
import json
import os
import subprocess
import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from conftest import LIB_DIR  # noqa: E402
from roulette_lab import exact  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.commands.compare import COLUMNS, wilson  # noqa: E402

LIMITS = ["--goal", "5", "--max-loss", "30", "--pause", "2"]


def _compare(capsys, tmp_path, *extra):
    assert main(["compare", "--sessions", "4", "--seed", "11", "--jobs", "1", *LIMITS,
                 "--out", str(tmp_path), "--json", *extra]) == 0
    out = capsys.readouterr().out
    assert out.count("\n") == 1
    return json.loads(out)


def test_each_row_is_the_session_play_plays(tmp_path, capsys):
    found = _compare(capsys, tmp_path / "c")
    rows = found["sessions"]
    assert [(r["mode"], r["seed"]) for r in rows] == [
        (m, s) for m in ("Agressive", "Conservative") for s in range(11, 15)]
    for row in rows[::3]:
        assert main(["play", "--mode", row["mode"], "--seed", str(row["seed"]), *LIMITS,
                     "--speed", "0", "--out", str(tmp_path / "p"), "--json"]) == 0
        played = json.loads(capsys.readouterr().out)
        assert {k: played[k] if k != "pauses" else len(played["pauses"])
                for k in COLUMNS[2:]} == {k: row[k] for k in COLUMNS[2:]}
    with open(tmp_path / "c" / "sessions.csv", newline="") as f:
        table = list(csv.DictReader(f))
    assert [r["seed"] for r in table] == [str(r["seed"]) for r in rows]
    assert [r["final_balance"] for r in table] == [str(r["final_balance"]) for r in rows]


def test_the_summary_is_made_of_the_rows(tmp_path, capsys):
    found = _compare(capsys, tmp_path)
    for mode, s in found["modes"].items():
        mine = [r for r in found["sessions"] if r["mode"] == mode]
        goals = sum(r["ended"] == "goal" for r in mine)
        assert (s["sessions"], s["goals"], s["share"]) == (4, goals, goals / 4)
        assert s["interval"] == pytest.approx(list(wilson(goals, 4)))
        assert s["interval"][0] <= s["share"] <= s["interval"][1]
        assert s["mean_net"] == pytest.approx(sum(r["net"] for r in mine) / 4)
        assert s["mean_wagered"] == pytest.approx(sum(r["wagered"] for r in mine) / 4)
        assert sum(s["endings"].values()) == 4
    assert {p.name for p in tmp_path.iterdir()} == {"sessions.csv", "summary.csv",
                                                   "compare.svg", "compare.png"}


@pytest.mark.parametrize("k, n, low, high", [(0, 10, 0.0, 0.2775), (10, 10, 0.7225, 1.0),
                                            (5, 10, 0.2366, 0.7634)])
def test_the_share_interval_is_wilsons(k, n, low, high):
    assert wilson(k, n) == pytest.approx((low, high), abs=1e-4)


def test_the_same_rows_on_several_processes(tmp_path):
    env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
    outs = []
    for jobs in ("1", "3"):
        out = tmp_path / jobs
        run = subprocess.run([sys.executable, "-m", "roulette_lab", "compare", "--sessions",
                              "7", "--jobs", jobs, "--seed", "1", *LIMITS, "--out", str(out)],
                             cwd=ROOT, env=env, capture_output=True, text=True, timeout=300)
        assert run.returncode == 0 and run.stderr == "", run.stderr
        assert f"{jobs} processes" in run.stdout
        outs.append((out / "sessions.csv").read_bytes())
    assert outs[0] == outs[1]


def _exact_stub(monkeypatch, analyse):
    monkeypatch.setattr(exact, "analyse", analyse, raising=False)


def test_the_exact_distribution_is_drawn_over_the_modes_when_offered(tmp_path, capsys,
                                                                     monkeypatch):
    asked = []

    def analyse(base_unit, initial_balance, goal, max_loss):
        asked.append((base_unit, initial_balance, goal, max_loss))
        return SimpleNamespace(distribution=[(70.2, 0.25), (105.3, 0.75)], solver="stub")

    _exact_stub(monkeypatch, analyse)
    found = _compare(capsys, tmp_path)
    assert asked == [(0.1, 100, 5, 30)]
    assert found["exact"] == {"solver": "stub", "distribution": [[70.2, 0.25], [105.3, 0.75]]}
    svg = (tmp_path / "compare.svg").read_text()
    assert '<g id="exact">' in svg
    assert "exact, for comparison: the estimate's game (neither live mode" in svg


@pytest.mark.parametrize("offered", ["absent", "refusing"])
def test_without_the_exact_distribution_the_chart_has_the_modes_only(tmp_path, capsys,
                                                                     monkeypatch, offered):
    if offered == "absent":
        monkeypatch.delattr(exact, "analyse", raising=False)
    else:
        def analyse(*args):
            raise ValueError("too wide")
        _exact_stub(monkeypatch, analyse)
    assert main(["compare", "--sessions", "2", "--jobs", "1", *LIMITS,
                 "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    svg = (tmp_path / "compare.svg").read_text()
    assert '<g id="exact">' not in svg
    assert '<g id="mode-Agressive">' in svg and '<g id="mode-Conservative">' in svg
    assert ("not drawn (too wide)" in out) == (offered == "refusing")
