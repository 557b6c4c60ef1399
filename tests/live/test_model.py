"""The live session against its plain Python model (live_model.py).

Each case plays the engine's `Quadrill_Strategy` and the model's on the
same simulated table (same seed, same wheel), with the same recording
clock, the same seeded `random` and the same window and screen stand-ins,
and compares everything both did: every host call with its arguments and
their types, every sleep and clock reading, every draw, every window call
with copies of the lists it got, which list objects the window got, the
table's ledger and what the call returned or raised.
"""

import datetime as _dt
import json
import os
import random as _random
import types

import pytest

import Live_Graph
import Spinwright as sw
import live_model
from roulette_lab.clock import SimClock
from spinwright_table import Table

CHIPS_CENT = (0.01, 0.05, 0.1, 0.5, 1, 5, 25, 100)
CALL_BUDGET = 300_000  # a session that goes past this is stuck, not slow


class Stop(Exception):
    """Raised by the stand-ins when a session runs past its budget."""


def log(name, *args, **kwargs):
    sw.calls.append((name, args, kwargs))


class SeededRandom:
    """The two draws a session makes, from its own seeded generator."""

    def __init__(self, seed):
        self._r = _random.Random(seed)

    def shuffle(self, x):
        log("random.shuffle", type(x).__name__, list(x))
        self._r.shuffle(x)

    def choice(self, seq):
        log("random.choice", seq)
        return self._r.choice(seq)


class FixedDatetime:
    @staticmethod
    def now():
        return _dt.datetime(2025, 3, 7, 23, 59, 30)

    today = now


class Graph(Live_Graph.LiveGraph):
    """The window stand-in, logging into the shared call list with copies
    of the lists, and remembering the list objects it was given."""

    def __init__(self, *args):
        super().__init__(*args)
        log("LiveGraph", *args)

    def update_graph(self, label, spins, balances, stake):
        super().update_graph(label, spins, balances, stake)
        log("update_graph", label, list(spins), list(balances), stake)

    def keep_alive(self):
        super().keep_alive()
        log("keep_alive")

    def run(self):
        super().run()
        log("run")


def recorded(name, function):
    def call(*args):
        log(name, *args)
        return function(*args)
    return call


def tag(value):
    """A value with its type, all the way down, floats by exact repr."""
    if isinstance(value, (list, tuple)):
        return (type(value).__name__, tuple(tag(v) for v in value))
    if isinstance(value, dict):
        return ("dict", tuple((tag(k), tag(v)) for k, v in value.items()))
    return (type(value).__name__, repr(value))


# ---- answers that vary along a session ----------------------------------------

def stretches(first_true=0, period=0, on=0):
    """A maker of is_light answers by call index: true for the first
    `first_true` calls (the set-up's wait), then, with a period, true for
    `on` calls of every `period`."""
    return lambda: _stretches(first_true, period, on)


def _stretches(first_true, period, on):
    count = [0]

    def light(table):
        i = count[0]
        count[0] += 1
        if i < first_true:
            return True
        if i == first_true or not period:
            return False
        return (i - first_true) % period < on

    return light


def flaky(table, seed, can_miss, closed_miss):
    """can_I_bet and bet_time_closed that now and then answer false without
    the table moving on, as a slow screen read would."""
    rng = _random.Random(seed)

    def can(casino, name):
        if rng.random() < can_miss:
            return False
        return table.can_I_bet(casino, name)

    def closed(casino, name):
        if rng.random() < closed_miss:
            return False
        return table.bet_time_closed(casino, name)

    return {"can_I_bet": can, "bet_time_closed": closed}


# ---- one session ------------------------------------------------------------------

ARGS = dict(casino="Casino", table="Table", currency="USD", base_unit=0.1,
            initial_balance=100, goal=5, max_loss=50, number=[0, 0, "Agressive"],
            to_addr="player@example.com", version="v1", liveStats=False)


def play(target, monkeypatch, case, seed, folder):
    """Plays `case` with the engine or the model as `target`; returns what
    the comparison looks at."""
    sw.reset()
    Live_Graph.instances.clear()
    table_kw = dict(case.get("table_kw", {}))
    if "light" in case:
        table_kw["light"] = case["light"]()  # a fresh count for each run
    table = sw.use_table(Table(seed=seed, **table_kw))
    for name, answer in case.get("respond", {}).items():
        sw.respond(name, answer)
    if case.get("flaky"):
        for name, answer in flaky(table, seed, *case["flaky"]).items():
            sw.respond(name, answer)
    args = dict(ARGS, **case.get("args", {}))
    real_call = sw._call

    def guarded(*a, **k):
        if len(sw.calls) > CALL_BUDGET:
            raise Stop("session did not end within the call budget")
        return real_call(*a, **k)

    with monkeypatch.context() as m:
        m.setattr(sw, "_call", guarded)
        m.setattr(target, "time", SimClock(start=5000.25,
                                           watch=lambda name, *a: log("time." + name, *a)))
        m.setattr(target, "random", SeededRandom(seed))
        m.setattr(target, "datetime", FixedDatetime)
        m.setattr(target, "Live_Graph", types.SimpleNamespace(LiveGraph=Graph))
        screen = case.get("screen", (1920, 1080))
        m.setattr(target, "pyautogui", types.SimpleNamespace(size=lambda: screen))
        m.delenv("QUADRILL_SUPPORT_EMAIL", raising=False)
        settings = None
        if "settings" in case:
            settings = case["settings"](m, target, folder / target.__name__)
        try:
            outcome = ("returned", tag(target.Quadrill_Strategy(**args)))
        except Exception as e:  # compared, not hidden: both must fail alike
            outcome = ("raised", type(e).__name__, str(e))
    calls = [(name, tag(a), tag(k)) for name, a, k in sw.calls]
    # Which list objects the window got: numbered by first appearance.
    seen = {}
    objects = []
    for g in Live_Graph.instances:
        for pair in g.lists:
            key = tuple(id(x) for x in pair)
            objects.append(seen.setdefault(key, len(seen)))
    if settings is not None:
        calls.append(("settings file size", settings.stat().st_size))
    ledger = (table.staked, table.returned, len(table.spins), table.reads, table.layout)
    found = dict(outcome=outcome, calls=calls, graph_lists=objects, ledger=ledger,
                 records=table.records, emails=table.emails)
    sw.reset()
    Live_Graph.instances.clear()
    return found


def first_difference(a, b):
    for i, (x, y) in enumerate(zip(a, b)):
        if x != y:
            return i
    return min(len(a), len(b))


def compare(Q, monkeypatch, case, seed, folder):
    engine = play(Q, monkeypatch, case, seed, folder)
    model = play(live_model, monkeypatch, case, seed, folder)
    if engine["calls"] != model["calls"]:
        i = first_difference(engine["calls"], model["calls"])
        lo = max(0, i - 6)
        raise AssertionError(
            "call %d differs\nengine: %r\nmodel:  %r" % (
                i, engine["calls"][lo:i + 3], model["calls"][lo:i + 3]))
    for key in ("outcome", "graph_lists", "ledger", "records", "emails"):
        assert engine[key] == model[key], key
    return model


def books_what_the_table_saw(case, found):
    """Where every stake is a whole number of cents and every result read
    is the spin that was bet on, the session's final balance is the
    starting balance plus what the table paid out less what it took."""
    args = dict(ARGS, **case.get("args", {}))
    if case.get("flaky") or case.get("respond") or not found["records"]:
        return
    if round(args["base_unit"], 2) != args["base_unit"]:
        return
    record = found["records"][0]
    staked, returned = found["ledger"][:2]
    assert round(record[6] * 100) == round(record[4] * 100) + returned - staked


# ---- the cases ----------------------------------------------------------------------

def case(mode, pause=(0, 0), **kw):
    args = dict(kw.pop("args", {}))
    args["number"] = [pause[0], pause[1], mode]
    return dict(args=args, **kw)


def settings_file(content, empty_reads=0, late=None):
    """The settings come from the file under APPDATA; the first
    `empty_reads` reads answer None, as while the host is still writing.
    `late` is written by the host right after the first read."""
    def install(m, target, folder):
        m.setenv("APPDATA", str(folder))
        path = folder / "Orvanto_Roulette" / "form_data.txt"
        path.parent.mkdir(parents=True)
        path.write_text(json.dumps(content))
        original = target.read_data_from_file
        misses = [empty_reads]
        later = [late]

        def read(file_path):
            # Engine and model have folders of their own: log the path without it.
            log("read_data_from_file", os.path.relpath(file_path, folder))
            if misses[0]:
                misses[0] -= 1
                if not misses[0]:
                    path.write_text(json.dumps(content))  # the host writes anew
                return None
            data = original(file_path)
            if later[0] is not None:
                path.write_text(json.dumps(later[0]))
                later[0] = None
            return data

        m.setattr(target, "read_data_from_file", read)
        m.setattr(target, "process_pause_mins",
                  recorded("process_pause_mins", target.process_pause_mins))
        return path
    return install


MODES = ["Agressive", "Conservative"]

CASES = {}
for mode in MODES:
    m = mode[:4]
    CASES.update({
        # Plain sessions at several base units; long enough goals to reach
        # the six-corner levels and, in the cautious mode, partial bets.
        f"{m}-0.1": (case(mode, args=dict(goal=20)), range(1, 9)),
        f"{m}-0.05": (case(mode, args=dict(base_unit=0.05, goal=8),
                           table_kw=dict(chips=CHIPS_CENT)),
                      # 16, 21 and 40 reach partial stakes with remainders
                      # 0.06 and 0.08, at the edge of the rounding up.
                      [1, 2, 3, 4, 5, 6] + ([16, 21, 40] if mode == "Conservative" else [])),
        f"{m}-int-1": (case(mode, args=dict(base_unit=1, initial_balance=1000, goal=150,
                                            max_loss=900)), range(1, 7)),
        f"{m}-0.126": (case(mode, args=dict(base_unit=0.126, goal=15),
                            table_kw=dict(chips=CHIPS_CENT)), range(1, 7)),
        f"{m}-float-balance": (case(mode, args=dict(initial_balance=100.005, goal=7.5,
                                                    max_loss=40.25)), range(1, 4)),
        # The loss limit: sessions that end "Lost" (or "Tied").
        f"{m}-loss-limit": (case(mode, args=dict(max_loss=3, goal=30)), range(1, 9)),
        # The corner limit: per-corner stakes above 0.30 or 0.50 stop.
        f"{m}-corner-0.3": (case(mode, args=dict(goal=30),
                                 table_kw=dict(max_bets=(5, 5, 5, 0.3))), range(1, 7)),
        f"{m}-corner-0.5": (case(mode, args=dict(goal=30, initial_balance=100.4),
                                 table_kw=dict(max_bets=(5, 5, 5, 0.5))), range(1, 9)),
        # Pauses, with and without the window, every loss or every 2nd.
        f"{m}-pause-1-1-window": (case(mode, (1, 1), args=dict(liveStats=True, goal=4)),
                                  range(1, 4)),
        f"{m}-pause-2-1-window": (case(mode, (2, 1), args=dict(liveStats=True, goal=6)),
                                  range(1, 4)),
        f"{m}-pause-1-3-nowindow": (case(mode, (1, 3), args=dict(goal=10)), range(1, 5)),
        f"{m}-window-nopause": (case(mode, args=dict(liveStats=True, goal=10)), range(1, 4)),
        f"{m}-Stake_us": (case(mode, (2, 1), args=dict(casino="Stake_us", goal=10,
                                                      liveStats=True)), range(1, 4)),
        f"{m}-Instant": (case(mode, (1, 1), args=dict(table="Instant Roulette", goal=5,
                                                     liveStats=True)), range(1, 3)),
        f"{m}-Pragmatic": (case(mode, (2, 1), args=dict(table="Pragmatic Roulette Classic",
                                                       goal=5)), range(1, 3)),
        # Long pauses that reach tick 301, with is_light answering in
        # stretches; the set-up waits three calls for a light screen first.
        f"{m}-long-pause-anti-idle": (
            case(mode, (3, 6), args=dict(liveStats=True, goal=2),
                 light=(stretches(3, 17, 9))), range(1, 3)),
        f"{m}-long-pause-Stake_us": (
            case(mode, (3, 6), args=dict(casino="Stake_us", liveStats=True, goal=2),
                 light=(stretches(0, 5, 3))), range(1, 2)),
        f"{m}-long-pause-Pragmatic": (
            case(mode, (3, 6), args=dict(table="Pragmatic Roulette Classic",
                                         liveStats=True, goal=2),
                 light=(stretches(0, 5, 3))), range(1, 2)),
        # The table answering late now and then: rounds without a bet,
        # results without a bet, bets on top of bets.
        f"{m}-flaky": (case(mode, args=dict(goal=6), table_kw=dict(enforce_limits=False),
                            flaky=(0.08, 0.12)), range(1, 7)),
        f"{m}-flaky-pause": (case(mode, (2, 1), args=dict(goal=6, liveStats=True),
                                  table_kw=dict(enforce_limits=False), flaky=(0.08, 0.12)),
                             range(1, 4)),
        # An odd screen: fractional centre clicks.
        f"{m}-screen": (case(mode, args=dict(goal=3), screen=(1365, 767)), range(1, 2)),
        # Settings from the file under APPDATA, texts converted by int().
        f"{m}-settings-file": (
            dict(args=dict(number=0, goal=4, liveStats=True),
                 settings=settings_file({"pause": "2", "mins": "1", "option_menu_mode": mode,
                                         "other": [1]})), range(1, 3)),
        f"{m}-settings-rewritten": (
            dict(args=dict(number=0, goal=3),
                 settings=settings_file({"pause": 0, "option_menu_mode": "none"},
                                        late={"pause": 1, "mins": "1",
                                              "option_menu_mode": mode})), range(1, 2)),
        f"{m}-settings-polled": (
            dict(args=dict(number=0, goal=3),
                 settings=settings_file({"pause": " ", "mins": "x", "option_menu_mode": mode},
                                        empty_reads=3)), range(1, 2)),
    })
# Settings texts that switch pauses off, or that fail to convert.
for i, (pause, mins) in enumerate([(False, "x"), (None, None), ("0", 1), (0, 1), ("", 2),
                                   (" ", 2), (3, 1.9), ("1", None), ("x", 1), (2.5, "1"),
                                   (True, 1)]):
    CASES[f"settings-{i}-{pause!r}-{mins!r}"] = (
        dict(args=dict(number=0, goal=2, liveStats=True),
             settings=settings_file({"pause": pause, "mins": mins,
                                     "option_menu_mode": MODES[i % 2]})), range(1, 2))
CASES["settings-no-mode"] = (dict(args=dict(number=0),
                                  settings=settings_file({"pause": 1, "mins": 1})), range(1, 2))
# Host answers of the wrong shape fail alike, with the interpreter's errors.
for mode in MODES:
    m = mode[:4]
    CASES.update({
        f"{m}-short-max_bets": (case(mode, respond=dict(max_bets=(1, 2, 3))), range(1, 2)),
        f"{m}-max_bets-dict": (case(mode, respond=dict(max_bets={3: 0.35})), range(1, 3)),
        f"{m}-screen-3": (case(mode, screen=(1, 2, 3)), range(1, 2)),
        f"{m}-float-count": (case(mode, respond=dict(
            find_best_combination=lambda *a: {a[3]: 1.0})), range(1, 2)),
        f"{m}-not-pairs": (case(mode, respond=dict(
            find_best_combination=lambda *a: [a[3]])), range(1, 2)),
        f"{m}-no-chips": (case(mode, (1, 1), respond=dict(get_base_units=[])), range(1, 3)),
        f"{m}-str-base-unit": (case(mode, args=dict(base_unit="0.1")), range(1, 2)),
        f"{m}-result-text": (case(mode, respond=dict(result_check="17")), range(1, 2)),
    })
CASES["no-mode"] = (case("agressive", args=dict(liveStats=True)), range(1, 2))
CASES["no-mode-goal-0"] = (case("Conservative ", args=dict(goal=0)), range(1, 2))
CASES["goal-0"] = (case("Conservative", args=dict(goal=0, liveStats=True)), range(1, 2))
CASES["bad-pause-length"] = (case("Agressive", (1, 0.5), args=dict(liveStats=True)), range(1, 2))

# Engine faults found by the comparison, to be fixed in the engine.
KNOWN = {}


def params():
    found = []
    for name, (c, seeds) in CASES.items():
        marks = [pytest.mark.xfail(strict=True, reason=KNOWN[name])] if name in KNOWN else []
        for seed in seeds:
            found.append(pytest.param(c, seed, id=f"{name}-s{seed}", marks=marks))
    return found


@pytest.fixture
def Q():
    import Quadrill
    return Quadrill


@pytest.mark.parametrize("c, seed", params())
def test_engine_plays_like_model(Q, monkeypatch, tmp_path, c, seed):
    found = compare(Q, monkeypatch, c, seed, tmp_path)
    books_what_the_table_saw(c, found)


@pytest.mark.parametrize("name", ["Agre-0.1", "Cons-0.05", "Agre-int-1", "Cons-int-1"])
def test_a_rebound_round_is_called_as_the_model_calls_it(Q, monkeypatch, tmp_path, name):
    # Every rounding, of ints too, goes through whatever `round` the
    # built-ins hold: each call is logged and compared in order.
    import builtins
    real = builtins.round

    def logged(x, digits=None):
        log("round", x, digits)
        return real(x, digits)
    monkeypatch.setattr(builtins, "round", logged)
    c, seeds = CASES[name]
    compare(Q, monkeypatch, c, list(seeds)[0], tmp_path)
