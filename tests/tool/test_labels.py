"""One set of defaults and honest labels: seeds drawn and said, one base
unit, the heat map's unaffordable cells, time at the table, recordings of
one line or from standard input, and a run-out recording booked as such."""

import io
import json
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.cli import main  # noqa: E402
from roulette_lab.recording import read_recording  # noqa: E402


def _json(capsys, argv):
    assert main(argv + ["--json"]) == 0
    return json.loads(capsys.readouterr().out)


def test_play_is_unseeded_says_its_seed_and_the_seed_repeats_it(tmp_path, capsys):
    argv = ["play", "--speed", "0"]
    assert main(argv + ["--out", str(tmp_path / "a")]) == 0
    last = capsys.readouterr().out.splitlines()[-1]
    assert last.startswith("seed ") and "drawn for this run" in last
    seed = last.split()[1]
    assert main(argv + ["--seed", seed, "--out", str(tmp_path / "b")]) == 0
    assert f"seed {seed} (as given" in capsys.readouterr().out
    assert ((tmp_path / "a" / "spins.csv").read_bytes()
            == (tmp_path / "b" / "spins.csv").read_bytes())


def test_heatmap_defaults_to_the_one_base_unit_and_marks_unaffordable_cells(tmp_path, capsys):
    found = _json(capsys, ["heatmap", "--base-units", "0.1,8", "--goals", "5,10",
                           "--max-loss", "50", "--out", str(tmp_path)])
    assert found["affordable"] == [[True, True], [False, True]]
    assert set(found["files"]) == {"exact-heatmap.svg", "exact-heatmap.png"}
    assert _json(capsys, ["heatmap", "--goals", "5", "--losses", "20",
                          "--out", str(tmp_path)])["inputs"]["base_unit"] == 0.1


@pytest.mark.parametrize("argv", [["--losses", "50,150"], ["--max-loss", "150",
                                                            "--base-units", "0.1,1"]])
def test_heatmap_refuses_a_floor_below_zero_as_estimate_does(tmp_path, capsys, argv):
    with pytest.raises(SystemExit) as stop:
        main(["heatmap", *argv, "--out", str(tmp_path)])
    assert stop.value.code == 2 and "--allow-negative-floor" in capsys.readouterr().err


def test_estimate_gives_minutes_at_the_table(capsys):
    found = _json(capsys, ["estimate", "--seed", "1", "--spin-seconds", "60"])
    t, money = found["money"]["table_time"], found["money"]
    assert t["spin_seconds"] == 60 and t["expected_minutes"] == pytest.approx(
        money["expected_spins"])
    assert t["median_minutes"] == money["spins_quantiles"]["median"]
    assert t["p90_minutes"] == money["spins_quantiles"]["p90"]
    assert isinstance(found["files"], dict)


def test_play_duration_is_table_time_plus_the_strategys_waits(tmp_path, capsys):
    found = _json(capsys, ["play", "--seed", "3", "--pause", "1", "--speed", "0",
                           "--spin-seconds", "40", "--out", str(tmp_path)])
    t = found["time_at_table"]
    assert t["table_seconds"] == pytest.approx(40 * found["spins"])
    assert t["waits_seconds"] == pytest.approx(found["simulated_seconds"])
    assert t["seconds"] == pytest.approx(t["table_seconds"] + t["waits_seconds"])
    assert found["pauses"] and t["waits_seconds"] >= 60       # a pause of a minute at least


@pytest.mark.parametrize("text, numbers", [
    ("17 0 32 5\n", [17, 0, 32, 5]),
    ("17,0,32,5\n", [17, 0, 32, 5]),
    ("17, 0,\t32 5", [17, 0, 32, 5]),
    ("17\n0\n32\n", [17, 0, 32]),
])
def test_recordings_of_one_line_or_one_number_a_line(tmp_path, text, numbers):
    path = tmp_path / "rec.txt"
    path.write_text(text)
    assert read_recording(str(path)) == numbers


def test_a_one_line_recording_names_its_bad_entry(tmp_path):
    from roulette_lab.errors import ToolError
    path = tmp_path / "rec.txt"
    path.write_text("17 0 99 5\n")
    with pytest.raises(ToolError, match="entry 3: '99'"):
        read_recording(str(path))


def test_a_recording_from_standard_input(monkeypatch):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"3 4 5\n")))
    assert read_recording("-") == [3, 4, 5]


def test_a_recording_that_runs_out_is_booked_recording_everywhere(tmp_path, capsys,
                                                                   monkeypatch):
    monkeypatch.setattr(sys, "stdin", io.TextIOWrapper(io.BytesIO(b"1 5 0 17 0 0 33 2 14\n")))
    out = tmp_path / "o"
    found = _json(capsys, ["play", "--spins", "-", "--goal", "50", "--seed", "1",
                           "--speed", "0", "--out", str(out)])
    assert found["ended"] == "recording" and found["result"] == "recording"
    assert (out / "record.csv").read_text().splitlines()[1].split(",")[7] == "recording"
    mail = (out / "report.eml").read_text()
    assert "Result:           recording" in mail and "Table Limit" not in mail
    assert "a recording of 9 spins" in (out / "balance.svg").read_text()
