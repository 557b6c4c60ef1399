"""Shared fixtures for the live-session tests.

A session is driven on the recording Spinwright stand-in with every
operation scripted, a recording clock in place of `Quadrill.time` (no real
waiting), and a fixed corner draw, so each test knows which numbers win:

    corners 1, 7, 13, 19, 25, 31 -> [1, 2, 4, 5], [7, 8, 10, 11], ...

Sleeps and graph calls are logged into Spinwright.calls as well, so one list
shows the whole interleaved sequence of a session.
"""

import datetime as _dt

import pytest

import Live_Graph
import Spinwright as sw
from roulette_lab.clock import SimClock

C = ("Casino", "Table")
CORNERS = [1, 7, 13, 19, 25, 31]
WIN4 = 1  # on corner 1: wins at every level
WIN5 = 25  # on corner 5 only
WIN6 = 31  # on corner 6 only
MISS = 0  # zero is never covered
CENTRE = (960.0, 540.0)  # of the stand-in's 1920 x 1080 screen


class ScriptExhausted(AssertionError):
    pass


def scripted(values, name="script"):
    """An answer that takes the next value on each call, and fails loudly
    (ending the session) instead of looping for ever when it runs out."""
    it = iter(values)

    def answer(*args, **kwargs):
        try:
            return next(it)
        except StopIteration:
            raise ScriptExhausted(f"{name}: no more scripted answers") from None

    return answer


def _log_sleep(name, *args):
    if name == "sleep":
        sw.calls.append(("sleep", args, {}))


def Clock(start=1000.0):
    """The tool's clock, its sleeps logged into Spinwright.calls too."""
    return SimClock(start=start, watch=_log_sleep)


class FixedRandom:
    """Stands in for `random`: the shuffle keeps the pair order and each
    choice takes the lower corner, so the corners are always CORNERS."""

    def __init__(self):
        self.shuffles = 0
        self.choices = 0

    def shuffle(self, x):
        self.shuffles += 1

    def choice(self, seq):
        self.choices += 1
        return seq[0]


class LoggingGraph(Live_Graph.LiveGraph):
    """The window stand-in, also logging into the shared call list."""

    def __init__(self, *args):
        super().__init__(*args)
        sw.calls.append(("LiveGraph", args, {}))

    def update_graph(self, label, spins, balances, stake):
        super().update_graph(label, spins, balances, stake)
        sw.calls.append(("update_graph", (label, list(spins), list(balances), stake), {}))

    def keep_alive(self):
        super().keep_alive()
        sw.calls.append(("keep_alive", (), {}))

    def run(self):
        super().run()
        sw.calls.append(("run", (), {}))


class FixedDatetime:
    @staticmethod
    def now():
        return _dt.datetime(2025, 3, 7, 12, 30)


def one_chip(casino, table, currency, amount, version):
    """A chip mapping of a single chip worth the whole amount."""
    return {amount: 1}


NEUTRAL = {
    "max_bets": [1000, 1000, 1000, 1000],
    "is_light": False,
    "mute": None,
    "speak_message": None,
    "can_I_bet": True,
    "bet_time_closed": True,
    "click_at": None,
    "get_base_units": [0.5, 0.1, 1],
    "click_at_base_unit": None,
    "find_best_combination": one_chip,
    "click_on_square": None,
    "click_at_repeat": None,
    "click_at_double": None,
    "click_on_black": None,
    "click_at_undo": None,
    "format_time": lambda seconds: f"{seconds}s",
    "save_balance": None,
    "save_data": None,
    "send_email": None,
}


class Live:
    """Handle on one scripted session."""

    def __init__(self, Q, clock, rng):
        self.Q = Q
        self.clock = clock
        self.random = rng

    def results(self, *numbers):
        sw.respond("result_check", scripted(numbers, "result_check"))

    def play(self, **overrides):
        args = dict(casino="Casino", table="Table", currency="USD", base_unit=0.1,
                    initial_balance=100, goal=10, max_loss=50,
                    number=[0, 0, "Agressive"], to_addr="player@example.com",
                    version="v1", liveStats=False)
        args.update(overrides)
        return self.Q.Quadrill_Strategy(**args)

    @staticmethod
    def calls(*names):
        """(name, args) of the recorded calls, all or only the named ones."""
        return [(n, a) for n, a, _ in sw.calls if not names or n in names]

    @staticmethod
    def names():
        return [n for n, _, _ in sw.calls]

    @staticmethod
    def one(name):
        found = [(a, k) for n, a, k in sw.calls if n == name]
        assert len(found) == 1, (name, found)
        return found[0]

    def record(self):
        """The session record given to save_data."""
        return self.one("save_data")[0][0]

    def graph(self):
        assert len(Live_Graph.instances) == 1
        return Live_Graph.instances[0]

    def stakes(self):
        """Stakes of the graph refreshes (label "Quadrill", after set-up)."""
        return [a[3] for n, a in self.calls("update_graph") if a[0] == "Quadrill"][1:]


def host_writes_after_first_read(live, monkeypatch, write):
    """The host's form writes (`write()`) just after the session's first read
    of the settings file, before the session empties it. The reads made are
    returned; a session that wiped the new settings would poll the empty
    file for ever, which the bound of 20 reads turns into a failure."""
    real_read = live.Q.read_data_from_file
    reads = []

    def read_then_host_writes(file_path):
        reads.append(file_path)
        assert len(reads) < 20, "polling a file whose settings were wiped"
        data = real_read(file_path)
        if len(reads) == 1:
            write()
        return data

    monkeypatch.setattr(live.Q, "read_data_from_file", read_then_host_writes)
    return reads


@pytest.fixture
def Q():
    import Quadrill
    return Quadrill


@pytest.fixture
def live(Q, monkeypatch):
    sw.reset()
    Live_Graph.instances.clear()
    for name, answer in NEUTRAL.items():
        sw.respond(name, answer)
    clock = Clock()
    rng = FixedRandom()
    monkeypatch.setattr(Q, "time", clock)
    monkeypatch.setattr(Q, "random", rng)
    monkeypatch.setattr(Q, "datetime", FixedDatetime)
    monkeypatch.setattr(Live_Graph, "LiveGraph", LoggingGraph)
    monkeypatch.delenv("QUADRILL_SUPPORT_EMAIL", raising=False)
    yield Live(Q, clock, rng)
    sw.reset()
    Live_Graph.instances.clear()


# ---- expected call sequences ---------------------------------------------

def centre_clicks():
    return [("click_at", CENTRE), ("sleep", (0.01,)), ("click_at", CENTRE)]


def opened():
    """Round opening answered true, progress point, centre double-click."""
    return [("can_I_bet", C)] + centre_clicks()


def placement(amount, balance, corners, initial=100):
    seq = [("find_best_combination", C + ("USD", amount, "v1")),
           ("click_at_base_unit", C + ("USD", amount, balance, initial, "v1"))]
    for n in corners:
        seq += [("click_on_square", C + (n,)), ("sleep", (0.01,))]
    return seq


def repeat(initial=100):
    return [("click_at_repeat", C + (initial, "v1"))]


def double(initial=100, settle=0.2):
    return [("sleep", (settle,)), ("click_at_double", C + (initial, "v1"))]


def read():
    return [("bet_time_closed", C), ("can_I_bet", C), ("result_check", C + (1,))]


def refresh(spins, balances, stake):
    return [("update_graph", ("Quadrill", spins, balances, stake)), ("keep_alive", ())]
