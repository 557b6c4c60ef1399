"""Recorded wheels: `play --spins FILE` reads every entry before play, names
a bad one with its line, replays the numbers in order, and ends the session
in order, with that reason, when they run out."""

import csv
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.cli import main  # noqa: E402
from roulette_lab.extensions import load  # noqa: E402
from roulette_lab.errors import ToolError  # noqa: E402
from roulette_lab.recording import read_recording  # noqa: E402


@pytest.mark.parametrize("text, column, numbers", [
    ("0\n17\n36\n", None, [0, 17, 36]),
    ("\n 5 \n\n12\n", None, [5, 12]),                          # blanks and spaces
    ("number\n3\n4\n", None, [3, 4]),                          # a header of one column
    ("spin,number,level\n1,7,1\n2,0,2\n", None, [7, 0]),       # the tool's own spins.csv
    ("a;b\n1;30\n2;31\n", "b", [30, 31]),
    ("1\t30\n2\t31\n", "2", [30, 31]),                         # by position, no header
    ("when,wheel\nx,1\ny,2\n", "2", [1, 2]),
    ("\ufeffnumber\r\n9\r\n", None, [9]),                      # BOM and CR LF
    ("Spin,Number\n1,5\n2,6\n", None, [5, 6]),               # headers in any case
    ("when,WHEEL\nx,1\ny,2\n", "wheel", [1, 2]),
    ("Number,number\n1,2\n3,4\n", "Number", [1, 3]),         # the header as written first
])
def test_recordings_that_are_read(tmp_path, text, column, numbers):
    path = tmp_path / "rec"
    path.write_bytes(text.encode("utf-8"))
    assert read_recording(path, column) == numbers


@pytest.mark.posix_only("writes the recording in the default encoding, which cp1252 cannot hold "
                        "U+0663 in", only=["\\u0663"])
@pytest.mark.parametrize("text, column, words", [
    ("1\n37\n", None, "line 2: '37' is not a winning number from 0 to 36"),
    ("1\n\n-1\n", None, "line 3: '-1'"),
    ("1\n2.0\n", None, "line 2: '2.0'"),
    ("1\n٣\n", None, "line 2: '٣'"),                           # a digit, but not 0-9
    ("spin,number\n1,4\n2,\n", None, "line 3: '(nothing)'"),
    ("spin,number\n1,4\n2\n", None, "line 3: '(nothing)'"),    # a short row
    ("", None, "holds no spins"),
    ("\n\n", None, "holds no spins"),
    ("number\n", None, "only its header"),
    ("a,b\n1,2\n", None, "none headed \"number\""),
    ("a,b\n1,2\n", "c", "no column 'c'"),
    ("1,2\n3,4\n", "3", "a position from 1 to 2"),
])
def test_bad_recordings_are_named_with_their_line(tmp_path, text, column, words):
    path = tmp_path / "rec"
    path.write_text(text)
    with pytest.raises(ToolError) as err:
        read_recording(path, column)
    assert words in str(err.value)


spinwright_table = load().table     # the simulated table, as the tool finds it




def _numbers(path):
    with open(path, newline="") as f:
        return [int(row["number"]) for row in csv.DictReader(f)]


@pytest.mark.parametrize("bad", ["1\n2\nseven\n", "1\n99\n", str(Path("missing"))])
def test_a_bad_recording_stops_before_play_with_one_line(tables, tmp_path, capsys, bad):
    path = tmp_path / "rec.txt"
    if bad != "missing":
        path.write_text(bad)
    out = tmp_path / "out"
    assert main(["play", "--spins", str(path), "--speed", "0", "--out", str(out)]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and str(path) in err
    assert tables == [] and not out.exists()


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
def test_a_played_session_replays_from_its_own_spins_csv(tmp_path, capsys, mode):
    first, second = tmp_path / "first", tmp_path / "second"
    argv = ["play", "--mode", mode, "--seed", "4", "--speed", "0"]
    assert main(argv + ["--out", str(first)]) == 0
    assert main(argv + ["--spins", str(first / "spins.csv"), "--out", str(second)]) == 0
    for name in ("spins.csv", "balances.csv"):
        assert (first / name).read_bytes() == (second / name).read_bytes()


@pytest.mark.parametrize("mode, pause", [("Agressive", 0), ("Conservative", 0),
                                         ("Agressive", 1), ("Conservative", 2)])
def test_the_session_ends_in_order_when_the_recording_runs_out(tables, tmp_path, capsys,
                                                               mode, pause):
    recorded = [1, 5, 0, 17, 0, 0, 33, 2, 14]
    path = tmp_path / "rec.txt"
    path.write_text("\n".join(map(str, recorded)) + "\n")
    assert main(["play", "--mode", mode, "--spins", str(path), "--goal", "50", "--seed", "1",
                 "--pause", str(pause), "--speed", "0", "--out", str(tmp_path / "o")]) == 0
    out = capsys.readouterr().out
    table = tables[-1]
    # Every recorded number was decided, in order, and nothing more: spins of a
    # pause take numbers from the recording too, as the wheel goes on turning.
    assert [s.number for s in table.spins] == recorded
    assert _numbers(tmp_path / "o" / "spins.csv") == [table.spins[i].number for i in table.reads]
    assert "how it ended:  the recording ran out: all 9 recorded numbers were played" in out
    assert table.records and table.emails      # the session reported itself
    assert table.layout == {}                  # and left no bet on the table


def test_a_recording_longer_than_the_session_ends_at_the_goal(tables, tmp_path, capsys):
    path = tmp_path / "rec.txt"
    path.write_text("5\n" * 200)    # covered whenever the corners of 1-6 are in play
    assert main(["play", "--spins", str(path), "--seed", "2", "--speed", "0",
                 "--out", str(tmp_path / "o")]) == 0
    out = capsys.readouterr().out
    assert "how it ended:  goal reached" in out
    assert len(tables[-1].spins) < 200


def test_a_run_out_recording_never_decides_a_round():
    from roulette_lab.session_table import RecordingEnded, session_table
    table = session_table(spinwright_table.Table)(recording=[7])
    assert table.bet_time_closed("c", "t") and table.spins[-1].number == 7
    table.can_I_bet("c", "t")
    # An empty round stays open: the session goes on to its next bet, which the
    # corner limit then stops; it never waits on a number that will not come.
    assert table.bet_time_closed("c", "t") is False and len(table.spins) == 1
    assert table.limit < 0.04 and table.limit.stopped == "recording"
    table.click_at_base_unit("c", "t", "USD", 0.1, 100, 100, "1.0")
    table.click_on_square("c", "t", 1)
    with pytest.raises(RecordingEnded):
        table.bet_time_closed("c", "t")
