"""What the tool refuses before any work, and what it still answers: the
environment's settings parsed strictly, simulated sessions too long for
their limits refused unless asked for (--long), the estimate kept where the
exact part is skipped, the Python walk held to the memory budget, and the
timings that say what they time."""

import json
import sys
from pathlib import Path

import pytest

ROOT = Path(__file__).resolve().parents[2]
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab import commands, environment  # noqa: E402
from roulette_lab.cli import main  # noqa: E402
from roulette_lab.commands import length  # noqa: E402
from roulette_lab.exact import OverCap, TooWide, ask, limits, walk  # noqa: E402


@pytest.mark.parametrize("text, size", [
    ("1048576", 1048576), ("500M", 500 << 20), ("2G", 2 << 30), ("2g", 2 << 30),
    ("64KiB", 64 << 10), ("3MB", 3 << 20), ("1", 1), ("1P", 1 << 50),
])
def test_a_size_is_a_whole_number_with_an_optional_unit(text, size):
    assert environment.parse_size("X", text) == size


@pytest.mark.parametrize("text", ["", "abc", "1e9", "0x10", "10" + "0" * 31, "0", "-5",
                                  " 5", "5 ", "1.5G", "G", "2Q", "1025T", "٣"])
def test_what_is_not_a_size_is_refused_naming_the_variable(text):
    with pytest.raises(environment.BadSetting) as exc:
        environment.parse_size("ROULETTE_LAB_EXACT_MEMORY", text)
    assert "ROULETTE_LAB_EXACT_MEMORY" in str(exc.value) and "\n" not in str(exc.value)


@pytest.mark.parametrize("command", [["compare", "--sessions", "20"], ["estimate"],
                                     ["heatmap"], ["search"]])
@pytest.mark.parametrize("text", ["", "abc", "1e9", "0"])
def test_a_bad_setting_ends_the_run_before_any_work(monkeypatch, capsys, command, text):
    monkeypatch.setenv("ROULETTE_LAB_EXACT_MEMORY", text)
    monkeypatch.setattr(commands, "run", lambda args: pytest.fail("the command ran"))
    with pytest.raises(SystemExit) as end:
        main(command)
    err = capsys.readouterr().err
    assert end.value.code == 2 and err.count("\n") == 1
    assert "ROULETTE_LAB_EXACT_MEMORY" in err and "Error" not in err


@pytest.mark.parametrize("size, text", [
    (1, "1 byte"), (1000, "1000 bytes"), (1 << 10, "1 KiB"), (1536, "1.5 KiB"),
    (800_000, "781 KiB"), (500 << 20, "500 MiB"), (1 << 30, "1 GiB"), (1 << 50, "1 PiB"),
])
def test_a_size_is_said_in_the_binary_units_it_is_set_in(size, text):
    assert environment.size_text(size) == text


def test_sizes_that_would_look_alike_are_said_in_bytes():
    assert environment.size_texts(1 << 30, 2 << 30) == ["1 GiB", "2 GiB"]
    assert environment.size_texts(1 << 30, (1 << 30) + 1) == ["1073741824 bytes",
                                                               "1073741825 bytes"]


@pytest.mark.parametrize("solver, amounts, budget", [
    ("native", (0.01, 10000, 1000, 5000), 1 << 10),
    ("python", (0.005, 100, 5, 25), 1 << 20),
])
def test_a_refusal_at_the_memory_budget_tells_the_need_from_the_budget(
        monkeypatch, solver, amounts, budget):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", budget)
    with pytest.raises(TooWide) as exc:
        ask(*amounts, 4_000_000, solver=solver)
    said = str(exc.value)
    assert f"budget of {environment.size_text(budget)} (ROULETTE_LAB_EXACT_MEMORY" in said
    needs = said.split("some " if solver == "python" else "needs about ")[1].split(",")[0]
    assert needs != environment.size_text(budget) and "0.0" not in said


def test_a_good_setting_is_taken(monkeypatch):
    monkeypatch.setenv("ROULETTE_LAB_EXACT_MEMORY", "500M")
    assert environment.memory_budget(1) == 500 << 20
    monkeypatch.delenv("ROULETTE_LAB_EXACT_MEMORY")
    assert environment.memory_budget(7) == 7


WIDE = ["--balance", "1e12", "--goal", "1e12", "--max-loss", "1e12", "--base-unit", "0.01"]


@pytest.mark.parametrize("argv", [
    ["estimate", "--no-exact"] + WIDE,
    ["estimate"] + WIDE,
    ["search", "--no-exact", "--chips", "0.01"] + WIDE[:6],
])
def test_sessions_of_no_end_are_refused_up_front_naming_long(monkeypatch, capsys, argv):
    from roulette_lab import extensions
    monkeypatch.setattr(extensions, "load", lambda: pytest.fail("the engine was loaded"))
    assert main(argv) == 1
    err = capsys.readouterr().err
    assert err.count("\n") == 1 and "--long" in err and "spins" in err


@pytest.mark.parametrize("limits_, long_", [
    ((0.1, 10, 50), False), ((0.01, 10000, 50000), False),   # 5 s of the engine's
    ((0.01, 1e12, 1e12), True), ((0.01, 1e6, 1e6), True), ((1, 1e8, 1e8), True),
])
def test_the_length_of_sessions_is_known_from_their_limits(limits_, long_):
    with_long = length.check([limits_], 10000, True)
    assert with_long is None
    if long_:
        with pytest.raises(Exception, match="--long"):
            length.check([limits_], 10000, False)
    else:
        length.check([limits_], 10000, False)


def test_the_spins_of_a_session_follow_the_measure():
    # Mean spins measured on the engine's sessions, 0.81 to 0.9 of the measure.
    for (unit, goal, loss), spins in (((0.01, 10, 50), 185), ((0.01, 10000, 50000), 46500),
                                      ((0.1, 10, 50), 28), ((0.01, 100000, 10000), 47500)):
        assert 0.75 < spins / length.session_spins(unit, goal, loss) < 1


def run_json(capsys, argv):
    assert main(argv + ["--json"]) == 0
    out = capsys.readouterr().out
    assert out.count("\n") == 1
    return json.loads(out)


@pytest.mark.parametrize("argv, budget, why", [
    # The walk's state cap and its memory budget, both foreseen.
    (["--base-unit", "0.005"], None, "above the cap of 2000000; --max-states raises the cap; "
                                     "--no-exact skips the exact chance"),
    (["--base-unit", "0.005", "--goal", "5", "--max-loss", "25"], ("MEMORY_BUDGET", 100 << 20),
     "above its memory budget"),
    # The native solve's work budget (393 billion steps here, held under a
    # budget below that so the case stays one of refusal whatever the budget).
    (["--balance", "100000", "--goal", "10000", "--max-loss", "50000", "--base-unit", "0.01"],
     ("WORK_BUDGET", 1e11), "billion steps"),
])
def test_the_estimate_stands_where_the_exact_part_is_skipped(capsys, monkeypatch, argv, budget,
                                                             why):
    if budget:
        monkeypatch.setattr(limits, *budget)
    assert main(["estimate"] + argv) == 0
    out = capsys.readouterr().out
    assert "confidence interval" in out and "Money at risk" not in out
    [line] = [x for x in out.splitlines() if "exact chance" in x]
    assert "skipped" in line and why in line
    found = run_json(capsys, ["estimate"] + argv)
    assert found["estimate"]["percentage"] is not None
    assert found["exact"] is None and found["money"] is None and why in found["exact_skipped"]


def test_an_answered_estimate_has_no_skip_and_times_each_part(capsys):
    found = run_json(capsys, ["estimate"])
    assert found["exact_skipped"] is None
    assert found["exact"]["seconds"] >= 0 and found["money"]["seconds"] >= 0
    assert main(["estimate"]) == 0
    out = capsys.readouterr().out
    assert "s for the chance)" in out and "s for the money at risk)" in out


def test_the_walk_is_refused_up_front_beyond_the_memory_budget(monkeypatch):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", 100 << 20)
    # Some 1.65 million states; 100 MB holds some 130 thousand.
    with pytest.raises(TooWide) as exc:
        ask(0.005, 100, 5, 25, 4_000_000, solver="python")
    assert not isinstance(exc.value, OverCap)
    assert "ROULETTE_LAB_EXACT_MEMORY" in str(exc.value)


def test_the_walk_stops_at_the_memory_budget_while_walking(monkeypatch):
    monkeypatch.setattr(limits, "MEMORY_BUDGET", 1000 * limits.WALK_STATE_BYTES)
    w = walk.Walk(walk.Session(0.005, 20, 2, 10), 10 ** 6)
    with pytest.raises(TooWide) as exc:
        w.run()
    assert not isinstance(exc.value, OverCap) and len(w.low) == 1000
    capped = walk.Walk(walk.Session(0.005, 20, 2, 10), 500)
    with pytest.raises(OverCap):
        capped.run()


@pytest.mark.posix_only("the peak resident size comes from the resource module, POSIX's own")
def test_the_walk_s_memory_per_state_is_measured_within_its_allowance():
    # Peak resident size over states held: below WALK_STATE_BYTES each.
    import resource
    import subprocess
    code = ("import resource; from roulette_lab.exact import analyse\n"
            "r0 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
            "a = analyse(0.005, 100, 2, 10, solver='python')\n"
            "r1 = resource.getrusage(resource.RUSAGE_SELF).ru_maxrss\n"
            "print(a.states, (r1 - r0) * 1024)\n")
    del resource
    out = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True,
                         cwd=ROOT, check=True).stdout.split()
    states, peak = int(out[0]), int(out[1])
    assert states > 100_000 and peak / states < limits.WALK_STATE_BYTES
