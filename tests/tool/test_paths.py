"""Every destination is checked before any work: whatever can be known of
a path (links that dangle or loop, names too long, folders that cannot be
searched or written in, files in the way, two outputs of one run that are
one file) ends the run with one line naming the option typed, or the
default's own name, and exit status 2; no OSError escapes."""

import email
import email.policy
import errno
import os
import shutil
import subprocess
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from conftest import LIB_DIR  # noqa: E402
from roulette_lab import destinations, records  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.errors import ToolError  # noqa: E402

QUICK = ["--speed", "0", "--seed", "3", "--goal", "3", "--max-loss", "20"]
LONG = "n" * 300


def _usage_error(capsys, argv):
    with pytest.raises(SystemExit) as stop:
        main(argv)
    err = capsys.readouterr().err
    assert stop.value.code == 2 and err.count("\n") == 1, err
    assert "Traceback" not in err
    return err


LINKS = "symbolic links: Windows needs a privilege to make them; Wine's are not seen as links"


def _dangling(tmp):
    (tmp / "link").symlink_to(tmp / "missing" / "deeper")
    return tmp / "link"


def _loop(tmp):
    (tmp / "a").symlink_to(tmp / "b")
    (tmp / "b").symlink_to(tmp / "a")
    return tmp / "a" / "o"


@pytest.mark.parametrize("make, words", [
    (_dangling, "is a symbolic link to"),
    (_loop, "is a loop of symbolic links"),
    (lambda tmp: tmp / LONG, "(300 bytes)"),
    (lambda tmp: tmp / "new" / LONG / "o", "is 300 bytes long, over the 255"),
    (lambda tmp: tmp.joinpath(*["d" * 250] * 17), "bytes a path may have"),
])
@pytest.mark.posix_only(LINKS, only=["_dangling", "_loop"])
@pytest.mark.parametrize("command", [["play"], ["compare", "--sessions", "1"], ["heatmap"],
                                     ["tour"], ["estimate", "--no-exact"]])
def test_a_blocked_way_is_refused_before_any_work(tables, capsys, tmp_path, make, words,
                                                  command):
    err = _usage_error(capsys, command + ["--out", str(make(tmp_path))])
    assert "argument --out:" in err and words in err and tables == []
    assert LONG not in err      # a long name is shown by its start and its length


@pytest.mark.parametrize("make, words", [
    (lambda tmp: tmp / ("c" * 240 + ".csv"), "part file's name, 267 bytes, is over the 255"),
    (lambda tmp: tmp / LONG / "g.csv", "(300 bytes)"),
    (_dangling, None),          # a link at the file's own name is replaced, not followed
    (lambda tmp: _loop(tmp) / "g.csv", "loop of symbolic links"),
    (lambda tmp: tmp / "sub" / "..", "is a folder, not a file"),
])
@pytest.mark.posix_only(LINKS, only=["symbolic links"])
def test_the_heatmap_csv_is_checked_as_a_file_to_write(capsys, tmp_path, monkeypatch, make,
                                                      words):
    from roulette_lab.commands import heatmap
    csv = make(tmp_path)
    if words is None:
        assert main(["heatmap", "--goals", "5", "--losses", "10", "--out", str(tmp_path / "o"),
                     "--csv", str(csv)]) == 0
        assert not csv.is_symlink() and csv.read_text().startswith("goal,max_loss")
        return
    monkeypatch.setattr(heatmap, "solve_grid", None)       # no solve may start
    err = _usage_error(capsys, ["heatmap", "--out", str(tmp_path / "o"), "--csv", str(csv)])
    assert "argument --csv:" in err and words in err and not (tmp_path / "o").exists()


@pytest.mark.parametrize("fault", [errno.EIO, errno.EACCES, errno.ENAMETOOLONG, errno.ELOOP])
def test_no_oserror_of_a_check_escapes(capsys, tmp_path, monkeypatch, fault):
    real = os.stat

    def failing(path, *args, **kwargs):
        if str(path).startswith(str(tmp_path / "o")):
            raise OSError(fault, os.strerror(fault), str(path))
        return real(path, *args, **kwargs)

    monkeypatch.setattr(destinations.os, "stat", failing)
    err = _usage_error(capsys, ["play", "--out", str(tmp_path / "o" / "p")])
    assert "argument --out:" in err


@pytest.mark.posix_only("/proc, a file system that takes no new files")
def test_a_folder_that_takes_no_new_files_is_named_as_such(capsys):
    if not os.path.isdir("/proc/self"):
        pytest.skip("no /proc here")
    err = _usage_error(capsys, ["play", "--out", "/proc/x"])
    assert "cannot write in /proc: its file system takes no new files" in err
    assert "No such file" not in err


def test_a_default_folder_that_will_not_do_is_named_not_blamed_on_the_option(
        tables, capsys, tmp_path, monkeypatch):
    def refuse(*args, **kwargs):
        raise PermissionError(13, "Permission denied")

    monkeypatch.chdir(tmp_path)
    monkeypatch.setattr(destinations.tempfile, "TemporaryFile", refuse)
    for command in (["play"], ["compare"], ["heatmap"], ["tour"]):
        err = _usage_error(capsys, command)
        assert "argument --out" not in err and tables == [], err
        assert ("the default output folder roulette-lab-files (no --out given): cannot write "
                f"in the current folder {tmp_path}: Permission denied; name another with "
                "--out") in err


def _unprivileged():
    """A command prefix that runs without root's right to ignore permissions."""
    if not hasattr(os, "geteuid") or os.geteuid() != 0:
        return []
    if shutil.which("setpriv"):
        return ["setpriv", "--bounding-set=-all", "--inh-caps=-all"]
    return None


@pytest.mark.skipif(_unprivileged() is None, reason="root without setpriv ignores permissions")
@pytest.mark.posix_only("permission bits: Windows keeps only the read-only flag")
@pytest.mark.parametrize("mode, below, words", [
    (0o000, "in/o", "no permission to look into"),
    (0o666, "o", "no permission to look into"),
    (0o555, "o", "Permission denied"),
    (0o555, "", "Permission denied"),
])
def test_real_permissions_are_checked_before_the_session(tmp_path, mode, below, words):
    folder = tmp_path / "f"
    (folder / "in").mkdir(parents=True)
    folder.chmod(mode)
    try:
        out = folder / below if below else folder
        run = subprocess.run(_unprivileged() + [
            sys.executable, "-m", "roulette_lab", "play", *QUICK, "--out", str(out)],
            cwd=ROOT, env=dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR)),
            capture_output=True, text=True, timeout=120)
    finally:
        folder.chmod(0o755)
    assert run.returncode == 2 and run.stderr.count("\n") == 1, run.stderr
    assert "argument --out:" in run.stderr and words in run.stderr and run.stdout == ""


def test_the_tours_own_folders_are_checked_with_its_out(tables, capsys, tmp_path):
    (tmp_path / "compare").write_text("in the way")
    err = _usage_error(capsys, ["tour", "--out", str(tmp_path)])
    assert f"the tour's folder {tmp_path / 'compare'}" in err and "not a folder" in err
    assert tables == []


@pytest.mark.posix_only(LINKS, only=["<lambda>3"])
@pytest.mark.parametrize("spell", [
    lambda d: d / "exact-heatmap.png",
    lambda d: d / ".." / d.name / "exact-heatmap.svg",
    lambda d: d / "." / "exact-heatmap.png",
    lambda d: d.parent / "alias" / "exact-heatmap.svg",
])
def test_two_outputs_of_one_run_never_name_one_file(capsys, tmp_path, monkeypatch, spell):
    from roulette_lab.commands import heatmap
    out = tmp_path / "D"
    out.mkdir()
    (tmp_path / "alias").symlink_to(out)
    monkeypatch.setattr(heatmap, "solve_grid", None)       # refused before the solve
    err = _usage_error(capsys, ["heatmap", "--out", str(out), "--csv", str(spell(out))])
    assert "--csv" in err and "is the same file as --out's exact-heatmap." in err
    assert list(out.iterdir()) == []


def test_the_writer_refuses_one_file_twice_too(tmp_path):
    from roulette_lab.outputs import write_all
    with pytest.raises(ToolError, match="same file"):
        write_all({tmp_path / "a.csv": b"1", tmp_path / "x" / ".." / "a.csv": b"2"})
    assert list(tmp_path.iterdir()) == []


@pytest.mark.parametrize("to, words", [
    ("me@x.invalid (Me)", "a comment in parentheses"),
    ("(Me) me@x.invalid", "a comment in parentheses"),
    ("me(Me)@x.invalid", "a comment in parentheses"),
    ("a" * 60 + "@" + "b" * 1940 + ".invalid", "over the 998 a line of a mail header"),
    ("a" * 60 + "@" + "b" * 926 + ".invalid", "995 characters long"),
])
def test_a_report_address_is_taken_whole_or_refused(tables, capsys, tmp_path, to, words):
    err = _usage_error(capsys, ["play", "--to", to, "--out", str(tmp_path / "o")])
    assert words in err and tables == []


def test_every_header_line_of_the_report_is_within_998(tmp_path, capsys):
    to = "a" * 60 + "@" + "b" * 925 + ".invalid"     # the longest taken
    assert len(to) == 994
    assert main(["play", *QUICK, "--to", to, "--out", str(tmp_path)]) == 0
    raw = (tmp_path / "report.eml").read_bytes()
    head = raw.split(b"\n\n", 1)[0]
    assert max(len(line.rstrip(b"\r")) for line in head.split(b"\n")) == 998
    mail = email.message_from_bytes(raw, policy=email.policy.default)
    assert mail["To"] == to


@pytest.mark.parametrize("size, refused", [(998, False), (999, True)])
def test_a_header_line_the_policy_cannot_fold_is_refused(size, refused):
    line = b"From: " + b"x" * (size - 6)
    raw = b"To: a@b.invalid\r\n" + line + b"\r\n\r\n" + b"y" * 2000 + b"\r\n"
    if refused:
        with pytest.raises(ToolError, match="From header is 999 characters long"):
            records.checked_lines(raw)
    else:
        assert records.checked_lines(raw) == raw
