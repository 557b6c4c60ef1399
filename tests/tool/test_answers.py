"""The commands that answer with the exact chance: estimate with the money
at risk, search ranked by the exact chance, heatmap over any two amounts,
their --json and their refusals."""

import csv
import json
import re
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.exact import limits  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.exact import analyse, exact_chance  # noqa: E402


def run_json(capsys, argv):
    assert main(argv + ["--json"]) == 0
    out = capsys.readouterr().out
    assert out.count("\n") == 1
    return json.loads(out)


def test_search_names_the_same_best_chip_on_every_run_and_says_how(capsys):
    picks = set()
    for seed in (1, 2, 3, 4):
        main(["search", "--balance", "100", "--goal", "10", "--max-loss", "50",
              "--seed", str(seed)])
        out = capsys.readouterr().out
        picks.add(re.search(r"best base unit: (\S+),", out).group(1))
        assert "ranked by the exact chance: the same answer on every run" in out
        assert "the engine's pick (Quadrill_Optimal_Base_Unit)" in out
    assert picks == {"0.5"}


def test_search_json_names_its_pick_under_best(capsys):
    found = run_json(capsys, ["search", "--chips", "0.1,0.5,1,1000", "--seed", "7"])
    assert found["best"]["base_unit"] == 0.5 and found["ranked_by"] == "exact chance"
    assert found["best"]["exact"] == pytest.approx(exact_chance(0.5, 100, 10, 50).percentage)
    rows = {r["base_unit"]: r for r in found["chips"]}
    assert rows[1000]["affordable"] is False and rows[1000]["exact"] is None
    assert isinstance(rows[0.1]["estimate"], float) and len(rows[0.1]["interval"]) == 2
    assert found["engine"]["base_unit"] in (0.1, 0.5, 1)
    assert found["why"]


@pytest.mark.parametrize("chips, goal, loss", [
    ("1000", 10, 50),       # above every limit: the engine still names it, with 0.0
    ("20,40", 100, 50),     # affordable by the engine's test, but 4 units exceed the loss limit
])
def test_a_chip_that_cannot_play_is_never_named_best(capsys, chips, goal, loss):
    found = run_json(capsys, ["search", "--chips", chips, "--goal", str(goal),
                              "--max-loss", str(loss)])
    assert found["best"] is None
    # The engine still names a chip: the answer says why it is no pick.
    assert "cannot reach the goal here" in found["why"]
    main(["search", "--chips", chips, "--goal", str(goal), "--max-loss", str(loss)])
    out = capsys.readouterr().out
    assert "best base unit: none" in out and "cannot reach the goal here" in out


def test_search_without_the_exact_chance_says_the_estimate_ranked(capsys):
    main(["search", "--chips", "0.1,0.5", "--no-exact", "--seed", "3"])
    out = capsys.readouterr().out
    assert "ranked by the 10000-session estimate" in out and "skipped" in out


def test_estimate_shows_the_money_at_risk(capsys, tmp_path):
    main(["estimate", "--base-unit", "0.5", "--seed", "5", "--out", str(tmp_path)])
    out = capsys.readouterr().out
    a = analyse(0.5, 100, 10, 50)
    assert f"{a.percentage:.4f} %" in out and "native solver" in out
    assert f"expected result:   {a.expected_net:+.2f} per session" in out
    assert f"the edge is {100 * a.edge:+.2f} %: a cost of {-100 * a.edge:.2f} % of it" in out
    assert f"median {a.spins_quantiles[0]}," in out
    assert "target balance 110.00, floor 50.00" in out
    for label in ("goal reached", "next stake would cross the floor", "floor reached"):
        assert label in out
    with open(tmp_path / "final-balance.csv") as f:
        rows = list(csv.DictReader(f))
    assert len(rows) == len(a.distribution)
    assert sum(float(r["chance"]) for r in rows) == pytest.approx(1.0)
    assert (tmp_path / "final-balance.png").stat().st_size > 1000


@pytest.mark.parametrize("argv, ends", [
    # No first stake fits above the floor: every session ends where it began.
    (["--max-loss", "0"], "100.00"),
    (["--base-unit", "5", "--max-loss", "5"], "100.00"),
])
def test_one_ending_balance_is_shown_as_that_balance(capsys, argv, ends):
    assert main(["estimate", "--seed", "1", *argv]) == 0
    out = capsys.readouterr().out
    grouped = out[out.index("final balance, grouped (1 ending balance in all):"):]
    assert grouped.splitlines()[1].split() == [ends, "100.00", "%"]


def test_estimate_json(capsys):
    found = run_json(capsys, ["estimate", "--base-unit", "0.5", "--seed", "5"])
    a = analyse(0.5, 100, 10, 50)
    assert found["exact"]["probability"] == a.probability
    assert found["exact"]["solver"] == "native"
    assert 0 <= found["estimate"]["percentage"] <= 100
    money = found["money"]
    assert money["distribution"] == [[b, p] for b, p in a.distribution]
    assert money["spins_quantiles"] == dict(zip(("median", "p90", "p99"), a.spins_quantiles))
    assert set(money["end_chances"]) == {"goal_reached", "next_stake_crosses_floor",
                                         "floor_reached"}
    skipped = run_json(capsys, ["estimate", "--no-exact"])
    assert skipped["exact"] is None and skipped["money"] is None


def test_too_wide_is_refused_at_once_naming_the_option_that_skips_it(capsys, monkeypatch):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", 10_000)
    argv = ["--base-unit", "0.01", "--balance", "10000", "--goal", "1000", "--max-loss", "5000"]
    # estimate keeps its estimate and says in one line why the exact part is skipped.
    assert main(["estimate"] + argv) == 0
    out = capsys.readouterr().out
    assert [x for x in out.splitlines() if "skipped" in x and "budget" in x]
    assert main(["search", "--chips", "0.01"] + argv[2:]) == 1
    assert "--no-exact" in capsys.readouterr().err


@pytest.mark.parametrize("argv, rows, cols, cell", [
    # The default base unit, 0.1, as every command's.
    (["--goals", "5,10", "--losses", "10,30"], [5, 10], [10, 30], lambda r, c: (0.1, r, c)),
    (["--base-units", "0.1,0.5", "--goals", "5,10", "--max-loss", "40"], [0.1, 0.5], [5, 10],
     lambda r, c: (r, c, 40)),
    (["--base-units", "0.1,0.5", "--losses", "20,60", "--goal", "8"], [0.1, 0.5], [20, 60],
     lambda r, c: (r, 8, c)),
])
def test_heatmap_over_any_two_amounts(capsys, tmp_path, argv, rows, cols, cell):
    found = run_json(capsys, ["heatmap", *argv, "--csv", "--out", str(tmp_path)])
    assert found["rows"] == rows and found["columns"] == cols
    for i, r in enumerate(rows):
        for j, c in enumerate(cols):
            bu, goal, loss = cell(r, c)
            assert found["probability"][i][j] == exact_chance(bu, 100, goal, loss).probability
    with open(tmp_path / "exact-heatmap.csv") as f:
        lines = list(csv.reader(f))
    assert len(lines) == 1 + len(rows) * len(cols)
    assert (tmp_path / "exact-heatmap.png").stat().st_size > 1000
    main(["heatmap", *argv, "--out", str(tmp_path)])
    out = capsys.readouterr().out
    assert f"{100 * found['probability'][0][0]:8.2f}" in out


@pytest.mark.parametrize("argv, count", [
    (["--goals", "10", "--losses", "50"], "(1 cell,"),
    (["--goals", "5,10", "--losses", "10,30"], "(4 cells,"),
    # An unaffordable last column ends its rows in the mark.
    (["--base-units", "0.1,20", "--goals", "5,10"], "(4 cells,"),
])
def test_heatmap_text_counts_its_cells_and_ends_no_row_in_spaces(capsys, tmp_path, argv, count):
    assert main(["heatmap", *argv, "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    assert count in out
    assert not [line for line in out.splitlines() if line != line.rstrip()]


def test_heatmap_takes_two_axes_only(capsys, tmp_path):
    # A usage error: status 2, before any work.
    with pytest.raises(SystemExit) as stop:
        main(["heatmap", "--base-units", "1", "--goals", "5", "--losses", "10",
              "--out", str(tmp_path / "o")])
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1 and "two of" in err
    assert not (tmp_path / "o").exists()
