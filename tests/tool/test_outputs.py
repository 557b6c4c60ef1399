"""The tool's outputs are whole or absent: every destination and address is
checked before any work, files are written aside and moved into place, and
every failure is one line with exit status 2 (usage) or 1 (the rest)."""

import email
import email.policy
import os
import re
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from conftest import LIB_DIR  # noqa: E402
from roulette_lab import destinations, outputs  # noqa: E402
from roulette_lab.cli import main  # noqa: E402

SESSION_FILES = {"spins.csv", "record.csv", "balances.csv", "report.eml", "balance.svg",
                 "balance.png"}
QUICK = ["--speed", "0", "--seed", "3", "--goal", "3", "--max-loss", "20"]





def _usage_error(capsys, argv):
    with pytest.raises(SystemExit) as stop:
        main(argv)
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1, err
    return err


def _a_file(tmp, *below):
    (tmp / "f").write_text("x")
    return tmp.joinpath("f", *below)


@pytest.mark.parametrize("make_out, words", [
    (lambda tmp: "", "output folder is empty"),
    (lambda tmp: "   ", "output folder is empty"),
    (lambda tmp: _a_file(tmp), "is a file, not a folder"),
    (lambda tmp: _a_file(tmp, "sub", "deeper"), "a file, not a folder"),
])
@pytest.mark.parametrize("command", [["play"], ["compare", "--sessions", "1"],
                                     ["heatmap"], ["tour"], ["estimate"]])
def test_a_bad_destination_is_refused_before_any_work(tables, capsys, tmp_path, make_out,
                                                      words, command):
    err = _usage_error(capsys, command + ["--out", str(make_out(tmp_path))])
    assert words in err and "--out" in err
    assert tables == [] and sorted(p.name for p in tmp_path.iterdir()) in ([], ["f"])


@pytest.mark.parametrize("to, words", [
    ("", "not one e-mail address"),
    ("me@x.invalid\nBcc: y@x.invalid", "line break"),
    ("me@x.invalid\r", "line break"),
    ("a@x.invalid, b@x.invalid", "not one e-mail address"),
    ("Me <me@x.invalid>", "not one e-mail address"),
    ("no-domain", "not one e-mail address"),
    ("me@", "not one e-mail address"),
    # The address parser's own errors for a domain or a local part it
    # cannot read at all.
    ("me@x@y.invalid", "not one e-mail address"),
    ("@x.invalid", "not one e-mail address"),
    ("me@[x", "not one e-mail address"),
])
def test_a_bad_report_address_is_refused_before_play(tables, capsys, tmp_path, to, words):
    err = _usage_error(capsys, ["play", "--to", to, "--out", str(tmp_path / "o")])
    assert words in err and tables == [] and not (tmp_path / "o").exists()


@pytest.mark.parametrize("argv, words", [
    (["play", "--speed", "-1"], "finite number of 0 or more"),
    (["play", "--speed", "nan"], "finite number of 0 or more"),
    (["play", "--speed", "inf"], "finite number of 0 or more"),
    (["play", "--speed", "fast"], "not a number"),
    # Amounts beyond whole cents exact in a double: refused as options, not
    # failing later in the exact walk or on the simulated table.
    (["estimate", "--max-loss", "1e308"], "largest amount"),
    (["search", "--chips", "1e308"], "largest amount"),
    # The simulated table keeps whole cents: a chip between cents is refused
    # as an option, not by the table halfway through the run.
    (["search", "--chips", "0.1,0.005"], "chip 0.005 is not a whole number of cents"),
    (["play", "--chips", "0.015"], "not a whole number of cents"),
    (["compare", "--chips", "1,2.345"], "not a whole number of cents"),
    (["play", "--goal", "2e13"], "largest amount"),
    # A floor below zero only on request.
    (["play", "--max-loss", "150"], "floor would be -50.00"),
    (["estimate", "--balance", "10", "--max-loss", "10.01"], "--allow-negative-floor"),
    (["compare", "--balance", "20"], "loss limit 50 is above the balance 20"),
    (["play", "--spins-column", "2"], "no --spins was given"),
    (["compare", "--sessions", "0"], "at least 1"),
    # Bounded before the work: a count of sessions that would fill the
    # memory, a pause whose ticks overflow the engine's count.
    (["compare", "--sessions", "100000000"], "above 100000"),
    (["play", "--pause", "1", "--pause-mins", "99999999999999999999"], "above 1440"),
    (["compare", "--pause-mins", "1441"], "above 1440 (a day)"),
])
def test_bad_values_are_one_line_with_status_2(tables, capsys, argv, words):
    assert words in _usage_error(capsys, argv)
    assert tables == []


def test_a_floor_below_zero_plays_when_allowed(tmp_path, capsys):
    assert main(["play", "--balance", "10", "--max-loss", "15", "--goal", "5",
                 "--allow-negative-floor", "--speed", "0", "--out", str(tmp_path)]) == 0
    assert "floor -5.00" in capsys.readouterr().out


def test_an_unwritable_folder_is_refused_before_play(tables, capsys, tmp_path, monkeypatch):
    def refuse(*args, **kwargs):
        raise PermissionError(13, "Permission denied")

    monkeypatch.setattr(destinations.tempfile, "TemporaryFile", refuse)
    err = _usage_error(capsys, ["play", "--out", str(tmp_path / "new" / "o")])
    assert f"cannot write in {tmp_path}: Permission denied" in err and tables == []


class FullDisk:
    """Writes the first `room` bytes of the files, then fails as a full disk does."""

    def __init__(self, room):
        self.room = room

    def __call__(self, fd, data):
        take = min(len(data), self.room)
        os.write(fd, bytes(data[:take]))
        self.room -= take
        if take < len(data):
            raise OSError(28, "No space left on device")


@pytest.mark.parametrize("room", [0, 100, 20_000])
def test_a_failing_write_leaves_no_partial_file_and_keeps_the_old_ones(
        tmp_path, capsys, monkeypatch, room):
    (tmp_path / "spins.csv").write_text("from an earlier session\n")
    monkeypatch.setattr(outputs, "_fill", FullDisk(room))
    assert main(["play", *QUICK, "--out", str(tmp_path)]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "No space left on device; nothing was written" in err
    assert [p.name for p in tmp_path.iterdir()] == ["spins.csv"]
    assert (tmp_path / "spins.csv").read_text() == "from an earlier session\n"


def test_ctrl_c_while_the_files_are_written_leaves_no_temporary_file(tmp_path, capsys,
                                                                    monkeypatch):
    written = []

    def fill_then_interrupt(fd, data):
        if written:
            raise KeyboardInterrupt
        written.append(os.write(fd, bytes(data)))

    monkeypatch.setattr(outputs, "_fill", fill_then_interrupt)
    assert main(["play", *QUICK, "--out", str(tmp_path)]) == 130
    assert capsys.readouterr().err == "roulette_lab: interrupted\n"
    assert written and list(tmp_path.iterdir()) == []


def _can_mount():
    if os.name != "posix" or os.geteuid() != 0 or not shutil.which("mount"):
        return False
    probe = Path("/tmp") / f"roulette-lab-probe-{os.getpid()}"
    probe.mkdir(exist_ok=True)
    try:
        ok = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=64k", "tmpfs", str(probe)],
                            capture_output=True).returncode == 0
        if ok:
            subprocess.run(["umount", str(probe)], check=True)
        return ok
    finally:
        probe.rmdir()


@pytest.mark.skipif(not _can_mount(), reason="mounting a small tmpfs needs root")
@pytest.mark.parametrize("options, status, words", [
    # 64 kB: the session's chart does not fit beside its records.
    ("size=64k", 1, "No space left on device; nothing was written"),
    # read-only: refused while the options are read, before the session.
    ("size=64k,ro", 2, "Read-only file system"),
])
def test_a_real_full_or_read_only_disk_leaves_nothing(tmp_path, options, status, words):
    disk = tmp_path / "disk"
    disk.mkdir()
    subprocess.run(["mount", "-t", "tmpfs", "-o", options, "tmpfs", str(disk)], check=True)
    try:
        env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
        run = subprocess.run([sys.executable, "-m", "roulette_lab", "play", *QUICK,
                              "--out", str(disk / "o")], cwd=ROOT, env=env,
                             capture_output=True, text=True, timeout=120)
        assert run.returncode == status and run.stderr.count("\n") == 1, run.stderr
        assert words in run.stderr and run.stdout == ""
        assert list(disk.rglob("*")) in ([], [disk / "o"])
    finally:
        subprocess.run(["umount", str(disk)], check=True)


def test_the_files_appear_as_a_set_with_ordinary_permissions(tmp_path, capsys):
    out = tmp_path / "a" / "b"
    assert main(["play", *QUICK, "--out", str(out)]) == 0
    assert {p.name for p in out.iterdir()} == SESSION_FILES
    mask = os.umask(0)
    os.umask(mask)
    assert all((p.stat().st_mode & 0o777) == 0o666 & ~mask for p in out.iterdir())


def test_the_report_is_a_dated_multipart_message_with_the_chart(tmp_path, capsys):
    assert main(["play", *QUICK, "--to", "me@x.invalid", "--out", str(tmp_path)]) == 0
    raw = (tmp_path / "report.eml").read_bytes()
    mail = email.message_from_bytes(raw, policy=email.policy.default)
    assert mail["To"] == "me@x.invalid"
    assert email.utils.parsedate_to_datetime(mail["Date"]) is not None
    assert re.fullmatch(r"<[^<>@\s]+@[^<>@\s]+>", mail["Message-ID"].strip())
    assert mail.get_content_type() == "multipart/mixed"
    text, png = mail.get_body(("plain",)), next(mail.iter_attachments())
    assert png.get_content_type() == "image/png" and png.get_filename() == "balance.png"
    assert png.get_content() == (tmp_path / "balance.png").read_bytes()
    body = text.get_content()
    # One money format: every amount with two decimals and the currency.
    amounts = re.findall(r"(\S+) USD", body)
    assert amounts and all(re.fullmatch(r"-?\d+\.\d\d", a) for a in amounts), amounts
    for label in ("Goal:", "Loss limit:", "How it ended:", "target balance", "floor"):
        assert label in body


@pytest.mark.parametrize("make_csv, words", [
    (lambda tmp: "", "file name is empty"),
    (lambda tmp: tmp, "is a folder, not a file"),
    (lambda tmp: _a_file(tmp, "grid.csv"), "a file, not a folder"),
])
def test_a_bad_heatmap_csv_is_refused_before_any_work(capsys, tmp_path, monkeypatch,
                                                      make_csv, words):
    from roulette_lab.commands import heatmap as cmd_heatmap
    monkeypatch.setattr(cmd_heatmap, "solve_grid", None)   # no solve may start
    err = _usage_error(capsys, ["heatmap", "--csv", str(make_csv(tmp_path)),
                                "--out", str(tmp_path / "o")])
    assert words in err and "--csv" in err and not (tmp_path / "o").exists()


@pytest.mark.parametrize("argv", [
    ["heatmap", "--goals", "5", "--losses", "10", "--csv"],
    ["estimate", "--goal", "3", "--max-loss", "10", "--seed", "1"],
])
def test_charts_and_tables_are_written_whole_or_not_at_all(tmp_path, capsys, monkeypatch,
                                                          argv):
    # Room for the chart's SVG but not for the rest of the set.
    monkeypatch.setattr(outputs, "_fill", FullDisk(5000))
    assert main(argv + ["--out", str(tmp_path)]) == 1
    assert capsys.readouterr().err.count("\n") == 1 and list(tmp_path.iterdir()) == []


def test_the_heatmap_csv_may_go_to_a_folder_of_its_own(tmp_path, capsys):
    assert main(["heatmap", "--goals", "5,10", "--losses", "10", "--out", str(tmp_path / "o"),
                 "--csv", str(tmp_path / "grids" / "g.csv")]) == 0
    assert {p.name for p in (tmp_path / "o").iterdir()} == {"exact-heatmap.svg",
                                                            "exact-heatmap.png"}
    lines = (tmp_path / "grids" / "g.csv").read_text().splitlines()
    assert lines[0] == "goal,max_loss,probability,error_bound,solver" and len(lines) == 3


def test_a_fault_of_the_tool_is_one_line(capsys, monkeypatch):
    from roulette_lab.commands import estimate

    def broken(args):
        raise RuntimeError("planted")

    monkeypatch.setattr(estimate, "run", broken)
    assert main(["estimate"]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "internal error, RuntimeError: planted" in err


def test_the_tour_runs_every_command_once_and_its_help_names_each(
        tmp_path, capsys, monkeypatch):
    from roulette_lab.commands import COMMANDS, tour
    ran = []
    monkeypatch.setattr(tour, "run_command", lambda args: ran.append(args.command))
    assert main(["tour", "--out", str(tmp_path)]) == 0
    others = [name for name in COMMANDS if name != "tour"]
    assert sorted(ran) == sorted(others + ["play"])     # play: once for each mode
    capsys.readouterr()
    with pytest.raises(SystemExit):
        main(["tour", "--help"])
    shown = " ".join(capsys.readouterr().out.split())
    assert all(name in shown for name in others) and "--json" not in shown


def test_the_tour_writes_every_commands_files(tmp_path, capsys):
    assert main(["tour", "--out", str(tmp_path)]) == 0
    out = capsys.readouterr().out
    for folder in ("agressive", "conservative"):
        assert {p.name for p in (tmp_path / folder).iterdir()} == SESSION_FILES
    assert {p.name for p in (tmp_path / "compare").iterdir()} == {
        "sessions.csv", "summary.csv", "compare.svg", "compare.png"}
    assert {p.name for p in tmp_path.glob("exact-heatmap.*")} == {"exact-heatmap.svg",
                                                                  "exact-heatmap.png"}
    assert {p.name for p in tmp_path.glob("systems*")} == {
        "systems.csv", "systems-final-balances.csv", "systems.svg", "systems.png"}
    assert not list(tmp_path.rglob(".*.part"))
    # The modes' progressions, level by level, as spins.csv counts levels.
    assert "Agressive:    1: 0.40/4, 2: 0.80/4, 3: 2.00/5, 4: 4.80/6" in out
    assert "Conservative: 1: 0.40/4, 2: 0.40/4, 3: 0.80/4, 4: 2.00/5, 5: 4.80/6" in out
