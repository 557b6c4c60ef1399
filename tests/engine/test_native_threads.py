"""The native path and the interpreter's other threads.

A native call lets other threads run on the exact loops' clock, inside a
session as well as between sessions, as the Python version does between
bytecodes, and whatever another thread does meanwhile (drawing, reseeding,
rebinding `random` or `Quadrill_Simulator`) takes effect from the next draw
(`random`) or the next session (`Quadrill_Simulator`), as it would there: a
session whose `random` the guard no longer proves is played on by the exact
path from where it stood.
"""
import random
import signal
import sys
import threading
import time

import pytest

import Quadrill
import _quadrill_native_test as native_test
from random_standins import Delegate
from ticker import Ticker

# About half a second of native sessions of some 60 microseconds each.
LONG = (0.1, 10000, 2000, 9000, None, True)
# The same on several threads: longer sessions (a smaller unit, whole cents
# still), so the estimate still lasts while the other thread acts.
LONG_MANY = (0.02, 10000, 2000, 9000, None, True)
# One session that runs for most of a second natively (seed 3).
LONG_SESSION = (0.01, 10 ** 7, 2 ** 39, 10 ** 7)
# The longest a ticking thread may wait. Without the turns an estimate holds
# the interpreter for its whole run, several times this; with them the
# wait is the interpreter's switch interval (5 ms) and a little, and the
# margin absorbs a loaded machine.
MAX_GAP = 0.1


def later(delay, action):
    """Runs `action` on another thread after `delay` seconds."""
    t = threading.Timer(delay, action)
    t.start()
    return t


def on_stream(seed, state):
    """True when `state` lies on the output stream of random.Random(seed)."""
    return native_test.outputs_between(random.Random(seed).getstate()[1], state[1], 10 ** 9) > 0


@pytest.fixture(autouse=True, params=["1", "8"], ids=["1 thread", "8 threads"])
def threads(request, monkeypatch):
    """Every promise holds on one thread and on many (the multi-core
    estimate: tests/engine/test_native_cores.py), whatever this machine's
    default."""
    monkeypatch.setenv("QUADRILL_THREADS", request.param)
    if request.param != "1":
        monkeypatch.setattr(sys.modules[__name__], "LONG", LONG_MANY)


@pytest.fixture
def seeded(monkeypatch):
    random.seed(3)
    monkeypatch.setattr(Quadrill, "random", random)
    return monkeypatch


def test_a_ticking_thread_runs_during_a_long_estimate(seeded):
    with Ticker() as ticker:
        t0 = time.perf_counter()
        answer = Quadrill.Quadrill_Percentage(*LONG)
        elapsed = time.perf_counter() - t0
    assert 0 < answer < 100
    assert ticker.ticks > 10
    assert ticker.longest < MAX_GAP, (ticker.longest, elapsed)


def test_a_ticking_thread_runs_during_a_search(seeded):
    import Spinwright
    seeded.setattr(Spinwright, "get_base_units", lambda c, t, cur: [0.2, 0.5])
    with Ticker() as ticker:
        answer = Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *LONG[1:4], None)
    assert answer[0] in (0.2, 0.5)
    assert ticker.longest < MAX_GAP, ticker.longest


def test_a_reseed_from_another_thread_takes_effect(seeded):
    timer = later(0.05, lambda: random.seed(1234))
    Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    # The sessions after the reseed drew from the new seed's stream.
    assert on_stream(1234, random.getstate())


class Seen(Exception):
    pass


class Recorder:
    """A `random` that records the first draw made through it and ends the
    estimate there (the exact path would take minutes for the rest)."""

    def __init__(self):
        self.draws = 0

    def shuffle(self, x):
        self.draws += 1
        raise Seen

    choice = shuffle


def test_rebinding_random_from_another_thread_sends_the_rest_to_the_exact_path(seeded):
    recorder = Recorder()
    timer = later(0.05, lambda: setattr(Quadrill, "random", recorder))
    with pytest.raises(Seen):
        Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    assert recorder.draws == 1
    # The generator bound before kept the native draws made until then.
    assert on_stream(3, random.getstate())


@pytest.fixture
def long_rack(seeded):
    """A search of three long estimates (its worker threads kept awake from
    one to the next on several threads)."""
    import Spinwright
    seeded.setattr(Spinwright, "get_base_units", lambda c, t, cur: [LONG[0]] * 3)

    def search():
        return Quadrill.Quadrill_Optimal_Base_Unit("casino", "table", "EUR", *LONG[1:4], None)
    return search


def test_rebinding_random_during_a_search_sends_the_rest_to_the_exact_path(long_rack):
    recorder = Recorder()
    timer = later(0.05, lambda: setattr(Quadrill, "random", recorder))
    with pytest.raises(Seen):
        long_rack()
    timer.join()
    assert recorder.draws == 1
    assert on_stream(3, random.getstate())


def test_rebinding_the_simulator_from_another_thread_is_seen_by_the_rest(seeded):
    seeded.setattr(Quadrill, "Quadrill_Simulator", Quadrill.Quadrill_Simulator)  # restored after
    calls = [0]

    def always_yes(*args):
        calls[0] += 1
        return "yes"
    timer = later(0.05, lambda: setattr(Quadrill, "Quadrill_Simulator", always_yes))
    answer = Quadrill.Quadrill_Percentage(*LONG)
    timer.join()
    assert 0 < calls[0] < 10000
    # Every run after the rebinding counted as a success.
    assert answer * 100 >= calls[0]


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
def test_rebinding_random_in_a_signal_handler_sends_the_rest_to_the_exact_path(seeded):
    recorder = Recorder()

    def rebind(signum, frame):
        Quadrill.random = recorder
    old = signal.signal(signal.SIGALRM, rebind)
    try:
        signal.setitimer(signal.ITIMER_REAL, 0.05)
        with pytest.raises(Seen):
            Quadrill.Quadrill_Percentage(*LONG)
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
    assert recorder.draws == 1


def test_a_ticking_thread_runs_during_one_long_session():
    random.seed(3)
    with Ticker() as ticker:
        t0 = time.perf_counter()
        answer = Quadrill.Quadrill_Simulator(*LONG_SESSION)
        elapsed = time.perf_counter() - t0
    assert answer == "no"
    assert elapsed > 3 * MAX_GAP  # the session alone would hold the thread that long
    assert ticker.longest < MAX_GAP, (ticker.longest, elapsed)


def test_a_ticking_thread_runs_inside_the_long_sessions_of_an_estimate(seeded):
    # Each session runs for a tenth of a second or more; a rebinding after
    # half a second ends the estimate (the Recorder's first draw).
    recorder = Recorder()
    timer = later(0.5, lambda: setattr(Quadrill, "random", recorder))
    with Ticker() as ticker:
        with pytest.raises(Seen):
            Quadrill.Quadrill_Percentage(*LONG_SESSION, None, True)
    timer.join()
    assert ticker.longest < MAX_GAP, ticker.longest
    assert recorder.draws == 1
    assert on_stream(3, random.getstate())


class CountingDelegate(Delegate):
    def __init__(self, rng):
        super().__init__(rng)
        self.draws = 0

    def shuffle(self, x):
        self.draws += 1
        return super().shuffle(x)

    def choice(self, seq):
        self.draws += 1
        return super().choice(seq)


# Sessions of a few thousand rounds or more, in each form of the native
# ledger: cents, cents of an int balance, doubles, an int balance that the
# first stake turns into a float.
HANDED_OVER = [
    (0.01, 10 ** 4, 2 ** 39, 10 ** 4),
    (1, 10 ** 7, 2 ** 39, 10 ** 7),
    (0.5, 2 ** 39 + 0.25, 2 ** 39, 10 ** 6),
    (0.05, 10 ** 5, 2 ** 39, 10 ** 5),
]


@pytest.mark.skipif(not hasattr(signal, "setitimer"), reason="needs interval timers")
@pytest.mark.parametrize("args", HANDED_OVER)
def test_a_session_handed_to_the_exact_path_midway_draws_as_the_exact_path(args, monkeypatch):
    # `random` is rebound, during one session, to Python code drawing from
    # the same generator (by a signal handler, which runs at a turn as
    # another thread would: at an exact moment): the guard no longer proves
    # it, so the exact path plays the rest of the session through it. The
    # answer and the generator's final state are those of the exact path
    # alone.
    seeds = range(1, 5)
    expected = {}
    for seed in seeds:
        random.seed(seed)
        counting = CountingDelegate(random._inst)
        monkeypatch.setattr(Quadrill, "random", counting)
        expected[seed] = Quadrill.Quadrill_Simulator(*args), random.getstate(), counting.draws
    delegate = None

    def rebind(signum, frame):
        Quadrill.random = delegate

    interval = sys.getswitchinterval()
    sys.setswitchinterval(1e-5)  # a turn, and a look for signals, every 2048 rounds
    old = signal.signal(signal.SIGALRM, rebind)
    mixed = 0
    try:
        for seed in seeds:
            random.seed(seed)
            monkeypatch.setattr(Quadrill, "random", random)  # the native path's
            delegate = CountingDelegate(random._inst)
            signal.setitimer(signal.ITIMER_REAL, 0.0002)
            answer = Quadrill.Quadrill_Simulator(*args)
            signal.setitimer(signal.ITIMER_REAL, 0)
            assert (answer, random.getstate()) == expected[seed][:2], seed
            mixed += 0 < delegate.draws < expected[seed][2]
    finally:
        signal.setitimer(signal.ITIMER_REAL, 0)
        signal.signal(signal.SIGALRM, old)
        sys.setswitchinterval(interval)
    assert mixed >= len(seeds) // 2, "sessions were not handed over midway"
