"""No entry point keeps memory or references, on success or on any error
path: each is called many times after a warm-up, and the interpreter's
count of allocated blocks must stay flat and every argument object must
keep its reference count.

The warm-up is long (half as many calls again): the interpreter's free
lists and caches fill over the first few hundred calls and then stay put.
After it, one leaked object per call would show as hundreds of blocks; the
bound leaves room only for noise. Under
PYTHONMALLOC=malloc (the first pass of `make check`) the interpreter counts
no blocks, so there only the reference counts are checked.
"""
import gc
import json
import os
import random
import sys
import types
from fractions import Fraction

import pytest

import Live_Graph
import Quadrill
from random_standins import Delegate
import Spinwright as sw
from installer_support import inst  # noqa: F401  (inst is a fixture)
from live_helpers import NEUTRAL, FixedDatetime, FixedRandom

BLOCKS_ALLOWED = 100


class Boom(Exception):
    pass


def raising(*args, **kwargs):
    raise Boom("the host refuses")


class Sink:
    """Standard output that keeps nothing of what is printed."""

    def write(self, text):
        return len(text)

    def flush(self):
        pass


class BoolRefused:
    def __bool__(self):
        raise Boom("no truth value")


def attempt(fn, *args, **kwargs):
    """One call whose exception, if any, is the expected outcome."""
    def call():
        try:
            fn(*args, **kwargs)
        except Exception:
            pass
    return call


def amounts(*values):
    """Fresh, non-immortal argument objects whose counts can be watched."""
    return [float(v) if isinstance(v, float) else v for v in values]


# --- the engine ---------------------------------------------------------------

def settings_cases(tmp, mp):
    good = tmp / "good.txt"
    good.write_text(json.dumps({"pause": "3", "mins": 5, "option_menu_mode": "Agressive"}))
    empty, broken, binary = tmp / "empty.txt", tmp / "broken.txt", tmp / "binary.txt"
    empty.write_bytes(b"")
    broken.write_text('{"pause": 3')
    binary.write_bytes(b'{"pause": "\xff\xfe"}')
    doc = {"pause": 2, "mins": "7", "option_menu_mode": "Conservative"}
    refusing = types.SimpleNamespace(get=raising)
    paths = {k: str(p) for k, p in dict(good=good, empty=empty, broken=broken,
                                        binary=binary, missing=tmp / "nope.txt").items()}
    read, pick = Quadrill.read_data_from_file, Quadrill.process_pause_mins
    return {
        f"read-{name}": (attempt(read, path), [path]) for name, path in paths.items()
    } | {
        "read-by-keyword": (attempt(read, file_path=paths["good"]), [paths["good"]]),
        "read-not-a-path": (attempt(read, [paths["good"]]), [paths["good"]]),
        "pick": (attempt(pick, doc), [doc]),
        "pick-no-get": (attempt(pick, [doc]), [doc]),
        "pick-get-raises": (attempt(pick, refusing), [refusing]),
    }


def ladder_cases(tmp, mp):
    bu, level, amount, frac = float("0.1"), 2 ** 70 // 2 ** 62, float("73.5"), Fraction(3, 8)
    bet, near = Quadrill.bet_amount_per_level, Quadrill.nearest_level
    return {
        "bet": (attempt(bet, 7, bu), [bu]),
        "bet-deep-level": (attempt(bet, level, bu), [level, bu]),
        "bet-fraction": (attempt(bet, 6, frac), [frac]),
        "bet-no-rung": (attempt(bet, float("4.5"), bu), [bu]),
        "bet-bad-type": (attempt(bet, "3", bu), [bu]),
        "bet-surplus-keyword": (attempt(bet, 1, bu, level=2), [bu]),
        "nearest": (attempt(near, amount, bu), [amount, bu]),
        "nearest-by-name": (attempt(near, base_unit=bu, bet_amount=amount), [amount, bu]),
        "nearest-below-the-ladder": (attempt(near, float("0.2"), bu), [bu]),
        "nearest-bad-type": (attempt(near, amount, "1"), [amount]),
    }


def ladder_rebound_case(tmp, mp):
    mp.setattr(Quadrill, "bet_amount_per_level", raising)
    amount, bu = float("73.5"), float("1.0")
    return {"nearest-ladder-raises": (attempt(Quadrill.nearest_level, amount, bu), [amount, bu])}


def simulator_cases(tmp, mp):
    sim = Quadrill.Quadrill_Simulator
    args = amounts(0.5, 100.0, 5.0, 20.0)
    fracs = [Fraction(1, 2), Fraction(100), Fraction(3), Fraction(20)]
    return {
        "simulate-native": (attempt(sim, *args), args),
        "simulate-fractions": (attempt(sim, *fracs), fracs),
        "simulate-endless": (attempt(sim, 0.0, *args[1:]), args[1:]),
        "simulate-bad-type": (attempt(sim, None, *args[1:]), args[1:]),
        "simulate-missing-argument": (attempt(sim, *args[:3]), args[:3]),
        "simulate-twice-given": (attempt(sim, *args, base_unit=1), args),
    }


def exact_simulator_case(tmp, mp):
    mp.setattr(Quadrill, "random", Delegate(random.Random(4)))
    args = amounts(0.5, 100.0, 5.0, 20.0)
    return {"simulate-exact": (attempt(Quadrill.Quadrill_Simulator, *args), args)}


def failing_random_case(tmp, mp):
    rng = random.Random(4)
    draws = [0]

    def choice(seq):
        draws[0] += 1
        if draws[0] % 5 == 0:
            raise Boom("generator refuses")
        return rng.choice(seq)
    mp.setattr(Quadrill, "random", types.SimpleNamespace(shuffle=rng.shuffle, choice=choice))
    args = amounts(0.5, 100.0, 50.0, 20.0)
    return {"simulate-random-raises": (attempt(Quadrill.Quadrill_Simulator, *args), args)}


def estimate_cases(tmp, mp):
    # A goal of 0: every session answers "yes" at once, so each estimate's
    # 10000 calls of the simulator are cheap.
    args = amounts(0.5, 100.0, 0.0, 20.0)
    user, refused = "user" * 3, BoolRefused()
    pct = Quadrill.Quadrill_Percentage
    return {
        "estimate": (attempt(pct, *args, user, True), args + [user]),
        "estimate-truth-refused": (attempt(pct, *args, user, refused), args + [refused]),
        "estimate-missing-argument": (attempt(pct, *args, user), args + [user]),
    }


def estimate_rebound_case(tmp, mp):
    calls = [0]

    def simulator(*args):
        calls[0] += 1
        if calls[0] % 7 == 0:
            raise Boom("simulator refuses")
        return "yes"
    mp.setattr(Quadrill, "Quadrill_Simulator", simulator)
    args = amounts(0.5, 100.0, 3.0, 20.0)
    return {"estimate-simulator-raises": (attempt(Quadrill.Quadrill_Percentage, *args, "u",
                                                  True), args)}


def search_cases(tmp, mp):
    mp.setattr(Quadrill, "Quadrill_Percentage", lambda *a: float(a[0]) * 10)
    mp.setattr(sys, "stdout", Sink())
    units = {"units": [0.5, 1, 2.5], "empty": [], "bad-unit": ["x", 1]}
    mp.setattr(sw, "get_base_units", lambda c, t, cur: list(units[current[0]]))
    current = ["units"]
    money = amounts(100.0, 6.0, 20.0)
    search = Quadrill.Quadrill_Optimal_Base_Unit

    def with_units(name):
        def call():
            current[0] = name
            attempt(search, "casino", "table", "EUR", *money, "user")()
        return call
    return {f"search-{name}": (with_units(name), money) for name in units}


def search_host_raises_case(tmp, mp):
    mp.setattr(sw, "get_base_units", raising)
    mp.setattr(sys, "stdout", Sink())
    money = amounts(100.0, 6.0, 20.0)
    return {"search-host-raises": (
        attempt(Quadrill.Quadrill_Optimal_Base_Unit, "c", "t", "EUR", *money, "u"), money)}


def live_session(mp, tmp):
    """A one-round session on the recording stand-in, made repeatable: the
    recorded calls and windows are dropped before every session."""
    sw.reset()
    for name, answer in NEUTRAL.items():
        sw.respond(name, answer)
    sw.respond("result_check", 1)  # a hit at every level
    mp.setattr(Quadrill, "time", types.SimpleNamespace(time=lambda: 1000.0,
                                                        sleep=lambda s: None))
    mp.setattr(Quadrill, "random", FixedRandom())
    mp.setattr(Quadrill, "datetime", FixedDatetime)
    mp.setenv("APPDATA", str(tmp))
    mp.delenv("QUADRILL_SUPPORT_EMAIL", raising=False)
    args = dict(casino="Casino", table="Table", currency="USD", base_unit=float("0.1"),
                initial_balance=float("100.0"), goal=float("0.3"), max_loss=float("50.0"),
                number=[0, 0, "Agressive"], to_addr="player@example.com", version="v1",
                liveStats=False)

    def play(**overrides):
        def call():
            sw.calls.clear()
            Live_Graph.instances.clear()
            attempt(Quadrill.Quadrill_Strategy, **dict(args, **overrides))()
        return call
    watched = [args[k] for k in ("base_unit", "initial_balance", "goal", "max_loss", "number")]
    return play, watched


def strategy_cases(tmp, mp):
    play, watched = live_session(mp, tmp)
    folder = tmp / "Orvanto_Roulette"
    folder.mkdir()
    (folder / "form_data.txt").write_text('{"pause": 3, "option_menu_mode": ')
    return {
        "session": (play(), watched),
        "session-conservative": (play(number=[0, 0, "Conservative"]), watched),
        "session-no-mode": (play(number=[0, 0, "none"]), watched),
        "session-live-stats": (play(liveStats=True), watched),
        "session-settings-undecodable": (play(number=0), watched),
        "session-missing-argument": (
            attempt(Quadrill.Quadrill_Strategy, "Casino", "Table", "USD", *watched[:4]),
            watched),
    }


def strategy_host_raises_cases(tmp, mp):
    play, watched = live_session(mp, tmp)
    sw.respond("max_bets", raising)
    sw.respond("click_on_square", raising)
    return {"session-host-raises": (play(), watched)}


def strategy_result_raises_case(tmp, mp):
    play, watched = live_session(mp, tmp)
    sw.respond("result_check", raising)
    return {"session-result-raises": (play(), watched)}


# --- the installer --------------------------------------------------------------

def installer_cases(tmp, mp, inst):
    mp.setattr(sys, "stdout", Sink())
    page = tmp / "index.html"
    text = b"A\nT\nB\nC\nD\n"
    path, code, target, markers = str(page), "X\n" * 3, "T", ["T", "B"]
    folder = str(tmp)

    def fresh(fn, *args):
        def call():
            page.write_bytes(text)
            attempt(fn, *args)()
        return call
    watched = [path, code, markers]
    cases = {
        f"{name}": (fresh(getattr(inst, name), path, code, target), watched)
        for name in ("add_code_after_line", "add_code_after_two_lines",
                     "add_code_after_three_lines")
    }
    cases |= {
        f"{name}": (fresh(getattr(inst, name), path, markers), watched)
        for name in ("delete_blocks_from_html_file", "delete_blocks_from_js_file")
    }
    add, delete = inst.add_code_after_line, inst.delete_blocks_from_html_file
    cases |= {
        "insert-target-missing": (fresh(add, path, code, "nowhere"), watched),
        "insert-bad-target": (fresh(add, path, code, 5), watched),
        "insert-three-short-of-lines": (fresh(inst.add_code_after_three_lines, path, code,
                                              "D"), watched),
        "insert-write-into-directory": (attempt(add, folder, code, target), [folder, code]),
        "insert-missing-argument": (attempt(add, path, code), [path, code]),
        "delete-missing-file": (attempt(delete, str(tmp / "none.html"), markers), [markers]),
        "delete-bad-markers": (fresh(delete, path, [b"T"]), watched),
        "delete-directory": (attempt(delete, folder, markers), [folder, markers]),
    }
    return cases


def installer_write_fails_cases(tmp, mp, inst):
    cases = installer_cases(tmp, mp, inst)
    mp.setattr(os, "replace", lambda *a: raising())
    return {f"{name}-replace-fails": case for name, case in cases.items()
            if name in ("add_code_after_line", "delete_blocks_from_js_file")}


GROUPS = [settings_cases, ladder_cases, ladder_rebound_case, simulator_cases,
          exact_simulator_case, failing_random_case, estimate_cases, estimate_rebound_case,
          search_cases, search_host_raises_case, strategy_cases, strategy_host_raises_cases,
          strategy_result_raises_case]
INSTALLER_GROUPS = [installer_cases, installer_write_fails_cases]
# Calls of each case: fewer where one call is a whole estimate or session, or
# a rewrite of a file (each one synced to the disk).
CALLS = {"estimate": 200, "simulate-exact": 300, "simulate-fractions": 300, "session": 500,
         "simulate-endless": 200, "add_": 250, "delete": 250, "insert-": 250}
DEFAULT_CALLS = 2000


def case_names(group, *extra):
    import tempfile
    from pathlib import Path
    with tempfile.TemporaryDirectory() as d, pytest.MonkeyPatch.context() as mp:
        return list(group(Path(d), mp, *extra))


WINDOWS = 3


def growth(call, watched, n):
    """(blocks gained, reference counts before, after) over n calls.

    A free list that is still filling can add a few hundred blocks in one
    window and none after; a leak adds them in every window. So the least
    gain of up to WINDOWS windows counts, and the references must be the
    same at the end of each."""
    for _ in range(n // 2):
        call()
    gained = None
    for _ in range(WINDOWS):
        gc.collect()
        refs = [sys.getrefcount(o) for o in watched]
        before = sys.getallocatedblocks()
        for _ in range(n):
            call()
        gc.collect()
        after = [sys.getrefcount(o) for o in watched]
        window = sys.getallocatedblocks() - before
        if after != refs:
            return window, refs, after
        gained = window if gained is None else min(gained, window)
        if gained < BLOCKS_ALLOWED:
            break
    return gained, refs, after


def check_flat(cases, name):
    call, watched = cases[name]
    n = next((v for k, v in CALLS.items() if name.startswith(k)), DEFAULT_CALLS)
    gained, refs_before, refs_after = growth(call, watched, n)
    assert refs_after == refs_before, f"{name}: argument references changed"
    assert gained < BLOCKS_ALLOWED, f"{name}: {gained} blocks kept over {n} calls"


@pytest.mark.parametrize("group, name", [
    pytest.param(g, n, id=n) for g in GROUPS for n in case_names(g)])
def test_engine_entry_points_keep_nothing(tmp_path, monkeypatch, group, name):
    try:
        check_flat(group(tmp_path, monkeypatch), name)
    finally:
        sw.reset()
        Live_Graph.instances.clear()


class _NoModule:
    """Stands for the installer while only the case names are listed."""

    def __getattr__(self, name):
        return print


@pytest.mark.parametrize("group, name", [
    pytest.param(g, n, id=n) for g in INSTALLER_GROUPS for n in case_names(g, _NoModule())])
def test_installer_entry_points_keep_nothing(tmp_path, monkeypatch, inst, group, name):
    check_flat(group(tmp_path, monkeypatch, inst), name)
