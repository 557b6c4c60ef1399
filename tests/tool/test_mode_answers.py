"""`search --mode` and `heatmap --mode`: the live modes' exact chances over
a rack and over a grid, each equal to exact.live_chance of its setting,
the chips and cells `search` would not play marked, and the refusals."""

import csv
import json

import pytest

import conftest  # noqa: F401  (the paths and the stand-ins)
from roulette_lab import exact
from roulette_lab.cli import main

RACK = [0.5, 1, 2, 5, 40]
LIMITS = {"balance": 50, "goal": 5, "max_loss": 20}
LIMIT_ARGS = ["--balance", "50", "--goal", "5", "--max-loss", "20"]


def _json(capsys, argv):
    assert main(argv + ["--json"]) == 0
    out = capsys.readouterr().out
    assert out.count("\n") == 1
    return json.loads(out)


def _refused(capsys, argv):
    """The one line of a usage error (status 2)."""
    with pytest.raises(SystemExit) as stop:
        main(argv)
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1
    return err


@pytest.mark.parametrize("typed, host, corner", [
    ("aggressive", "Agressive", 1000), ("CONSERVATIVE", "Conservative", 1000),
    # a corner limit of 1 a corner stops the progressions early: another ranking
    ("Agressive", "Agressive", 1), ("conservative", "Conservative", 1)])
def test_search_mode_picks_the_argmax_of_the_live_chance_over_the_rack(capsys, typed, host,
                                                                        corner):
    argv = ["search", "--mode", typed, "--max-corner", str(corner),
            "--chips", ",".join(map(str, RACK)), *LIMIT_ARGS]
    found = _json(capsys, argv)
    assert found["mode"] == host and found["inputs"]["mode"] == host
    assert found["inputs"]["max_corner"] == corner
    assert found["ranked_by"] == "exact chance of the live mode"
    assert found["engine"] is None and found["why"] is None
    rows = {r["base_unit"]: r for r in found["chips"]}
    assert list(rows) == RACK
    # 40 is above the goal and the loss limit: not played, as search marks it.
    assert rows[40]["affordable"] is False and rows[40]["exact"] is None
    chances = {c: exact.live_chance(host, c, *LIMITS.values(), corner) for c in RACK[:-1]}
    for c, f in chances.items():
        assert rows[c]["affordable"] is True and rows[c]["estimate"] is None
        assert rows[c]["exact"] == f.percentage and rows[c]["states"] == f.states
        assert rows[c]["error_bound"] == f.error_bound and rows[c]["solver"] == f.solver
    best = max(chances, key=lambda c: chances[c].probability)
    assert found["best"] == {"base_unit": best, "exact": chances[best].percentage,
                             "estimate": None}
    assert main(argv) == 0
    out = capsys.readouterr().out
    assert f"live mode \"{host}\"" in out
    assert f"best base unit for \"{host}\": {best}, exact chance" in out
    assert out.count("not affordable") == 1
    assert "seed" not in out.splitlines()[-1]     # nothing random is drawn


def test_search_mode_names_no_chip_where_none_can_reach_the_goal(capsys):
    found = _json(capsys, ["search", "--mode", "Conservative", "--chips", "40,100",
                           *LIMIT_ARGS])
    assert found["best"] is None
    assert all(r["affordable"] is False for r in found["chips"])
    main(["search", "--mode", "Conservative", "--chips", "40,100", *LIMIT_ARGS])
    assert "best base unit for \"Conservative\": none" in capsys.readouterr().out


@pytest.mark.parametrize("argv, says", [
    (["search", "--mode", "Flat"], "neither"),
    (["heatmap", "--mode", "aggresive "], "neither"),
    (["search", "--mode", "Conservative", "--no-exact"], "--no-exact"),
    (["search", "--mode", "Conservative", "--seed", "4"], "--seed"),
    (["search", "--seed", "0", "--mode", "Agressive"], "draws nothing"),
])
def test_mode_refusals_are_one_line_with_status_2(capsys, tmp_path, argv, says):
    assert says in _refused(capsys, argv + (["--out", str(tmp_path)] if "heatmap" in argv
                                            else []))


@pytest.mark.parametrize("command", [["search", "--chips", "0.5,1"],
                                     ["heatmap", "--base-units", "0.5,1", "--goals", "5"]])
def test_a_live_chain_over_the_states_cap_is_refused_in_one_line(capsys, tmp_path, command):
    out = ["--out", str(tmp_path)] if command[0] == "heatmap" else []
    assert main(command + ["--mode", "Conservative", "--max-states", "3", *LIMIT_ARGS,
                           *out]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "--max-states" in err and "--mode" in err


GRIDS = [
    # (options, rows, columns, the cell's (base unit, goal, loss limit))
    (["--goals", "5,10", "--losses", "10,20"], [5, 10], [10, 20], lambda r, c: (0.5, r, c)),
    (["--base-units", "0.5,1,40", "--goals", "5,8"], [0.5, 1, 40], [5, 8],
     lambda r, c: (r, c, 20)),
]


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
@pytest.mark.parametrize("options, rows, cols, cell", GRIDS)
@pytest.mark.parametrize("jobs", [["--jobs", "1"], []])
def test_heatmap_mode_cells_are_the_live_chance(capsys, tmp_path, mode, options, rows, cols,
                                                cell, jobs):
    argv = ["heatmap", "--mode", mode.lower(), "--base-unit", "0.5", "--balance", "50",
            "--max-loss", "20", "--max-corner", "3", *options, *jobs, "--csv",
            "--out", str(tmp_path)]
    found = _json(capsys, argv)
    assert found["inputs"]["mode"] == mode and found["inputs"]["max_corner"] == 3
    assert found["rows"] == rows and found["columns"] == cols
    expected = [[exact.live_chance(mode, *_amounts(cell(r, c)), 3) for c in cols]
                for r in rows]
    assert found["solvers"] == sorted({f.solver for line in expected for f in line})
    assert found["probability"] == [[f.probability for f in line] for line in expected]
    assert found["error_bound"] == max(f.error_bound for line in expected for f in line)
    assert found["affordable"] == [[cell(r, c)[0] <= min(cell(r, c)[1:]) for c in cols]
                                   for r in rows]
    with open(tmp_path / "exact-heatmap.csv") as f:
        lines = list(csv.DictReader(f))
    assert [float(x["probability"]) for x in lines] == [f.probability for line in expected
                                                        for f in line]
    assert main(argv) == 0
    out = capsys.readouterr().out
    assert f"live mode \"{mode}\"" in out and f"{100 * expected[0][0].probability:8.2f}" in out
    assert ("live mode's chance is shown" in out) == (not all(map(all, found["affordable"])))


def _amounts(cell):
    unit, goal, loss = cell
    return unit, 50, goal, loss


def test_heatmap_without_a_mode_leaves_the_mode_out_of_its_inputs(capsys, tmp_path):
    found = _json(capsys, ["heatmap", "--goals", "5", "--losses", "10", "--jobs", "1",
                           "--out", str(tmp_path)])
    assert "mode" not in found["inputs"] and "max_corner" not in found["inputs"]
    assert found["probability"] == [[exact.exact_chance(0.1, 100, 5, 10).probability]]


@pytest.mark.parametrize("jobs, cores, count, memory, expected", [
    (None, 15, 25, None, 15),       # one a core
    (None, 15, 3, None, 3),         # one a setting
    (4, 15, 25, None, 4),           # as asked
    (40, 15, 25, None, 15),         # never more than the cores
    (None, 15, 25, 5 * 2**30, 5),   # the walks the memory holds at the budget each
    (None, 15, 25, 2**20, 1),       # at least one
])
def test_live_walks_at_once_are_held_to_cores_settings_and_memory(jobs, cores, count, memory,
                                                                   expected):
    from roulette_lab.commands.live_many import processes
    assert processes(jobs, cores, count, memory, 2**30) == expected
