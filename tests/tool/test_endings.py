"""The tool says what happened: how every played session ended, the target
balance and the floor named as such, one meaning of "level", and `--json`."""

import csv
import io
import json
import re
import sys
from pathlib import Path
from types import SimpleNamespace

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.cli import main  # noqa: E402
from roulette_lab.extensions import load  # noqa: E402
from roulette_lab.play import play_session  # noqa: E402
from roulette_lab.records import spins_csv  # noqa: E402


@pytest.fixture(scope="module")
def env():
    return load()


def _args(**changes):
    args = dict(mode="Agressive", seed=1, base_unit=0.1, balance=100, goal=10, max_loss=50,
                pause=0, pause_mins=1, chips=None, max_corner=1000, speed=0.0,
                to="player@example.invalid")
    args.update(changes)
    return SimpleNamespace(**args)


def _play(env, **changes):
    return play_session(env, _args(**changes), io.StringIO())


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
@pytest.mark.parametrize("max_corner", [1, 1000])
def test_every_ending_is_the_check_that_stopped_the_session(env, mode, max_corner):
    """The oracle for a stop: with no corner limit to speak of, a stop at the
    floor happens at the same spin, a stop at the corner limit does not."""
    seen = set()
    for seed in range(1, 9):
        session = _play(env, mode=mode, seed=seed, max_corner=max_corner)
        key, text = session.ending
        seen.add(key)
        final, target = session.record[6], 100 + 10
        if key == "goal":
            assert final >= target and session.record[7] == "Won"
            continue
        assert final < target
        free = _play(env, mode=mode, seed=seed, max_corner=10 ** 9)
        reads, free_reads = len(session.table.reads), len(free.table.reads)
        if key == "floor":
            assert free_reads == reads and free.record == session.record
            assert text.startswith("the next stake would cross the floor")
        else:
            assert key == "corner-limit" and free_reads > reads
            per_corner = float(re.search(r"needed (\S+) a corner", text).group(1))
            assert per_corner > max_corner
    assert "goal" in seen and seen - {"goal"} == ({"corner-limit"} if max_corner == 1
                                                   else {"floor"})


def _svg_texts(svg):
    return re.findall(r"<!-- (.*?) -->", svg)


def test_the_chart_names_the_target_balance_and_the_floor(tmp_path, capsys):
    assert main(["play", "--balance", "500", "--goal", "100", "--max-loss", "200",
                 "--base-unit", "1", "--seed", "2", "--speed", "0", "--out", str(tmp_path)]) == 0
    texts = _svg_texts((tmp_path / "balance.svg").read_text())
    assert "target balance 600.00 (goal +100.00)" in texts
    assert "floor 300.00 (loss limit 200.00)" in texts
    assert not any(t.startswith(("goal 6", "loss limit 3")) for t in texts)
    out = capsys.readouterr().out
    assert "target balance 600.00, floor 300.00" in out


class Terminal(io.StringIO):
    def isatty(self):
        return True


@pytest.mark.parametrize("mode, pause", [("Agressive", 0), ("Conservative", 0),
                                         ("Conservative", 2)])
def test_level_means_the_same_in_the_progress_line_and_spins_csv(env, mode, pause):
    """Each progress line shows spin N as row N of spins.csv: the balance after
    it, and the level and stake of its bet."""
    screen = Terminal()
    session = play_session(env, _args(mode=mode, seed=5, pause=pause, goal=20), screen)
    rows = list(csv.reader(io.StringIO(spins_csv(session).decode())))[1:]
    shown = re.findall(r"spin +(\d+)  balance +(\S+)  level +(\d+)  stake (\S+)",
                       screen.getvalue())
    assert len(shown) >= len(rows) > 10
    for spin, balance, level, stake in shown:
        row = rows[int(spin) - 1]
        assert (balance, level, stake) == (row[4], row[2], row[3])
    # A lost spin takes the next bet one level up; the first bet is level 1.
    played = session.played()
    assert rows[0][2] == "1"
    for before, after, spin in zip(rows, rows[1:], played):
        if not spin.returned:
            assert int(after[2]) == int(before[2]) + 1


# The keys of `play --json`, as docs/json.md lists them, with their types.
PLAY_KEYS = {
    "command": str, "settings": dict, "result": str, "ended": str, "ended_text": str,
    "spins": int, "unbet_spins": int, "initial_balance": (int, float),
    "final_balance": (int, float), "target_balance": (int, float), "floor": (int, float),
    "net": (int, float), "lowest_balance": (int, float), "largest_drawdown": (int, float),
    "wagered": (int, float), "returned": (int, float), "pauses": list, "duration": str,
    "simulated_seconds": (int, float), "time_at_table": dict, "email": dict, "files": dict,
}


def test_play_json_is_one_object_of_numbers(tmp_path, capsys):
    argv = ["play", "--seed", "3", "--pause", "1", "--speed", "0", "--out", str(tmp_path)]
    assert main(argv + ["--json"]) == 0
    out = capsys.readouterr().out
    found = json.loads(out)
    assert out.count("\n") == 1
    assert {k: type(v) for k, v in found.items()}.keys() == PLAY_KEYS.keys()
    for key, kind in PLAY_KEYS.items():
        assert isinstance(found[key], kind) and not isinstance(found[key], bool), key
    rows = list(csv.DictReader(open(tmp_path / "spins.csv", newline="")))
    assert found["spins"] == len(rows)
    assert f"{found['final_balance']:.2f}" == rows[-1]["balance"]
    assert found["ended"] in ("goal", "floor", "corner-limit", "recording")
    assert all(isinstance(p["after_spin"], int) and isinstance(p["ticks"], int)
               for p in found["pauses"]) and found["pauses"]
    assert set(found["files"]) == {p.name for p in tmp_path.iterdir()}
    # The text report of the same session says the same.
    assert main(argv) == 0
    text = capsys.readouterr().out
    assert f"result:        {found['result']}" in text
    assert f"how it ended:  {found['ended_text']}" in text
