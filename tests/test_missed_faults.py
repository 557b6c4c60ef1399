"""Cases exactly on an edge that the rest of the suite passes by: a stake
exactly at the table's corner limit, a balance exactly at the break-even
mark, a partial-stake remainder exactly at its threshold, the generator's
getrandbits replaced where the other tests do not replace it, a same-size
rewrite of a page by another writer, a folder lock held for seconds; and the
scripted sessions' chains solved by hand against the tool's exact chance."""

import json
import math
import os
import random
import sys
import threading
import time
import types
from pathlib import Path

import pytest

import Quadrill
import quadrill_model
import Spinwright as sw
from installer_support import inst  # noqa: F401  (a fixture)
from live_helpers import (MISS, WIN4, WIN5, WIN6, Q,  # noqa: F401  (fixtures)
                          host_writes_after_first_read, live)
from random_standins import Delegate

ROOT = Path(__file__).resolve().parent.parent
if str(ROOT) not in sys.path:
    sys.path.insert(0, str(ROOT))

from roulette_lab.exact import exact_chance  # noqa: E402

# Chances of a hit: four corners (16 numbers), five (20), six (24) of 37.
H1, M1 = 16 / 37, 21 / 37
H3, M3 = 20 / 37, 17 / 37
H6, M6 = 24 / 37, 13 / 37


# ---- the live corner limit ------------------------------------------------

@pytest.mark.parametrize("mode, spins, final", [
    # Levels 1 and 2 lost (98.80); the level-3 stake of 2.00 on five corners
    # is 0.40 a corner, exactly the limit: played, won (100.40), and the
    # level-1 win after it reaches the goal.
    ("Agressive", [MISS, MISS, WIN5, WIN4], 100.9),
    # Levels 1 to 3 lost (98.40, level 2 repeating 0.40); the level-4 stake
    # of 2.00 on five corners is 0.40 a corner: played and won (100.00),
    # then a level-1 win.
    ("Conservative", [MISS, MISS, MISS, WIN5, WIN4], 100.5),
])
def test_a_stake_exactly_at_the_corner_limit_is_played(live, mode, spins, final):
    sw.respond("max_bets", [5, 5, 5, 0.4])
    live.results(*spins)
    live.play(goal=0.5, number=[0, 0, mode], liveStats=True)
    assert 2.0 in live.stakes()
    assert live.record()[6:8] == [final, "Won"]


# ---- the Conservative partial stake's raise to the next tenth --------------

def chip_amounts(live):
    """The amounts the chip mapping was asked for, in order."""
    return [c[1][3] for c in live.calls("find_best_combination")]


@pytest.mark.parametrize("base_unit, spins, goal, partial, final", [
    # Unit 0.01: levels 1 to 4 lost (99.64), the first six-corner bet of
    # 0.48 won (99.88): 0.12 missing, 100 * 0.12 / 3 is just above 4 in
    # binary, so 0.05 a corner, whose remainder 0.05 stays below 0.06: not
    # raised. Its win reaches 100.03.
    (0.01, [MISS] * 4 + [WIN6, WIN6], 0.03, 0.05, 100.03),
    # Unit 0.02: two level-3 wins (100.08, the mark stays 100), levels 1 to
    # 4 lost (99.36), the six-corner bet of 0.96 won (99.84): 0.16 missing,
    # 0.06 a corner, a remainder of exactly 0.06: raised to 0.1. Its win
    # (6 * 0.1 staked, 0.9 paid) reaches 100.14.
    (0.02, [MISS, MISS, WIN4] * 2 + [MISS] * 4 + [WIN6, WIN6], 0.14, 0.1, 100.14),
])
def test_partial_stake_remainder_at_the_raise_threshold(live, base_unit, spins, goal, partial,
                                                        final):
    live.results(*spins)
    live.play(base_unit=base_unit, number=[0, 0, "Conservative"], goal=goal, liveStats=True)
    assert chip_amounts(live)[-1] == partial  # the winning partial bet's
    assert live.record()[6:8] == [final, "Won"]


# ---- the native guard: getrandbits replaced ---------------------------------

def flipped_bits(draw, calls):
    """getrandbits with the lowest bit of every draw flipped (still within
    k bits), counting its calls."""
    def bits(*args):
        calls[0] += 1
        return draw(*args) ^ 1
    return bits


def run_both(monkeypatch, bind, seed, calls):
    """(answer, generator state, draws through getrandbits) of the engine
    and of the model, each with the `random` that bind(seed) makes."""
    outcomes = []
    for module in (Quadrill, quadrill_model):
        binding, state = bind(seed)
        monkeypatch.setattr(module, "random", binding)
        calls[0] = 0
        answer = module.Quadrill_Simulator(0.1, 100, 10, 50)
        outcomes.append((answer, state(), calls[0]))
    return outcomes


def module_random(seed):
    random.seed(seed)
    return random, random.getstate


@pytest.mark.parametrize("where", ["python class", "instance of a namespace",
                                   "instance of the module"])
def test_a_replaced_getrandbits_takes_the_exact_path(monkeypatch, where):
    import _random
    calls = [0]
    if where == "python class":
        # random.Random's own attribute, found before the C class's.
        monkeypatch.setattr(random.Random, "getrandbits",
                            flipped_bits(_random.Random.getrandbits, calls))
        bind = module_random
    elif where == "instance of the module":
        shared = random.shuffle.__self__
        monkeypatch.setattr(shared, "getrandbits", flipped_bits(shared.getrandbits, calls),
                            raising=False)
        bind = module_random
    else:
        def bind(seed):
            rng = random.Random(seed)
            rng.getrandbits = flipped_bits(rng.getrandbits, calls)
            return types.SimpleNamespace(shuffle=rng.shuffle, choice=rng.choice), rng.getstate
    for seed in range(10):
        engine, model = run_both(monkeypatch, bind, seed, calls)
        assert engine[2] > 0, seed
        assert engine == model, seed


# ---- a foreign same-size rewrite: a page, the settings file -----------------

posix_only = pytest.mark.skipif(os.name != "posix", reason="POSIX file semantics")

PAGE, FOREIGN = b"A\nT\nB\n", b"A\nT\nC\n"   # the same size
EDITS = {
    "insert": lambda inst, p: inst.add_code_after_line(str(p), "X", "T"),
    "remove": lambda inst, p: inst.delete_blocks_from_html_file(str(p), ["B"]),
}


def write_in_place(path, content, keep_mtime):
    """Another writer's change in place: same file, same size; with
    keep_mtime it puts the modification time back, as copying tools do, so
    that only the change time tells."""
    st = os.stat(path)
    with open(path, "r+b") as f:
        f.write(content)
    if keep_mtime:
        os.utime(path, ns=(st.st_atime_ns, st.st_mtime_ns))


def aged(path):
    """Dates the file's modification an hour back and lets the clock pass a
    tick, so that a write after this shows in both of its times."""
    past = time.time_ns() - 3600 * 10 ** 9
    os.utime(path, ns=(past, past))
    time.sleep(0.05)


KEEP_MTIME = pytest.mark.parametrize("keep_mtime", [False, True], ids=["new-mtime", "mtime-kept"])


@posix_only
@KEEP_MTIME
@pytest.mark.parametrize("edit", EDITS)
def test_same_size_rewrite_in_place_is_read_again(inst, tmp_path, capsys, monkeypatch, edit,
                                                  keep_mtime):
    # What the edit makes of the foreign version, worked out first.
    reference = tmp_path / "reference.html"
    reference.write_bytes(FOREIGN)
    EDITS[edit](inst, reference)
    expected = reference.read_bytes()

    page = tmp_path / "page.html"
    page.write_bytes(PAGE)
    aged(page)
    real_chmod = os.chmod
    seen = os.stat(page)
    writes = []

    # os.chmod is what the rewrite calls between its read and its replace.
    def chmod(*args, **kwargs):
        if not writes:
            write_in_place(page, FOREIGN, keep_mtime)
            now = os.stat(page)
            writes.append((now.st_mtime_ns, now.st_ctime_ns) != (seen.st_mtime_ns,
                                                                 seen.st_ctime_ns))
        return real_chmod(*args, **kwargs)
    monkeypatch.setattr(os, "chmod", chmod)
    EDITS[edit](inst, page)
    if writes == [False]:
        pytest.skip("this file system's times did not show the rewrite")
    assert writes == [True]
    assert capsys.readouterr().out == ""
    assert page.read_bytes() == expected
    assert sorted(os.listdir(tmp_path)) == ["page.html", "reference.html"]


@KEEP_MTIME
def test_settings_rewritten_in_place_before_the_emptying_are_played(live, tmp_path, monkeypatch,
                                                                     keep_mtime):
    # The host rewrites the settings file in place, to the same size, after
    # the session's first read and before it empties the file: the session
    # reads it again and plays the new settings instead of wiping them.
    monkeypatch.setenv("APPDATA", str(tmp_path))
    path = tmp_path / "Orvanto_Roulette" / "form_data.txt"
    path.parent.mkdir()
    old = json.dumps({"pause": "0", "mins": "0", "option_menu_mode": "Agressive"}).encode()
    new = json.dumps({"pause": "2", "mins": "7", "option_menu_mode": "Agressive"}).encode()
    assert len(old) == len(new)
    path.write_bytes(old)
    aged(path)
    host_writes_after_first_read(live, monkeypatch,
                                 lambda: write_in_place(path, new, keep_mtime))
    live.results(MISS, MISS, WIN4, WIN4)
    live.play(number=0, goal=0.5, liveStats=True)
    labels = [c[1][0] for c in live.graph().calls if c[0] == "update_graph"]
    assert "Pause: 07:00" in labels  # the new settings were played
    assert path.read_bytes() == b""  # and, read, emptied as ever


# ---- a folder lock held for seconds -----------------------------------------

@posix_only
def test_rewrite_waits_seconds_for_the_folder_lock(inst, tmp_path, capsys, monkeypatch):
    # One rewrite stays inside its locked stretch for 2 s; a second rewrite
    # of the page waits for it and then keeps both insertions.
    hold = 2.0
    page = tmp_path / "page.html"
    page.write_bytes(b"A\nT\nB\n")
    real_chmod = os.chmod
    inside = threading.Event()
    first = {}

    def chmod(*args, **kwargs):
        if threading.current_thread().name == "holder" and not inside.is_set():
            inside.set()
            time.sleep(hold)
        return real_chmod(*args, **kwargs)
    monkeypatch.setattr(os, "chmod", chmod)

    def holder():
        try:
            inst.add_code_after_line(str(page), "X", "T")
        except BaseException as e:  # reported below
            first["error"] = e
    thread = threading.Thread(target=holder, name="holder")
    thread.start()
    try:
        assert inside.wait(10)
        t0 = time.monotonic()
        inst.add_code_after_line(str(page), "Y", "B")
        waited = time.monotonic() - t0
    finally:
        thread.join(30)
    assert "error" not in first
    assert capsys.readouterr().out == ""
    assert waited > hold / 2
    assert page.read_bytes() == "A\nTXBY".replace("\n", os.linesep).encode()  # both kept
    assert os.listdir(tmp_path) == ["page.html"]


# ---- the scripted sessions' chains, by hand ---------------------------------

def both_from_104(four):
    """From 100 with goal 5 and unit 1, `four` the chance of reaching the
    goal once levels 1 to 3 are lost: a level-3 win leaves 104 (the mark
    moves there), from where every win at levels 1 to 3 reaches the goal."""
    from_104 = H1 + M1 * (H1 + M1 * (H3 + M3 * four))
    return H1 + M1 * (H1 + M1 * (H3 * from_104 + M3 * four))


HAND_WORKED = {
    # A level-1 win (105) moves the mark; from 105 a win at level 1 or 2
    # reaches 106, from 100 only the level-2 win; level 3 crosses the floor.
    "win at level 2 resets": ((1, 100, 6, 12), H1 * (H1 + M1 * H1) + M1 * H1),
    # Corner 5 counts at level 3 only (68, exactly the floor, then 104).
    "corner 5 counts from level 3 only": ((1, 100, 4, 32), H1 + M1 * (H1 + M1 * H3)),
    # 0.126 stakes 0.52 and pays 1.13: 100.61, a cent short; from there one
    # more level-1 win reaches the goal, and a level-2 stake crosses the floor.
    "three-decimal unit, a cent short": ((0.126, 100, 0.62, 0.6), H1 * H1),
    # Level 4 from 68 (stake 48, floor 20): a win leaves 92, below the mark,
    # so the 48 is played again and its win (116) reaches the goal; level 5
    # (96) crosses the floor.
    "level 4 needs the break-even mark": ((1, 100, 5, 80), both_from_104(H6 * H6)),
    # Floor -52: after the repeated 48 is lost (44) level 5 doubles to 96
    # (-52), its win leaves 92, below the mark, and the repeated 96 wins 140.
    "repeat then double": ((1, 100, 5, 152), both_from_104(H6 * (H6 + M6 * H6 * H6))),
    # 0.0089: stakes from 0.01, pays 0.08, 0.16, 0.32 and 0.64 at level 4;
    # floor 99. Levels 1 and 2 win the goal; a level-3 win and a second
    # level-4 win each come back to exactly 100.00, the mark: a reset to the
    # start. Level 5 (0.96) crosses the floor.
    "reaching the mark exactly resets": (
        (0.0089, 100, 0.01, 1), H1 * (1 + M1) / (1 - M1 * M1 * (H3 + M3 * H6 * H6))),
}


@pytest.mark.parametrize("args, expected", HAND_WORKED.values(), ids=HAND_WORKED.keys())
def test_exact_chance_of_hand_worked_chains(args, expected):
    found = exact_chance(*args)
    assert found.probability == pytest.approx(expected, abs=1e-15)
    assert found.error_bound < 1e-12


@pytest.mark.parametrize("path", ["native", "exact"])
@pytest.mark.parametrize("args, p", HAND_WORKED.values(), ids=HAND_WORKED.keys())
def test_engine_estimate_of_hand_worked_chains(args, p, path, monkeypatch):
    # Five estimates (50000 sessions), natively and on the exact path, within
    # 4.5 standard errors of the chance worked out by hand. A reset only
    # above the mark, for one, gives 86.97 % instead of 88.77 % on the last
    # chain, 13 standard errors away.
    random.seed(2024)
    monkeypatch.setattr(Quadrill, "random",
                        random if path == "native" else Delegate(random.Random(2024)))
    runs = 5
    share = sum(Quadrill.Quadrill_Percentage(*args, None, True) for _ in range(runs)) / runs
    standard_error = 100 * math.sqrt(p * (1 - p) / (runs * 10000))
    assert abs(share - 100 * p) <= 4.5 * standard_error
