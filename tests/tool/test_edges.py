"""Faults of the tool that once passed every test: a recording's header
read as spreadsheets write it, compare's summary.csv interval, the heat
map's axes, a floor of exactly 0, the nearest-rank quantile."""

import csv
import json
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.cli import main  # noqa: E402
from roulette_lab.recording import read_recording  # noqa: E402


@pytest.mark.parametrize("text, column", [
    ("spin, number\n1, 5\n2, 17\n", None),          # a space after the comma
    ("spin , number ,level\n1,5,1\n2,17,2\n", None),
    ("spin;  number\n1;5\n2;17\n", "number"),
])
def test_a_recordings_header_names_are_read_without_their_spaces(tmp_path, text, column):
    path = tmp_path / "wheel.csv"
    path.write_text(text)
    assert read_recording(str(path), column) == [5, 17]


def test_compare_summary_csv_holds_the_json_interval_around_the_share(tmp_path, capsys):
    assert main(["compare", "--sessions", "30", "--jobs", "1", "--seed", "4", "--json",
                 "--out", str(tmp_path)]) == 0
    modes = json.loads(capsys.readouterr().out)["modes"]
    with open(tmp_path / "summary.csv", newline="") as f:
        rows = list(csv.DictReader(f))
    assert [r["mode"] for r in rows] == list(modes)
    for row in rows:
        low, share, high = (float(row[k]) for k in ("share_low", "share", "share_high"))
        assert low <= share <= high and low < high
        assert [low, high] == pytest.approx(modes[row["mode"]]["interval"], abs=1e-6)


@pytest.mark.parametrize("argv, rows, columns", [
    (["--losses", "20,40"], "goal", "max_loss"),
    (["--goals", "5,10"], "goal", "max_loss"),
    (["--losses", "20,40", "--base-units", "1,2"], "base_unit", "max_loss"),
    (["--goals", "5,10", "--base-units", "1,2"], "base_unit", "goal"),
])
def test_the_heatmaps_axes_keep_their_order_whichever_lists_are_given(tmp_path, capsys, argv,
                                                                      rows, columns):
    assert main(["heatmap", *argv, "--json", "--out", str(tmp_path)]) == 0
    found = json.loads(capsys.readouterr().out)
    assert (found["inputs"]["rows"], found["inputs"]["columns"]) == (rows, columns)
    assert len(found["probability"]) == len(found["rows"])
    assert all(len(line) == len(found["columns"]) for line in found["probability"])
    if argv == ["--losses", "20,40"]:
        assert found["rows"] == [5, 10, 20, 30, 50] and found["columns"] == [20, 40]


def test_a_floor_of_exactly_zero_is_allowed(tmp_path, capsys):
    assert main(["play", "--balance", "50", "--max-loss", "50", "--goal", "3", "--speed", "0",
                 "--out", str(tmp_path)]) == 0
    assert "floor 0.00" in capsys.readouterr().out


@pytest.mark.parametrize("counts, qs, expected", [
    ([1, 2, 3, 4], (0.5, 0.75, 1.0), (2, 3, 4)),
    ([4, 3, 2, 1], (0.25, 0.5, 0.9), (1, 2, 4)),
    ([7], (0.01, 0.5, 1.0), (7, 7, 7)),
    (list(range(1, 11)), (0.5, 0.9, 0.99), (5, 9, 10)),
])
def test_nearest_rank_quantiles(counts, qs, expected):
    from roulette_lab.exact.analysis import quantiles
    assert quantiles(counts, qs) == expected
