"""The command-line tool: its options and refusals, and the files of a
played session checked against what the simulated table saw."""

import csv
import email
import email.policy
import os
import re
import subprocess
import sys

import pytest

import roulette_lab
import spinwright_table
from conftest import LIB_DIR, ROOT
from roulette_lab.cli import main
from roulette_lab.exact import exact_chance


@pytest.mark.parametrize("argv, words", [
    (["--bogus"], "unrecognized arguments: --bogus"),
    (["--seed", "x"], "invalid int value"),
    (["estimate", "--max-loss", "-5"], "negative"),
    (["estimate", "--base-unit", "0.004"], "rounds to 0.0"),
    (["estimate", "--base-unit", "0"], "base unit 0 must be above 0"),
    (["estimate", "--base-unit", "-1"], "base unit -1 must be above 0"),
    (["estimate", "--goal", "abc"], "not a number"),
    (["estimate", "--goal", "0"], "above 0"),
    (["estimate", "--balance", "inf"], "finite"),
    (["play", "--mode", "Aggressive"], '"Agressive"'),
    (["play", "--mode", "conservative"], '"Conservative"'),
    (["play", "--pause", "-1"], "at least 0"),
    (["play", "--pause-mins", "0"], "at least 1"),
    (["search", "--chips", "0.1,x"], "not a number"),
    (["heatmap", "--losses", "10,-1"], "negative"),
])
def test_bad_options_exit_2_with_one_line(capsys, argv, words):
    with pytest.raises(SystemExit) as stop:
        main(argv)
    assert stop.value.code == 2
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and words in err


@pytest.mark.parametrize("argv, words", [
    # 0.13 per corner cannot be made of the default rack's chips.
    (["play", "--base-unit", "0.126", "--speed", "0"], "cannot be made of the chips"),
    # The walk of an odd base unit: far more states than the cap, refused before walking.
    (["heatmap", "--base-unit", "0.005", "--balance", "1000", "--goals", "100", "--losses", "500",
      "--max-states", "1000"], "above the cap of 1000; --max-states raises the cap"),
    # (The same walk at estimate's everyday limits keeps the estimate and says why the
    # exact part is skipped: tests/test_tool_refusals.py.)
])
def test_failures_while_working_exit_1_with_one_line(capsys, tmp_path, argv, words):
    assert main(argv + ["--out", str(tmp_path)]) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and words in err


def test_estimate_out_without_the_exact_chance_says_nothing_was_written(capsys, tmp_path):
    out = tmp_path / "o"
    assert main(["estimate", "--no-exact", "--seed", "1", "--out", str(out)]) == 0
    err = capsys.readouterr().err
    assert err.startswith(f"nothing written to {out}") and "--no-exact" in err
    assert err.count("\n") == 1 and not out.exists()


def test_estimate_help_documents_every_option(capsys):
    with pytest.raises(SystemExit) as stop:
        main(["estimate", "--help"])
    assert stop.value.code == 0
    out = capsys.readouterr().out
    for option in ("--base-unit", "--balance", "--goal", "--max-loss", "--seed",
                   "--no-exact", "--max-states"):
        assert option in out


def test_estimate_is_repeatable_with_a_seed_and_shows_the_exact_chance(capsys):
    argv = ["estimate", "--base-unit", "0.5", "--goal", "20", "--max-loss", "60", "--seed", "5"]
    outputs = []
    for _ in range(2):
        main(argv)
        outputs.append(capsys.readouterr().out)
    # the estimate and its interval, without the time taken
    first, second = (re.sub(r" \(\d+ ms\)", "", out).splitlines()[:2] for out in outputs)
    assert first == second
    assert re.search(r"95 % confidence interval: \d+\.\d\d % to \d+\.\d\d %", outputs[0])
    exact = exact_chance(0.5, 100, 20, 60).percentage
    assert f"exact chance:             {exact:.4f} %" in outputs[0]


def test_search_shows_every_chip_of_the_rack(capsys):
    main(["search", "--chips", "0.1,0.5,200", "--goal", "10", "--seed", "2", "--no-exact"])
    out = capsys.readouterr().out
    rows = {line.split()[0]: line for line in out.splitlines()[2:] if line.startswith("  ")}
    assert "not affordable" in rows["200"]
    assert "%" in rows["0.1"] and "%" in rows["0.5"]
    assert re.search(r"best base unit: (0\.1|0\.5) with \d+(\.\d+)? %", out)




def _rows(path):
    with open(path, newline="") as f:
        return list(csv.reader(f))


def _balance_vertices(svg):
    """Vertices of the balance line in matplotlib's SVG (no simplification)."""
    group = re.search(r'<g id="balance">.*?<path d="([^"]*)"', svg, re.S).group(1)
    return 1 + len(re.findall(r"\bL\b", group))


@pytest.mark.parametrize("mode", ["Agressive", "Conservative"])
def test_played_session_files_agree_with_the_table(tables, tmp_path, capsys, mode):
    main(["play", "--mode", mode, "--seed", "3", "--base-unit", "0.1", "--goal", "3",
          "--max-loss", "20", "--pause", "1", "--speed", "0", "--out", str(tmp_path)])
    out = capsys.readouterr().out
    table = tables[-1]
    played = [table.spins[i] for i in table.reads]
    assert played, "the session played no spin"

    rows = _rows(tmp_path / "spins.csv")
    assert rows[0] == ["spin", "number", "level", "stake", "balance"]
    assert [r[4] for r in rows[1:]] == [
        spinwright_table.cents_text(10000 + table.net_after_reads(k))
        for k in range(1, len(played) + 1)]
    assert [int(r[1]) for r in rows[1:]] == [s.number for s in played]
    assert [r[3] for r in rows[1:]] == [spinwright_table.cents_text(s.staked) for s in played]
    ledger = 10000 + table.net

    record = table.records[-1]
    assert _rows(tmp_path / "record.csv")[1] == [str(v) for v in record]
    assert spinwright_table.to_cents(record[6]) == ledger
    # balances.csv: one row a spin, numbered and valued as spins.csv.
    saved = _rows(tmp_path / "balances.csv")[1:]
    assert saved == [[r[0], r[4]] for r in rows[1:]]

    mail = email.message_from_bytes((tmp_path / "report.eml").read_bytes(),
                                    policy=email.policy.default)
    sent = table.emails[-1]
    assert mail["To"] == sent["to_addr"] and mail["From"] == sent["from_addr"]
    assert f"Result:           {sent['result']}" in mail.get_body(("plain",)).get_content()

    svg = (tmp_path / "balance.svg").read_text()
    assert _balance_vertices(svg) == len(played) + 1
    # A pause before the bet after every lost spin, each marked once.
    lost = sum(1 for s in played if not s.returned)
    assert len(re.findall(r'<g id="pause-\d+">', svg)) == lost
    assert (tmp_path / "balance.png").read_bytes()[:8] == b"\x89PNG\r\n\x1a\n"

    assert f"result:        {record[7]}" in out and f"spins:         {len(played)}" in out
    assert f"net {table.net / 100:+.2f}" in out and str(tmp_path) in out


def test_heatmap_draws_the_exact_chances(tmp_path, capsys):
    main(["heatmap", "--goals", "5,10", "--losses", "10,30", "--out", str(tmp_path)])
    out = capsys.readouterr().out
    assert f"{100 * exact_chance(0.1, 100, 10, 30).probability:7.2f}" in out
    for ext in ("svg", "png"):
        assert (tmp_path / f"exact-heatmap.{ext}").stat().st_size > 1000


def test_command_line_run_off_a_terminal_writes_plain_lines(tmp_path):
    env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
    run = subprocess.run(
        [sys.executable, "-m", "roulette_lab", "play", "--seed", "4", "--pause", "2",
         "--speed", "0", "--out", str(tmp_path)],
        cwd=ROOT, env=env, capture_output=True, text=True, timeout=120)
    assert run.returncode == 0, run.stderr
    assert "\r" not in run.stdout and "result:" in run.stdout
    bad = subprocess.run([sys.executable, "-m", "roulette_lab", "play", "--bogus"],
                         cwd=ROOT, env=env, capture_output=True, text=True, timeout=60)
    assert bad.returncode == 2 and bad.stderr.count("\n") == 1


def test_a_reader_that_stops_early_ends_the_run_without_a_word(tmp_path):
    # `roulette-lab search | head -1`: the pipe closes under the table.
    env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
    run = subprocess.Popen([sys.executable, "-m", "roulette_lab", "search", "--seed", "1"],
                           cwd=ROOT, env=env, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
    assert run.stdout.readline().startswith(b"Please wait")
    run.stdout.close()
    err = run.stderr.read()
    assert run.wait(timeout=120) == 141 and err == b""   # as SIGPIPE would end it


@pytest.mark.parametrize("argv", [["play", "--speed", "0"], ["heatmap"]])
def test_without_matplotlib_a_chart_command_ends_with_one_line_before_working(
        monkeypatch, capsys, tmp_path, tables, argv):
    monkeypatch.setitem(sys.modules, "matplotlib", None)     # as if not installed
    monkeypatch.delitem(sys.modules, "roulette_lab.charts", raising=False)
    monkeypatch.delattr(roulette_lab, "charts", raising=False)
    out = tmp_path / "out"
    assert main(argv + ["--out", str(out)]) == 1
    captured = capsys.readouterr()
    assert captured.err.count("\n") == 1 and "matplotlib" in captured.err
    assert captured.out == "" and not out.exists() and tables == []  # nothing played


def test_the_tool_loads_the_checkouts_modules_leaving_sys_path_alone(tmp_path):
    # A fresh interpreter in the checkout: importing the package registers
    # nothing; running the tool's load registers the stand-ins under the
    # host's names and loads Quadrill from the built folder, adding nothing
    # to sys.path.
    script = """if True:
        import sys
        path = list(sys.path)
        import roulette_lab.cli
        from roulette_lab.extensions import load
        names = ("Spinwright", "Live_Graph", "Percentages", "pyautogui")
        assert not any(n in sys.modules for n in names)
        env = load()
        assert sys.path == path
        assert env.Quadrill.Spinwright is env.Spinwright is sys.modules["Spinwright"]
        assert sys.modules["pyautogui"].__name__ == "roulette_lab._hosts.pyautogui"
        assert "spinwright_table" not in sys.modules
        print(env.lib)
    """
    env = {k: v for k, v in os.environ.items() if k != "PYTHONPATH"}
    env["QUADRILL_LIB_DIR"] = str(LIB_DIR)
    run = subprocess.run([sys.executable, "-c", script], cwd=ROOT, env=env,
                         capture_output=True, text=True, timeout=60)
    assert run.returncode == 0, run.stderr
    assert run.stdout.strip() == str(LIB_DIR)


@pytest.mark.skipif(sys.platform == "win32", reason="a POSIX shell closes the descriptor")
def test_a_run_with_standard_output_closed_ends_without_a_traceback():
    env = dict(os.environ, QUADRILL_LIB_DIR=str(LIB_DIR))
    run = subprocess.run(["sh", "-c", 'exec "$@" >&-', "sh", sys.executable, "-m", "roulette_lab",
                          "estimate", "--seed", "1", "--no-exact"],
                         cwd=ROOT, env=env, capture_output=True, text=True, timeout=120)
    assert "Traceback" not in run.stderr and "internal error" not in run.stderr, run.stderr
    assert run.returncode == 0, run.stderr
